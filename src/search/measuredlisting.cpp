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

namespace {

// What a row keeps of its file's status; not found when rc (of the stat call) is not 0.
ListedStat listed(int rc, const struct stat& st)
{
    ListedStat out;
    if (rc != 0)
        return out;
    out.found = true;
    out.modified = std::int64_t(st.st_mtim.tv_sec);
    out.dev = std::uint64_t(st.st_dev);
    out.ino = std::uint64_t(st.st_ino);
    return out;
}

} // namespace

ListedStat MeasurePath(const QString& path)
{
    struct stat st;
    const int rc = ::stat(platform::toNative(path).constData(), &st);
    return listed(rc, st);
}

ListedStat MeasureRecord(const FileTable& t, const FileRec& r, const QString* path)
{
    // A file the comparison opened is shown as it found it: that very file (the identity the
    // walk measured) with the date the read noted.
    std::int64_t modified = 0;
    FileId id;
    if (t.ReadModified(r, modified) && t.Identity(r, id))
        return ListedStat{true, modified, id.dev, id.ino};
    const int dirFd = t.FolderHandle(r);
    if (dirFd < 0)
        return MeasurePath(path ? *path : t.Path(r));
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
    struct stat st;
    const int rc = ::fstatat(dirFd, cname, &st, 0);
    return listed(rc, st);
}

namespace {

// One slice being measured or handed over: the wanted records' indexes, paths and stats, or the
// rows made of them.
struct Slice {
    std::atomic<int> ready{-1}; // the number of the slice measured into it, -1 before
    bool failed = false;        // its worker could not measure it
    std::vector<std::int64_t> index;
    std::vector<QString> path;
    std::vector<ListedStat> stat;
    std::unique_ptr<MeasuredRows> rows;
};

// The table indexes of slice k.
std::int64_t sliceFrom(int k) { return std::int64_t(k) * kSliceRecords; }
std::int64_t sliceTo(const FileTable& t, int k)
{
    return std::min(std::int64_t(t.size()), sliceFrom(k) + kSliceRecords) - 1;
}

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
        s.stat.push_back(MeasureRecord(t, r, &s.path.back()));
    }
}

// Makes the rows of the wanted records of table indexes from..to.
std::unique_ptr<MeasuredRows> makeRows(const FileTable& t, const Wanted& wanted, const TargetOf& targetOf,
                                       const NewRows& newRows, std::int64_t from, std::int64_t to)
{
    std::unique_ptr<MeasuredRows> rows = newRows();
    for (std::int64_t i = from; i <= to; ++i) {
        const FileRec& r = t[std::size_t(i)];
        if (wanted(r))
            rows->Add(targetOf(r), t, r, MeasureRecord(t, r));
    }
    return rows;
}

// Workers waiting for room in the ring are woken when this many more slices are handed over.
constexpr int kWakeEvery = 4;
static_assert(kWakeEvery <= kSlicesAhead);

// Runs measure(k, slice) for the slices 0..slices-1 on the workers of pool, never more than a
// ring of slices ahead of the one being handed over, and hand(k, slice) on the calling thread in
// slice order (slice.failed when measure threw on its worker); hand returns false to stop.
template <typename Measure, typename Hand>
void slicesInOrder(WorkerPool& pool, int slices, const Measure& measure, const Hand& hand)
{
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
            try {
                measure(k, s);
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
                const bool more = hand(k, s);
                s.index = {};
                s.path = {};
                s.stat = {};
                s.rows.reset();
                if (!more) {
                    release();
                    return;
                }
                // Workers waiting for room are woken every few slices, not after each (a wake is
                // a system call per worker): never fewer than the ring's size apart, so a worker
                // whose slice the next wait is for has been woken before it.
                handed.store(k + 1);
                if ((k + 1) % kWakeEvery == 0 || k + 1 == slices)
                    handed.notify_all();
            }
        } catch (...) {
            release(); // the exception leaves Run once the workers are done
            throw;
        }
    };
    pool.Run(work, handOver);
}

} // namespace

void MeasureInOrder(WorkerPool& pool, const FileTable& t, const Wanted& wanted, const Take& take)
{
    const std::int64_t n = std::int64_t(t.size());
    // Measures and hands over the records from..to here, one at a time.
    auto here = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t i = from; i <= to; ++i) {
            const FileRec& r = t[std::size_t(i)];
            if (!wanted(r))
                continue;
            const QString path = t.Path(r);
            if (!take(i, path, MeasureRecord(t, r, &path)))
                return false;
        }
        return true;
    };
    if (pool.size() < 2) {
        here(0, n - 1);
        return;
    }
    const int slices = int((n + kSliceRecords - 1) / kSliceRecords);
    slicesInOrder(
        pool, slices,
        [&](int k, Slice& s) { measureSlice(t, wanted, sliceFrom(k), sliceTo(t, k), s); },
        [&](int k, Slice& s) {
            if (s.failed)
                return here(sliceFrom(k), sliceTo(t, k));
            for (std::size_t j = 0; j < s.index.size(); ++j)
                if (!take(s.index[j], s.path[j], s.stat[j]))
                    return false;
            return true;
        });
}

std::uint64_t NewListingNumber()
{
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1) + 1;
}

void MeasureRowsInOrder(WorkerPool& pool, const FileTable& t, const Wanted& wanted,
                        const TargetOf& targetOf, const NewRows& newRows, const TakeRows& take)
{
    const std::int64_t n = std::int64_t(t.size());
    const int slices = int((n + kSliceRecords - 1) / kSliceRecords);
    if (pool.size() < 2) {
        for (int k = 0; k < slices; ++k)
            if (!take(sliceFrom(k), sliceTo(t, k),
                      makeRows(t, wanted, targetOf, newRows, sliceFrom(k), sliceTo(t, k))))
                return;
        return;
    }
    slicesInOrder(
        pool, slices,
        [&](int k, Slice& s) {
            s.rows.reset();
            s.rows = makeRows(t, wanted, targetOf, newRows, sliceFrom(k), sliceTo(t, k));
        },
        [&](int k, Slice& s) {
            std::unique_ptr<MeasuredRows> rows = std::move(s.rows);
            if (s.failed || !rows) // made again here
                rows = makeRows(t, wanted, targetOf, newRows, sliceFrom(k), sliceTo(t, k));
            return take(sliceFrom(k), sliceTo(t, k), std::move(rows));
        });
}

} // namespace listing
