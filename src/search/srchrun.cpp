#include "search/srchrun.h"

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "foundation/stringtable.h"
#include "platform/events.h"
#include "platform/ui.h"
#include "search/colfiles.h"
#include "search/exclusionset.h"
#include "search/filesort.h"
#include "search/filetable.h"
#include "search/loadpathlist.h"
#include "search/phases.h"
#include "search/progress.h"
#include "search/protectedfolders.h"
#include "search/resultsink.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <sys/stat.h>

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using Clock = std::chrono::steady_clock;

const QString kCrLf = QStringLiteral("\r\n");

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Times the stages of a run for the benchmark.
class StageClock {
public:
    explicit StageClock(const SrchRunTuning& t) : m_t(t), m_start(Clock::now()) {}
    void end(const char* stage)
    {
        if (m_t.onStage)
            m_t.onStage(m_t.stageCtx, stage, secondsSince(m_start));
        m_start = Clock::now();
    }
private:
    const SrchRunTuning& m_t;
    Clock::time_point m_start;
};

// Runs one step of the run; an unexpected failure is reported with "ExecSrch Error." and the
// run goes on with its next step.
template <typename F>
void execStep(F&& f)
{
    try {
        f();
    } catch (const AppError& e) {
        ReportError(e.number(), LoadResStringOr(2003, QStringLiteral("ExecSrch Error.")));
    } catch (const std::bad_alloc&) {
        ReportError(errOutOfMemory, LoadResStringOr(2003, QStringLiteral("ExecSrch Error.")));
    }
}

// Length of a collected file now. A file that is gone gets -1; a file that cannot be measured
// for another reason keeps the length the walk saw and is marked unreadable, so that it never
// poses as an empty file.
void measure(FileRec& rec, const QByteArray& nativePath, std::int64_t walkSize)
{
    struct stat st;
    if (::lstat(nativePath.constData(), &st) == 0) {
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

bool anySrchType(const SrchHost& host)
{
    for (int t = stZeroSize; t <= stNonDuplicates; ++t)
        if (host.SrchTypeSelected(t))
            return true;
    return false;
}

} // namespace

bool IsAllSrchTarget(const PathRows& rows)
{
    const QString yes = LoadResString(3000);
    std::size_t targets = 0;
    for (const PathRow& r : rows)
        if (r.SrchTarget == yes)
            ++targets;
    return targets == rows.size();
}

QString FormatElapsed(std::int64_t milliseconds)
{
    const std::int64_t secs = (milliseconds < 0 ? 0 : milliseconds / 1000) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600, 2, 10, QLatin1Char('0'))
        .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

QString GetReportCountStr(const std::array<int, 6>& rows, const std::array<int, 6>& groups)
{
    auto withGroups = [&](const char* label, int k) {
        return QLatin1String(label) + QString::number(rows[std::size_t(k)]) + QStringLiteral(", ")
            + QString::number(groups[std::size_t(k)]) + QStringLiteral(" group(s)") + kCrLf;
    };
    return QStringLiteral("No. of zero-size files: ") + QString::number(rows[0]) + kCrLf
        + withGroups("No. of duplicate(same-content) files: ", 1)
        + withGroups("No. of same-name files: ", 2)
        + withGroups("No. of truncated files(file portions): ", 3)
        + QStringLiteral("No. of files with reading error: ") + QString::number(rows[5]) + kCrLf;
}

std::int64_t ExecSrch(SrchHost& host, bool isAllSrchTarget, const SrchRunTuning& tuning)
{
    ProgressState& P = progress();
    FileTable& table = FileArr();
    StageClock clock(tuning);

    // Whatever way the run ends: the timer off, no count shown, the table emptied.
    struct EndOfRun {
        SrchHost& host;
        ~EndOfRun()
        {
            host.SetProgressTimer(false);
            progress().Tag.clear();
            FileArr() = FileTable();
        }
    } endOfRun{host};

    colFiles Files;
    P.Tag.clear();
    host.SetProgressTimer(true);

    // The exclusion set: the exclusion rows' patterns, and the protected folders, which are
    // compared on canonical paths whatever a row's pattern.
    ExclusionSet ProtectDir;
    const PathRows& rows = host.PathList();
    execStep([&] {
        if (host.ProtectSystemFolders())
            ProtectDir.SetProtected(&host.SystemFolders());
        for (const QString& key : ExclusionKeys(rows))
            ProtectDir.Add(key);
    });

    // Search-target rows first: the first row that finds a file decides its flag.
    PathListLoad list;
    list.rows = &rows;
    list.hidden = host.HiddenFiles();
    list.selectRow = [&host](int j) { host.SelectPathRow(j); };
    LoadPathList(Files, ProtectDir, true, list);
    LoadPathList(Files, ProtectDir, false, list);
    clock.end("walk");

    const std::int64_t n = Files.Count();
    P.pbItemsCnt = n;
    host.SetStatus(QStringLiteral("Loading files ..."));
    P.setBar(0);

    // Files whose names cannot be acted on are listed with the read errors straight away.
    auto listUnreadable = [&] {
        for (const colFiles::Item& it : Files.Unreadable()) {
            FileRec rec;
            rec.Size = it.Size;
            rec.DupNo = dnReadError;
            rec.SrchTarget = it.SrchTarget;
            host.Results().AddResultItem(rfReadErrors, rec, it.Path);
        }
    };

    if (n == 0) {
        if (!lib().StopFlag)
            execStep(listUnreadable);
        host.SetStatus(QStringLiteral("No Files found."));
        return 0;
    }

    // The walk measured every file a moment ago; only when the run waited for the user are the
    // lengths taken again, so that a file removed meanwhile counts as gone.
    bool remeasure = false;
    const std::int64_t warnCount = tuning.injectedCount.value_or(n);
    if (!lib().StopFlag && warnCount > tuning.tooManyFiles) {
        const QString msg = LoadResString(1047) + QString::number(warnCount) + LoadResString(1048)
                            + kCrLf + kCrLf + LoadResString(1049);
        const auto asked = Clock::now();
        if (!MyMsgBoxNSettings(lib().DontShowTooManyFiles, msg, LoadResString(1050), mmiWarning))
            return 0;
        remeasure = Clock::now() - asked >= tuning.remeasureAfterWait;
    }

    P.ProgressMsg = QStringLiteral("Loading [value] of ") + QString::number(n)
                    + QStringLiteral(" files...");
    execStep([&] {
        // The collection's records become the table as they stand (in no group, with the
        // length the walk saw).
        table = Files.TakeFiles();
        for (std::int64_t j = 0; j < n; ++j) {
            FileRec& rec = table[std::size_t(j)];
            if (remeasure)
                measure(rec, table.NativePath(rec), rec.Size);
            P.setIndex(j + 1);
            if (lib().StopFlag)
                break;
            platform::PumpEvents();
        }
    });
    clock.end("load");
    if (lib().StopFlag)
        return 0;
    execStep(listUnreadable);
    Files.ReleaseItems();

    SrchEnv env{table, host.Results(), n, isAllSrchTarget,
                [&host](const QString& text) { host.SetStatus(text); }, {}};

    if (host.SrchTypeSelected(stSameFileName) && n >= 2) {
        execStep([&] { SrchSameName(env); });
        clock.end("same-name");
    }

    execStep([&] {
        QuickSort(table, 0, n - 1, lib().SameDupFileName == 1 ? cfpSizeName : cfpSize);
    });
    clock.end("sort");

    host.SetStatus(QStringLiteral("Searching duplicated files ..."));
    P.setBar(0);
    std::int64_t StartIdx = n;
    execStep([&] { StartIdx = SrchZeroSize(env, host.SrchTypeSelected(stZeroSize)); });
    clock.end("zero-size");

    P.ProgressMsg = QStringLiteral("Search duplicate files in [value] of ") + QString::number(n)
                    + QStringLiteral(" files...");
    const bool dups = host.SrchTypeSelected(stDuplicates);
    const bool nonDups = host.SrchTypeSelected(stNonDuplicates);
    if (dups || nonDups) {
        if (lib().StopFlag)
            return 0;
        execStep([&] { SrchDupFiles(env, StartIdx, dups); });
        clock.end("duplicates");
    }

    P.ProgressMsg = QStringLiteral("Search non-duplicate files in [value] of ")
                    + QString::number(n) + QStringLiteral(" files...");
    if (nonDups) {
        if (lib().StopFlag)
            return 0;
        execStep([&] { SrchNonDupFiles(env, StartIdx); });
        clock.end("non-duplicates");
    }

    if (host.SrchTypeSelected(stTruncated)) {
        for (FileRec& rec : table) {
            rec.DupNo = dnNone;
            platform::PumpEvents();
            if (lib().StopFlag)
                return 0;
        }
        execStep([&] { SrchFilePortions(env); });
        clock.end("truncated");
    }
    return n;
}

void InitSrch(SrchHost& host, const SrchRunTuning& tuning)
{
    bool locked = false;
    try {
        platform::Ui& ui = platform::ui();
        const PathRows& rows = host.PathList();
        if (rows.empty()) {
            ui.messageBox(QStringLiteral("Please select path before search. Remember to click "
                                         "[Add>] to add path."),
                          MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("Select Path"));
            host.FlashAddButton();
            return;
        }
        if (!anySrchType(host)) {
            ui.messageBox(QStringLiteral("Please select at least one search type."),
                          MsgButtons::OK, MsgIcon::Exclamation,
                          QStringLiteral("Select Search Type"));
            host.FlashSrchTypeList();
            return;
        }
        bool anyInclude = false;
        for (const PathRow& r : rows)
            anyInclude = anyInclude || !r.isExclusion();
        if (!anyInclude) {
            ui.messageBox(QStringLiteral("Please include at least one path before search.") + kCrLf
                              + kCrLf
                              + QStringLiteral("You can select included path by unchecking "
                                               "'Exclude' in tab 'Scope' and then click button "
                                               "[Add]. "),
                          MsgButtons::OK, MsgIcon::Exclamation,
                          QStringLiteral("At least one included path required"));
            return;
        }
        const QString yes = LoadResString(3000);
        std::size_t targets = 0;
        for (const PathRow& r : rows)
            if (r.SrchTarget == yes)
                ++targets;
        if (targets == 0) {
            ui.messageBox(QStringLiteral("Please select at least one search target path before "
                                         "search.") + kCrLf + kCrLf
                              + QStringLiteral("You can select 'Search Target' in tab 'Scope' and "
                                               "then click button [Add]. "),
                          MsgButtons::OK, MsgIcon::Exclamation,
                          QStringLiteral("At least one search target path required"));
            return;
        }

        if (host.IsSearching()) {
            host.CancelSrch();
            host.SetBusyPointer(false);
            host.SetSessionOpen(true);
            return;
        }

        if (host.SessionOpen()
            && ui.messageBox(LoadResString(1111), MsgButtons::YesNo, MsgIcon::Question,
                             QStringLiteral("Discard search session")) != platform::ansYes)
            return;
        if (!host.ProtectSystemFolders()
            && !MyMsgBoxNSettings(lib().DontShowWarmProtWin, LoadResString(1112),
                                  LoadResString(1113), mmiWarning))
            return;
        MyMsgBoxNSettings(lib().DontShowTipLongSrch, LoadResString(1114), LoadResString(1215),
                          mmiTips);

        host.SetBusyPointer(true);
        lib().StopFlag = false;
        host.SetStatus(QStringLiteral("Start ..."));
        locked = true;
        host.DisableSrchCtrls();
        const auto start = Clock::now();
        progress().SrchStartTime = start;

        const std::int64_t FilesCompared =
            ExecSrch(host, targets == rows.size(), tuning);

        progress().setBar(0);
        host.SetProgressTimer(false);
        // The timer is off now and draws no more: put the bar back to 0 here.
        host.SetProgressBar(0);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        host.SetStatus(QStringLiteral("Completed in ") + FormatElapsed(ms)
                       + QStringLiteral(", searched ") + QString::number(FilesCompared)
                       + QStringLiteral(" files."));
        locked = false;
        host.EnableSrchCtrls();
        host.ShowSrchResult();

        if (!InBatch()) {
            std::array<int, 6> rowCounts{}, groups{};
            for (int k = 0; k < 6; ++k) {
                rowCounts[std::size_t(k)] = host.ResultRowCount(k);
                groups[std::size_t(k)] = host.ResultGroupCount(k);
            }
            ui.messageBox(QStringLiteral("Search is completed. ") + QString::number(FilesCompared)
                              + QStringLiteral(" file(s) compared.") + kCrLf + kCrLf
                              + GetReportCountStr(rowCounts, groups) + kCrLf
                              + QStringLiteral("INFO: Duplicate files are grouped by unqiue "
                                               "'Duplicate #' and different colours (not "
                                               "unique)."),
                          MsgButtons::OK, MsgIcon::Information, QStringLiteral("Search completed"));
        }
        host.SetBusyPointer(false);
        MyMsgBoxNSettings(lib().DontShowTipSmartMark, LoadResString(1122), LoadResString(1123),
                          mmiTips);
        host.SetSessionOpen(true);
    } catch (const std::exception& e) {
        ReportError(ErrNumberOf(e), LoadResStringOr(2036, QStringLiteral("InitSrch Error.")));
        // A run that failed half-way never leaves the window locked.
        if (locked) {
            host.SetProgressTimer(false);
            host.EnableSrchCtrls();
            host.SetBusyPointer(false);
        }
    }
}
