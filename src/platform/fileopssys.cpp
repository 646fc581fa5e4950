/*
 * Runs every system call of the file-operation layer through one gate. The gate asks an installed
 * SysHook first, and the hook can fail the call with an errno or cut a read or write pass down to
 * one byte. Without a hook the calls go straight to the kernel. openat, read and write are retried
 * on EINTR, and renameNoReplace falls back from renameat2 to link plus unlink. The rest turns
 * errno values and stat results into FileOutcomes, and threadBuffers hands each thread two
 * reusable blocks.
 */
#include "platform/fileopssys.h"

#include "platform/nativepath.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {
// Null means no hook: gate then returns 0 and every call goes ahead.
SysHook* g_hook = nullptr;
} // namespace

// Null removes the hook; the previous one is returned so a caller can put it back afterwards.
SysHook* setSysHook(SysHook* hook)
{
    SysHook* old = g_hook;
    g_hook = hook;
    return old;
}

SysHook* sysHook() { return g_hook; }

namespace fileops_detail {

QByteArray enc(const QString& path) { return toNative(path); }

QString errorText(int e)
{
    char buf[256];
    // GNU strerror_r returns the text (maybe not in buf).
    const char* s = strerror_r(e, buf, sizeof buf);
    return QString::fromLocal8Bit(s);
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    // Example: folder "/" with name "a" gives "/a", and folder "/x" gives "/x/a"; an empty folder
    // also gives "/a".
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

int gate(SysOp op, const QByteArray& folder, const char* name)
{
    if (!g_hook)
        return 0;
    // Without a name the hook sees the folder alone; sysFsync, readFull and writeFull pass an
    // empty folder.
    const int r = g_hook->before(op, name ? joined(folder, QByteArray(name)) : folder);
    // Only a positive result is stored in errno; any other result leaves errno as it was.
    if (r > 0)
        errno = r;
    return r;
}

int sysStatAt(int dir, const QByteArray& folder, const char* name, struct stat* st)
{
    if (failed(SysOp::Lstat, folder, name))
        return -1;
    // With AT_SYMLINK_NOFOLLOW a link is reported as itself, so compare can say "it is a link
    // now".
    return ::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW);
}

int sysOpenAt(int dir, const QByteArray& folder, const char* name, int flags, mode_t mode)
{
    if (failed(SysOp::Open, folder, name))
        return -1;
    int fd;
    do {
        // O_CLOEXEC is added to every open, so the descriptor does not pass into a program started
        // by exec.
        fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int sysRenameAt(int fromDir, const QByteArray& fromFolder, const char* from, int toDir,
                const QByteArray& /*toFolder*/, const char* to, unsigned flags)
{
    if (failed(SysOp::Rename, fromFolder, from))
        return -1;
#ifdef SYS_renameat2
    // Without SYS_renameat2 every rename fails with ENOSYS, which renameNoReplace takes as the cue
    // for its link fallback.
    return int(::syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
#else
    (void)fromDir;
    (void)toDir;
    (void)to;
    (void)flags;
    errno = ENOSYS;
    return -1;
#endif
}

int sysLinkAt(int fromDir, const QByteArray& fromFolder, const char* from, int toDir,
              const char* to, int flags)
{
    if (failed(SysOp::Link, fromFolder, from))
        return -1;
    return ::linkat(fromDir, from, toDir, to, flags);
}

int sysUnlinkAt(int dir, const QByteArray& folder, const char* name)
{
    if (failed(SysOp::Unlink, folder, name))
        return -1;
    return ::unlinkat(dir, name, 0);
}

int sysRmdirAt(int dir, const QByteArray& folder, const char* name)
{
    if (failed(SysOp::Rmdir, folder, name))
        return -1;
    return ::unlinkat(dir, name, AT_REMOVEDIR);
}

int sysMkdirAt(int dir, const QByteArray& folder, const char* name, mode_t mode)
{
    if (failed(SysOp::Mkdir, folder, name))
        return -1;
    return ::mkdirat(dir, name, mode);
}

int sysFsync(int fd)
{
    if (failed(SysOp::Fsync, QByteArray()))
        return -1;
    return ::fsync(fd);
}

void sysClose(int fd)
{
    // close may change errno; restoring it lets callers report the error that came before the
    // close.
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

int renameNoReplace(int fromDir, const QByteArray& fromFolder, const char* from, int toDir,
                    const QByteArray& toFolder, const char* to)
{
    if (sysRenameAt(fromDir, fromFolder, from, toDir, toFolder, to, kRenameNoReplace) == 0)
        return 0;
    // EINVAL and ENOSYS mean the flag or the call is not supported. Any other error, such as
    // EEXIST for a taken target, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // linkat fails when the target exists, so the fallback never replaces anything either; the old
    // name is removed only once the new one exists.
    if (sysLinkAt(fromDir, fromFolder, from, toDir, to, 0) != 0)
        return -1;
    if (sysUnlinkAt(fromDir, fromFolder, from) != 0) {
        const int e = errno;
        ::unlinkat(toDir, to, 0); // our own second name of the file
        errno = e;
        return -1;
    }
    return 0;
}

ssize_t readFull(int fd, char* buf, std::size_t n, off_t at)
{
    std::size_t got = 0;
    while (got < n) {
        std::size_t want = n - got;
        const int g = gate(SysOp::Read, QByteArray());
        if (g > 0)
            return -1;
        // kShort limits this pass to one byte, which exercises the loop's handling of short
        // transfers.
        if (g == SysHook::kShort)
            want = 1;
        const ssize_t r = at < 0 ? ::read(fd, buf + got, want)
                                 : ::pread(fd, buf + got, want, at + off_t(got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // 0 means end of file: the count so far is returned, which is fewer than n.
        if (r == 0)
            break;
        got += std::size_t(r);
    }
    return ssize_t(got);
}

bool writeFull(int fd, const char* buf, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        std::size_t want = n - done;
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
        // A write of 0 bytes for a nonzero length would loop forever, so it is reported as EIO.
        if (r == 0) {
            errno = EIO;
            return false;
        }
        done += std::size_t(r);
    }
    return true;
}

Buffers threadBuffers()
{
    struct Blocks {
        std::unique_ptr<char[]> a = std::make_unique_for_overwrite<char[]>(kBlock);
        std::unique_ptr<char[]> b = std::make_unique_for_overwrite<char[]>(kBlock);
    };
    // Allocated on a thread's first call and kept until that thread ends. Every caller on the same
    // thread gets the same two blocks.
    thread_local Blocks blocks;
    return {blocks.a.get(), blocks.b.get()};
}

FileOutcome outcome(FileResult r, int e, const QString& reason, const QString& finalPath)
{
    FileOutcome o;
    o.result = r;
    o.error = e;
    // An empty reason with a nonzero errno takes the errno's text; with e=0 the reason stays
    // empty.
    o.reason = reason.isEmpty() && e ? errorText(e) : reason;
    o.finalPath = finalPath;
    return o;
}

FileOutcome fromErrno(int e, const QString& what)
{
    const QString text = what.isEmpty() ? errorText(e) : what + QStringLiteral(": ") + errorText(e);
    if (e == ENOENT || e == ENOTDIR)
        return outcome(FileResult::Gone, e, text);
    return outcome(FileResult::Failed, e, text);
}

FileOutcome failure(int e, const QString& what)
{
    FileOutcome o = fromErrno(e, what);
    // Keeps fromErrno's text but turns Gone into Failed.
    o.result = FileResult::Failed;
    return o;
}

FileOutcome changed(const QString& why) { return outcome(FileResult::Changed, 0, why); }

FileOutcome compare(const struct stat& st, const FileStamp& s, const QString& path)
{
    if (!S_ISREG(st.st_mode)) {
        const char* what = S_ISDIR(st.st_mode)   ? "it is a folder now"
                           : S_ISLNK(st.st_mode) ? "it is a link now"
                                                 : "it is not a regular file now";
        return changed(QString::fromLatin1(what));
    }
    // The checks run in order: type, size, mtime (whole seconds, skipped for kNoTime), then
    // identity when the stamp has one. The first mismatch gives the reason.
    if (std::int64_t(st.st_size) != s.size)
        return changed(QStringLiteral("its size changed"));
    if (s.mtime != FileStamp::kNoTime && std::int64_t(st.st_mtim.tv_sec) != s.mtime)
        return changed(QStringLiteral("it was modified"));
    if (s.hasId && (std::uint64_t(st.st_dev) != s.dev || std::uint64_t(st.st_ino) != s.ino))
        return changed(QStringLiteral("another file has its name now"));
    return outcome(FileResult::Done, 0, QString(), path);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace fileops_detail
} // namespace platform
