/*
 * Turns runs of alike candidate records into group codes. CompFileCnt gathers the records of a
 * range still in no group and hands them to the fuzzy or the exact grouper, repeating after a
 * memory failure only while the user answers Retry. CompFileCntMany first compares large runs one
 * at a time with all workers reading, then the rest one per worker, and reports progress strictly
 * in run order. Runs that fail on a worker are compared again afterwards through CompFileCnt on
 * the calling thread.
 */
#include "search/compare.h"

#include "foundation/errors.h"
#include "platform/ui.h"
#include "search/blockhash.h"
#include "search/exactgroup.h"
#include "search/fuzzygroup.h"
#include "search/runcontext.h"
#include "search/workerpool.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace {

// A run of at least this many bytes is compared reading on all workers.
constexpr std::int64_t kLargeRunBytes = std::int64_t(64) << 20;

// Makes the codes of the records sound: a member whose leader is no longer a leader is in no
// group, and a leader without a member is in no group.
void settleGroups(FileTable& t, const std::vector<std::int64_t>& recs)
{
    // count[k] is the number of records in recs that name recs[k] as leader, the leader itself
    // included, so a live group scores at least 2.
    std::vector<std::int64_t> count(recs.size(), 0);
    auto posOf = [&](std::int64_t idx) {
        // recs is built in ascending table order, which lower_bound needs; a leader outside recs
        // gives -1.
        const auto it = std::lower_bound(recs.begin(), recs.end(), idx);
        return (it != recs.end() && *it == idx) ? std::ptrdiff_t(it - recs.begin()) : std::ptrdiff_t(-1);
    };
    for (std::int64_t idx : recs) {
        FileRec& r = t[std::size_t(idx)];
        // Negative codes (no group, read error) are left as they are.
        if (r.DupNo < 0)
            continue;
        const std::ptrdiff_t lp = posOf(r.DupNo);
        // A member leaves when its leader lies outside this range or no longer names itself.
        if (lp < 0 || t[std::size_t(r.DupNo)].DupNo != r.DupNo)
            r.DupNo = dnNone;
        else
            ++count[std::size_t(lp)];
    }
    for (std::size_t k = 0; k < recs.size(); ++k) {
        FileRec& r = t[std::size_t(recs[k])];
        // A leader counted only by itself has no member left, e.g. count 1, so it is reset to no
        // group.
        if (r.DupNo == std::int32_t(recs[k]) && count[k] < 2)
            r.DupNo = dnNone;
    }
}

void logFailure(const RunContext& run, int number, const QString& detail)
{
    // The line reads "Error <number>: <description> - <detail>".
    run.log(QStringLiteral("Error ") + QString::number(number) + QStringLiteral(": ")
                     + ErrDescription(number) + QStringLiteral(" - ") + detail);
}

} // namespace

std::int64_t GetBufferSz(std::int64_t Sz)
{
    // The size 9,999,999 gives one chunk of 9,999,999 bytes; 10,000,000 gives chunks of 500,000.
    return Sz < 10000000 ? Sz : 500000;
}

float FuzzyMatch(QByteArrayView StrIn1, QByteArrayView StrIn2)
{
    const qsizetype len1 = StrIn1.size();
    if (len1 == 0)
        return 0.0f;
    const qsizetype n = len1 < 100 ? len1 : 100;
    // For example, len1 250 gives n 100 and step round-half-even(2.5) = 2, so segments start at
    // bytes 1, 3, ..., 199. len1 50 gives step 1, which samples every byte.
    const qsizetype step = qsizetype(blockhash::roundHalfEven(double(len1) / double(n)));
    auto segment = [step](QByteArrayView s, qsizetype start0) {
        // A start past the end gives an empty view, so a shorter StrIn2 mismatches wherever StrIn1
        // still has bytes.
        if (start0 >= s.size())
            return QByteArrayView();
        return s.sliced(start0, std::min(step, s.size() - start0));
    };
    qsizetype count = 0;
    for (qsizetype k = 1; k <= n; ++k) {
        const qsizetype start0 = k * step - 1;
        if (segment(StrIn1, start0) == segment(StrIn2, start0))
            ++count;
    }
    return float(count) / float(n);
}

void CompFileCnt(const RunContext& run, FileTable& t, std::int64_t dupStart, std::int64_t dupEnd, bool isTolerant,
                 bool SameSizeOnly)
{
    if (dupStart < 0)
        dupStart = 0;
    if (dupEnd >= std::int64_t(t.size()))
        dupEnd = std::int64_t(t.size()) - 1;
    // A range of one record or none has nothing to compare.
    if (dupEnd <= dupStart)
        return;
    std::vector<std::int64_t> recs;
    for (std::int64_t k = dupStart; k <= dupEnd; ++k)
        if (t[std::size_t(k)].DupNo == dnNone)
            recs.push_back(k);
    if (recs.size() < 2)
        return;
    // S is the size of the range's first record, even when that record already had a code; the
    // fuzzy grouper sizes its chunks by it.
    const std::int64_t S = t[std::size_t(dupStart)].Size;

    for (;;) {
        try {
            if (isTolerant) {
                fuzzygroup::Group(t, recs, S, SameSizeOnly, run.cancel());
                settleGroups(t, recs);
            } else {
                exactgroup::Group(t, recs, !SameSizeOnly, run.cancel(), exactgroup::kRetainBudget, &run.workers);
            }
            return;
        } catch (const std::bad_alloc&) {
            // Partial codes are cleared so that a retry starts from no group; read errors are
            // kept.
            for (std::int64_t k : recs)
                if (t[std::size_t(k)].DupNo != dnReadError)
                    t[std::size_t(k)].DupNo = dnNone;
            const FileRec& first = t[std::size_t(dupStart)];
            const QString detail = t.Path(first) + QStringLiteral("(") + QString::number(first.Size)
                                   + QStringLiteral("  bytes.)");
            logFailure(run, errOutOfMemory, detail);
            // Abort and Ignore both leave the range in no group.
            if (run.observer.AskReadError(errOutOfMemory, detail) != platform::ansRetry)
                return;
        }
    }
}

void CompFileCntMany(const RunContext& run, FileTable& t, const std::vector<CompRun>& runs,
                     bool SameSizeOnly, const std::function<void(std::size_t)>& progressed)
{
    WorkerPool& pool = run.workers;
    // Progress is still reported for each run after a cancel, with that run and the later ones
    // skipped.
    if (pool.size() < 2 || runs.size() < 2) {
        for (std::size_t k = 0; k < runs.size(); ++k) {
            if (!run.cancelled())
                CompFileCnt(run, t, runs[k].dupStart, runs[k].dupEnd, false, SameSizeOnly);
            if (progressed)
                progressed(k);
        }
        return;
    }
    enum : char { kPending = 0, kDone = 1, kFailed = 2 };
    std::vector<std::atomic<char>> state(runs.size());
    std::atomic<std::size_t> next{0};
    CancelToken cancel;
    cancel = run.cancelled();
    // The retain budget is split per thread, so all workers together hold no more than one
    // grouping alone.
    const std::int64_t budget = exactgroup::kRetainBudget / std::int64_t(pool.size());

    // Large runs (many bytes, or more files than can be open at once) are compared one at a
    // time, each reading on all workers; the others several at a time, one on each worker.
    std::vector<char> large(runs.size(), 0);
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const CompRun& r = runs[k];
        const std::int64_t count = r.dupEnd - r.dupStart + 1;
        const std::int64_t bytes = r.dupStart >= 0 && r.dupStart < std::int64_t(t.size())
                                       ? t[std::size_t(r.dupStart)].Size * count
                                       : 0;
        // For example, three files of 30 MiB make 90 MiB, which counts as large.
        large[k] = count > 255 || bytes >= kLargeRunBytes;
    }
    // Large runs are compared on the calling thread with the whole pool reading, and are marked
    // done so that progress passes over them.
    for (std::size_t k = 0; k < runs.size(); ++k) {
        if (!large[k])
            continue;
        if (!run.cancelled())
            CompFileCnt(run, t, runs[k].dupStart, runs[k].dupEnd, false, SameSizeOnly);
        state[k].store(kDone);
    }

    auto work = [&] {
        for (;;) {
            const std::size_t k = next.fetch_add(1);
            if (k >= runs.size())
                break;
            if (large[k])
                continue;
            char outcome = kDone;
            const CompRun& r = runs[k];
            std::vector<std::int64_t> recs;
            // CompFileCnt takes only records in no group, so a failed run's codes, read errors
            // included, are reset before it is redone.
            try {
                for (std::int64_t i = std::max<std::int64_t>(r.dupStart, 0);
                     i <= r.dupEnd && i < std::int64_t(t.size()); ++i)
                    if (t[std::size_t(i)].DupNo == dnNone)
                        recs.push_back(i);
                if (recs.size() >= 2 && !cancel.isSet())
                    exactgroup::Group(t, recs, !SameSizeOnly, cancel, budget);
            } catch (...) {
                for (std::int64_t i : recs)
                    t[std::size_t(i)].DupNo = dnNone;
                outcome = kFailed;
            }
            state[k].store(outcome);
        }
    };
    std::size_t inOrder = 0;
    std::vector<std::size_t> failed;
    auto waitStep = [&] {
        // inOrder advances only over a finished prefix, so progressed(k) always follows every run
        // before k.
        while (inOrder < runs.size() && state[inOrder].load() != kPending) {
            if (state[inOrder].load() == kFailed)
                failed.push_back(inOrder);
            if (progressed)
                progressed(inOrder);
            ++inOrder;
        }
        if (run.cancelled())
            cancel.cancel();
    };
    pool.Run(work, waitStep);
    // Failed runs are redone in order after the pool finishes, unless the run has been cancelled.
    for (std::size_t k : failed)
        if (!run.cancelled())
            CompFileCnt(run, t, runs[k].dupStart, runs[k].dupEnd, false, SameSizeOnly);
}
