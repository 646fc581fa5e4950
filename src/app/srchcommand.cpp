/*
 * Implements the Search command against the SrchView interface. InitSrch runs scopeReady's checks,
 * turns a press during a run into a cancel and asks the session and protection questions. It then
 * locks the controls, builds the request with BuildSearchRequest and hands it to the view's
 * RunSearch, with a WindowObserver that passes status, progress, row and list visibility back to
 * the view. Afterwards it writes the elapsed status, unlocks, shows the results and, outside batch
 * mode, shows showSummary's box, whose counts GetReportCountStr formats. The run's cancel token
 * sits in the view's RunCancel slot only while the run lasts, and a caught exception unlocks what
 * was locked before Failed is returned.
 */
#include "app/srchcommand.h"

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "foundation/stringtable.h"
#include "platform/ui.h"
#include "results/listkinds.h"
#include "search/eventlog.h"
#include "search/progress.h"
#include "search/resultsink.h"
#include "search/srchrun.h"
#include "app/programobserver.h"

#include <chrono>

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using Clock = std::chrono::steady_clock;

// CR LF joins the lines of the message box texts built in this file.
const QString kCrLf = QStringLiteral("\r\n");

// Stops at the first selected type; false when none of the kSrchTypeCount types is selected.
bool anySrchType(const SrchView& host)
{
    for (int t = 0; t < kSrchTypeCount; ++t)
        if (host.SrchTypeSelected(t))
            return true;
    return false;
}

// The window as a run's observer: the program's boxes, log and cancel request, and the
// window's status line, progress timer and path list.
class WindowObserver final : public ProgramSearchObserver {
public:
    // The base gets the run's token and the view's too-many-files don't-show flag; m_host is held
    // by reference, and InitSrch keeps both the view and this observer alive for the whole run.
    WindowObserver(SrchView& host, CancelToken& cancel)
        : ProgramSearchObserver(cancel, host.DontShow().DontShowTooManyFiles), m_host(host)
    {
    }
    void Status(const QString& text) override { m_host.SetStatus(text); }
    void ProgressTimer(bool on) override { m_host.SetProgressTimer(on); }
    void RowWalking(int index) override { m_host.SelectPathRow(index); }
    void ShowList(int list, bool visible) override { m_host.ShowResultList(list, visible); }
    void StageEnded(const StageFigures& figures) override { m_host.StageEnded(figures); }

private:
    SrchView& m_host;
};

// The checks of the scope before a run: a row, a search type, an include row, a search-target
// row. Tells the user what is missing and returns false when a check fails.
bool scopeReady(SrchView& host, platform::Ui& ui)
{
    // The checks run in a fixed order and stop at the first failure, so the user sees one box per
    // attempt; only the first two also point at a control.
    const PathRows& rows = host.PathList();
    if (rows.empty()) {
        ui.messageBox(QStringLiteral("Please select path before search. Remember to click "
                                     "[Add>] to add path."),
                      MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("Select Path"));
        host.FlashAddButton();
        return false;
    }
    if (!anySrchType(host)) {
        ui.messageBox(QStringLiteral("Please select at least one search type."),
                      MsgButtons::OK, MsgIcon::Exclamation,
                      QStringLiteral("Select Search Type"));
        host.FlashSrchTypeList();
        return false;
    }
    // An include row is any row that is not an exclusion; a list made only of exclusion rows fails
    // here.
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
        return false;
    }
    // Search-target rows are found by comparing their SrchTarget text with string-table entry
    // 3000, the same text IsAllSrchTarget parses with; the comparison is exact, case included.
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
        return false;
    }
    return true;
}

// The summary box of a run that ended (cancelled: the user stopped it), with the counts of the
// result lists.
void showSummary(SrchView& host, platform::Ui& ui, const SearchOutcome& outcome, bool cancelled)
{
    // The number of files appears only in the completed box; a cancelled run reports the list
    // counts without it.
    const std::int64_t FilesCompared = outcome.filesSearched;
    // Counts are read from the view when the summary is built, which InitSrch does after
    // ShowSrchResult.
    std::array<int, kResultListCount> rowCounts{}, groups{};
    for (int k = 0; k < kResultListCount; ++k) {
        rowCounts[std::size_t(k)] = host.ResultRowCount(k);
        groups[std::size_t(k)] = host.ResultGroupCount(k);
    }
    // Folders the walk could not read are counted here and named in the event log.
    const QString unreadFolders =
        outcome.foldersUnreadable > 0
            ? QString::number(outcome.foldersUnreadable)
                  + QStringLiteral(" folders that could not be read (named in the event log).")
                  + kCrLf
            : QString();
    // The cancelled box puts the unread-folders line after the counts behind an extra CR LF; the
    // completed box puts it between the counts and the grouping note. With no unread folders, both
    // leave it out.
    if (cancelled)
        ui.messageBox(QStringLiteral("Search is cancelled. The lists show only what was "
                                     "found before the search was cancelled.")
                          + kCrLf + kCrLf + GetReportCountStr(rowCounts, groups)
                          + (unreadFolders.isEmpty() ? QString() : kCrLf + unreadFolders),
                      MsgButtons::OK, MsgIcon::Information,
                      QStringLiteral("Search cancelled"));
    else
        ui.messageBox(QStringLiteral("Search is completed. ") + QString::number(FilesCompared)
                          + QStringLiteral(" file(s) compared.") + kCrLf + kCrLf
                          + GetReportCountStr(rowCounts, groups) + kCrLf
                          + unreadFolders
                          + QStringLiteral("INFO: Duplicate files are grouped by unique "
                                           "'Duplicate #' and different colours (not "
                                           "unique)."),
                      MsgButtons::OK, MsgIcon::Information,
                      QStringLiteral("Search completed"));
}

} // namespace

// The base runs ExecSrch on the calling thread and returns its outcome, from which InitSrch reads
// end and filesSearched.
SearchOutcome SrchView::RunSearch(const SearchRequest& request, SearchObserver& observer,
                                  ResultSink& sink)
{
    return ExecSrch(request, observer, sink);
}

// Selected types are collected by index, 0 to kSrchTypeCount-1. ProtectSystemFolders is read once
// so the flag and the folder pointer agree; when it is off, SystemFolders() is not called, so the
// protected folders are not made.
SearchRequest BuildSearchRequest(SrchView& host, const SrchRunTuning& tuning)
{
    SearchTypes types;
    for (int t = 0; t < kSrchTypeCount; ++t)
        if (host.SrchTypeSelected(t))
            types.add(SrchType(t));
    const bool protect = host.ProtectSystemFolders();
    return ProgramSearchRequest(host.PathList(), types, host.Options(), host.HiddenFiles(), protect,
                                protect ? &host.SystemFolders() : nullptr, tuning);
}

// A throwaway request is built only to reuse ParseScopeRows with entry 3000 and the request's
// AllSrchTarget rule.
bool IsAllSrchTarget(const PathRows& rows)
{
    SearchRequest r;
    r.rows = ParseScopeRows(rows, LoadResString(3000));
    return r.AllSrchTarget();
}

QString FormatElapsed(std::int64_t milliseconds)
{
    // Negative times become 0; milliseconds are truncated to seconds and taken modulo 86400.
    // Example: 90061500 ms is 90061 s, which is 3661 s past a whole day, giving 01:01:01.
    const std::int64_t secs = (milliseconds < 0 ? 0 : milliseconds / 1000) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600, 2, 10, QLatin1Char('0'))
        .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

// Lines follow the order of kListKinds, not list index; each kind reads the arrays at its frame.
// Example: a kind with summaryLine S, 12 rows and 4 groups adds S, then "12, 4 group(s)" and CR
// LF.
QString GetReportCountStr(const std::array<int, kResultListCount>& rows,
                          const std::array<int, kResultListCount>& groups)
{
    QString out;
    for (const ListKind& k : kListKinds) {
        if (!k.summaryLine)
            continue;
        const std::size_t i = std::size_t(k.frame);
        out += QLatin1String(k.summaryLine) + QString::number(rows[i]);
        if (CountsGroups(k))
            out += QStringLiteral(", ") + QString::number(groups[i]) + QStringLiteral(" group(s)");
        out += kCrLf;
    }
    return out;
}


SearchOutcome InitSrch(SrchView& host, const SrchRunTuning& tuning, CancelToken* cancel)
{
    // Returned by every exit before the run starts, and by a press that cancels a run in progress.
    SearchOutcome stopped;
    stopped.end = SearchOutcome::End::Stopped;
    // True from just before DisableSrchCtrls until EnableSrchCtrls, so the catch block unlocks
    // only a window that was locked.
    bool locked = false;
    try {
        platform::Ui& ui = platform::ui();
        if (!scopeReady(host, ui))
            return stopped;
        // The scope checks come first, so this cancel is reached only while the scope still passes
        // them. It cancels through the view, restores the pointer, keeps the session open and runs
        // nothing.
        if (host.IsSearching()) {
            host.CancelSrch();
            host.SetBusyPointer(false);
            host.SetSessionOpen(true);
            return stopped;
        }

        // An open session is discarded only on Yes; any other answer stops the command.
        if (host.SessionOpen()
            && ui.messageBox(LoadResString(1111), MsgButtons::YesNo, MsgIcon::Question,
                             QStringLiteral("Discard search session")) != platform::ansYes)
            return stopped;
        // With system folder protection off, a false result from the warning stops the command.
        if (!host.ProtectSystemFolders()
            && !MyMsgBoxNSettings(host.DontShow().DontShowWarmProtWin, LoadResString(1112),
                                  LoadResString(1113), mmiWarning))
            return stopped;
        // The long-search tip's result is ignored: it never stops the run.
        MyMsgBoxNSettings(host.DontShow().DontShowTipLongSrch, LoadResString(1114),
                          LoadResString(1215), mmiTips);

        host.SetBusyPointer(true);
        // own is declared before running, so the scope puts the previous token back in RunCancel()
        // before own is destroyed, on return and on exception alike.
        CancelToken own;
        CancelToken& token = cancel ? *cancel : own;
        const RunCancelScope running(host.RunCancel(), token);
        host.SetStatus(QStringLiteral("Start ..."));
        // Set before DisableSrchCtrls, so a throw from that call onward still re-enables the
        // controls in the catch block.
        locked = true;
        host.DisableSrchCtrls();
        // The same start instant goes to the shared progress state and is used for the elapsed
        // time below.
        const auto start = Clock::now();
        progress().SrchStartTime = start;

        WindowObserver observer(host, token);
        const SearchOutcome outcome =
            host.RunSearch(BuildSearchRequest(host, tuning), observer, host.Results());
        const std::int64_t FilesCompared = outcome.filesSearched;
        // A run the user stopped (the cancel command, or Cancel on the too-many-files warning)
        // did not complete: the lists hold only what was found before the stop.
        const bool cancelled = outcome.end == SearchOutcome::End::Cancelled
                               || outcome.end == SearchOutcome::End::Stopped;

        progress().setBar(0);
        host.SetProgressTimer(false);
        // The timer is off now and draws no more: put the bar back to 0 here.
        host.SetProgressBar(0);
        // Elapsed time covers the whole run; e.g. 125000 ms is shown as 00:02:05.
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // A completed run says "file." only for exactly 1, and "files." otherwise, 0 included.
        if (cancelled)
            host.SetStatus(QStringLiteral("Cancelled after ") + FormatElapsed(ms)
                           + QStringLiteral("; the lists show what was found until then."));
        else
            host.SetStatus(QStringLiteral("Completed in ") + FormatElapsed(ms)
                           + QStringLiteral(", searched ") + QString::number(FilesCompared)
                           + (FilesCompared == 1 ? QStringLiteral(" file.") : QStringLiteral(" files.")));
        // The controls are unlocked and the results shown before the summary, whose counts are
        // read from the view.
        locked = false;
        host.EnableSrchCtrls();
        host.ShowSrchResult();

        // In batch mode no summary box is shown, but the marking advice below is still requested
        // through MyMsgBoxNSettings.
        if (!InBatch())
            showSummary(host, ui, outcome, cancelled);
        host.SetBusyPointer(false);
        // Marking advice only for the results of a whole search.
        if (!cancelled)
            MyMsgBoxNSettings(host.DontShow().DontShowTipSmartMark, LoadResString(1122),
                              LoadResString(1123), mmiTips);
        // Marked open whether the run completed or was cancelled, so the next press asks before
        // discarding it.
        host.SetSessionOpen(true);
        return outcome;
    } catch (const std::exception& e) {
        // Any std::exception from the checks, questions or run is mapped by ErrNumberOf and
        // reported; exceptions of other types are not caught here.
        ReportError(ErrNumberOf(e), LoadResStringOr(2036, QStringLiteral("InitSrch Error.")));
        // A run that failed half-way never leaves the window locked.
        if (locked) {
            host.SetProgressTimer(false);
            host.EnableSrchCtrls();
            host.SetBusyPointer(false);
        }
    }
    // Reached only after a caught exception; every other path returns inside the try block.
    SearchOutcome failed;
    failed.end = SearchOutcome::End::Failed;
    return failed;
}
