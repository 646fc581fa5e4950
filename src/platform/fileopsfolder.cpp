/*
 * Opens handles on folders by absolute path without following any link, by one openat2 call with
 * link resolution refused or else level by level from the root, and checks each handle's device
 * and inode against the identity the caller expects when it has one. Each thread keeps up to 32 of
 * these handles keyed by the exact path bytes; a process-wide generation counter clears every
 * thread's cache at that thread's next lookup or insert. A file is held by splitting its path,
 * opening its folder through this path, taking fstatat of its name there and comparing the result
 * with the caller's stamp. stillHeld later repeats that look to see whether the name still refers
 * to the same regular file.
 */
#include "platform/fileopsfolder.h"

#include "platform/fileopstrash.h"

#include "platform/nativepath.h"

#include <QHash>

#include <atomic>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Raised by forgetFolderHandles; each thread empties its cache when it sees a new value.
std::atomic<std::uint64_t> g_generation{0};
// Whether openat2 is used: the kernel may lack it (ENOSYS) or a filter may refuse it (EPERM).
std::atomic<bool> g_openat2{true};

} // namespace

// Other threads' caches are not cleared here: each clears itself at its next find or put, when
// sync sees the new generation.
void forgetFolderHandles()
{
    g_generation.fetch_add(1, std::memory_order_relaxed);
    fileops_detail::forgetTrashFolders();
}

namespace fileops_detail {

namespace {

// A handle opened without a known identity is taken from the cache for this long only, and
// only while its folder still has a name: a later look at the path opens it afresh. A handle
// checked against a known identity stays pinned to that folder.
constexpr std::int64_t kFreshMs = 2000;
// When the cache is full and a new path comes in, put evicts the entry with the smallest used
// tick, the least recently found or put.
constexpr int kCacheSize = 32;

std::int64_t nowMs()
{
    using namespace std::chrono;
    // A steady clock, so a change of the wall clock neither extends nor cuts short the freshness
    // window.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct CacheSlot {
    FolderRef folder;
    std::uint64_t used = 0;
};

// The handles of one thread, keyed by the folder's bytes.
struct FolderCache {
    QHash<QByteArray, CacheSlot> entries;
    std::uint64_t tick = 0;
    std::uint64_t generation = 0;

    void sync()
    {
        const std::uint64_t g = g_generation.load(std::memory_order_relaxed);
        if (g != generation) {
            entries.clear();
            generation = g;
        }
    }

    FolderRef find(const QByteArray& path, const FolderExpect& expect)
    {
        sync();
        auto it = entries.find(path);
        if (it == entries.end())
            return nullptr;
        const FolderRef& f = it->folder;
        bool usable;
        // A known identity must match exactly. A mismatch erases the entry, so the caller opens
        // the path afresh and then gets Changed if it now names another folder.
        if (expect.known) {
            usable = std::uint64_t(f->dev) == expect.dev && std::uint64_t(f->ino) == expect.ino;
        } else {
            struct stat st;
            // Example: opened at 10000 ms, the handle is still usable at 11999 but not at 12000. A
            // link count of 0 means the folder was removed. A handle opened through a link is
            // never taken without a known identity.
            usable = !f->viaLink && nowMs() - f->openedMs < kFreshMs && ::fstat(f->fd, &st) == 0
                     && st.st_nlink > 0;
        }
        if (!usable) {
            entries.erase(it);
            return nullptr;
        }
        it->used = ++tick;
        return f;
    }

    void put(const QByteArray& path, const FolderRef& f)
    {
        sync();
        // A path already present is simply replaced by insert, so no eviction happens for it; the
        // scan for the oldest entry is linear over at most 32 entries.
        if (entries.size() >= kCacheSize && !entries.contains(path)) {
            auto oldest = entries.begin();
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (it->used < oldest->used)
                    oldest = it;
            entries.erase(oldest);
        }
        entries.insert(path, CacheSlot{f, ++tick});
    }
};

FolderCache& cache()
{
    // One cache per thread, so the entries need no lock and a thread only ever reuses handles it
    // opened itself.
    thread_local FolderCache c;
    return c;
}

// An absolute path without a ".." level and without NUL.
bool plainAbsolute(const QByteArray& p)
{
    if (!p.startsWith('/') || p.contains('\0'))
        return false;
    // Walks the slash-separated levels: "/a/../b" and "/a/.." are rejected, while "/a/..b" and "."
    // levels pass.
    for (qsizetype i = 0; i < p.size();) {
        qsizetype end = p.indexOf('/', i);
        if (end < 0)
            end = p.size();
        if (end - i == 2 && p[i] == '.' && p[i + 1] == '.')
            return false;
        i = end + 1;
    }
    return true;
}

// One level at a time from the root, each with O_NOFOLLOW.
int openByLevels(const QByteArray& path)
{
    // With O_PATH, O_DIRECTORY and O_NOFOLLOW, a link at any level makes openat fail with ENOTDIR
    // or ELOOP instead of being followed.
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (qsizetype i = 1; fd >= 0 && i < path.size();) {
        qsizetype end = path.indexOf('/', i);
        if (end < 0)
            end = path.size();
        const QByteArray level = path.mid(i, end - i);
        i = end + 1;
        // Empty levels, from "//" or a trailing "/", and "." levels are skipped.
        if (level.isEmpty() || level == ".")
            continue;
        int next = ::openat(fd, level.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && (errno == ENOTDIR || errno == ELOOP)) {
            // A link, or not a folder. A folder found there right after means the entry was
            // just exchanged: once more, and a second miss counts as a link.
            struct stat st {};
            // Unless changed below, a link or a second failed open of what looked like a folder
            // reports ELOOP. Something that is neither a link nor a folder reports ENOTDIR, and a
            // failed fstatat reports its own errno, such as ENOENT when the entry vanished.
            int e = ELOOP;
            if (::fstatat(fd, level.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                e = errno;
            else if (S_ISDIR(st.st_mode))
                next = ::openat(fd, level.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            else if (!S_ISLNK(st.st_mode))
                e = ENOTDIR;
            errno = e;
        }
        // errno is saved around close so that the caller sees the error of the failing level.
        if (next < 0) {
            const int e = errno;
            ::close(fd);
            errno = e;
            return -1;
        }
        ::close(fd);
        fd = next;
    }
    return fd;
}

} // namespace

Folder::~Folder()
{
    if (fd >= 0)
        ::close(fd);
}

void setUseOpenat2(bool use) { g_openat2.store(use); }

int openFolderNoFollow(const QByteArray& path)
{
    if (failed(SysOp::OpenFolder, path))
        return -1;
    if (!plainAbsolute(path)) {
        errno = EINVAL;
        return -1;
    }
#ifdef SYS_openat2
    if (g_openat2.load(std::memory_order_relaxed)) {
        struct open_how how {};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        // RESOLVE_NO_SYMLINKS makes a link at any level fail with ELOOP; RESOLVE_NO_MAGICLINKS
        // also refuses /proc-style links.
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd;
        do {
            fd = ::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how);
        } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
        if (fd >= 0)
            return int(fd);
        // Only ENOSYS and EPERM turn openat2 off, and then for the whole process; every later call
        // goes level by level. Any other error is returned as it is.
        if (errno != ENOSYS && errno != EPERM)
            return -1;
        g_openat2.store(false);
    }
#endif
    return openByLevels(path);
}

FileOutcome openFolder(const QByteArray& path, const FolderExpect& expect, FolderRef& out,
                       bool useCache)
{
    if (useCache) {
        // Entries are put only after passing plainAbsolute and the identity check, so a hit needs
        // neither again. Keys are exact bytes, so "/a" and "/a/" are separate entries.
        if (FolderRef hit = cache().find(path, expect)) {
            out = std::move(hit);
            return outcome(FileResult::Done);
        }
    }
    if (!plainAbsolute(path))
        return outcome(FileResult::Failed, EINVAL,
                       QStringLiteral("its path is not absolute or holds \"..\""));
    auto f = std::make_shared<Folder>();
    f->path = path;
    f->fd = openFolderNoFollow(path);
    if (f->fd < 0) {
        const int e = errno;
        // Only ELOOP, a link somewhere in the path, gets past this point; every other error goes
        // straight to fromErrno.
        if (e != ELOOP)
            return fromErrno(e);
        if (!expect.known)
            return changed(QStringLiteral("a folder of its path is a link now"));
        // The allowance: a search root given as a link. The handle counts only as the very
        // folder the search opened.
        if (failed(SysOp::OpenFolder, path))
            return fromErrno(errno);
        // This open follows links. It is marked viaLink and is kept only when the identity check
        // below matches.
        f->fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (f->fd < 0)
            return fromErrno(errno);
        f->viaLink = true;
    }
    struct stat st;
    if (::fstat(f->fd, &st) != 0)
        return failure(errno, QStringLiteral("cannot look at its folder"));
    f->dev = st.st_dev;
    f->ino = st.st_ino;
    // A handle whose identity does not match is neither cached nor returned, and the shared Folder
    // closes its descriptor.
    if (expect.known && (std::uint64_t(st.st_dev) != expect.dev || std::uint64_t(st.st_ino) != expect.ino))
        return changed(QStringLiteral("its folder was replaced"));
    f->openedMs = nowMs();
    if (useCache)
        cache().put(path, f);
    out = std::move(f);
    return outcome(FileResult::Done);
}

// Affects only the calling thread's cache; other threads drop their handle of this path only when
// their own checks fail.
void dropCachedFolder(const QByteArray& path) { cache().entries.remove(path); }

QByteArray currentPath(const Folder& f)
{
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(f.fd);
    QByteArray buf(4096, '\0');
    const ssize_t n = ::readlink(proc.constData(), buf.data(), std::size_t(buf.size()));
    // readlink does not add a NUL, and a result filling the whole 4096-byte buffer may be cut
    // short, so it is rejected.
    if (n <= 0 || n >= buf.size() || buf[0] != '/')
        return QByteArray();
    buf.truncate(n);
    return buf;
}

bool splitPath(const QByteArray& p, QByteArray& folder, QByteArray& name)
{
    const qsizetype slash = p.lastIndexOf('/');
    if (slash < 0 || !p.startsWith('/'))
        return false;
    name = p.mid(slash + 1);
    // Example: "/x" gives folder "/" and name "x", while "/a/b/" gives an empty name and so false.
    folder = slash == 0 ? QByteArray("/") : p.left(slash);
    return !name.isEmpty() && name != "." && name != "..";
}

FileOutcome hold(const QString& path, const FileStamp& stamp, Held& h)
{
    const QByteArray p = enc(path);
    // The path must survive encoding and decoding unchanged, so that the bytes acted on name
    // exactly the file the caller meant.
    if (p.isEmpty() || p.contains('\0') || fromNative(p) != path)
        return outcome(FileResult::Failed, EINVAL,
                       QStringLiteral("the file name cannot be handled faithfully"));
    QByteArray folder;
    if (!splitPath(p, folder, h.name))
        return outcome(FileResult::Failed, EINVAL, QStringLiteral("it is not a file's full path"));
    h.path = path;
    const FolderExpect expect{stamp.hasFolderId, stamp.folderDev, stamp.folderIno};
    FileOutcome o = openFolder(folder, expect, h.folder);
    if (!o.done())
        return o;
    if (sysStatAt(h.dir(), h.folderPath(), h.cname(), &h.st) != 0)
        return fromErrno(errno);
    return compare(h.st, stamp, path);
}

bool stillHeld(const Held& h)
{
    struct stat now;
    return sysStatAt(h.dir(), h.folderPath(), h.cname(), &now) == 0 && sameFile(now, h.st)
           && S_ISREG(now.st_mode);
}

} // namespace fileops_detail
} // namespace platform
