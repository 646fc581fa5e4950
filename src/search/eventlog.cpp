#include "search/eventlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString EventLog::DefaultPath()
{
    // The program's folder under the user's data folder, named once: the application's own
    // data location would put the organisation's folder in front of it as well.
    QString app = QCoreApplication::applicationName();
    if (app.isEmpty())
        app = QStringLiteral("Varnelo");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
           + app + QStringLiteral("/Varnelo.log");
}

bool EventLog::Open(const QString& path)
{
    Close();
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void EventLog::Close()
{
    if (m_file.isOpen())
        m_file.close();
}

void EventLog::Write(const QString& message) { WriteLines(QStringList{message}); }

void EventLog::WriteLines(const QStringList& messages, const QString& prefix)
{
    if (!m_file.isOpen() || messages.isEmpty())
        return;
    try {
        const QByteArray stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8() + '\t'
            + prefix.toUtf8();
        QByteArray block;
        for (const QString& message : messages) {
            QByteArray text = message.toUtf8();
            text.replace('\r', ' ').replace('\n', ' ');
            block += stamp;
            block += text;
            block += '\n';
        }
        m_file.write(block);
        m_file.flush();
    } catch (...) {
    }
}

EventLog& eventLog()
{
    static EventLog log;
    return log;
}
