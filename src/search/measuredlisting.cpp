#include "search/measuredlisting.h"

#include "platform/nativepath.h"
#include "search/workerpool.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace listing {

ListedStat MeasurePath(const QString& path)
{
    ListedStat out;
    struct stat st;
    if (::stat(platform::toNative(path).constData(), &st) != 0)
        return out;
    out.found = true;
    out.modified = std::int64_t(st.st_mtim.tv_sec);
    out.dev = std::uint64_t(st.st_dev);
    out.ino = std::uint64_t(st.st_ino);
    return out;
}

ListedStat MeasureRecord(const FileTable& t, const FileRec& r, const QString& path)
{
    const int dirFd = t.FolderHandle(r);
    if (dirFd < 0)
        return MeasurePath(path);
    // Relative to the folder's handle: the system looks up one name instead of the whole path.
    // Links are followed as stat() of the path follows them.
    const QByteArrayView name = t.NameBytes(r);
    char buf[256];
    QByteArray spill;
    const char* cname = buf;
    if (std::size_t(name.size()) < sizeof buf) {
        std::memcpy(buf, name.data(), std::size_t(name.size()));
        buf[name.size()] = '\0';
    } else {
        spill = name.toByteArray();
        cname = spill.constData();
    }
    ListedStat out;
    struct stat st;
    if (::fstatat(dirFd, cname, &st, 0) != 0)
        return out;
    out.found = true;
    out.modified = std::int64_t(st.st_mtim.tv_sec);
    out.dev = std::uint64_t(st.st_dev);
    out.ino = std::uint64_t(st.st_ino);
    return out;
}

namespace {

// One slice being measured or handed over: the wanted records' indexes, paths and stats.
struct Slice {
    std::atomic<int> ready{-1}; // the number of the slice measured into it, -1 before
    bool failed = false;        // its worker could not measure it
    std::vector<std::int64_t> index;
    std::vector<QString> path;
    std::vector<ListedStat> stat;
};

// Measures the wanted records of table indexes from..to into s.
void measureSlice(const FileTable& t, const Wanted& wanted, std::int64_t from, std::int64_t to, Slice& s)
{
    s.index.clear();
    s.path.clear();
    s.stat.clear();
    for (std::int64_t i = from; i <= to; ++i) {
        const FileRec& r = t[std::size_t(i)];
        if (!wanted(r))
            continue;
        s.index.push_back(i);
        s.path.push_back(t.Path(r));
        s.stat.push_back(MeasureRecord(t, r, s.path.back()));
    }
}

} // namespace

void MeasureInOrder(WorkerPool& pool, const FileTable& t, const Wanted& wanted, const Take& take)
{
    const std::int64_t n = std::int64_t(t.size());
    if (pool.size() < 2) {
        for (std::int64_t i = 0; i < n; ++i) {
            const FileRec& r = t[std::size_t(i)];
            if (!wanted(r))
                continue;
            const QString path = t.Path(r);
            if (!take(i, path, MeasureRecord(t, r, path)))
                return;
        }
        return;
    }
    const int slices = int((n + kSliceRecords - 1) / kSliceRecords);
    std::vector<std::unique_ptr<Slice>> ring(std::size_t(std::min(slices, kSlicesAhead)));
    for (auto& s : ring)
        s = std::make_unique<Slice>();
    // Slices below handed are handed over; a worker measures slice k only once k is less than
    // handed + the ring's size, into ring slot k modulo that size.
    std::atomic<int> next{0}, handed{0};
    std::atomic<bool> stop{false};
    const int ahead = int(ring.size());

    auto work = [&] {
        for (;;) {
            const int k = next.fetch_add(1);
            if (k >= slices)
                return;
            // In 64 bits: a release sets handed to the largest int.
            for (int h = handed.load(); std::int64_t(k) >= std::int64_t(h) + ahead && !stop.load();
                 h = handed.load())
                handed.wait(h);
            if (stop.load())
                return;
            Slice& s = *ring[std::size_t(k % ahead)];
            const std::int64_t from = std::int64_t(k) * kSliceRecords;
            try {
                measureSlice(t, wanted, from, std::min(n, from + kSliceRecords) - 1, s);
                s.failed = false;
            } catch (...) {
                s.failed = true;
            }
            s.ready.store(k, std::memory_order_release);
            s.ready.notify_all();
        }
    };
    // Lets every worker leave: none measures or waits any more.
    auto release = [&] {
        stop.store(true);
        handed.store(INT_MAX);
        handed.notify_all();
    };
    // The calling thread hands the slices over in order as they come, all in the first wait
    // step (or in the last, when the workers are through before the first).
    bool over = false;
    auto handOver = [&] {
        if (over)
            return;
        over = true;
        try {
            for (int k = 0; k < slices; ++k) {
                Slice& s = *ring[std::size_t(k % ahead)];
                for (int got = s.ready.load(std::memory_order_acquire); got != k;
                     got = s.ready.load(std::memory_order_acquire))
                    s.ready.wait(got);
                bool more = true;
                if (s.failed) { // measured here, one record at a time
                    const std::int64_t from = std::int64_t(k) * kSliceRecords;
                    for (std::int64_t i = from; more && i < std::min(n, from + kSliceRecords); ++i) {
                        const FileRec& r = t[std::size_t(i)];
                        if (!wanted(r))
                            continue;
                        const QString path = t.Path(r);
                        more = take(i, path, MeasureRecord(t, r, path));
                    }
                } else {
                    for (std::size_t j = 0; more && j < s.index.size(); ++j)
                        more = take(s.index[j], s.path[j], s.stat[j]);
                }
                s.index = {};
                s.path = {};
                s.stat = {};
                if (!more) {
                    release();
                    return;
                }
                handed.store(k + 1);
                handed.notify_all();
            }
        } catch (...) {
            release(); // the exception leaves Run once the workers are done
            throw;
        }
    };
    pool.Run(work, handOver);
}

} // namespace listing
