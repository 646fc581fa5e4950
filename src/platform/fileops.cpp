// GIO first: its headers use the word "signals", which Qt's headers turn into a keyword.
#include <gio/gio.h>

#include "platform/fileops.h"
#include "platform/nativepath.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

SysHook* g_hook = nullptr;

constexpr int kMaxName = 255;

QByteArray enc(const QString& path) { return toNative(path); }

QString errorText(int e)
{
    char buf[256];
    // GNU strerror_r returns the text (maybe not in buf).
    const char* s = strerror_r(e, buf, sizeof buf);
    return QString::fromLocal8Bit(s);
}

// The gate: asks the hook, sets errno when the call is to fail.
int gate(SysOp op, const QByteArray& path)
{
    if (!g_hook)
        return 0;
    const int r = g_hook->before(op, path);
    if (r > 0)
        errno = r;
    return r;
}

bool failed(SysOp op, const QByteArray& path) { return gate(op, path) > 0; }

int sysLstat(const QByteArray& p, struct stat* st)
{
    if (failed(SysOp::Lstat, p))
        return -1;
    return ::lstat(p.constData(), st);
}

int sysOpen(const QByteArray& p, int flags, mode_t mode = 0)
{
    if (failed(SysOp::Open, p))
        return -1;
    int fd;
    do {
        fd = ::open(p.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int sysClose(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return 0;
}

// Reads up to n bytes; fewer only at the end of the file. -1 on error. With at >= 0 it reads
// from that offset (pread) and leaves the file position alone.
ssize_t readFull(int fd, char* buf, size_t n, off_t at = -1)
{
    size_t got = 0;
    while (got < n) {
        size_t want = n - got;
        const int g = gate(SysOp::Read, QByteArray());
        if (g > 0)
            return -1;
        if (g == SysHook::kShort)
            want = 1;
        const ssize_t r = at < 0 ? ::read(fd, buf + got, want)
                                 : ::pread(fd, buf + got, want, at + off_t(got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        got += size_t(r);
    }
    return ssize_t(got);
}

// Writes all n bytes, going on after short writes. False on error.
bool writeFull(int fd, const char* buf, size_t n)
{
    size_t done = 0;
    while (done < n) {
        size_t want = n - done;
        const int g = gate(SysOp::Write, QByteArray());
        if (g > 0)
            return false;
        if (g == SysHook::kShort)
            want = 1;
        const ssize_t r = ::write(fd, buf + done, want);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0) {
            errno = EIO;
            return false;
        }
        done += size_t(r);
    }
    return true;
}

int sysFsync(int fd)
{
    if (failed(SysOp::Fsync, QByteArray()))
        return -1;
    return ::fsync(fd);
}

int sysRenameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (failed(SysOp::Rename, from))
        return -1;
#ifdef SYS_renameat2
    return int(::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                         1u /* RENAME_NOREPLACE */));
#else
    errno = ENOSYS;
    return -1;
#endif
}

int sysLink(const QByteArray& from, const QByteArray& to, bool follow = false)
{
    if (failed(SysOp::Link, from))
        return -1;
    return ::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                    follow ? AT_SYMLINK_FOLLOW : 0);
}

// Gives the open unnamed file fd the name to, never replacing anything. By the descriptor
// itself where the kernel lets us, else through its /proc/self/fd entry.
int sysLinkOpen(int fd, const QByteArray& to)
{
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    if (failed(SysOp::Link, proc))
        return -1;
    if (::linkat(fd, "", AT_FDCWD, to.constData(), AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != EPERM && errno != ENOENT && errno != EINVAL && errno != ENOSYS)
        return -1;
    return ::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW);
}

int sysUnlink(const QByteArray& p)
{
    if (failed(SysOp::Unlink, p))
        return -1;
    return ::unlink(p.constData());
}

int sysMkdir(const QByteArray& p, mode_t mode)
{
    if (failed(SysOp::Mkdir, p))
        return -1;
    return ::mkdir(p.constData(), mode);
}

int sysRmdir(const QByteArray& p)
{
    if (failed(SysOp::Rmdir, p))
        return -1;
    return ::rmdir(p.constData());
}

FileOutcome outcome(FileResult r, int e = 0, const QString& reason = QString(),
                    const QString& finalPath = QString())
{
    FileOutcome o;
    o.result = r;
    o.error = e;
    o.reason = reason.isEmpty() && e ? errorText(e) : reason;
    o.finalPath = finalPath;
    return o;
}

FileOutcome fromErrno(int e, const QString& what = QString())
{
    const QString text = what.isEmpty() ? errorText(e) : what + QStringLiteral(": ") + errorText(e);
    if (e == ENOENT || e == ENOTDIR)
        return outcome(FileResult::Gone, e, text);
    return outcome(FileResult::Failed, e, text);
}

// Compares what lstat found with the stamp. Done when it is the listed file.
FileOutcome compare(const struct stat& st, const FileStamp& s, const QString& path)
{
    if (!S_ISREG(st.st_mode)) {
        const char* what = S_ISDIR(st.st_mode)   ? "it is a folder now"
                           : S_ISLNK(st.st_mode) ? "it is a link now"
                                                 : "it is not a regular file now";
        return outcome(FileResult::Changed, 0, QString::fromLatin1(what));
    }
    if (std::int64_t(st.st_size) != s.size)
        return outcome(FileResult::Changed, 0, QStringLiteral("its size changed"));
    if (s.mtime != FileStamp::kNoTime && std::int64_t(st.st_mtim.tv_sec) != s.mtime)
        return outcome(FileResult::Changed, 0, QStringLiteral("it was modified"));
    if (s.hasId && (std::uint64_t(st.st_dev) != s.dev || std::uint64_t(st.st_ino) != s.ino))
        return outcome(FileResult::Changed, 0, QStringLiteral("another file has its name now"));
    return outcome(FileResult::Done, 0, QString(), path);
}

bool faithful(const QString& path, const QByteArray& p)
{
    return !p.isEmpty() && !p.contains('\0') && fromNative(p) == path;
}

FileOutcome check(const QString& path, const QByteArray& p, const FileStamp& s, struct stat& st)
{
    if (!faithful(path, p))
        return outcome(FileResult::Failed, EINVAL,
                       QStringLiteral("the file name cannot be handled faithfully"));
    if (sysLstat(p, &st) != 0)
        return fromErrno(errno);
    return compare(st, s, path);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString parentOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// ---- Trash -------------------------------------------------------------------------------------

// The n-th name GIO gives a trashed file when its name is taken in the trash: the name itself,
// then "base.2.rest" split at the first dot, or "name.2".
QByteArray trashName(const QByteArray& name, int n)
{
    if (n <= 1)
        return name;
    const int dot = name.indexOf('.');
    if (dot < 0)
        return name + '.' + QByteArray::number(n);
    return name.left(dot) + '.' + QByteArray::number(n) + name.mid(dot);
}

// The top folder of the mount that holds path: the highest folder on the same device.
QByteArray mountTop(const QByteArray& folder, dev_t dev)
{
    QByteArray cur = folder;
    while (cur.size() > 1) {
        const int slash = cur.lastIndexOf('/');
        const QByteArray up = slash <= 0 ? QByteArray("/") : cur.left(slash);
        struct stat st;
        if (::lstat(up.constData(), &st) != 0 || st.st_dev != dev)
            break;
        cur = up;
    }
    return cur;
}

// The look-up caches below are shared by the threads that trash files side by side.
std::mutex& trashCacheMutex()
{
    static std::mutex m;
    return m;
}

// The trash folders of the mount that holds folder (device dev): $topdir/.Trash/$uid and
// $topdir/.Trash-$uid. The top folder is looked up once per device.
std::vector<QByteArray> mountTrashFolders(const QByteArray& folder, dev_t dev)
{
    static QHash<quint64, QByteArray> tops;
    QByteArray top;
    {
        std::lock_guard<std::mutex> lock(trashCacheMutex());
        top = tops.value(quint64(dev));
    }
    if (top.isEmpty()) {
        top = mountTop(folder, dev);
        std::lock_guard<std::mutex> lock(trashCacheMutex());
        tops.insert(quint64(dev), top);
    }
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(uint(::getuid()));
    return {base + "/.Trash/" + uid, base + "/.Trash-" + uid};
}

// Last index found per trashed name, so that trashing many files of one name stays linear.
QHash<QByteArray, int>& lastTrashIndex()
{
    static QHash<QByteArray, int> h;
    return h;
}

// Looks for the file (dev, ino) in the trash folder t. Returns its path there (and its lstat in
// found), or "".
QByteArray findIn(const QByteArray& t, const QByteArray& name, const struct stat& was,
                  struct stat& found)
{
    const QByteArray files = t + "/files/";
    struct stat st;
    // The device of each trash's files/ folder, asked once (a trash that is not there yet is
    // asked again next time).
    static QHash<QByteArray, quint64> devs;
    bool known = false;
    quint64 dev = 0;
    {
        std::lock_guard<std::mutex> lock(trashCacheMutex());
        auto d = devs.constFind(t);
        if (d != devs.cend()) {
            known = true;
            dev = d.value();
        }
    }
    if (!known) {
        if (::stat(files.constData(), &st) != 0)
            return QByteArray();
        dev = quint64(st.st_dev);
        std::lock_guard<std::mutex> lock(trashCacheMutex());
        devs.insert(t, dev);
    }
    if (dev != quint64(was.st_dev))
        return QByteArray();
    const QByteArray key = t + '\0' + name;
    int start = 1;
    {
        std::lock_guard<std::mutex> lock(trashCacheMutex());
        start = lastTrashIndex().value(key, 1);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int n = start; n < start + 100000; ++n) {
            const QByteArray cand = files + trashName(name, n);
            if (::lstat(cand.constData(), &st) != 0) {
                if (n == start && start > 1)
                    break; // a remembered index no longer taken (the trash was emptied): from 1
                const QByteArray info = t + "/info/" + trashName(name, n) + ".trashinfo";
                if (::lstat(info.constData(), &st) != 0)
                    break; // GIO takes the first index without an info file
                continue;
            }
            if (sameFile(st, was)) {
                if (n != start) {
                    std::lock_guard<std::mutex> lock(trashCacheMutex());
                    lastTrashIndex().insert(key, n);
                }
                found = st;
                return cand;
            }
        }
        if (start == 1)
            break;
        start = 1;
    }
    // Not under a predicted name: look at every entry of files/.
    if (DIR* dir = ::opendir(files.constData())) {
        while (dirent* e = ::readdir(dir)) {
            if (e->d_ino != was.st_ino)
                continue;
            const QByteArray cand = files + e->d_name;
            if (::lstat(cand.constData(), &st) == 0 && sameFile(st, was)) {
                ::closedir(dir);
                found = st;
                return cand;
            }
        }
        ::closedir(dir);
    }
    return QByteArray();
}

// Finds the trashed file (dev, ino): in the home trash, else in the trash of its mount.
QByteArray findInTrash(const QByteArray& folder, const QByteArray& name, const struct stat& was,
                       struct stat& found)
{
    const QByteArray home = QByteArray(g_get_user_data_dir()) + "/Trash";
    QByteArray in = findIn(home, name, was, found);
    if (!in.isEmpty())
        return in;
    for (const QByteArray& t : mountTrashFolders(folder, was.st_dev)) {
        in = findIn(t, name, was, found);
        if (!in.isEmpty())
            return in;
    }
    return QByteArray();
}

// ---- Copies ------------------------------------------------------------------------------------

constexpr size_t kBlock = 256 * 1024;

// Removes a file of our own (a copy we made); keeps errno.
void dropOwn(const QByteArray& p)
{
    const int saved = errno;
    sysUnlink(p);
    errno = saved;
}

// Reads both files from the start and compares them. 0 when equal, EIO when they differ, else
// the errno of the failing read.
int compareFiles(int a, int b, char* bufA, char* bufB)
{
    for (off_t at = 0;; at += off_t(kBlock)) {
        const ssize_t ra = readFull(a, bufA, kBlock, at);
        if (ra < 0)
            return errno;
        const ssize_t rb = readFull(b, bufB, kBlock, at);
        if (rb < 0)
            return errno;
        if (ra != rb || std::memcmp(bufA, bufB, size_t(ra)) != 0)
            return EIO;
        if (ra < ssize_t(kBlock))
            return 0;
    }
}

// The two blocks a copy reads into, made once per thread (not cleared: every byte compared was
// read first).
struct CopyBuffers {
    std::unique_ptr<char[]> a = std::make_unique_for_overwrite<char[]>(kBlock);
    std::unique_ptr<char[]> b = std::make_unique_for_overwrite<char[]>(kBlock);
};

CopyBuffers& copyBuffers()
{
    thread_local CopyBuffers buffers;
    return buffers;
}

// Makes a copy of the open source under a free name in folder (the copy of a move or copy).
// On success returns Done with the new file's path; on failure nothing of ours is left behind
// (except a hidden temporary name when the process dies meanwhile).
FileOutcome copyInto(int src, const struct stat& sst, const QString& folder, const QString& name,
                     const QString& srcPath, bool sync)
{
    const QByteArray dir = enc(folder);
    CopyBuffers& bufs = copyBuffers();
    char* const buf = bufs.a.get();
    char* const buf2 = bufs.b.get();

    // The temporary file: unnamed where possible.
    QByteArray tmpName; // "" for an unnamed one
    int fd = -1;
    if (!failed(SysOp::Open, dir)) {
        fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    auto cannotWrite = [](int e) {
        FileOutcome o = fromErrno(e, QStringLiteral("cannot write in the destination"));
        o.result = FileResult::Failed;
        return o;
    };
    if (fd < 0) {
        const int e = errno;
        if (e != EOPNOTSUPP && e != EISDIR && e != EINVAL)
            return cannotWrite(e);
        QByteArray base = enc(QStringLiteral(".") + name);
        if (base.size() > kMaxName - 16)
            base = base.left(kMaxName - 16);
        for (int i = 0; i < 100 && fd < 0; ++i) {
            QByteArray t = base + ".varnelo-";
            static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
            quint32 r = quint32(::getpid()) * 2654435761u ^ quint32(i * 40503) ^ quint32(::time(nullptr));
            for (int k = 0; k < 6; ++k) {
                t += digits[r % 36];
                r = r / 36 + quint32(k * 7919) + 17u * r;
            }
            tmpName = dir + '/' + t;
            fd = sysOpen(tmpName, O_CREAT | O_EXCL | O_RDWR, 0600);
            if (fd < 0 && errno != EEXIST)
                return cannotWrite(errno);
        }
        if (fd < 0)
            return cannotWrite(EEXIST);
    }
    auto fail = [&](int e, const QString& what) {
        sysClose(fd);
        if (!tmpName.isEmpty())
            dropOwn(tmpName);
        FileOutcome o = e ? fromErrno(e, what) : outcome(FileResult::Failed, 0, what);
        o.result = FileResult::Failed;
        return o;
    };

    // The bytes (the source was just opened: it reads from its start). A file of one block
    // stays in buf, so that the copy is read back against those bytes; it is read up to its
    // size without a further read for the end (a file that grew or shrank meanwhile is caught
    // by the check of its size and time below).
    const bool small = sst.st_size >= 0 && std::uint64_t(sst.st_size) <= kBlock;
    ssize_t firstLen = 0;
    bool oneBlock = true;
    for (int block = 0;; ++block) {
        if (small && block == 1)
            break;
        const ssize_t r = readFull(src, buf, small ? size_t(sst.st_size) : kBlock);
        if (r < 0)
            return fail(errno, QStringLiteral("cannot read the file"));
        if (r == 0)
            break;
        if (block == 0)
            firstLen = r;
        else
            oneBlock = false;
        if (!writeFull(fd, buf, size_t(r)))
            return fail(errno, QStringLiteral("cannot write the copy"));
    }
    // Mode and times, then to the disk.
    if (failed(SysOp::SetMode, QByteArray()) || ::fchmod(fd, sst.st_mode & 07777) != 0)
        return fail(errno, QStringLiteral("cannot set the copy's mode"));
    const struct timespec times[2] = {sst.st_atim, sst.st_mtim};
    if (failed(SysOp::SetTimes, QByteArray()) || ::futimens(fd, times) != 0)
        return fail(errno, QStringLiteral("cannot set the copy's time"));
    if (sync && sysFsync(fd) != 0)
        return fail(errno, QStringLiteral("cannot write the copy to the disk"));
    // Read back against the source.
    int verify = 0;
    if (oneBlock) {
        const ssize_t back = readFull(fd, buf2, small ? size_t(firstLen) : kBlock, 0);
        verify = back < 0 ? errno
                 : back != firstLen || std::memcmp(buf, buf2, size_t(back)) != 0 ? EIO
                                                                                 : 0;
    } else {
        verify = compareFiles(src, fd, buf, buf2);
    }
    if (const int e = verify)
        return fail(e, e == EIO ? QStringLiteral("the copy differs from the file")
                                : QStringLiteral("cannot read the copy back"));
    struct stat now;
    if (::fstat(src, &now) != 0 || now.st_size != sst.st_size
        || now.st_mtim.tv_sec != sst.st_mtim.tv_sec || now.st_mtim.tv_nsec != sst.st_mtim.tv_nsec) {
        FileOutcome o = fail(0, QString());
        o.result = FileResult::Changed;
        o.reason = QStringLiteral("it changed while it was copied");
        return o;
    }

    // Its name: the first free one, never replacing anything.
    QString finalPath;
    for (int n = 1;; ++n) {
        if (n > 10000)
            return fail(EEXIST, QString());
        const QString cand = joinPath(folder, collisionName(name, n));
        const QByteArray c = enc(cand);
        if (c == enc(srcPath))
            continue;
        int rc;
        if (tmpName.isEmpty())
            rc = sysLinkOpen(fd, c);
        else {
            rc = sysRenameNoReplace(tmpName, c);
            if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
                rc = sysLink(tmpName, c);
                if (rc == 0)
                    dropOwn(tmpName);
            }
        }
        if (rc == 0) {
            finalPath = cand;
            tmpName.clear();
            break;
        }
        if (errno != EEXIST)
            return fail(errno, QStringLiteral("cannot name the copy"));
    }
    sysClose(fd);
    if (!sync)
        return outcome(FileResult::Done, 0, QString(), finalPath);
    // The new name to the disk.
    const int dfd = sysOpen(dir, O_RDONLY | O_DIRECTORY);
    if (dfd < 0 || sysFsync(dfd) != 0) {
        const int e = errno;
        if (dfd >= 0)
            sysClose(dfd);
        dropOwn(enc(finalPath));
        return fromErrno(e, QStringLiteral("cannot write the destination folder to the disk"));
    }
    sysClose(dfd);
    return outcome(FileResult::Done, 0, QString(), finalPath);
}

// Move or copy. keepSource: a copy.
FileOutcome transfer(const QString& path, const FileStamp& stamp, const QString& destFolder,
                     const QString& destName, bool keepSource, bool sync = true,
                     std::optional<std::uint64_t> folderDev = std::nullopt)
{
    const QByteArray p = enc(path);
    struct stat st;
    FileOutcome c = check(path, p, stamp, st);
    if (!c.done())
        return c;
    const QString name = destName.isEmpty() ? nameOf(path) : destName;
    if (!badFileNameReason(name).isEmpty())
        return outcome(FileResult::Failed, EINVAL, badFileNameReason(name));
    const QByteArray dir = enc(destFolder);
    // A move asks where the destination lies (a rename on one file system); a copy learns of a
    // missing destination from the opening of its temporary file.
    struct stat dst {};
    // The folder as this run found it: a rename into it that finds it gone says so below.
    const bool folderKnown = !keepSource && folderDev.has_value();
    if (folderKnown) {
        dst.st_dev = dev_t(*folderDev);
        dst.st_mode = S_IFDIR;
    } else if (!keepSource) {
        if (sysLstat(dir, &dst) != 0) {
            FileOutcome o = fromErrno(errno, QStringLiteral("destination folder"));
            o.result = FileResult::Failed;
            return o;
        }
        if (!S_ISDIR(dst.st_mode))
            return outcome(FileResult::Failed, ENOTDIR,
                           QStringLiteral("the destination is not a folder"));
    }
    // Onto itself: nothing to do. (A rename on one file system finds out by itself, below.)
    const bool renames = !keepSource && dst.st_dev == st.st_dev;
    if (!renames) {
        struct stat t;
        const QString target = joinPath(destFolder, name);
        if (::lstat(enc(target).constData(), &t) == 0 && sameFile(t, st))
            return outcome(FileResult::AlreadyThere, 0, QStringLiteral("it already is there"),
                           path);
    }

    if (renames) {
        // One file system: rename without replacing; where the file system cannot, link and
        // unlink.
        for (int n = 1; n <= 10000; ++n) {
            const QString cand = joinPath(destFolder, collisionName(name, n));
            const QByteArray c = enc(cand);
            int rc = sysRenameNoReplace(p, c);
            if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
                rc = sysLink(p, c);
                if (rc == 0 && sysUnlink(p) != 0) {
                    const int e = errno;
                    dropOwn(c);
                    return fromErrno(e, QStringLiteral("cannot remove the file from its folder"));
                }
            }
            if (rc == 0)
                return outcome(FileResult::Done, 0, QString(), cand);
            if (errno == EEXIST) {
                struct stat t;
                if (n == 1 && ::lstat(c.constData(), &t) == 0 && sameFile(t, st))
                    return outcome(FileResult::AlreadyThere, 0,
                                   QStringLiteral("it already is there"), path);
                continue;
            }
            if (errno != EXDEV) {
                const int e = errno;
                struct stat d;
                if (folderKnown && (e == ENOENT || e == ENOTDIR)
                    && (::lstat(dir.constData(), &d) != 0 || !S_ISDIR(d.st_mode)))
                    return outcome(FileResult::Failed, e,
                                   QStringLiteral("the destination folder is no longer there"));
                return fromErrno(e);
            }
            break; // another file system after all (a bind mount): copy
        }
    }

    const int src = sysOpen(p, O_RDONLY | O_NOFOLLOW);
    if (src < 0)
        return fromErrno(errno, QStringLiteral("cannot read the file"));
    struct stat sst;
    if (::fstat(src, &sst) != 0 || !sameFile(sst, st)) {
        sysClose(src);
        return outcome(FileResult::Changed, 0, QStringLiteral("another file has its name now"));
    }
    FileOutcome made = copyInto(src, sst, destFolder, name, path, sync);
    if (!made.done()) {
        sysClose(src);
        return made;
    }
    // The source once more: still the listed file, unchanged?
    struct stat again;
    const FileOutcome still = check(path, p, stamp, again);
    if (!still.done() || !sameFile(again, sst) || again.st_mtim.tv_nsec != sst.st_mtim.tv_nsec) {
        sysClose(src);
        dropOwn(enc(made.finalPath));
        FileOutcome o = still.done() ? outcome(FileResult::Changed, 0,
                                               QStringLiteral("it changed while it was copied"))
                                     : still;
        if (o.result == FileResult::Gone)
            o = outcome(FileResult::Changed, 0, QStringLiteral("it vanished while it was copied"));
        return o;
    }
    sysClose(src);
    if (!keepSource && sysUnlink(p) != 0) {
        const int e = errno;
        dropOwn(enc(made.finalPath));
        FileOutcome o = fromErrno(e, QStringLiteral("cannot remove the file from its folder"));
        o.result = FileResult::Failed;
        return o;
    }
    return made;
}

// A Gone that a failing call reported while the file is still in its place is a failure.
FileOutcome confirmed(const QString& path, FileOutcome o)
{
    struct stat st;
    if (o.result == FileResult::Gone && ::lstat(enc(path).constData(), &st) == 0) {
        o.result = FileResult::Failed;
        if (o.error == 0)
            o.error = EIO;
    }
    return o;
}

bool isMountPoint(const QByteArray& p, const struct stat& st)
{
    if (p == "/")
        return true;
    struct stat up;
    const QByteArray parent = enc(parentOf(fromNative(p)));
    if (::lstat(parent.constData(), &up) != 0)
        return true; // cannot tell: keep it
    return up.st_dev != st.st_dev || up.st_ino == st.st_ino;
}

} // namespace

// ---- Public ------------------------------------------------------------------------------------

QString resultName(FileResult r)
{
    switch (r) {
    case FileResult::Done: return QStringLiteral("done");
    case FileResult::Gone: return QStringLiteral("gone");
    case FileResult::Changed: return QStringLiteral("changed");
    case FileResult::LastCopy: return QStringLiteral("last copy");
    case FileResult::AlreadyThere: return QStringLiteral("already there");
    case FileResult::Failed: return QStringLiteral("failed");
    case FileResult::Cancelled: return QStringLiteral("cancelled");
    }
    return QString();
}

QString sysOpName(SysOp op)
{
    static const char* const names[] = {"lstat", "open",  "read",   "write", "fsync",
                                        "close", "rename", "link",  "unlink", "mkdir",
                                        "rmdir", "settimes", "setmode", "trash"};
    const int i = int(op);
    return i >= 0 && i < int(SysOp::kCount) ? QString::fromLatin1(names[i]) : QString();
}

SysHook* setSysHook(SysHook* hook)
{
    SysHook* old = g_hook;
    g_hook = hook;
    return old;
}

SysHook* sysHook() { return g_hook; }

int CountingHook::before(SysOp op, const QByteArray&)
{
    ++total;
    const int n = ++calls[int(op)];
    if (stopAt > 0 && total == stopAt && onStop)
        onStop();
    if (op == failOp && (n == failAt || (failAlways && n >= failAt)))
        return failError;
    return 0;
}

bool stampOf(const QString& path, FileStamp& stamp)
{
    struct stat st;
    if (::lstat(enc(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp.size = st.st_size;
    stamp.mtime = st.st_mtim.tv_sec;
    stamp.hasId = true;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    return true;
}

QString badFileNameReason(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("the name is empty");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\".\" and \"..\" are not file names");
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return QStringLiteral("a file name cannot hold \"/\" or NUL");
    const QByteArray b = enc(name);
    if (b.size() > kMaxName)
        return QStringLiteral("the name is longer than 255 bytes");
    if (fromNative(b) != name)
        return QStringLiteral("the name cannot be written in the file-name encoding");
    return QString();
}

namespace {

// One call of the trash: whether it said it was done, and else its message and whether it
// said the file system has no trash.
struct TrashCall {
    bool ok = false;
    QString why;
    bool noTrash = false;
};

TrashCall callTrash(const QByteArray& p)
{
    TrashCall call;
    GFile* file = g_file_new_for_path(p.constData());
    GError* err = nullptr;
    call.ok = g_file_trash(file, nullptr, &err);
    g_object_unref(file);
    if (!call.ok) {
        call.why = err ? QString::fromUtf8(err->message) : QString();
        call.noTrash = err && err->domain == G_IO_ERROR && err->code == G_IO_ERROR_NOT_SUPPORTED;
    }
    if (err)
        g_error_free(err);
    return call;
}

// The trash's record of the file it holds at inTrash (".../files/NAME"): "" when it is there and
// not empty, else what is wrong. The trash writes the record before it moves the file, and goes
// on when the writing fails (a full disk): a file without its record cannot be put back from the
// trash.
QString trashRecordProblem(const QByteArray& inTrash, QByteArray& record, bool& empty)
{
    const int at = inTrash.lastIndexOf("/files/");
    empty = false;
    if (at < 0)
        return QStringLiteral("it is in no trash folder");
    record = inTrash.left(at) + "/info/" + inTrash.mid(at + 7) + ".trashinfo";
    struct stat st;
    if (::lstat(record.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QStringLiteral("the trash keeps no record of where it came from");
    if (st.st_size == 0) {
        empty = true;
        return QStringLiteral("the trash could not write its record of where it came from "
                              "(is its disk full?)");
    }
    return QString();
}

FileOutcome trashImpl(const QString& path, const FileStamp& stamp)
{
    const QByteArray p = enc(path);
    struct stat st;
    FileOutcome c = check(path, p, stamp, st);
    if (!c.done())
        return c;
    if (failed(SysOp::Trash, p))
        return fromErrno(errno, QStringLiteral("cannot move it to the trash"));

    TrashCall call = callTrash(p);
    if (!call.ok && call.noTrash) {
        // Threads that trash side by side onto a mount whose trash folder is not there yet race
        // to make it, and the trash tells the losers there is none: once more, while the file
        // is still the listed one.
        struct stat again;
        if (check(path, p, stamp, again).done() && sameFile(again, st))
            call = callTrash(p);
    }

    // In the trash: done, once the trash's record of it is there; else it goes back to its
    // place (never replacing anything) and stays.
    auto inTrashNow = [&](const QByteArray& inTrash) {
        QByteArray record;
        bool empty = false;
        const QString problem = trashRecordProblem(inTrash, record, empty);
        if (problem.isEmpty())
            return outcome(FileResult::Done, 0, QString(), fromNative(inTrash));
        if (sysRenameNoReplace(inTrash, p) != 0) {
            const int e = errno;
            return outcome(FileResult::Failed, e,
                           QStringLiteral("%1, and it cannot be put back (%2): it is at %3")
                               .arg(problem, errorText(e), fromNative(inTrash)),
                           fromNative(inTrash));
        }
        if (empty)
            sysUnlink(record);
        return outcome(FileResult::Failed, EIO, problem + QStringLiteral("; it was put back"));
    };

    const QByteArray folder = enc(parentOf(path));
    const QByteArray name = enc(nameOf(path));
    struct stat inTrashSt;
    QByteArray inTrash;
    if (call.ok) {
        // Found in a trash as the file's only name: then it has left its place.
        inTrash = findInTrash(folder, name, st, inTrashSt);
        if (!inTrash.isEmpty() && inTrashSt.st_nlink == 1 && inTrash != p)
            return inTrashNow(inTrash);
    }
    struct stat now;
    const bool stillThere = ::lstat(p.constData(), &now) == 0 && sameFile(now, st);
    if (stillThere) {
        if (call.ok)
            return outcome(FileResult::Failed, 0,
                           QStringLiteral("the trash reported success, but the file is still there"));
        return outcome(FileResult::Failed, call.noTrash ? ENOTSUP : EIO,
                       call.noTrash
                           ? QStringLiteral("no trash on this file system (%1)").arg(call.why)
                           : QStringLiteral("cannot move it to the trash (%1)").arg(call.why));
    }
    if (!call.ok)
        inTrash = findInTrash(folder, name, st, inTrashSt);
    if (!inTrash.isEmpty())
        return inTrashNow(inTrash);
    QString why = call.why;
    if (!call.ok && why.isEmpty())
        why = QStringLiteral("unknown failure");
    return outcome(FileResult::Failed, EIO,
                   call.ok ? QStringLiteral("the file left its folder but is not in a trash")
                           : QStringLiteral("the file left its folder but is not in a trash (%1)")
                                 .arg(why));
}

FileOutcome deleteImpl(const QString& path, const FileStamp& stamp)
{
    const QByteArray p = enc(path);
    struct stat st;
    FileOutcome c = check(path, p, stamp, st);
    if (!c.done())
        return c;
    if (sysUnlink(p) != 0)
        return fromErrno(errno);
    return outcome(FileResult::Done, 0, QString(), QString());
}

FileOutcome renameImpl(const QString& path, const FileStamp& stamp, const QString& newName)
{
    const QString bad = badFileNameReason(newName);
    if (!bad.isEmpty())
        return outcome(FileResult::Failed, EINVAL, bad);
    const QByteArray p = enc(path);
    struct stat st;
    FileOutcome c = check(path, p, stamp, st);
    if (!c.done())
        return c;
    const QString target = joinPath(parentOf(path), newName);
    if (target == path)
        return outcome(FileResult::AlreadyThere, 0, QStringLiteral("the name is the same"), path);
    const QByteArray t = enc(target);
    int rc = sysRenameNoReplace(p, t);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        rc = sysLink(p, t);
        if (rc == 0 && sysUnlink(p) != 0) {
            const int e = errno;
            dropOwn(t);
            return fromErrno(e);
        }
    }
    if (rc != 0)
        return fromErrno(errno);
    return outcome(FileResult::Done, 0, QString(), target);
}

} // namespace

FileOutcome trashFile(const QString& path, const FileStamp& stamp)
{
    return confirmed(path, trashImpl(path, stamp));
}

FileOutcome deleteFile(const QString& path, const FileStamp& stamp)
{
    return confirmed(path, deleteImpl(path, stamp));
}

FileOutcome renameFile(const QString& path, const FileStamp& stamp, const QString& newName)
{
    return confirmed(path, renameImpl(path, stamp, newName));
}

FileOutcome checkFile(const QString& path, const FileStamp& stamp)
{
    struct stat st;
    return confirmed(path, check(path, enc(path), stamp, st));
}

FileOutcome moveFile(const QString& path, const FileStamp& stamp, const QString& destFolder,
                     const QString& destName, std::optional<std::uint64_t> folderDev)
{
    return confirmed(path, transfer(path, stamp, destFolder, destName, false, true, folderDev));
}

FileOutcome copyFile(const QString& path, const FileStamp& stamp, const QString& destFolder,
                     const QString& destName, bool sync)
{
    return confirmed(path, transfer(path, stamp, destFolder, destName, true, sync));
}

FileOutcome finishMove(const QString& path, const FileStamp& stamp, const QString& copyPath)
{
    const QByteArray p = enc(path);
    struct stat st;
    FileOutcome c = check(path, p, stamp, st);
    if (!c.done()) {
        // Changed or vanished since it was copied: the copy is not the listed file.
        dropOwn(enc(copyPath));
        if (c.result == FileResult::Gone)
            c = outcome(FileResult::Changed, 0, QStringLiteral("it vanished while it was copied"));
        return confirmed(path, c);
    }
    if (sysUnlink(p) != 0) {
        const int e = errno;
        dropOwn(enc(copyPath));
        FileOutcome o = fromErrno(e, QStringLiteral("cannot remove the file from its folder"));
        o.result = FileResult::Failed;
        return o;
    }
    return outcome(FileResult::Done, 0, QString(), copyPath);
}

FileOutcome dropCopy(const QString& copyPath, const FileStamp& copyStamp)
{
    return confirmed(copyPath, deleteImpl(copyPath, copyStamp));
}

bool folderDevice(const QString& folder, std::uint64_t& dev)
{
    struct stat st;
    if (::lstat(enc(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    dev = std::uint64_t(st.st_dev);
    return true;
}

bool sameFileSystem(const QString& path, const QString& folder)
{
    struct stat a, b;
    return ::lstat(enc(path).constData(), &a) == 0 && ::stat(enc(folder).constData(), &b) == 0
        && a.st_dev == b.st_dev;
}

int makeFolders(const QString& folder, QStringList* created)
{
    QString f = QDir::cleanPath(folder);
    if (!f.startsWith(QLatin1Char('/')))
        return EINVAL;
    QStringList missing;
    for (QString cur = f; cur != QLatin1String("/"); cur = parentOf(cur)) {
        struct stat st;
        if (::stat(enc(cur).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
            break;
        }
        if (errno != ENOENT)
            return errno;
        missing.prepend(cur);
    }
    for (const QString& m : missing) {
        if (sysMkdir(enc(m), 0777) != 0 && errno != EEXIST)
            return errno;
        if (created)
            created->append(m);
    }
    return 0;
}

bool isKeptFolder(const QString& folder)
{
    const QString f = QDir::cleanPath(folder);
    if (f.isEmpty() || f == QLatin1String("/"))
        return true;
    static const QStandardPaths::StandardLocation kLocations[] = {
        QStandardPaths::HomeLocation,     QStandardPaths::DocumentsLocation,
        QStandardPaths::DesktopLocation,  QStandardPaths::DownloadLocation,
        QStandardPaths::MusicLocation,    QStandardPaths::PicturesLocation,
        QStandardPaths::MoviesLocation,   QStandardPaths::GenericDataLocation,
        QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation,
    };
    const QString canon = QFileInfo(f).canonicalFilePath();
    for (auto loc : kLocations) {
        const QString w = QStandardPaths::writableLocation(loc);
        if (w.isEmpty())
            continue;
        const QString wc = QDir::cleanPath(w);
        if (f == wc || (!canon.isEmpty() && canon == QFileInfo(wc).canonicalFilePath()))
            return true;
    }
    for (const char* extra : {"Templates", "Public"}) {
        const QString w = QDir::homePath() + QLatin1Char('/') + QLatin1String(extra);
        if (f == w)
            return true;
    }
    struct stat st;
    const QByteArray p = enc(f);
    if (::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && isMountPoint(p, st))
        return true;
    return false;
}

FileOutcome removeEmptyFolder(const QString& folder)
{
    const QString f = QDir::cleanPath(folder);
    if (isKeptFolder(f))
        return outcome(FileResult::Failed, EPERM, QStringLiteral("this folder is always kept"));
    const QByteArray p = enc(f);
    if (!faithful(f, p))
        return outcome(FileResult::Failed, EINVAL,
                       QStringLiteral("the folder name cannot be handled faithfully"));
    if (sysRmdir(p) != 0)
        return fromErrno(errno);
    return outcome(FileResult::Done, 0, QString(), f);
}

QString collisionName(const QString& name, int n)
{
    if (n < 2)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const QString tail = QStringLiteral(" (%1)").arg(n) + ext;
    const qsizetype room = kMaxName - enc(tail).size();
    while (!base.isEmpty() && enc(base).size() > room) {
        // Drop one whole character (a surrogate pair together).
        qsizetype cut = base.size() - 1;
        if (cut > 0 && base.at(cut).isLowSurrogate() && base.at(cut - 1).isHighSurrogate())
            --cut;
        base.truncate(cut);
    }
    return base + tail;
}

int syncFileSystem(const QString& path)
{
    const int fd = sysOpen(enc(path), O_RDONLY);
    if (fd < 0)
        return errno;
    if (failed(SysOp::Fsync, enc(path))) {
        const int e = errno;
        sysClose(fd);
        return e;
    }
    const int rc = ::syncfs(fd);
    const int e = errno;
    sysClose(fd);
    return rc == 0 ? 0 : e;
}

} // namespace platform
