#include "app/filereadall.h"
#include "platform/nativepath.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool FileReadAll(const QString& path, QByteArray& out, int& err)
{
    out.clear();
    err = 0;
    const QByteArray p = platform::toNative(path);
    const int fd = ::open(p.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok)
        err = errno;
    else if (!S_ISREG(st.st_mode)) {
        ok = false;
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else if (st.st_size > qint64(INT_MAX) * 2) {
        ok = false;
        err = EFBIG;
    }
    if (ok) {
        // Read to the end whatever the size said: the file may grow or shrink meanwhile.
        qsizetype have = 0;
        out.resize(qsizetype(st.st_size) + 1);
        // A large buffer asks for huge pages before its first touch: the read then faults it in
        // a few dozen times instead of tens of thousands (a 100 MB session read ten times
        // faster). Only a hint.
        constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(out.data());
        const std::uintptr_t from = (at + kHuge - 1) & ~(kHuge - 1);
        const std::uintptr_t to = (at + std::uintptr_t(out.size())) & ~(kHuge - 1);
        if (out.size() >= qsizetype(4 * kHuge) && to > from)
            ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
        for (;;) {
            if (have == out.size())
                out.resize(out.size() + (1 << 20));
            const ssize_t n = ::read(fd, out.data() + have, std::size_t(out.size() - have));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                err = errno;
                ok = false;
                break;
            }
            if (n == 0)
                break;
            have += n;
        }
        out.truncate(ok ? have : 0);
    }
    ::close(fd);
    return ok;
}
