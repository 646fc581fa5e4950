#include "app/filereadall.h"
#include "platform/nativepath.h"

#include "foundation/sidebyside.h"

#include <QFile>

#include <algorithm>
#include <thread>
#include <vector>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A part of a file read side by side, and what was found of its text. Only whole lines are
// checked as UTF-8 (a line feed never stands inside a multi-byte sequence): from the part's
// first line start (its beginning for the first part) to the end of its last whole line.
struct ReadPart {
    qsizetype from = 0, end = 0;   // the bytes the part reads
    qsizetype got = 0;             // read from its beginning without a gap
    qsizetype checkedFrom = -1;    // the checked lines: [checkedFrom, checkedTo); -1 none
    qsizetype checkedTo = -1;
    bool utf8 = true;
    qint64 lineFeeds = 0;          // in the bytes read
};

// Reads part p's bytes into to, a piece at a time, and looks at each piece while it is in the
// processor's cache.
void readPart(int fd, char* to, ReadPart& p, bool first)
{
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    qsizetype at = p.from;
    while (at < p.end) {
        const ssize_t n = ::pread(fd, to + at, std::size_t(std::min(kPiece, p.end - at)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const QByteArrayView piece(to + at, n);
        p.lineFeeds += std::count(piece.begin(), piece.end(), '\n');
        at += n;
        // The whole lines that are new: up to the last line feed read.
        const void* lastLf = ::memrchr(piece.data(), '\n', std::size_t(n));
        if (!lastLf)
            continue;
        const qsizetype lineEnd = static_cast<const char*>(lastLf) - to + 1;
        if (p.checkedFrom < 0) {
            if (first) {
                p.checkedFrom = p.from;
            } else {
                const void* lf = std::memchr(to + p.from, '\n', std::size_t(lineEnd - p.from));
                p.checkedFrom = static_cast<const char*>(lf) - to + 1;
            }
            p.checkedTo = p.checkedFrom;
        }
        if (lineEnd > p.checkedTo) {
            p.utf8 = p.utf8 && QByteArrayView(to + p.checkedTo, lineEnd - p.checkedTo).isValidUtf8();
            p.checkedTo = lineEnd;
        }
    }
    p.got = at - p.from;
}

// Reads the first size bytes of the file into to, a large file in up to eight parts side by
// side: the first write to fresh memory costs more than the copy here, and the parts take their
// pages at once. Returns how many bytes from the start were read without a gap (less than size
// when the file shrank or a read failed; the caller goes on from there). With facts, the facts
// of those bytes; facts->lineFeeds is -1 when they were not found (a gap, or a small file).
qsizetype readParts(int fd, char* to, qsizetype size, TextFacts* facts)
{
    if (facts)
        facts->lineFeeds = -1;
    constexpr qsizetype kPartBytes = qsizetype(8) << 20;
    const int parts = SideBySideParts(size, kPartBytes);
    if (parts < 2)
        return 0;
    std::vector<ReadPart> plan(static_cast<std::size_t>(parts));
    const qsizetype step = size / parts;
    for (int p = 0; p < parts; ++p) {
        plan[std::size_t(p)].from = step * p;
        plan[std::size_t(p)].end = p + 1 == parts ? size : step * (p + 1);
    }
    RunSideBySide(parts, [&](int p) { readPart(fd, to, plan[std::size_t(p)], p == 0); });
    qsizetype have = 0;
    bool whole = true;
    for (const ReadPart& p : plan) {
        have += p.got;
        if (p.got != p.end - p.from) {
            whole = false;
            break; // a gap: what follows is read again in order
        }
    }
    if (!facts || !whole)
        return have;
    // The lines between the parts' checked lines are checked here, each stretch from a line
    // start to the next part's first line start.
    TextFacts f;
    qsizetype checked = 0;
    for (const ReadPart& p : plan) {
        f.lineFeeds += p.lineFeeds;
        if (p.checkedFrom < 0)
            continue; // no line feed in it: checked with the stretch around it
        f.utf8 = f.utf8 && p.utf8
                 && QByteArrayView(to + checked, p.checkedFrom - checked).isValidUtf8();
        checked = p.checkedTo;
    }
    f.utf8 = f.utf8 && QByteArrayView(to + checked, size - checked).isValidUtf8();
    *facts = f;
    return have;
}

} // namespace

TextFacts ScanText(QByteArrayView text)
{
    auto scan = [](QByteArrayView part) {
        return TextFacts{part.isValidUtf8(), qint64(std::count(part.begin(), part.end(), '\n'))};
    };
    constexpr qsizetype kPartBytes = qsizetype(4) << 20;
    const int parts = SideBySideParts(text.size(), kPartBytes);
    if (parts < 2)
        return scan(text);
    // Each part begins after a line feed, which never stands inside a multi-byte sequence, so
    // the text is valid exactly when every part is.
    std::vector<qsizetype> bound(std::size_t(parts) + 1, text.size());
    bound[0] = 0;
    for (int p = 1; p < parts; ++p) {
        const qsizetype from = std::max(bound[std::size_t(p) - 1], text.size() / parts * p);
        const void* lf = std::memchr(text.data() + from, '\n', std::size_t(text.size() - from));
        bound[std::size_t(p)] = lf ? static_cast<const char*>(lf) - text.data() + 1 : text.size();
    }
    std::vector<TextFacts> found(static_cast<std::size_t>(parts));
    RunSideBySide(parts, [&](int p) {
        const qsizetype from = bound[std::size_t(p)], to = bound[std::size_t(p) + 1];
        found[std::size_t(p)] = scan(text.sliced(from, to - from));
    });
    TextFacts all;
    for (const TextFacts& f : found) {
        all.utf8 = all.utf8 && f.utf8;
        all.lineFeeds += f.lineFeeds;
    }
    return all;
}

bool FileReadAll(const QString& path, QByteArray& out, int& err, TextFacts* facts)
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
        TextFacts partFacts;
        const qsizetype readInParts = readParts(fd, out.data(), qsizetype(st.st_size), facts ? &partFacts : nullptr);
        qsizetype have = readInParts;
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
        if (facts) {
            if (!ok) {
                *facts = TextFacts{true, 0};
            } else if (partFacts.lineFeeds < 0 || have != readInParts) {
                // Not read in parts, or the file changed its size meanwhile: looked at whole.
                *facts = ScanText(out);
            } else {
                *facts = partFacts;
            }
        }
    }
    ::close(fd);
    return ok;
}
