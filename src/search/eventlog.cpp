#include "search/eventlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    std::lock_guard<std::mutex> lock(m_mutex);
    close();
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Only a regular file is written: a FIFO in its place would hold the program until some
    // reader came (without blocking, the open fails at once), a device is not a log.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_file.setFileName(path);
    return m_file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)
           || (::close(fd), false);
}

void EventLog::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    close();
}

void EventLog::close()
{
    if (m_file.isOpen())
        m_file.close();
}

bool EventLog::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.isOpen();
}

QString EventLog::Path() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.fileName();
}

void EventLog::Write(const QString& message) { WriteLines(QStringList{message}); }

void EventLog::WriteLines(const QStringList& messages, const QString& prefix)
{
    std::lock_guard<std::mutex> lock(m_mutex);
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
