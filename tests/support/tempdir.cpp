#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testing_support {

TempTree::TempTree() : m_dir(QDir::tempPath() + QStringLiteral("/varnelo-test-XXXXXX")) {}

QString TempTree::abs(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }

QString TempTree::mkdir(const QString& rel)
{
    const QString p = abs(rel);
    QDir().mkpath(p);
    return p;
}

QString TempTree::write(const QString& rel, const QByteArray& content)
{
    const QString p = abs(rel);
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    return p;
}

QString TempTree::writePattern(const QString& rel, qint64 size, quint32 seed)
{
    const QString p = abs(rel);
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return p;
    QByteArray block(64 * 1024, '\0');
    quint32 x = seed * 2654435761u + 1;
    qint64 left = size;
    while (left > 0) {
        for (char& c : block) {
            x ^= x << 13; x ^= x >> 17; x ^= x << 5;
            c = char(x & 0xff);
        }
        const qint64 n = qMin<qint64>(left, block.size());
        f.write(block.constData(), n);
        left -= n;
    }
    return p;
}

} // namespace testing_support
