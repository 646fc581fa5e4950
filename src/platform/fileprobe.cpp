/*
 * Answers existence, size and open questions about single paths by calling stat, opendir/readdir
 * and open directly on the path's native bytes from toNative. fileExists and dirExists share
 * query, which differs only in whether folders are accepted, and isEmptyDir is built on fileExists
 * with a wildcard pattern.
 */
#include "platform/fileprobe.h"
#include "platform/nativepath.h"

#include "platform/wildcard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

enum class Accept { Files, FilesAndFolders };

// Only the mode bits decide: a regular file always passes, a folder only with FilesAndFolders, and
// FIFOs, sockets and devices never do.
bool accepted(const struct stat& st, Accept which)
{
    if (S_ISREG(st.st_mode))
        return true;
    return which == Accept::FilesAndFolders && S_ISDIR(st.st_mode);
}

// The directory query behind fileExists and dirExists: a plain path is looked up directly,
// a path with wildcards in its last component lists that folder.
bool query(const QString& path, Accept which)
{
    if (path.isEmpty())
        return false;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QStringView last = QStringView(path).mid(slash + 1);
    struct stat st {};
    if (!WildcardPattern::hasWildcards(last))
        return ::stat(toNative(path).constData(), &st) == 0 && accepted(st, which);

    const QString folder = slash < 0 ? QStringLiteral(".") : path.left(slash + 1);
    DIR* dir = ::opendir(toNative(folder).constData());
    if (!dir)
        return false;
    const WildcardPattern pattern(last);
    bool found = false;
    while (!found) {
        const dirent* e = ::readdir(dir);
        if (!e)
            break;
        const QByteArray raw(e->d_name);
        if (raw == "." || raw == ".." || !isRoundTripName(raw))
            continue;
        if (!pattern.matches(decodeFileName(raw)))
            continue;
        // fstatat relative to the open folder with flags 0 follows a symbolic link, so a link
        // counts as its target; the loop ends at the first accepted match.
        found = ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && accepted(st, which);
    }
    ::closedir(dir);
    return found;
}

} // namespace

bool fileExists(const QString& path) { return query(path, Accept::Files); }

bool dirExists(const QString& path) { return query(path, Accept::FilesAndFolders); }

bool isEmptyDir(const QString& folder)
{
    QString pattern = folder;
    if (!pattern.endsWith(QLatin1Char('/')))
        pattern += QLatin1Char('/');
    // The folder is tested through fileExists with "*.*" appended, so only regular files are
    // looked for, matched as wildcard.h matches that pattern.
    return !fileExists(pattern + QStringLiteral("*.*"));
}

qint64 fileLength(const QString& path)
{
    if (path.isEmpty())
        return -1;
    struct stat st {};
    if (::stat(toNative(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

int openRegularFile(const QString& path, qint64* size)
{
    if (path.isEmpty())
        return -1;
    const QByteArray name = toNative(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    // The second look is at what was actually opened, so a path swapped for something else between
    // stat and open is refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (size)
        *size = qint64(st.st_size);
    return fd;
}

QString decodeFileName(const QByteArray& raw) { return fromNative(raw); }

bool isRoundTripName(const QByteArray& raw)
{
    // A name holding a NUL is refused before the decode and re-encode comparison is made.
    return !raw.contains('\0') && toNative(fromNative(raw)) == raw;
}

} // namespace platform
