#include "search/srchrun.h"

#include "foundation/errors.h"
#include "foundation/stringtable.h"
#include "platform/nativepath.h"
#include "search/colfiles.h"
#include "search/exclusionset.h"
#include "search/filesort.h"
#include "search/filetable.h"
#include "search/folderhandles.h"
#include "search/loadpathlist.h"
#include "search/phases.h"
#include "search/progress.h"
#include "search/protectedfolders.h"
#include "search/rawfile.h"
#include "search/resultsink.h"
#include "search/runcontext.h"
#include "search/workerpool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

const QString kCrLf = QStringLiteral("\r\n");

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Times the stages of a run and counts what each read, for the observer.
class StageClock {
public:
    explicit StageClock(SearchObserver& observer)
        : m_obs(observer), m_start(Clock::now()), m_bytes(rawfile::BytesRead())
    {
    }
    void end(const char* stage, std::int64_t files, std::int64_t candidates = 0)
    {
        const std::int64_t bytes = rawfile::BytesRead();
        StageFigures f;
        f.stage = stage;
        f.seconds = secondsSince(m_start);
        f.files = files;
        f.candidates = candidates;
        f.bytesRead = bytes - m_bytes;
        m_obs.StageEnded(f);
        m_start = Clock::now();
        m_bytes = rawfile::BytesRead();
    }
private:
    SearchObserver& m_obs;
    Clock::time_point m_start;
    std::int64_t m_bytes;
};

// Length of a collected file now. A file that is gone gets -1; a file that cannot be measured
// for another reason keeps the length the walk saw and is marked unreadable, so that it never
// poses as an empty file.
void measure(FileRec& rec, const QByteArray& nativePath, std::int64_t walkSize)
{
    struct stat st;
    if (rawfile::StatPath(nativePath, st) == 0) {
        rec.Size = S_ISREG(st.st_mode) ? std::int64_t(st.st_size) : -1;
        return;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
        rec.Size = -1;
        return;
    }
    rec.Size = walkSize;
    rec.DupNo = dnReadError;
}

// Runs one step of a run; an unexpected failure is reported with "ExecSrch Error." and the run
// goes on with its next step.
template <class Step>
void execStep(SearchObserver& obs, Step&& f)
{
    try {
        f();
    } catch (const AppError& e) {
        obs.ReportError(e.number(), LoadResStringOr(2003, QStringLiteral("ExecSrch Error.")));
    } catch (const std::bad_alloc&) {
        obs.ReportError(errOutOfMemory, LoadResStringOr(2003, QStringLiteral("ExecSrch Error.")));
    }
}

// Whatever way the run ends: the timer off, no count shown.
struct EndOfRun {
    SearchObserver& obs;
    ProgressState& P;
    ~EndOfRun()
    {
        obs.ProgressTimer(false);
        P.Tag.clear();
    }
};

// Walks the request's rows into Files: the search-target rows first (the first row that
// finds a file decides its flag), then the others, leaving out what the exclusion set holds.
void collectFiles(const SearchRequest& request, SearchObserver& obs, SearchOutcome& outcome,
                  colFiles& Files)
{
    // The exclusion set: the exclusion rows' patterns, and the protected folders, which are
    // compared on canonical paths whatever a row's pattern.
    ExclusionSet ProtectDir;
    const ScopeRows& rows = request.rows;
    execStep(obs, [&] {
        if (request.options.protectSystemFolders)
            ProtectDir.SetProtected(request.protectedFolders);
        for (const QString& key : ExclusionKeys(rows))
            ProtectDir.Add(key);
    });

    PathListLoad list;
    list.rows = &rows;
    list.hidden = request.options.hidden;
    list.selectRow = [&obs](int j) { obs.RowWalking(j); };
    list.progress = &obs.Progress();
    list.cancel = &obs.Cancel();
    list.report = [&obs](int number, const QString& caption) { obs.ReportError(number, caption); };
    list.unreadableFolder = [&obs, &outcome](const QString& folder, int err) {
        ++outcome.foldersUnreadable;
        obs.Log(QStringLiteral("Folder could not be read: ") + platform::visibleText(folder)
                + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(err))
                + QLatin1Char(')'));
    };
    list.folderSkipped = [&obs](const QString& folder, const QString& why) {
        obs.Log(QStringLiteral("Folder not searched: ") + platform::visibleText(folder)
                + QStringLiteral(" (") + why + QLatin1Char(')'));
    };
    LoadPathList(Files, ProtectDir, true, list);
    LoadPathList(Files, ProtectDir, false, list);
}

// The too-many-files warning, when the count passes the limit. Returns false when the user
// stopped the run; remeasure is set when the run waited long enough for the lengths the walk
// saw to be taken again.
bool confirmCount(const SearchRequest& request, SearchObserver& obs, std::int64_t n, bool& remeasure)
{
    remeasure = false;
    if (obs.Cancel() || n <= request.tuning.tooManyFiles)
        return true;
    const QString msg = LoadResString(1047) + QString::number(n) + LoadResString(1048)
                        + kCrLf + kCrLf + LoadResString(1049);
    const auto asked = Clock::now();
    if (!obs.ConfirmTooManyFiles(msg, LoadResString(1050)))
        return false;
    remeasure = Clock::now() - asked >= request.tuning.remeasureAfterWait;
    return true;
}

// The collection's records become the table as they stand (in no group, with the length the
// walk saw, or taken again when remeasure is set).
void loadTable(SearchObserver& obs, colFiles& Files, FileTable& table, std::int64_t n, bool remeasure)
{
    ProgressState& P = obs.Progress();
    const CancelToken& cancel = obs.Cancel();
    P.ProgressMsg = QStringLiteral("Loading [value] of ") + QString::number(n)
                    + QStringLiteral(" files...");
    execStep(obs, [&] {
        table = Files.TakeFiles();
        for (std::int64_t j = 0; j < n; ++j) {
            FileRec& rec = table[std::size_t(j)];
            if (remeasure)
                measure(rec, table.NativePath(rec), rec.Size);
            P.setIndex(j + 1);
            if (cancel)
                break;
        }
    });
}

// The chosen phases in their fixed order over the loaded table. Returns false when the run
// was cancelled before its last phase.
bool runPhases(const SearchRequest& request, SrchEnv& env, StageClock& clock)
{
    SearchObserver& obs = env.run.observer;
    ProgressState& P = obs.Progress();
    const CancelToken& cancel = obs.Cancel();
    FileTable& table = env.table;
    const std::int64_t n = env.n;
    const SearchTypes& types = request.types;

    if (types.has(stSameFileName) && n >= 2) {
        execStep(obs, [&] { SrchSameName(env); });
        clock.end("same-name", n, std::exchange(env.candidates, 0));
    }

    execStep(obs, [&] {
        QuickSort(table, 0, n - 1, request.options.duplicatesSameName ? cfpSizeName : cfpSize);
    });
    clock.end("sort", n);

    obs.Status(QStringLiteral("Searching duplicated files ..."));
    P.setBar(0);
    std::int64_t StartIdx = n;
    execStep(obs, [&] { StartIdx = SrchZeroSize(env, types.has(stZeroSize)); });
    clock.end("zero-size", n);

    P.ProgressMsg = QStringLiteral("Search duplicate files in [value] of ") + QString::number(n)
                    + QStringLiteral(" files...");
    const bool dups = types.has(stDuplicates);
    const bool nonDups = types.has(stNonDuplicates);
    if (dups || nonDups) {
        if (cancel)
            return false;
        execStep(obs, [&] { SrchDupFiles(env, StartIdx, dups); });
        clock.end("duplicates", n, std::exchange(env.candidates, 0));
    }

    P.ProgressMsg = QStringLiteral("Search non-duplicate files in [value] of ")
                    + QString::number(n) + QStringLiteral(" files...");
    if (nonDups) {
        if (cancel)
            return false;
        execStep(obs, [&] { SrchNonDupFiles(env, StartIdx); });
        clock.end("non-duplicates", n);
    }

    if (types.has(stTruncated)) {
        for (FileRec& rec : table) {
            rec.DupNo = dnNone;
            if (cancel)
                return false;
        }
        execStep(obs, [&] { SrchFilePortions(env); });
        clock.end("truncated", n, std::exchange(env.candidates, 0));
    }
    return true;
}

} // namespace

SearchOutcome ExecSrch(const SearchRequest& request, SearchObserver& obs, ResultSink& sink)
{
    const auto runStart = Clock::now();
    SearchOutcome outcome;
    ProgressState& P = obs.Progress();
    const CancelToken& cancel = obs.Cancel();
    // Room to keep a handle on each folder the run reads from (declared before the table, so
    // that the table's handles are closed before the limit goes back).
    const RaisedHandleLimit handleLimit;
    FileTable table;
    StageClock clock(obs);

    std::unique_ptr<WorkerPool> ownWorkers;
    WorkerPool* workers = request.tuning.workers;
    if (!workers) {
        ownWorkers = std::make_unique<WorkerPool>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        workers = ownWorkers.get();
    }
    const RunContext run{obs, request.options, *workers};
    sink.SameNameWithExtension(request.options.sameNameWithExtension);

    [&] {
        EndOfRun endOfRun{obs, P};

        colFiles Files;
        P.Tag.clear();
        obs.ProgressTimer(true);
        collectFiles(request, obs, outcome, Files);
        const std::int64_t n = Files.Count();
        outcome.filesCollected = n;
        clock.end("walk", n); // the observer hears of it before any file is opened

        P.pbItemsCnt = n;
        obs.Status(QStringLiteral("Loading files ..."));
        P.setBar(0);

        if (n == 0) {
            obs.Status(QStringLiteral("No Files found."));
            return;
        }

        // The walk measured every file a moment ago; only when the run waited for the user are
        // the lengths taken again, so that a file removed meanwhile counts as gone.
        bool remeasure = false;
        if (!confirmCount(request, obs, n, remeasure)) {
            outcome.end = SearchOutcome::End::Stopped;
            return;
        }
        loadTable(obs, Files, table, n, remeasure);
        clock.end("load", n);
        if (cancel)
            return;
        Files.ReleaseItems();

        SrchEnv env{run, table, sink, n, request.AllSrchTarget(),
                    [&obs](const QString& text) { obs.Status(text); },
                    [&obs](int list, bool visible) { obs.ShowList(list, visible); }, 0};
        if (runPhases(request, env, clock))
            outcome.filesSearched = n;
    }();
    table = FileTable();
    if (cancel && outcome.end == SearchOutcome::End::Completed)
        outcome.end = SearchOutcome::End::Cancelled;
    outcome.elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - runStart).count();
    return outcome;
}
