// Moves and copies of held files into destination folders, every step on folder handles: the
// source through its held folder, the destination through a handle opened without following
// links.

#include "platform/fileopsact.h"

#include "platform/nativepath.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace platform::fileops_detail {

namespace {

FileOutcome cannotWrite(int e)
{
    return failure(e, QStringLiteral("cannot write in the destination"));
}

// The temporary file of a copy in dest: unnamed (O_TMPFILE) where the file system has them
// (tmpName stays ""), else a hidden name. -1 with the outcome in why.
int makeTemporary(const Folder& dest, const QString& name, QByteArray& tmpName, FileOutcome& why)
{
    int fd = sysOpenAt(dest.fd, dest.path, ".", O_TMPFILE | O_RDWR, 0600);
    if (fd >= 0)
        return fd;
    const int e = errno;
    if (e != EOPNOTSUPP && e != EISDIR && e != EINVAL) {
        why = cannotWrite(e);
        return -1;
    }
    QByteArray base = enc(QStringLiteral(".") + name);
    if (base.size() > kMaxName - 16)
        base = base.left(kMaxName - 16);
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 100; ++i) {
        QByteArray t = base + ".varnelo-";
        quint32 r = quint32(::getpid()) * 2654435761u ^ quint32(i * 40503) ^ quint32(::time(nullptr));
        for (int k = 0; k < 6; ++k) {
            t += digits[r % 36];
            r = r / 36 + quint32(k * 7919) + 17u * r;
        }
        fd = sysOpenAt(dest.fd, dest.path, t.constData(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            tmpName = t;
            return fd;
        }
        if (errno != EEXIST) {
            why = cannotWrite(errno);
            return -1;
        }
    }
    why = cannotWrite(EEXIST);
    return -1;
}

// Gives the open unnamed file fd the name to in dest, never replacing anything. By the
// descriptor itself where the kernel lets us, else through its /proc/self/fd entry.
int linkOpen(int fd, const Folder& dest, const char* to)
{
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    if (failed(SysOp::Link, proc))
        return -1;
    if (::linkat(fd, "", dest.fd, to, AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != EPERM && errno != ENOENT && errno != EINVAL && errno != ENOSYS)
        return -1;
    return ::linkat(AT_FDCWD, proc.constData(), dest.fd, to, AT_SYMLINK_FOLLOW);
}

// Writes the open source (read from its start) into fd. A file of one block stays in the first
// buffer, so that the copy is read back against those bytes. False with the outcome in why.
bool writeCopy(int src, const struct stat& sst, int fd, bool& oneBlock, ssize_t& firstLen,
               FileOutcome& why)
{
    const Buffers buf = threadBuffers();
    const bool small = sst.st_size >= 0 && std::uint64_t(sst.st_size) <= kBlock;
    firstLen = 0;
    oneBlock = true;
    // A small file is read up to its size without a further read for the end (a file that grew
    // or shrank meanwhile is caught by the check of its size and time afterwards).
    for (int block = 0;; ++block) {
        if (small && block == 1)
            break;
        const ssize_t r = readFull(src, buf.a, small ? std::size_t(sst.st_size) : kBlock);
        if (r < 0) {
            why = failure(errno, QStringLiteral("cannot read the file"));
            return false;
        }
        if (r == 0)
            break;
        if (block == 0)
            firstLen = r;
        else
            oneBlock = false;
        if (!writeFull(fd, buf.a, std::size_t(r))) {
            why = failure(errno, QStringLiteral("cannot write the copy"));
            return false;
        }
    }
    return true;
}

constexpr int kDiffer = -1;

// Reads both files from the start and compares them. 0 when equal, kDiffer when they differ,
// else the errno of the failing read.
int compareFiles(int a, int b)
{
    const Buffers buf = threadBuffers();
    for (off_t at = 0;; at += off_t(kBlock)) {
        const ssize_t ra = readFull(a, buf.a, kBlock, at);
        if (ra < 0)
            return errno;
        const ssize_t rb = readFull(b, buf.b, kBlock, at);
        if (rb < 0)
            return errno;
        if (ra != rb || std::memcmp(buf.a, buf.b, std::size_t(ra)) != 0)
            return kDiffer;
        if (ra < ssize_t(kBlock))
            return 0;
    }
}

// Mode, times, the disk, then the copy read back against the source. Done or why not.
FileOutcome finishCopy(int src, const struct stat& sst, int fd, bool sync, bool oneBlock,
                       ssize_t firstLen)
{
    if (failed(SysOp::SetMode, QByteArray()) || ::fchmod(fd, sst.st_mode & 07777) != 0)
        return failure(errno, QStringLiteral("cannot set the copy's mode"));
    const struct timespec times[2] = {sst.st_atim, sst.st_mtim};
    if (failed(SysOp::SetTimes, QByteArray()) || ::futimens(fd, times) != 0)
        return failure(errno, QStringLiteral("cannot set the copy's time"));
    if (sync && sysFsync(fd) != 0)
        return failure(errno, QStringLiteral("cannot write the copy to the disk"));
    int verify = 0;
    if (oneBlock) {
        const Buffers buf = threadBuffers();
        const bool small = sst.st_size >= 0 && std::uint64_t(sst.st_size) <= kBlock;
        const ssize_t back = readFull(fd, buf.b, small ? std::size_t(firstLen) : kBlock, 0);
        verify = back < 0 ? errno
                 : back != firstLen || std::memcmp(buf.a, buf.b, std::size_t(back)) != 0 ? kDiffer
                                                                                       : 0;
    } else {
        verify = compareFiles(src, fd);
    }
    if (verify == kDiffer)
        return failure(EIO, QStringLiteral("the copy differs from the file"));
    if (verify)
        return failure(verify, QStringLiteral("cannot read the copy back"));
    struct stat now;
    if (::fstat(src, &now) != 0 || now.st_size != sst.st_size
        || now.st_mtim.tv_sec != sst.st_mtim.tv_sec || now.st_mtim.tv_nsec != sst.st_mtim.tv_nsec)
        return changed(QStringLiteral("it changed while it was copied"));
    return outcome(FileResult::Done);
}

// Names the finished temporary file (fd, or tmpName) with the first free name in dest, never
// replacing anything. Done with the name in made.
FileOutcome nameCopy(int fd, QByteArray& tmpName, const Folder& dest, const Held& source,
                     const QString& name, QByteArray& made)
{
    const bool sameFolder = dest.dev == source.folder->dev && dest.ino == source.folder->ino;
    for (int n = 1; n <= 10000; ++n) {
        const QByteArray c = enc(collisionName(name, n));
        if (sameFolder && c == source.name)
            continue;
        int rc;
        if (tmpName.isEmpty()) {
            rc = linkOpen(fd, dest, c.constData());
        } else {
            rc = renameNoReplace(dest.fd, dest.path, tmpName.constData(), dest.fd, dest.path,
                                 c.constData());
            if (rc == 0)
                tmpName.clear();
        }
        if (rc == 0) {
            made = c;
            return outcome(FileResult::Done);
        }
        if (errno != EEXIST)
            return failure(errno, QStringLiteral("cannot name the copy"));
    }
    return failure(EEXIST, QStringLiteral("no free name in the destination"));
}

// Makes a copy of the open source under a free name in dest. Done: made is its name there. On
// failure nothing of ours is left behind (but a hidden temporary name when the process dies).
FileOutcome copyInto(int src, const struct stat& sst, const Folder& dest, const Held& source,
                     const QString& name, bool sync, QByteArray& made)
{
    QByteArray tmpName;
    FileOutcome why;
    const int fd = makeTemporary(dest, name, tmpName, why);
    if (fd < 0)
        return why;
    auto fail = [&](FileOutcome o) {
        sysClose(fd);
        if (!tmpName.isEmpty())
            dropOwn(dest, tmpName);
        return o;
    };
    bool oneBlock = true;
    ssize_t firstLen = 0;
    if (!writeCopy(src, sst, fd, oneBlock, firstLen, why))
        return fail(why);
    FileOutcome o = finishCopy(src, sst, fd, sync, oneBlock, firstLen);
    if (!o.done())
        return fail(o);
    o = nameCopy(fd, tmpName, dest, source, name, made);
    if (!o.done())
        return fail(o);
    sysClose(fd);
    if (!sync)
        return o;
    // The new name to the disk.
    const int dfd = sysOpenAt(dest.fd, dest.path, ".", O_RDONLY | O_DIRECTORY);
    if (dfd < 0 || sysFsync(dfd) != 0) {
        const int e = errno;
        if (dfd >= 0)
            sysClose(dfd);
        dropOwn(dest, made);
        return fromErrno(e, QStringLiteral("cannot write the destination folder to the disk"));
    }
    sysClose(dfd);
    return o;
}

// One file system: renames the held file into dest under name, or the next free name. otherFs:
// the rename found another file system after all (a bind mount): copy instead.
FileOutcome renameInto(const Held& h, const Folder& dest, const QString& destFolder,
                       const QString& name, bool& otherFs)
{
    otherFs = false;
    for (int n = 1; n <= 10000; ++n) {
        const QString candText = collisionName(name, n);
        const QByteArray cand = enc(candText);
        if (renameNoReplace(h.dir(), h.folderPath(), h.cname(), dest.fd, dest.path, cand.constData()) == 0)
            return arrivedAt(h, dest, cand, fromNative(joined(enc(destFolder), cand)));
        const int e = errno;
        if (e == EEXIST) {
            struct stat t;
            if (n == 1 && ::fstatat(dest.fd, cand.constData(), &t, AT_SYMLINK_NOFOLLOW) == 0
                && sameFile(t, h.st))
                return outcome(FileResult::AlreadyThere, 0, QStringLiteral("it already is there"), h.path);
            continue;
        }
        if (e == EXDEV) {
            otherFs = true;
            return outcome(FileResult::Failed, e);
        }
        if ((e == ENOENT || e == ENOTDIR) && stillHeld(h)) {
            dropCachedFolder(dest.path);
            return outcome(FileResult::Failed, e,
                           QStringLiteral("the destination folder is no longer there"));
        }
        return fromErrno(e);
    }
    return failure(EEXIST, QStringLiteral("no free name in the destination"));
}

// Across file systems: a checked copy, then (for a move) the source removed once it was
// checked once more.
FileOutcome copyAcross(const Held& h, const Folder& dest, const QString& destFolder,
                       const QString& name, bool keepSource, bool sync)
{
    const int src = sysOpenAt(h.dir(), h.folderPath(), h.cname(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (src < 0)
        return fromErrno(errno, QStringLiteral("cannot read the file"));
    struct stat sst;
    if (::fstat(src, &sst) != 0 || !sameFile(sst, h.st) || !S_ISREG(sst.st_mode)) {
        sysClose(src);
        return changed(QStringLiteral("another file has its name now"));
    }
    QByteArray made;
    FileOutcome o = copyInto(src, sst, dest, h, name, sync, made);
    sysClose(src);
    if (!o.done())
        return o;
    const QString finalPath = fromNative(joined(enc(destFolder), made));
    // The source once more: still the listed file, unchanged?
    struct stat again;
    if (sysStatAt(h.dir(), h.folderPath(), h.cname(), &again) != 0 || !sameFile(again, sst)
        || again.st_size != sst.st_size || again.st_mtim.tv_sec != sst.st_mtim.tv_sec
        || again.st_mtim.tv_nsec != sst.st_mtim.tv_nsec || !S_ISREG(again.st_mode)) {
        dropOwn(dest, made);
        return changed(QStringLiteral("it changed or vanished while it was copied"));
    }
    if (!keepSource && sysUnlinkAt(h.dir(), h.folderPath(), h.cname()) != 0) {
        const int e = errno;
        dropOwn(dest, made);
        return failure(e, QStringLiteral("cannot remove the file from its folder"));
    }
    return outcome(FileResult::Done, 0, QString(), finalPath);
}

} // namespace

void dropOwn(const Folder& folder, const QByteArray& name)
{
    const int saved = errno;
    sysUnlinkAt(folder.fd, folder.path, name.constData());
    errno = saved;
}

FileOutcome openPlainFolder(const QString& folder, const QString& what, FolderRef& out)
{
    QByteArray p = enc(folder);
    if (p.isEmpty() || p.contains('\0') || fromNative(p) != folder)
        return outcome(FileResult::Failed, EINVAL,
                       QStringLiteral("the %1 name cannot be handled faithfully").arg(what));
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    FileOutcome o = openFolder(p, FolderExpect(), out);
    if (o.done())
        return o;
    if (o.result == FileResult::Changed)
        return outcome(FileResult::Failed, ELOOP,
                       QStringLiteral("a folder of the %1's path is a link").arg(what));
    return outcome(FileResult::Failed, o.error, what + QStringLiteral(": ") + o.reason);
}

FileOutcome arrivedAt(const Held& h, const Folder& folder, const QByteArray& name,
                      const QString& finalPath)
{
    struct stat st;
    if (sysStatAt(folder.fd, folder.path, name.constData(), &st) == 0 && sameFile(st, h.st))
        return outcome(FileResult::Done, 0, QString(), finalPath);
    if (renameNoReplace(folder.fd, folder.path, name.constData(), h.dir(), h.folderPath(), h.cname()) != 0) {
        const int e = errno;
        return outcome(FileResult::Failed, e,
                       QStringLiteral("another file took its name as it was moved, and cannot be "
                                      "put back (%1): it is at %2")
                           .arg(errorText(e), finalPath),
                       finalPath);
    }
    return changed(QStringLiteral("another file took its name as it was moved; it was put back"));
}

FileOutcome transfer(const Held& h, const QString& destFolder, const QString& destName,
                     bool keepSource, bool sync, std::optional<std::uint64_t> folderDev,
                     const ContentProof* proof)
{
    const QString name = destName.isEmpty() ? fromNative(h.name) : destName;
    const QString bad = badFileNameReason(name);
    if (!bad.isEmpty())
        return outcome(FileResult::Failed, EINVAL, bad);
    FolderRef dest;
    FileOutcome o = openPlainFolder(destFolder, QStringLiteral("destination folder"), dest);
    if (!o.done())
        return o;
    if (folderDev && std::uint64_t(dest->dev) != *folderDev)
        return outcome(FileResult::Failed, ENOENT,
                       QStringLiteral("the destination folder is no longer the one this run found"));
    if (proof) {
        o = confirmContent(h, *proof);
        if (!o.done())
            return o;
    }
    if (!keepSource && dest->dev == h.st.st_dev) {
        bool otherFs = false;
        o = renameInto(h, *dest, destFolder, name, otherFs);
        if (!otherFs)
            return o;
    } else {
        // Onto itself: nothing to do. (A rename finds out by itself, above.)
        struct stat t;
        if (::fstatat(dest->fd, enc(name).constData(), &t, AT_SYMLINK_NOFOLLOW) == 0
            && sameFile(t, h.st))
            return outcome(FileResult::AlreadyThere, 0, QStringLiteral("it already is there"), h.path);
    }
    return copyAcross(h, *dest, destFolder, name, keepSource, sync);
}

} // namespace platform::fileops_detail
