#include "search/headruns.h"

#include "foundation/errors.h"
#include "platform/ui.h"
#include "search/compare.h"
#include "search/exactgroup.h"
#include "search/headrunparts.h"
#include "search/rawfile.h"
#include "search/runcontext.h"
#include "search/workerpool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

using namespace headparts;

namespace {

// The plan of a head-run range: how many first bytes each file keeps, whether they hold the
// whole file (files of one small size compared exactly) and whether a sieve hash is read beside
// the head (files of one size compared exactly, too large to keep whole).
struct PortionPlan {
    bool keepWhole = false;
    bool sieve = false;
    std::int64_t width = HeadBuffer::kHeadLen;
    std::int64_t size = 0; // the size of the range's first file
};

PortionPlan planOf(const RunContext& run, const FileTable& t, std::int64_t from, std::int64_t to, bool SameSizeOnly)
{
    PortionPlan p;
    const bool fuzzy = run.options.fuzzy;
    p.size = t[std::size_t(from)].Size;
    p.keepWhole = SameSizeOnly && !fuzzy && p.size >= 0 && p.size <= kWholeFileMax
                  && (to - from + 1) * std::max<std::int64_t>(p.size, HeadBuffer::kHeadLen) <= kWholeFileBudget;
    for (std::int64_t i = from; p.keepWhole && i <= to; ++i)
        p.keepWhole = t[std::size_t(i)].Size == p.size;
    p.sieve = SameSizeOnly && !fuzzy && !p.keepWhole;
    p.width = p.sieve ? HeadBuffer::kHeadLen + kSieveLen : p.keepWhole ? p.size : HeadBuffer::kHeadLen;
    return p;
}

QString portionLine(const FileTable& t, std::int64_t from, std::int64_t to)
{
    return QStringLiteral("SrchPortion ") + QString::number(from) + QLatin1Char('-') + QString::number(to)
           + QLatin1Char('(') + QString::number(t[std::size_t(from)].Size) + QStringLiteral("): ")
           + t.Path(std::size_t(from));
}

// Settles the head reads of from..to: a head not read is blank, and a file that could not be
// opened or read is a read error with its log lines ("Error reading file head: " and its
// path; twice when it could not be opened) appended to lines.
void settleHeads(FileTable& t, std::int64_t from, HeadBuffer& heads, const std::vector<char>& outcome,
                 std::vector<QString>& lines)
{
    for (std::size_t k = 0; k < outcome.size(); ++k) {
        const std::int64_t i = from + std::int64_t(k);
        const char o = outcome[k];
        if (o == kRead)
            continue;
        heads.blank(i);
        if (o == kNotRead)
            continue;
        FileRec& r = t[std::size_t(i)];
        r.DupNo = dnReadError;
        const QString line = QStringLiteral("Error reading file head: ") + t.Path(r);
        if (o == kOpenFailed)
            lines.push_back(line);
        lines.push_back(line);
    }
}

// Groups the runs of small files kept whole, as the head runs do after sorting a range.
void groupKeptRuns(FileTable& t, const HeadBuffer& heads, const std::vector<Run>& runList, std::int64_t size,
                   bool isAllSrchTarget, const CancelToken& cancel)
{
    for (const Run& r : runList) {
        if (!cancel.isSet() && ChkSrchTarget(t, r.range.dupStart, r.range.dupEnd, isAllSrchTarget)) {
            GroupKept(t, heads, r.range.dupStart, r.range.dupEnd, size);
            if (!isAllSrchTarget)
                ReChkSrchTarget(t, r.range.dupStart, r.range.dupEnd);
        }
    }
}

// A range that one worker reads, sorts and compares by itself: at most this many files, and
// at most a worker's share of the memory the kept bytes may take.
constexpr std::int64_t kSharedRangeFiles = 2048;

// The ranges of ranges that one worker takes whole, by their positions: small enough to read
// on one thread and to keep the bytes of all workers' ranges within the budget of one range.
// plans gets the plan of each range looked at.
std::vector<std::size_t> rangesAlone(const RunContext& run, const FileTable& t, const std::vector<CompRun>& ranges,
                                     std::vector<PortionPlan>& plans)
{
    const std::int64_t share = kWholeFileBudget / std::int64_t(run.workers.size());
    std::vector<std::size_t> shared;
    plans.assign(ranges.size(), PortionPlan{});
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        const CompRun& r = ranges[k];
        const std::int64_t count = r.dupEnd - r.dupStart + 1;
        if (r.dupStart < 0 || r.dupEnd >= std::int64_t(t.size()) || count < 2 || count > kSharedRangeFiles)
            continue;
        plans[k] = planOf(run, t, r.dupStart, r.dupEnd, true);
        if (count * plans[k].width <= share)
            shared.push_back(k);
    }
    return shared;
}

// Compares the runs of equal heads (and sieve hashes) of a range exactly, on this thread.
void compareHeadRunsAlone(FileTable& t, const std::vector<Run>& runList, bool isAllSrchTarget,
                          const CancelToken& cancel, std::int64_t retain)
{
    std::vector<std::int64_t> recs;
    for (const Run& e : runList) {
        if (cancel.isSet() || !ChkSrchTarget(t, e.range.dupStart, e.range.dupEnd, isAllSrchTarget))
            continue;
        recs.clear();
        for (std::int64_t i = e.range.dupStart; i <= e.range.dupEnd; ++i)
            if (t[std::size_t(i)].DupNo == dnNone)
                recs.push_back(i);
        if (recs.size() >= 2)
            exactgroup::Group(t, recs, false, cancel, retain);
        if (!isAllSrchTarget)
            ReChkSrchTarget(t, e.range.dupStart, e.range.dupEnd);
    }
}

// One range on the calling thread, as SrchPortion does it: its log line, its heads, its order
// and its groups; the log lines go to lines.
void portionAlone(FileTable& t, const CompRun& r, const PortionPlan& plan, bool isAllSrchTarget,
                  const CancelToken& cancel, std::int64_t retain, std::vector<QString>& lines)
{
    lines.push_back(portionLine(t, r.dupStart, r.dupEnd));
    HeadBuffer heads(r.dupStart, r.dupEnd - r.dupStart + 1, plan.width, HeadBuffer::Unfilled{});
    std::vector<char> outcome(std::size_t(r.dupEnd - r.dupStart + 1), kNotRead);
    for (std::int64_t i = r.dupStart; i <= r.dupEnd && !cancel.isSet(); ++i)
        outcome[std::size_t(i - r.dupStart)] = ReadHead(t, i, heads, plan.sieve);
    settleHeads(t, r.dupStart, heads, outcome, lines);
    if (cancel.isSet())
        return;
    SortByHead(t, heads, r.dupStart, r.dupEnd, plan.sieve);
    const std::int64_t key = plan.sieve ? HeadBuffer::kHeadLen + kSieveLen : HeadBuffer::kHeadLen;
    const std::vector<Run> runList = EqualHeadRuns(t, heads, r.dupStart, r.dupEnd, key);
    if (plan.keepWhole) {
        groupKeptRuns(t, heads, runList, plan.size, isAllSrchTarget, cancel);
        return;
    }
    heads.clear();
    compareHeadRunsAlone(t, runList, isAllSrchTarget, cancel, retain);
}

// Ranges compared side by side, each whole on one worker (work), while the calling thread
// writes each range's log lines in order once it and the ones before are done (settle).
class RangesSideBySide {
public:
    RangesSideBySide(const RunContext& run, FileTable& t, const std::vector<CompRun>& ranges,
                     const std::vector<PortionPlan>& plans, const std::vector<std::size_t>& shared,
                     bool isAllSrchTarget)
        : m_run(run), m_t(t), m_ranges(ranges), m_plans(plans), m_shared(shared), m_isAllSrchTarget(isAllSrchTarget),
          m_state(shared.size()), m_lines(shared.size()),
          m_retain(exactgroup::kRetainBudget / std::int64_t(run.workers.size()))
    {
        m_cancel = run.cancelled();
    }

    // On each worker: takes the next range until none is left.
    void work()
    {
        for (std::size_t j; (j = m_next.fetch_add(1)) < m_shared.size();) {
            if (m_cancel.isSet()) {
                m_state[j].store(kSkipped);
                continue;
            }
            const CompRun& r = m_ranges[m_shared[j]];
            char outcome = kFinished;
            try {
                portionAlone(m_t, r, m_plans[m_shared[j]], m_isAllSrchTarget, m_cancel, m_retain, m_lines[j]);
            } catch (...) {
                // Left as it entered (every record in no group) for SrchPortion to do again.
                for (std::int64_t i = r.dupStart; i <= r.dupEnd; ++i)
                    m_t[std::size_t(i)].DupNo = dnNone;
                m_lines[j].clear();
                outcome = kFailed;
            }
            m_state[j].store(outcome, std::memory_order_release);
        }
    }

    // On the calling thread: logs the lines of the ranges done, in order, and marks them in done.
    void settle(std::vector<char>& done, const std::function<void(std::size_t)>& progressed)
    {
        while (m_inOrder < m_shared.size() && m_state[m_inOrder].load(std::memory_order_acquire) != kPending) {
            for (const QString& line : m_lines[m_inOrder])
                m_run.log(line);
            m_lines[m_inOrder] = {};
            if (m_state[m_inOrder].load() != kFailed) {
                done[m_shared[m_inOrder]] = 1;
                if (progressed)
                    progressed(m_shared[m_inOrder]);
            }
            ++m_inOrder;
        }
    }

    // On the calling thread: passes the run's cancel request on to the workers.
    void followCancel()
    {
        if (m_run.cancelled())
            m_cancel.cancel();
    }

private:
    enum : char { kPending = 0, kFinished = 1, kFailed = 2, kSkipped = 3 };
    const RunContext& m_run;
    FileTable& m_t;
    const std::vector<CompRun>& m_ranges;
    const std::vector<PortionPlan>& m_plans;
    const std::vector<std::size_t>& m_shared;
    const bool m_isAllSrchTarget;
    std::vector<std::atomic<char>> m_state;
    std::vector<std::vector<QString>> m_lines;
    std::atomic<std::size_t> m_next{0};
    std::size_t m_inOrder = 0;
    CancelToken m_cancel;
    const std::int64_t m_retain;
};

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
    // Every head is read or blanked below (settleHeads).
    heads = HeadBuffer(SrchStart, SrchEnd - SrchStart + 1, width, HeadBuffer::Unfilled{});
    if (SrchEnd < SrchStart)
        return;
    // Heads never read (a worker that failed midway leaves its records so) count as failed.
    std::vector<char> outcome(std::size_t(SrchEnd - SrchStart + 1), kReadFailed);
    auto readOne = [&](std::int64_t i, const CancelToken& cancel) {
        outcome[std::size_t(i - SrchStart)] = cancel.isSet() ? kNotRead : ReadHead(t, i, heads, sieve);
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
    std::vector<QString> lines;
    settleHeads(t, SrchStart, heads, outcome, lines);
    for (const QString& line : lines)
        run.log(line);
}

void SrchPortion(const RunContext& run, FileTable& t, std::int64_t SrchStart, std::int64_t SrchEnd, std::int64_t n,
                 bool isAllSrchTarget, bool SameSizeOnly)
{
    SrchStart = std::max<std::int64_t>(SrchStart, 0);
    SrchEnd = std::min<std::int64_t>(SrchEnd, std::int64_t(t.size()) - 1);
    if (SrchEnd < SrchStart)
        return;
    run.log(portionLine(t, SrchStart, SrchEnd));
    // Equal-size files small enough are kept whole while their heads are read, so their runs
    // need no second reading; runs of one size compared exactly also split their runs of equal
    // heads by a sieve hash read in the same open, so that the comparison gets the few files
    // that may be equal.
    const bool fuzzy = run.options.fuzzy;
    const PortionPlan plan = planOf(run, t, SrchStart, SrchEnd, SameSizeOnly);
    const bool sieve = plan.sieve;
    HeadBuffer heads;
    ReadFileHeads(run, t, SrchStart, SrchEnd, heads, plan.width, sieve);
    if (run.cancelled())
        return;
    SortByHead(t, heads, SrchStart, SrchEnd, sieve);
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

    const std::vector<Run> runList = EqualHeadRuns(t, heads, SrchStart, SrchEnd, runKey);
    if (plan.keepWhole) {
        groupKeptRuns(t, heads, runList, plan.size, isAllSrchTarget, run.cancel());
        if (!runList.empty())
            run.progress().setIndex(runList.back().closing);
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

std::vector<char> SrchPortionMany(const RunContext& run, FileTable& t, const std::vector<CompRun>& ranges,
                                  bool isAllSrchTarget, const std::function<void(std::size_t)>& progressed)
{
    std::vector<char> done(ranges.size(), 0);
    WorkerPool& pool = run.workers;
    if (run.options.fuzzy || pool.size() < 2)
        return done;
    std::vector<PortionPlan> plans;
    const std::vector<std::size_t> shared = rangesAlone(run, t, ranges, plans);
    // A few ranges go faster each read by all workers.
    if (shared.size() < 2 * std::size_t(pool.size()))
        return done;
    RangesSideBySide side(run, t, ranges, plans, shared, isAllSrchTarget);
    pool.Run([&] { side.work(); },
             [&] {
                 side.settle(done, progressed);
                 side.followCancel();
             });
    side.settle(done, progressed);
    return done;
}
