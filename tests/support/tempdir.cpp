/*
 * Builds test files in a QTemporaryDir, either from QString paths through Qt or from raw byte
 * names through POSIX calls, and removes the whole tree with nftw so that names Qt cannot decode
 * are removed too.
 */
#include "support/tempdir.h"

#include "platform/nativepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

TempTree::TempTree() : m_dir(QDir::tempPath() + QStringLiteral("/varnelo-test-XXXXXX")) {}

namespace {

// Returns 0 so that a failed remove does not stop the walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    ::remove(path);
    return 0;
}

} // namespace

TempTree::~TempTree()
{
    // FTW_DEPTH visits a folder's entries before the folder itself, so remove finds the folder
    // empty; FTW_PHYS removes symlinks instead of following them.
    if (m_dir.isValid())
        ::nftw(platform::toNative(m_dir.path()).constData(), removeEntry, 32, FTW_DEPTH | FTW_PHYS);
}

QString TempTree::writeBytes(const QByteArray& rel, const QByteArray& content)
{
    const QByteArray p = platform::toNative(m_dir.path()) + '/' + rel;
    // Makes each parent prefix, starting past the leading '/'; mkdir failing on folders that
    // already exist is ignored.
    for (qsizetype at = p.indexOf('/', 1); at > 0; at = p.indexOf('/', at + 1))
        ::mkdir(p.left(at).constData(), 0777);
    const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        qsizetype done = 0;
        // Loops over short writes; an error or a zero-byte write ends the loop silently.
        while (done < content.size()) {
            const ssize_t w = ::write(fd, content.constData() + done, std::size_t(content.size() - done));
            if (w <= 0)
                break;
            done += w;
        }
        ::close(fd);
    }
    return platform::fromNative(p);
}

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
    // Each round refills the block from the running xorshift state, so a size of 100000 writes
    // 65536 bytes, then 34464 freshly generated ones.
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
