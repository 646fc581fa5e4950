#include "search/rawfile.h"

#include "search/diskpace.h"
#include "search/filetable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <semaphore>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

namespace rawfile {

namespace {

// Reads from a disk that may seek (flagged rotating): data already in the page cache is read by
// any number of threads, and reads that wait for the disk go a few at a time while the disk's
// judge finds that it seeks (diskpace.h). Such disks get a slot each; the files open on them are
// marked with it by descriptor (slot 0: a disk that does not seek).
constexpr int kMarkedFds = 1 << 16;
constexpr int kDiskSlots = 64;
std::atomic<std::uint8_t> g_fdDisk[kMarkedFds];

struct Disk {
    diskpace::SeekJudge judge;
    std::counting_semaphore<64> gate{diskpace::kThrottledReaders};
};
Disk g_disks[kDiskSlots];

std::atomic<RotatingProbe> g_rotatingProbe{nullptr};

// True when the block device dev (as stat gives it) is flagged rotating by sysfs (the flag of
// the device, or of its disk for a partition).
bool sysfsRotating(std::uint64_t dev)
{
    auto flag = [](const std::string& path) {
        char c = 0;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool one = fd >= 0 && ::read(fd, &c, 1) == 1 && c == '1';
        if (fd >= 0)
            ::close(fd);
        return one;
    };
    const std::string base = "/sys/dev/block/" + std::to_string(major(dev_t(dev))) + ":"
                             + std::to_string(minor(dev_t(dev)));
    return flag(base + "/queue/rotational") || flag(base + "/../queue/rotational");
}

struct KnownDisks {
    std::mutex mutex;
    std::map<std::uint64_t, std::uint8_t> devices; // the slot of each device met
    int used = 0;
};
KnownDisks& knownDisks()
{
    static KnownDisks known;
    return known;
}
// Grows whenever the known answers are dropped, so that no thread keeps an old one.
std::atomic<unsigned> g_diskGeneration{0};

// The slot of the device dev: 0 when it is not flagged rotating, else its own (the last one is
// shared by the devices beyond). Answers are kept; each thread remembers its last one.
std::uint8_t diskSlot(std::uint64_t dev)
{
    thread_local std::uint64_t lastDev = 0;
    thread_local std::uint8_t lastSlot = 0;
    thread_local unsigned lastGeneration = ~0u;
    if (dev == lastDev && lastGeneration == g_diskGeneration.load(std::memory_order_acquire))
        return lastSlot;
    KnownDisks& known = knownDisks();
    std::lock_guard<std::mutex> lock(known.mutex);
    auto it = known.devices.find(dev);
    if (it == known.devices.end()) {
        const RotatingProbe probe = g_rotatingProbe.load();
        std::uint8_t slot = 0;
        if (probe ? probe(dev) : sysfsRotating(dev)) {
            known.used = std::min(known.used + 1, kDiskSlots - 1);
            slot = std::uint8_t(known.used);
        }
        it = known.devices.emplace(dev, slot).first;
    }
    lastDev = dev;
    lastSlot = it->second;
    lastGeneration = g_diskGeneration.load(std::memory_order_relaxed);
    return lastSlot;
}

// The marks of descriptors opened side by side share cache lines: a mark is written only when
// it changes, and it stays with the descriptor's number after the close (the next open by this
// file marks it again), so the readers do not take the line from each other on every open and
// close.
void mark(int fd, std::uint8_t slot)
{
    if (fd >= 0 && fd < kMarkedFds && g_fdDisk[fd].load(std::memory_order_relaxed) != slot)
        g_fdDisk[fd].store(slot, std::memory_order_relaxed);
}

} // namespace

int OpenRegular(const QByteArray& path, std::int64_t expectedSize)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || (expectedSize >= 0 && std::int64_t(st.st_size) != expectedSize)) {
        ::close(fd);
        return -1;
    }
    mark(fd, diskSlot(std::uint64_t(st.st_dev)));
    return fd;
}

namespace {

// Paths are handed to the system in pieces of at most this many bytes (well below its limit).
constexpr qsizetype kPathPiece = 3072;

// Runs an open, waiting out a shortage of file handles (other threads give theirs back soon);
// only after a minute without one does the open fail.
template <typename Open>
int waitForHandle(const Open& open)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int delayMs = 1;
    for (;;) {
        const int fd = open();
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE))
            return fd;
        if (Clock::now() - start > std::chrono::seconds(60))
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        delayMs = std::min(delayMs * 2, 50);
    }
}

void closeKeepingErrno(int fd)
{
    const int err = errno;
    ::close(fd);
    errno = err;
}

} // namespace

int OpenFolderPath(const QByteArray& folder, int base)
{
    if (folder.isEmpty())
        return ::fcntl(base, F_DUPFD_CLOEXEC, 0);
    int dirFd = base;
    for (qsizetype pos = 0; pos < folder.size();) {
        qsizetype end = folder.size();
        if (end - pos > kPathPiece) {
            const qsizetype slash = folder.lastIndexOf('/', pos + kPathPiece);
            if (slash < pos) { // one name longer than any the system allows
                if (dirFd != base)
                    ::close(dirFd);
                errno = ENAMETOOLONG;
                return -1;
            }
            end = slash + 1;
        }
        const QByteArray piece = folder.mid(pos, end - pos);
        const int next = waitForHandle([&] {
            return ::openat(dirFd, piece.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        });
        if (dirFd != base)
            closeKeepingErrno(dirFd);
        if (next < 0)
            return -1;
        dirFd = next;
        pos = end;
    }
    return dirFd;
}

int StatPath(const QByteArray& path, struct stat& st)
{
    if (path.size() < kPathPiece)
        return ::lstat(path.constData(), &st);
    const qsizetype slash = path.lastIndexOf('/');
    const int dirFd = OpenFolderPath(path.left(slash + 1));
    if (dirFd < 0)
        return -1;
    const int rc = ::fstatat(dirFd, path.constData() + slash + 1, &st, AT_SYMLINK_NOFOLLOW);
    closeKeepingErrno(dirFd);
    return rc;
}

namespace {

// True when a status is that of the record's file (in folder) as the walk measured it.
bool isWalked(const FileTable& t, const FileRec& r, std::uint32_t folder, const struct stat& st)
{
    FileId walked;
    const bool sameFile = !t.Identity(r, folder, walked)
                          || (walked.dev == std::uint64_t(st.st_dev)
                              && walked.ino == std::uint64_t(st.st_ino));
    return S_ISREG(st.st_mode) && std::int64_t(st.st_size) == r.Size && sameFile;
}

} // namespace

namespace {

// A record's name as a C string, for the system: in buf when it fits (names of the file systems
// here have at most 255 bytes), else in spill.
const char* nameOf(const FileTable& t, const FileRec& r, char (&buf)[256], QByteArray& spill)
{
    const QByteArrayView name = t.NameBytes(r);
    if (name.size() < qsizetype(sizeof buf)) {
        std::memcpy(buf, name.data(), std::size_t(name.size()));
        buf[name.size()] = 0;
        return buf;
    }
    spill = name.toByteArray();
    return spill.constData();
}

} // namespace

bool FoundChanged(const FileTable& t, const FileRec& r)
{
    struct stat st {};
    const std::uint32_t folder = t.FolderOf(r);
    const int dirFd = t.FolderHandle(folder);
    int rc;
    if (dirFd >= 0) {
        char buf[256];
        QByteArray spill;
        rc = ::fstatat(dirFd, nameOf(t, r, buf, spill), &st, AT_SYMLINK_NOFOLLOW);
    } else {
        rc = StatPath(t.NativePath(r), st);
    }
    if (rc != 0 || isWalked(t, r, folder, st))
        return false;
    t.MarkChanged(r);
    return true;
}

int OpenRecord(const FileTable& t, const FileRec& r)
{
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;
    int fd = -1;
    // The folder is found once, for the handle, the path and the identity.
    const std::uint32_t folder = t.FolderOf(r);
    if (const int dirFd = t.FolderHandle(folder); dirFd >= 0) {
        // Relative to the folder's handle: the system looks up one name.
        char buf[256];
        QByteArray spill;
        const char* name = nameOf(t, r, buf, spill);
        fd = waitForHandle([&] { return ::openat(dirFd, name, flags); });
    } else {
        const QByteArray& native = t.NativeFolder(folder);
        const QByteArrayView nameBytes = t.NameBytes(r);
        if (native.size() + nameBytes.size() < kPathPiece) {
            QByteArray path;
            path.reserve(native.size() + nameBytes.size());
            path.append(native).append(nameBytes);
            fd = waitForHandle([&] { return ::open(path.constData(), flags); });
        } else {
            const QByteArray name = nameBytes.toByteArray();
            const int pathFd = OpenFolderPath(native);
            if (pathFd >= 0) {
                fd = waitForHandle([&] { return ::openat(pathFd, name.constData(), flags); });
                closeKeepingErrno(pathFd);
            }
        }
    }
    if (fd < 0) {
        if (errno == ELOOP) // a symbolic link has taken the file's place
            t.MarkChanged(r);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    if (!isWalked(t, r, folder, st)) {
        t.MarkChanged(r);
        ::close(fd);
        return -1;
    }
    // The listing shows this file's date as the comparison found it.
    t.NoteReadModified(r, std::int64_t(st.st_mtim.tv_sec));
    mark(fd, diskSlot(std::uint64_t(st.st_dev)));
    return fd;
}

namespace {
// Bytes read, counted in a few slots so that threads reading at once rarely share one.
struct alignas(64) ReadSlot {
    std::atomic<std::int64_t> bytes{0};
};
constexpr std::size_t kReadSlots = 16;
ReadSlot g_bytesRead[kReadSlots];

ReadSlot& slotOfThisThread()
{
    static std::atomic<std::size_t> next{0};
    thread_local const std::size_t slot = next.fetch_add(1, std::memory_order_relaxed) % kReadSlots;
    return g_bytesRead[slot];
}

std::atomic<ReadHook> g_readHook{nullptr};

// One positioned read from a disk that may seek. While its judge throttles it: what the page
// cache holds at once, else in turn with the other reads that wait for the disk, a read that
// begins a file timed for the judge. While it is free: a plain read, except that one read in
// sixteen that begins a file is tried from the cache first and, when it has to wait, timed, so
// that a disk that does seek is throttled again.
ssize_t readFromDisk(Disk& disk, int fd, char* buf, std::size_t len, off_t at)
{
    // Counted by each thread (a count shared by the readers would be a line they all write to
    // for every file).
    thread_local unsigned starts = 0;
    const bool begins = at == 0;
    if (!disk.judge.Throttled() && (!begins || starts++ % 16 != 0))
        return ::pread(fd, buf, len, at);
    iovec v{buf, len};
    const ssize_t got = ::preadv2(fd, &v, 1, at, RWF_NOWAIT);
    if (got >= 0 || (errno != EAGAIN && errno != EOPNOTSUPP))
        return got;
    const bool throttled = disk.judge.Throttled();
    if (throttled)
        disk.gate.acquire();
    const auto start = std::chrono::steady_clock::now();
    const ssize_t waited = ::pread(fd, buf, len, at);
    const int err = errno;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (throttled)
        disk.gate.release();
    if (begins && waited > 0)
        disk.judge.Add(ms);
    errno = err;
    return waited;
}

// Reads up to len bytes at offset; the number read, or -1 on an error.
std::int64_t readSome(int fd, std::int64_t offset, char* buf, std::int64_t len)
{
    if (const ReadHook hook = g_readHook.load(std::memory_order_relaxed))
        hook(len);
    std::int64_t done = 0;
    const std::uint8_t slot = fd >= 0 && fd < kMarkedFds ? g_fdDisk[fd].load(std::memory_order_relaxed) : 0;
    Disk* disk = slot ? &g_disks[slot] : nullptr;
    while (done < len) {
        const ssize_t got = disk ? readFromDisk(*disk, fd, buf + done, std::size_t(len - done), off_t(offset + done))
                                 : ::pread(fd, buf + done, std::size_t(len - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    slotOfThisThread().bytes.fetch_add(done, std::memory_order_relaxed);
    return done;
}
} // namespace

bool ReadExactly(int fd, std::int64_t offset, char* buf, std::int64_t len)
{
    return readSome(fd, offset, buf, len) == len;
}

std::int64_t ReadUpTo(int fd, std::int64_t offset, char* buf, std::int64_t len)
{
    const std::int64_t got = readSome(fd, offset, buf, len);
    if (got >= 0)
        std::memset(buf + got, 0, std::size_t(len - got));
    return got;
}

std::int64_t BytesRead()
{
    std::int64_t sum = 0;
    for (const ReadSlot& s : g_bytesRead)
        sum += s.bytes.load(std::memory_order_relaxed);
    return sum;
}

void SetReadHook(ReadHook hook)
{
    g_readHook.store(hook);
}

void SetRotatingProbe(RotatingProbe probe)
{
    KnownDisks& known = knownDisks();
    std::lock_guard<std::mutex> lock(known.mutex);
    g_rotatingProbe.store(probe);
    known.devices.clear();
    g_diskGeneration.fetch_add(1, std::memory_order_release);
}

void Close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace rawfile
