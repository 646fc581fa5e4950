#include "search/headruns.h"

#include "foundation/errors.h"
#include "platform/ui.h"
#include "search/compare.h"
#include "search/blockhash.h"
#include "search/filesort.h"
#include "search/rawfile.h"
#include "search/runcontext.h"
#include "search/workerpool.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace {

// Files of one size that fit whole in the kept first bytes are grouped from them: each set of
// identical files is one group led by its lowest index.
constexpr std::int64_t kWholeFileMax = 4096;
constexpr std::int64_t kWholeFileBudget = std::int64_t(64) << 20;

void groupKept(FileTable& t, const HeadBuffer& kept, std::int64_t dupStart, std::int64_t dupEnd,
               std::int64_t size)
{
    // Sorted by a hash of the bytes, then each class confirmed byte by byte against its lowest
    // index.
    std::vector<std::pair<std::size_t, std::int64_t>> keyed;
    for (std::int64_t i = dupStart; i <= dupEnd; ++i)
        if (t[std::size_t(i)].DupNo == dnNone)
            keyed.push_back({std::hash<std::string_view>()(std::string_view(kept.head(i), std::size_t(size))), i});
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t s = 0; s < keyed.size();) {
        std::size_t e = s;
        while (e < keyed.size() && keyed[e].first == keyed[s].first)
            ++e;
        std::vector<std::int64_t> rest;
        for (std::size_t k = s; k < e; ++k)
            rest.push_back(keyed[k].second);
        while (rest.size() >= 2) {
            std::vector<std::int64_t> cls{rest.front()}, differ;
            for (std::size_t q = 1; q < rest.size(); ++q) {
                if (std::memcmp(kept.head(rest.front()), kept.head(rest[q]), std::size_t(size)) == 0)
                    cls.push_back(rest[q]);
                else
                    differ.push_back(rest[q]);
            }
            if (cls.size() >= 2)
                for (std::int64_t i : cls)
                    t[std::size_t(i)].DupNo = std::int32_t(cls.front());
            rest.swap(differ);
        }
        s = e;
    }
}

// The sieve: beside its head, a hash of a file's bytes (all of them for files of up to
// kSieveWhole bytes, else its first 4 KiB and its last 4 to 8 KiB), read in the same open.
// Files of one size whose hashes differ differ in content; equal hashes prove nothing.
constexpr std::int64_t kSieveLen = 8;
constexpr std::int64_t kSieveWhole = std::int64_t(12) << 10;
constexpr std::int64_t kSieveBlock = std::int64_t(4) << 10;

// Reads the head of a file of size bytes into out and its sieve hash after it; false when the
// file no longer holds those bytes.
bool readSieved(int fd, std::int64_t size, char* out)
{
    thread_local std::vector<char> buf;
    const std::int64_t first = size <= kSieveWhole ? size : kSieveBlock;
    const std::int64_t tailFrom = first < size ? (size - kSieveBlock) & ~(kSieveBlock - 1) : size;
    buf.resize(std::size_t(std::max<std::int64_t>({first, size - tailFrom, HeadBuffer::kHeadLen})));
    if (rawfile::ReadUpTo(fd, 0, buf.data(), std::max<std::int64_t>(first, HeadBuffer::kHeadLen)) < first)
        return false;
    std::memcpy(out, buf.data(), HeadBuffer::kHeadLen);
    std::uint64_t h = blockhash::hashBytes(buf.data(), std::size_t(first));
    if (tailFrom < size) {
        if (!rawfile::ReadExactly(fd, tailFrom, buf.data(), size - tailFrom))
            return false;
        h = (h * 0x9E3779B97F4A7C15ull) ^ blockhash::hashBytes(buf.data(), std::size_t(size - tailFrom));
    }
    std::memcpy(out + HeadBuffer::kHeadLen, &h, kSieveLen);
    return true;
}

// Puts the records of every run of equal heads in from..to (sorted by cfpHead) in the order of
// their sieve hashes, their heads moving with them.
void sortBySieve(FileTable& t, HeadBuffer& heads, std::int64_t from, std::int64_t to)
{
    auto hashOf = [&](std::int64_t i) {
        std::uint64_t h;
        std::memcpy(&h, heads.head(i) + HeadBuffer::kHeadLen, kSieveLen);
        return h;
    };
    const std::size_t w = std::size_t(heads.width());
    for (std::int64_t s = from; s <= to;) {
        std::int64_t e = s + 1;
        while (e <= to && std::memcmp(heads.head(s), heads.head(e), HeadBuffer::kHeadLen) == 0)
            ++e;
        if (e - s > 1) {
            std::vector<std::int64_t> order;
            for (std::int64_t i = s; i < e; ++i)
                order.push_back(i);
            std::stable_sort(order.begin(), order.end(), [&](std::int64_t x, std::int64_t y) { return hashOf(x) < hashOf(y); });
            // Applied in place, cycle by cycle: position k takes the record (and head) that
            // stood at order[k].
            std::vector<char> placed(order.size(), 0), held(w);
            for (std::size_t k = 0; k < order.size(); ++k) {
                if (placed[k] || std::size_t(order[k] - s) == k)
                    continue;
                const FileRec first = t[std::size_t(s) + k];
                std::memcpy(held.data(), heads.head(s + std::int64_t(k)), w);
                std::size_t at = k;
                for (;;) {
                    placed[at] = 1;
                    const std::size_t src = std::size_t(order[at] - s);
                    if (src == k) {
                        t[std::size_t(s) + at] = first;
                        std::memcpy(heads.head(s + std::int64_t(at)), held.data(), w);
                        break;
                    }
                    t[std::size_t(s) + at] = t[std::size_t(s) + src];
                    std::memcpy(heads.head(s + std::int64_t(at)), heads.head(s + std::int64_t(src)), w);
                    at = src;
                }
            }
        }
        s = e;
    }
}

// A run of equal heads, and the index that closed it (for the progress).
struct Run {
    CompRun range;
    std::int64_t closing;
};

// The runs of from..to whose first keyLen head bytes are equal; a record whose head could not be
// read never joins one, and does not split a run of others either.
std::vector<Run> equalHeadRuns(const FileTable& t, const HeadBuffer& heads, std::int64_t from, std::int64_t to,
                               std::int64_t keyLen)
{
    std::vector<Run> runList;
    std::int64_t prev = -1, runStart = -1, runEnd = -1;
    for (std::int64_t i = from; i <= to; ++i) {
        if (t[std::size_t(i)].DupNo == dnReadError)
            continue;
        if (prev >= 0 && std::memcmp(heads.head(prev), heads.head(i), std::size_t(keyLen)) == 0) {
            if (runStart < 0)
                runStart = prev;
            runEnd = i;
        } else if (runStart >= 0) {
            runList.push_back({{runStart, runEnd}, i});
            runStart = -1;
        }
        prev = i;
    }
    if (runStart >= 0)
        runList.push_back({{runStart, runEnd}, to});
    return runList;
}

} // namespace

bool ChkSrchTarget(const FileTable& t, std::int64_t dupStart, std::int64_t dupEnd,
                   bool isAllSrchTarget)
{
    if (isAllSrchTarget)
        return true;
    for (std::int64_t k = std::max<std::int64_t>(dupStart, 0);
         k <= dupEnd && k < std::int64_t(t.size()); ++k)
        if (t[std::size_t(k)].SrchTarget)
            return true;
    return false;
}

void ReChkSrchTarget(FileTable& t, std::int64_t dupStart, std::int64_t dupEnd)
{
    dupStart = std::max<std::int64_t>(dupStart, 0);
    dupEnd = std::min<std::int64_t>(dupEnd, std::int64_t(t.size()) - 1);
    std::vector<std::int32_t> targetGroups;
    for (std::int64_t k = dupStart; k <= dupEnd; ++k) {
        const FileRec& r = t[std::size_t(k)];
        if (r.SrchTarget && r.DupNo >= 0)
            targetGroups.push_back(r.DupNo);
    }
    std::sort(targetGroups.begin(), targetGroups.end());
    for (std::int64_t k = dupStart; k <= dupEnd; ++k) {
        FileRec& r = t[std::size_t(k)];
        if (r.DupNo >= 0) {
            if (!std::binary_search(targetGroups.begin(), targetGroups.end(), r.DupNo))
                r.DupNo = dnNone;
        } else if (r.DupNo == dnReadError && !r.SrchTarget) {
            r.DupNo = dnNone;
        }
    }
}

void ReadFileHeads(const RunContext& run, FileTable& t, std::int64_t SrchStart, std::int64_t SrchEnd, HeadBuffer& heads,
                   std::int64_t width, bool sieve)
{
    if (sieve)
        width = HeadBuffer::kHeadLen + kSieveLen;
    heads = HeadBuffer(SrchStart, SrchEnd - SrchStart + 1, width);
    width = heads.width();
    if (SrchEnd < SrchStart)
        return;
    // 0: read; 1: the open failed (and so does the read after it); 2: the read failed, or the
    // head was never read (a worker that failed midway leaves its records so); 3: not read
    // because the run was cancelled.
    std::vector<char> outcome(std::size_t(SrchEnd - SrchStart + 1), 2);
    auto readOne = [&](std::int64_t i, const CancelToken& cancel) {
        if (cancel.isSet()) {
            outcome[std::size_t(i - SrchStart)] = 3;
            return;
        }
        const int fd = rawfile::OpenRecord(t, t[std::size_t(i)]);
        if (fd < 0) {
            outcome[std::size_t(i - SrchStart)] = 1;
            return;
        }
        const bool ok = sieve ? readSieved(fd, t[std::size_t(i)].Size, heads.head(i))
                              : rawfile::ReadUpTo(fd, 0, heads.head(i), width) >= std::min(t[std::size_t(i)].Size, width);
        if (ok)
            outcome[std::size_t(i - SrchStart)] = 0;
        rawfile::Close(fd);
    };

    WorkerPool& pool = run.workers;
    constexpr std::int64_t kBatch = 32;
    if (pool.size() < 2 || SrchEnd - SrchStart + 1 < 2 * kBatch) {
        for (std::int64_t i = SrchStart; i <= SrchEnd; ++i) {
            readOne(i, run.cancel());
            run.progress().setIndex(i);
        }
    } else {
        // The heads are read several at a time on worker threads (one open file each); this
        // thread shows the progress and passes a cancel request on.
        std::atomic<std::int64_t> next{SrchStart}, done{0};
        CancelToken cancel;
        cancel = run.cancelled();
        pool.Run(
            [&] {
                for (;;) {
                    const std::int64_t from = next.fetch_add(kBatch);
                    if (from > SrchEnd)
                        break;
                    const std::int64_t to = std::min(SrchEnd, from + kBatch - 1);
                    for (std::int64_t i = from; i <= to; ++i)
                        readOne(i, cancel);
                    done.fetch_add(to - from + 1);
                }
            },
            [&] {
                run.progress().setIndex(SrchStart + done.load());
                if (run.cancelled())
                    cancel.cancel();
            });
        run.progress().setIndex(SrchEnd);
    }
    for (std::int64_t i = SrchStart; i <= SrchEnd; ++i) {
        const char o = outcome[std::size_t(i - SrchStart)];
        if (o == 0)
            continue;
        heads.blank(i);
        if (o == 3)
            continue;
        FileRec& r = t[std::size_t(i)];
        r.DupNo = dnReadError;
        const QString path = t.Path(r);
        if (o == 1)
            run.log(QStringLiteral("Error reading file head: ") + path);
        run.log(QStringLiteral("Error reading file head: ") + path);
    }
}

void SrchPortion(const RunContext& run, FileTable& t, std::int64_t SrchStart, std::int64_t SrchEnd, std::int64_t n,
                 bool isAllSrchTarget, bool SameSizeOnly)
{
    SrchStart = std::max<std::int64_t>(SrchStart, 0);
    SrchEnd = std::min<std::int64_t>(SrchEnd, std::int64_t(t.size()) - 1);
    if (SrchEnd < SrchStart)
        return;
    run.log(QStringLiteral("SrchPortion ") + QString::number(SrchStart) + QLatin1Char('-')
                     + QString::number(SrchEnd) + QLatin1Char('(')
                     + QString::number(t[std::size_t(SrchStart)].Size) + QStringLiteral("): ")
                     + t.Path(std::size_t(SrchStart)));
    // Equal-size files small enough are kept whole while their heads are read, so their runs
    // need no second reading.
    const bool fuzzy = run.options.fuzzy;
    const std::int64_t size = t[std::size_t(SrchStart)].Size;
    bool keepWhole = SameSizeOnly && !fuzzy && size >= 0 && size <= kWholeFileMax
                     && (SrchEnd - SrchStart + 1) * std::max<std::int64_t>(size, HeadBuffer::kHeadLen) <= kWholeFileBudget;
    for (std::int64_t i = SrchStart; keepWhole && i <= SrchEnd; ++i)
        keepWhole = t[std::size_t(i)].Size == size;
    // Runs of one size compared exactly also split their runs of equal heads by a sieve hash
    // read in the same open, so that the comparison gets the few files that may be equal.
    const bool sieve = SameSizeOnly && !fuzzy && !keepWhole;
    HeadBuffer heads;
    ReadFileHeads(run, t, SrchStart, SrchEnd, heads, keepWhole ? size : HeadBuffer::kHeadLen, sieve);
    if (run.cancelled())
        return;
    QuickSort(t, SrchStart, SrchEnd, cfpHead, &heads);
    if (sieve)
        sortBySieve(t, heads, SrchStart, SrchEnd);
    const std::int64_t runKey = sieve ? HeadBuffer::kHeadLen + kSieveLen : HeadBuffer::kHeadLen;
    if (!SameSizeOnly) {
        run.progress().ProgressMsg = QStringLiteral("Search file portions in [value] of ")
                                     + QString::number(n) + QStringLiteral(" files...");
        run.progress().setBar(0);
    }

    // Handles one run of equal heads; false when the user chose to abort the whole range.
    auto handleRun = [&](std::int64_t dupStart, std::int64_t dupEnd, std::int64_t closing) {
        for (;;) {
            try {
                if (!run.cancelled() && ChkSrchTarget(t, dupStart, dupEnd, isAllSrchTarget)) {
                    CompFileCnt(run, t, dupStart, dupEnd, fuzzy, SameSizeOnly);
                    if (!isAllSrchTarget)
                        ReChkSrchTarget(t, dupStart, dupEnd);
                }
                run.progress().setIndex(closing);
                return true;
            } catch (const std::exception& e) {
                const int number = ErrNumberOf(e);
                const FileRec& r = t[std::size_t(closing)];
                const QString detail = t.Path(r) + QLatin1Char('(') + QString::number(r.Size)
                                       + QStringLiteral("  bytes.)");
                run.log(QStringLiteral("Error ") + QString::number(number) + QStringLiteral(": ")
                        + ErrDescription(number) + QStringLiteral(" - ") + detail);
                const int answer = run.observer.AskReadError(number, detail);
                if (answer == platform::ansRetry)
                    continue;
                return answer == platform::ansIgnore;
            }
        }
    };

    const std::vector<Run> runList = equalHeadRuns(t, heads, SrchStart, SrchEnd, runKey);
    if (keepWhole) {
        for (const Run& r : runList) {
            if (!run.cancelled() && ChkSrchTarget(t, r.range.dupStart, r.range.dupEnd, isAllSrchTarget)) {
                groupKept(t, heads, r.range.dupStart, r.range.dupEnd, size);
                if (!isAllSrchTarget)
                    ReChkSrchTarget(t, r.range.dupStart, r.range.dupEnd);
            }
            run.progress().setIndex(r.closing);
        }
        return;
    }
    heads.clear();

    if (fuzzy) {
        for (const Run& r : runList)
            if (!handleRun(r.range.dupStart, r.range.dupEnd, r.closing))
                return;
        return;
    }
    // Exact comparisons of the runs go several at a time.
    std::vector<CompRun> compared;
    std::vector<std::int64_t> closings;
    for (const Run& r : runList) {
        if (!run.cancelled() && ChkSrchTarget(t, r.range.dupStart, r.range.dupEnd, isAllSrchTarget)) {
            compared.push_back(r.range);
            closings.push_back(r.closing);
        }
    }
    for (;;) {
        try {
            CompFileCntMany(run, t, compared, SameSizeOnly,
                            [&](std::size_t k) { run.progress().setIndex(closings[k]); });
            if (!isAllSrchTarget)
                for (const CompRun& c : compared)
                    ReChkSrchTarget(t, c.dupStart, c.dupEnd);
            return;
        } catch (const std::exception& e) {
            const int number = ErrNumberOf(e);
            const FileRec& r = t[std::size_t(SrchStart)];
            const QString detail = t.Path(r) + QLatin1Char('(') + QString::number(r.Size)
                                   + QStringLiteral("  bytes.)");
            run.log(QStringLiteral("Error ") + QString::number(number) + QStringLiteral(": ")
                    + ErrDescription(number) + QStringLiteral(" - ") + detail);
            if (run.observer.AskReadError(number, detail) != platform::ansRetry)
                return;
        }
    }
}
