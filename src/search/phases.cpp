/*
 * Carries out the search phases over a file table. Each phase sorts or scans the records and finds
 * runs of neighbours that are equal by some key with forEachRun. It keeps the runs that hold a
 * search target and marks their groups in DupNo, by name, by size or by compared content, then
 * hands the grouped records to the sink. SrchZeroSize returns the first index with a positive
 * size, which SrchDupFiles and SrchNonDupFiles take as StartIdx. DupPhase records in m_at the
 * record it is working on, so that its failure box can name that group's size and one of its
 * paths.
 */
#include "search/phases.h"

#include "foundation/errors.h"
#include "foundation/stringtable.h"
#include "platform/ui.h"
#include "search/compare.h"
#include "search/filesort.h"
#include "search/headruns.h"
#include "search/measuredlisting.h"
#include "search/rawfile.h"
#include "search/runcontext.h"

#include <algorithm>
#include <new>

namespace {

// SrchFilePortions skips files below this size, and finds them with partition_point, which holds
// only on a table sorted by size.
constexpr std::int64_t kPortionMinSize = 20480;
// A difference below 254 means at most 254 records (for example 0..253), compared by CompFileCnt
// or CompFileCntMany; runs of 255 or more records go to SrchPortion.
constexpr std::int64_t kMaxCompareRun = 254; // dupEnd - dupStart below this: one comparison
// From this many listed rows (groups plus read errors), listGroups takes one of the two
// worker-measured paths when the sink offers it.
constexpr std::int64_t kMeasuredListing = 1024; // rows from which the workers measure them

const QString kCrLf = QStringLiteral("\r\n");

// Error number 53 gives its description followed by "(#53)".
QString errText(int number)
{
    return ErrDescription(number) + QStringLiteral("(#") + QString::number(number)
           + QLatin1Char(')');
}

// Both callbacks may be empty, so each call is guarded.
void status(SrchEnv& env, const QString& text)
{
    if (env.showStatus)
        env.showStatus(text);
}

void showList(SrchEnv& env, int list, bool visible)
{
    if (env.showList)
        env.showList(list, visible);
}

// Hides a result list while a phase adds its rows, and shows it again however the phase ends.
class HiddenList {
public:
    // The list is hidden as soon as the guard is made, before any row is added.
    HiddenList(SrchEnv& env, int list) : m_env(env), m_list(list) { showList(env, list, false); }
    ~HiddenList()
    {
        // Exceptions are swallowed, since this destructor can run while a phase's exception
        // unwinds, and a throw then would end the program.
        try {
            showList(m_env, m_list, true);
        } catch (...) {
        }
    }
    // Copies are forbidden so that the list is shown again exactly once.
    HiddenList(const HiddenList&) = delete;
    HiddenList& operator=(const HiddenList&) = delete;
private:
    SrchEnv& m_env;
    int m_list;
};

// ("Reading file heads... [value] of ", 5000) gives "Reading file heads... [value] of 5000
// files..."; ProgressLine later replaces "[value]".
QString template_(const char* before, std::int64_t n)
{
    return QString::fromLatin1(before) + QString::number(n) + QStringLiteral(" files...");
}

// Run detection over first..last with equal(i - 1, i): each run of two or more neighbours that
// are equal goes to onRun(dupStart, dupEnd, closing i).
template <typename Equal, typename OnRun>
void forEachRun(std::int64_t first, std::int64_t last, const Equal& equal, const OnRun& onRun)
{
    // Trace with last = 4, pairs (0,1) and (1,2) equal, (2,3) not, (3,4) equal: i = 3 calls
    // onRun(0, 2, 3), then at i = 4 the run 3..4 closes on the last index, so onRun(3, 4, 4). When
    // first >= last nothing is called.
    std::int64_t dupStart = -1;
    for (std::int64_t i = first + 1; i <= last; ++i) {
        const bool same = equal(i - 1, i);
        if (same && dupStart < 0)
            dupStart = i - 1;
        if ((!same || i == last) && dupStart >= 0) {
            onRun(dupStart, same ? i : i - 1, i);
            dupStart = -1;
        }
    }
}

// Hands one record of the table to list, with its folder's identity when the walk knew it.
void listRecord(SrchEnv& env, int list, const FileRec& r, const QString& path)
{
    // A null folder pointer tells the sink that the walk did not know the folder's identity.
    FileId folder;
    const bool known = env.table.FolderIdentity(r, folder);
    env.sink.AddResultItem(list, r, path, known ? &folder : nullptr);
}

void listRecord(SrchEnv& env, int list, const FileRec& r)
{
    listRecord(env, list, r, env.table.Path(r));
}

// Lists a record that could not be read; a file found replaced or altered since the walk
// measured it is told in the event log too.
void listReadError(SrchEnv& env, const FileRec& r)
{
    const QString path = env.table.Path(r);
    // The log line comes before the row is listed, so it is written even if listing throws.
    if (env.table.Changed(r))
        env.run.log(QStringLiteral("Changed during the search: ") + path);
    listRecord(env, rfReadErrors, r, path);
}

// Lists the records of the table with a group into list, read errors into rfReadErrors.
void listGroups(SrchEnv& env, int list)
{
    FileTable& t = env.table;
    // The totals are counted before any row is added, so that ExpectRows can announce both lists
    // up front.
    std::int64_t grouped = 0, readErrors = 0;
    for (const FileRec& r : t) {
        grouped += r.DupNo >= 0 ? 1 : 0;
        readErrors += r.DupNo == dnReadError ? 1 : 0;
    }
    env.sink.ExpectRows(list, grouped);
    env.sink.ExpectRows(rfReadErrors, readErrors);
    const auto listedWanted = [](const FileRec& r) { return r.DupNo >= 0 || r.DupNo == dnReadError; };
    const std::uint64_t listingNo = listing::NewListingNumber();
    // There are three listing paths. With enough rows and a sink that gives a batch container for
    // this listing number, rows are built in batches. With enough rows and a sink that takes
    // measured items, items are measured one at a time. Otherwise each record is listed on this
    // thread.
    if (grouped + readErrors >= kMeasuredListing && env.sink.NewMeasuredRows(listingNo)) {
        // Many rows for a list that takes them in batches: the workers make them, a slice at a
        // time.
        listing::MeasureRowsInOrder(
            env.run.workers, t, listedWanted,
            [list](const FileRec& r) { return r.DupNo >= 0 ? list : int(rfReadErrors); },
            [&] { return env.sink.NewMeasuredRows(listingNo); },
            [&](std::int64_t from, std::int64_t to, std::unique_ptr<MeasuredRows> rows) {
                // For each finished slice from..to, changed read errors are logged before the
                // slice's rows reach the sink; returning false stops further slices on cancel.
                for (std::int64_t i = from; i <= to; ++i) {
                    const FileRec& r = t[std::size_t(i)];
                    if (r.DupNo == dnReadError && t.Changed(r))
                        env.run.log(QStringLiteral("Changed during the search: ") + t.Path(r));
                }
                env.sink.AddMeasuredRows(std::move(rows));
                env.run.progress().setIndex(to);
                return !env.run.cancelled();
            });
        return;
    }
    if (env.sink.TakesMeasured() && grouped + readErrors >= kMeasuredListing) {
        // Many rows: their paths and stats are made on the workers, a slice at a time.
        listing::MeasureInOrder(
            env.run.workers, t, listedWanted,
            [&](std::int64_t i, const QString& path, const ListedStat& st) {
                const FileRec& r = t[std::size_t(i)];
                if (r.DupNo == dnReadError && t.Changed(r))
                    env.run.log(QStringLiteral("Changed during the search: ") + path);
                FileId folder;
                const bool known = t.FolderIdentity(r, folder);
                env.sink.AddMeasuredItem(r.DupNo >= 0 ? list : int(rfReadErrors), r, path,
                                         known ? &folder : nullptr, st);
                env.run.progress().setIndex(i);
                return !env.run.cancelled();
            });
        // The bar is moved to the last index because the per-item callback only sees listed
        // records; it is skipped on cancel or an empty table.
        if (!env.run.cancelled() && !t.empty())
            env.run.progress().setIndex(std::int64_t(t.size()) - 1);
        return;
    }
    // Record by record on this thread; records outside any group and not read errors are passed
    // over, but they still advance the progress.
    for (std::int64_t i = 0; i < std::int64_t(t.size()); ++i) {
        const FileRec& r = t[std::size_t(i)];
        if (r.DupNo >= 0)
            listRecord(env, list, r);
        else if (r.DupNo == dnReadError)
            listReadError(env, r);
        env.run.progress().setIndex(i);
        if (env.run.cancelled())
            break;
    }
}

} // namespace

// Sorts by the same key CompFileName compares on, so that equal names are neighbours. Exceptions
// go to ReportError with string 2030, and the table stays sorted by name.
void SrchSameName(SrchEnv& env)
{
    FileTable& t = env.table;
    try {
        status(env, QStringLiteral("Searching same file name  ..."));
        env.run.progress().ProgressMsg = template_("Search files with same name in [value] of ", env.n);
        env.run.progress().setBar(0);
        // On an empty table last is -1, and forEachRun does nothing.
        const std::int64_t last = std::int64_t(t.size()) - 1;
        const bool withExt = env.run.options.sameNameWithExtension;
        // Sorted by the very identity the runs are told by, so that equal names stand together.
        QuickSort(t, 0, last, withExt ? cfpName : cfpBaseName);
        HiddenList hidden(env, rfSameName);
        forEachRun(0, last,
                   [&](std::int64_t a, std::int64_t b) {
                       return CompFileName(t.Name(t[std::size_t(a)]), t.Name(t[std::size_t(b)]), withExt) == 0;
                   },
                   [&](std::int64_t dupStart, std::int64_t dupEnd, std::int64_t closing) {
                       // After a cancel, runs are no longer listed, but progress still moves to
                       // each run's closing index.
                       if (!env.run.cancelled() && ChkSrchTarget(t, dupStart, dupEnd, env.isAllSrchTarget)) {
                           // Every record of a listed run counts; run 4..6 adds 3.
                           env.candidates += dupEnd - dupStart + 1;
                           for (std::int64_t k = dupStart; k <= dupEnd; ++k)
                               listRecord(env, rfSameName, t[std::size_t(k)]);
                       }
                       env.run.progress().setIndex(closing);
                   });
    } catch (const std::exception& e) {
        env.run.observer.ReportError(ErrNumberOf(e), LoadResStringOr(2030, QStringLiteral("SrchSameName Error.")));
    }
}

std::int64_t SrchZeroSize(SrchEnv& env, bool listZeroSize)
{
    const FileTable& t = env.table;
    std::int64_t i = 0;
    // Stops at the first positive size, which depends on the size-sorted order; sizes 0, 0, 5
    // return 2. Only search targets are listed, but every leading record is counted.
    for (; i < std::int64_t(t.size()) && t[std::size_t(i)].Size <= 0; ++i)
        if (listZeroSize && t[std::size_t(i)].SrchTarget)
            listRecord(env, rfZeroSize, t[std::size_t(i)]);
    return i;
}

namespace {

// A run of equal key that holds a search target, and the record that closes it (progress).
struct DupRun {
    CompRun range;
    std::int64_t closing;
};

// The duplicates phase's state shared by its steps: where it stands, for the failure box.
class DupPhase {
public:
    // On an empty table m_last is -1, which failureBox clamps.
    explicit DupPhase(SrchEnv& env)
        : m_env(env), m_t(env.table), m_last(std::int64_t(env.table.size()) - 1)
    {
    }

    // Runs of equal key that hold a search target, from StartIdx on.
    std::vector<DupRun> findRuns(std::int64_t StartIdx, int key)
    {
        std::vector<DupRun> runs;
        // Points the failure box at StartIdx while the scan runs.
        m_at = StartIdx;
        for (;;) {
            // Retry repeats the whole scan from an empty list; any other answer returns the runs
            // collected before the failure.
            try {
                runs.clear();
                // The scan starts one before StartIdx (at 0 for StartIdx 0 or 1): StartIdx 3 gives
                // a first pair of (2, 3).
                forEachRun(std::max<std::int64_t>(StartIdx, 1) - 1, m_last,
                           [&](std::int64_t a, std::int64_t b) {
                               return CompFileProp(m_t, m_t[std::size_t(a)], m_t[std::size_t(b)], key) == 0;
                           },
                           [&](std::int64_t dupStart, std::int64_t dupEnd, std::int64_t closing) {
                               if (!m_env.run.cancelled()
                                   && ChkSrchTarget(m_t, dupStart, dupEnd, m_env.isAllSrchTarget))
                                   runs.push_back({{dupStart, dupEnd}, closing});
                           });
                return runs;
            } catch (const std::exception& e) {
                if (m_env.run.observer.Ui().messageBox(errText(ErrNumberOf(e)), platform::MsgButtons::RetryCancel,
                                                       platform::MsgIcon::None, QStringLiteral("Error"))
                    != platform::ansRetry)
                    return runs;
            }
        }
    }

    // Equal sizes make the group; a file found replaced or altered since the walk is a read
    // error, and a group left with one file dissolves.
    void groupBySize(const std::vector<DupRun>& runs)
    {
        for (const DupRun& run : runs) {
            // The group code is the index of the first unchanged record. For run 10..13 with 11
            // changed, records 10, 12 and 13 get 10 and record 11 gets dnReadError. If fewer than
            // two records stay unchanged, their codes go back to dnNone while read errors keep
            // their code.
            std::int32_t leader = dnNone;
            std::int64_t members = 0;
            for (std::int64_t k = run.range.dupStart; k <= run.range.dupEnd; ++k) {
                FileRec& r = m_t[std::size_t(k)];
                if (rawfile::FoundChanged(m_t, r)) {
                    r.DupNo = dnReadError;
                    continue;
                }
                if (leader == dnNone)
                    leader = std::int32_t(k);
                r.DupNo = leader;
                ++members;
            }
            if (members < 2)
                for (std::int64_t k = run.range.dupStart; k <= run.range.dupEnd; ++k)
                    if (m_t[std::size_t(k)].DupNo >= 0)
                        m_t[std::size_t(k)].DupNo = dnNone;
        }
    }

    // Compares one run on this thread; the failure box tells about an unexpected failure.
    void compareRun(const DupRun& run, bool fuzzy)
    {
        // Records the run's start for failureBox before any work that could throw.
        m_at = run.range.dupStart;
        try {
            if (m_env.run.cancelled())
                return;
            // Short runs are compared here; when not every row is a search target, ReChkSrchTarget
            // re-checks the groups left by the comparison.
            if (run.range.dupEnd - run.range.dupStart < kMaxCompareRun) {
                CompFileCnt(m_env.run, m_t, run.range.dupStart, run.range.dupEnd, fuzzy, true);
                if (!m_env.isAllSrchTarget)
                    ReChkSrchTarget(m_t, run.range.dupStart, run.range.dupEnd);
            } else {
                SrchPortion(m_env.run, m_t, run.range.dupStart, run.range.dupEnd, m_env.n,
                            m_env.isAllSrchTarget, true);
            }
        } catch (const std::exception& e) {
            failureBox(e);
        }
        // Progress moves to the closing index even after a cancel or a failure.
        m_env.run.progress().setIndex(run.closing);
    }

    // Exact comparison: the runs below 255 records several at a time; the longer ones go to
    // the head runs, many small ones side by side, the others one after the other.
    void compareExact(const std::vector<DupRun>& runs)
    {
        // small and closings stay index-aligned, so that callback k reports the closing index of
        // small[k].
        std::vector<CompRun> small;
        std::vector<std::int64_t> closings;
        for (const DupRun& run : runs) {
            if (run.range.dupEnd - run.range.dupStart < kMaxCompareRun) {
                small.push_back(run.range);
                closings.push_back(run.closing);
            }
        }
        try {
            CompFileCntMany(m_env.run, m_t, small, true,
                            [&](std::size_t k) { m_env.run.progress().setIndex(closings[k]); });
            if (!m_env.isAllSrchTarget)
                for (const CompRun& run : small)
                    ReChkSrchTarget(m_t, run.dupStart, run.dupEnd);
        } catch (const std::exception& e) {
            failureBox(e);
        }
        std::vector<const DupRun*> longRuns;
        std::vector<CompRun> ranges;
        for (const DupRun& run : runs) {
            if (run.range.dupEnd - run.range.dupStart >= kMaxCompareRun) {
                longRuns.push_back(&run);
                ranges.push_back(run.range);
            }
        }
        // Starts as all zeros, so that after a failure every long run is redone.
        std::vector<char> done(ranges.size(), 0);
        try {
            done = SrchPortionMany(m_env.run, m_t, ranges, m_env.isAllSrchTarget,
                                   [&](std::size_t k) { m_env.run.progress().setIndex(longRuns[k]->closing); });
        } catch (const std::exception& e) {
            // Every range is done again, from no group, one by one.
            failureBox(e);
            // The partial codes of the long ranges are wiped before the one-by-one redo, so that
            // no group from the failed attempt remains.
            done.assign(ranges.size(), 0);
            for (const CompRun& r : ranges)
                for (std::int64_t i = r.dupStart; i <= r.dupEnd; ++i)
                    m_t[std::size_t(i)].DupNo = dnNone;
        }
        // Each long run that SrchPortionMany left undone is redone on this thread without fuzzy
        // matching.
        for (std::size_t k = 0; k < longRuns.size(); ++k)
            if (!done[k])
                compareRun(*longRuns[k], false);
    }

    void failureBox(const std::exception& e)
    {
        const int number = ErrNumberOf(e);
        // m_at is clamped into 0..m_last; on an empty table the size and path in the message stay
        // empty.
        const std::int64_t k = std::clamp<std::int64_t>(m_at, 0, std::max<std::int64_t>(m_last, 0));
        const FileRec* r = m_t.empty() ? nullptr : &m_t[std::size_t(k)];
        m_env.run.observer.Ui().messageBox(
            QStringLiteral("Varnelo encountered an error and will try to ignore this group of duplicate files of size - ")
                + (r ? QString::number(r->Size) : QString()) + QStringLiteral(" bytes.") + kCrLf
                + QStringLiteral("One of the files is ") + (r ? m_t.Path(*r) : QString()) + QLatin1Char('.')
                + kCrLf + kCrLf + errText(number),
            platform::MsgButtons::OK, platform::MsgIcon::Critical, QStringLiteral("Error"));
    }

private:
    SrchEnv& m_env;
    FileTable& m_t;
    const std::int64_t m_last;
    std::int64_t m_at = 0; // the record at which the phase stands
};

} // namespace

// The key decides which neighbours form runs: size alone, or size and name. candidates counts
// every record of the kept runs before any comparison.
void SrchDupFiles(SrchEnv& env, std::int64_t StartIdx, bool listDuplicates)
{
    DupPhase phase(env);
    const int key = env.run.options.duplicatesSameName ? cfpSizeName : cfpSize;
    const std::vector<DupRun> runs = phase.findRuns(StartIdx, key);
    for (const DupRun& run : runs)
        env.candidates += run.range.dupEnd - run.range.dupStart + 1;

    // Three modes: group by size alone, fuzzy content comparison run by run, or exact comparison
    // batched across threads.
    if (!env.run.options.duplicatesByContent) {
        phase.groupBySize(runs);
    } else if (env.run.options.fuzzy) {
        for (const DupRun& run : runs)
            phase.compareRun(run, true);
    } else {
        phase.compareExact(runs);
    }
    // When listing is not wanted, the codes stay in the table for later phases.
    if (!listDuplicates)
        return;
    try {
        // A listing failure shows the same failure box as a comparison failure, pointing at the
        // last m_at.
        HiddenList hidden(env, rfDuplicates);
        env.run.progress().ProgressMsg =
            template_("Showing search result - duplicate files... processing [value] of ", env.n);
        listGroups(env, rfDuplicates);
    } catch (const std::exception& e) {
        phase.failureBox(e);
    }
}

void SrchNonDupFiles(SrchEnv& env, std::int64_t StartIdx)
{
    FileTable& t = env.table;
    HiddenList hidden(env, rfNonDuplicates);
    env.run.progress().ProgressMsg =
        template_("Showing search result - non-duplicate files... processing [value] of ", env.n);
    std::int64_t listed = 0;
    // A negative StartIdx is clamped to 0; the count covers dnNone, dnReadError and any other
    // negative code.
    for (std::int64_t i = std::max<std::int64_t>(StartIdx, 0); i < std::int64_t(t.size()); ++i)
        listed += t[std::size_t(i)].DupNo < 0 ? 1 : 0;
    env.sink.ExpectRows(rfNonDuplicates, listed);
    for (std::int64_t i = std::max<std::int64_t>(StartIdx, 0); i < std::int64_t(t.size()); ++i) {
        // Retry lists the same record again; any other answer skips it and goes on.
        for (;;) {
            try {
                if (t[std::size_t(i)].DupNo < 0)
                    listRecord(env, rfNonDuplicates, t[std::size_t(i)]);
                break;
            } catch (const std::exception& e) {
                if (env.run.observer.Ui().messageBox(errText(ErrNumberOf(e)), platform::MsgButtons::RetryCancel,
                                              platform::MsgIcon::None, QStringLiteral("Error"))
                    != platform::ansRetry)
                    break;
            }
        }
        env.run.progress().setIndex(i);
        if (env.run.cancelled())
            break;
    }
}

void SrchFilePortions(SrchEnv& env)
{
    FileTable& t = env.table;
    try {
        status(env, QStringLiteral("Searching file portions ..."));
        env.run.progress().ProgressMsg = template_("Reading file heads... [value] of ", env.n);
        env.run.progress().setBar(0);
        // partition_point finds the first record of 20480 bytes or more, which holds only on a
        // size-sorted table.
        const auto first = std::partition_point(t.begin(), t.end(), [](const FileRec& r) {
            return r.Size < kPortionMinSize;
        });
        // Every record from that size up counts, whether or not it ends in a group.
        env.candidates += std::int64_t(t.end() - first);
        if (first != t.end())
            SrchPortion(env.run, t, std::int64_t(first - t.begin()), std::int64_t(t.size()) - 1, env.n,
                        env.isAllSrchTarget, false);
        HiddenList hidden(env, rfTruncated);
        env.run.progress().ProgressMsg = template_("Showing search result - file portions... [value] of ", env.n);
        listGroups(env, rfTruncated);
    } catch (const std::exception& e) {
        // Errors from reading, comparing or listing all end here with string 2034.
        env.run.observer.ReportError(ErrNumberOf(e), LoadResStringOr(2034, QStringLiteral("SrchFilePortions Error.")));
    }
}
