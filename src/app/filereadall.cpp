#include "app/filereadall.h"
#include "platform/nativepath.h"

#include "foundation/sidebyside.h"

#include <QFile>

#include <algorithm>
#include <thread>
#include <vector>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the first size bytes of the file into to, a large file in up to eight parts side by
// side: the first write to fresh memory costs more than the copy here, and the parts take their
// pages at once. Returns how many bytes from the start were read without a gap (less than size
// when the file shrank or a read failed; the caller goes on from there).
qsizetype readParts(int fd, char* to, qsizetype size)
{
    constexpr qsizetype kPartBytes = qsizetype(8) << 20;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int parts = int(std::min<qsizetype>(std::min(cores, 8), size / kPartBytes));
    if (parts < 2)
        return 0;
    std::vector<qsizetype> got(std::size_t(parts), 0);
    const qsizetype step = size / parts;
    RunSideBySide(parts, [&](int p) {
        const qsizetype from = step * p;
        const qsizetype end = p + 1 == parts ? size : from + step;
        qsizetype at = from;
        while (at < end) {
            const ssize_t n = ::pread(fd, to + at, std::size_t(end - at), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            at += n;
        }
        got[std::size_t(p)] = at - from;
    });
    qsizetype have = 0;
    for (int p = 0; p < parts; ++p) {
        have += got[std::size_t(p)];
        if (got[std::size_t(p)] != (p + 1 == parts ? size - step * p : step))
            break; // a gap: what follows is read again in order
    }
    return have;
}

} // namespace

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
        out.resize(qsizetype(st.st_size) + 1);
        qsizetype have = readParts(fd, out.data(), qsizetype(st.st_size));
        for (;;) {
            if (have == out.size())
                out.resize(out.size() + (1 << 20));
            const ssize_t n = ::pread(fd, out.data() + have, std::size_t(out.size() - have), have);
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
