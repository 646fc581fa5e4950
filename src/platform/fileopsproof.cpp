// The content of a file confirmed against the file kept in its place, before a removal.
//
// A row of a loaded session file can claim that any file is a duplicate of any other. So before
// such a file is removed, both files are opened through handles on their folders (opened
// without following links, each checked against its stamp), with O_NOFOLLOW, and their bytes
// are compared: the same size and bytes, or, for a truncated file, the kept file beginning with
// all of its bytes. Each open file must be the inode that was checked, and neither may change
// while it is read. The caller then removes only that inode.

#include "platform/fileopsact.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform::fileops_detail {

namespace {

// Opens the held file for reading; -1 (errno set, EAGAIN when it is another file now) unless it
// is the held inode, still a regular file.
int openHeld(const Held& h)
{
    const int fd = sysOpenAt(h.dir(), h.folderPath(), h.cname(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !sameFile(st, h.st)) {
        sysClose(fd);
        errno = EAGAIN;
        return -1;
    }
    return fd;
}

bool unchangedSince(int fd, const struct stat& was)
{
    struct stat now;
    return ::fstat(fd, &now) == 0 && now.st_size == was.st_size
           && now.st_mtim.tv_sec == was.st_mtim.tv_sec && now.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
}

constexpr int kDiffer = -1; // the bytes differ
constexpr int kEnded = -2;  // one of the files ended early

// Compares the first n bytes of a and b. 0 when equal, kDiffer, kEnded, else the errno of the
// failing read.
int compareHeads(int a, int b, off_t n)
{
    const Buffers buf = threadBuffers();
    for (off_t at = 0; at < n; at += off_t(kBlock)) {
        const std::size_t want = std::size_t(std::min<off_t>(off_t(kBlock), n - at));
        const ssize_t ra = readFull(a, buf.a, want, at);
        if (ra < 0)
            return errno;
        const ssize_t rb = readFull(b, buf.b, want, at);
        if (rb < 0)
            return errno;
        if (std::size_t(ra) != want || std::size_t(rb) != want)
            return kEnded;
        if (std::memcmp(buf.a, buf.b, want) != 0)
            return kDiffer;
    }
    return 0;
}

FileOutcome keptProblem(const FileOutcome& k)
{
    if (k.result == FileResult::Gone)
        return changed(QStringLiteral("the kept file is gone"));
    return changed(QStringLiteral("the kept file cannot be confirmed (%1)").arg(k.reason));
}

} // namespace

FileOutcome confirmContent(const Held& h, const ContentProof& proof)
{
    Held kept;
    const FileOutcome k = hold(proof.keptPath, proof.keptStamp, kept);
    if (!k.done())
        return keptProblem(k);
    if (sameFile(kept.st, h.st))
        return changed(QStringLiteral("the kept file is this very file"));
    if (proof.prefix ? kept.st.st_size < h.st.st_size : kept.st.st_size != h.st.st_size)
        return changed(QStringLiteral("its content differs from the kept file"));

    const int a = openHeld(h);
    if (a < 0) {
        const int e = errno;
        return changed(e == EAGAIN ? QStringLiteral("another file has its name now")
                                   : QStringLiteral("cannot read it to compare it with the kept "
                                                    "file: %1").arg(errorText(e)));
    }
    const int b = openHeld(kept);
    if (b < 0) {
        const int e = errno;
        sysClose(a);
        return changed(e == EAGAIN ? QStringLiteral("the kept file is another file now")
                                   : QStringLiteral("cannot read the kept file: %1").arg(errorText(e)));
    }
    const int r = compareHeads(a, b, h.st.st_size);
    const bool still = unchangedSince(a, h.st) && unchangedSince(b, kept.st);
    sysClose(a);
    sysClose(b);
    if (r == kDiffer)
        return changed(QStringLiteral("its content differs from the kept file"));
    if (r == kEnded || (r == 0 && !still))
        return changed(QStringLiteral("it or the kept file changed while they were compared"));
    if (r != 0)
        return changed(QStringLiteral("cannot compare it with the kept file: %1").arg(errorText(r)));
    return outcome(FileResult::Done, 0, QString(), h.path);
}

} // namespace platform::fileops_detail
