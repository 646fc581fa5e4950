#include "search/rawfile.h"

#include <atomic>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rawfile {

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

// Reads up to len bytes at offset; the number read, or -1 on an error.
std::int64_t readSome(int fd, std::int64_t offset, char* buf, std::int64_t len)
{
    std::int64_t done = 0;
    while (done < len) {
        const ssize_t got = ::pread(fd, buf + done, std::size_t(len - done), off_t(offset + done));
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

void Close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace rawfile
