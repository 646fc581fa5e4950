#pragma once
// The Search command: checks the scope, asks what must be asked, locks the window, runs the
// search (ExecSrch) with the window as its observer, and writes the completion status and the
// summary. The window is reached only through SrchView, so tests drive the command with a fake.

#include "app/settingsstore.h"
#include "foundation/lib.h"
#include "results/listkinds.h"
#include "search/pathrow.h"
#include "search/searchrequest.h"

#include <QString>
#include <array>
#include <cstdint>

class ProtectedFolders;
class ResultSink;

// What the Search command needs of the main window: the scope from the path list and the
// search options, the running state, the status line, the progress timer, the locking of the
// controls, the controls it points the user at and the six result lists. frmMain implements
// it (FrmMainSearch); tests use a fake.
class SrchView {
public:
    virtual ~SrchView() = default;

    // The scope.
    virtual const PathRows& PathList() const = 0;          // lstPath, in list order
    virtual bool SrchTypeSelected(int srchType) const = 0; // item of lstSrchType selected
    virtual bool ProtectSystemFolders() const = 0;         // chkProtectWinDir ticked
    virtual bool HiddenFiles() const = 0;                  // chkHidden ticked
    // The protected folders, made on first need and kept.
    virtual const ProtectedFolders& SystemFolders() = 0;
    // The don't-show-again flags of the advice boxes and the too-many-files warning.
    virtual DontShowFlags& DontShow() = 0;
    // The options a run searches with, read once when its request is made: the settings
    // store's, unless the front end sets its own.
    virtual UserOptions Options() const = 0;

    // Running state: true while cmdSrch does not read "&Search".
    virtual bool IsSearching() const = 0;
    // The cancel command: cancels the token in RunCancel() (the window asks first).
    virtual void CancelSrch() = 0;
    // Where a run puts its cancel token while it lasts, for CancelSrch to find.
    virtual RunningCancel& RunCancel() = 0;
    virtual bool SessionOpen() const = 0;
    virtual void SetSessionOpen(bool open) = 0;

    // Pointing the user at a control: FlashCtrl on cmdAdd then the focus to txtPath; FlashCtrl
    // on lstSrchType.
    virtual void FlashAddButton() {}
    virtual void FlashSrchTypeList() {}
    // The arrow-with-hourglass pointer while on; the remembered pointer back when off.
    virtual void SetBusyPointer(bool /*on*/) {}
    // msgBar.
    virtual void SetStatus(const QString& text) = 0;
    // tmrProgress on or off.
    virtual void SetProgressTimer(bool /*on*/) {}
    // pbMain, drawn at once (the timer may already be off).
    virtual void SetProgressBar(int /*value*/) {}
    // Shows path-list row index (0-based) as the selected row while it is walked.
    virtual void SelectPathRow(int /*index*/) {}
    // Hides result list (0..5) while the search fills it, and shows it again.
    virtual void ShowResultList(int /*list*/, bool /*visible*/) {}

    virtual void DisableSrchCtrls() = 0;
    virtual void EnableSrchCtrls() = 0;
    virtual void ShowSrchResult() = 0;

    // Rows of result list k (0..5) and its number of groups (StatsArr), read by the summary.
    virtual int ResultRowCount(int list) const = 0;
    virtual int ResultGroupCount(int list) const = 0;

    // Where the phases list their files.
    virtual ResultSink& Results() = 0;

    // A stage of the run has ended (tests and diagnostics).
    virtual void StageEnded(const StageFigures& /*figures*/) {}

    // Runs the search (ExecSrch) with observer and sink and returns its outcome. The base runs
    // it on the calling thread; the window runs it on a worker thread and keeps handling its
    // events meanwhile.
    virtual SearchOutcome RunSearch(const SearchRequest& request, SearchObserver& observer,
                                    ResultSink& sink);
};

// The request of the window's scope as it stands: the path list read once (ParseScopeRows), the
// ticked search types, the view's options (Options()) with the window's two boxes, the protected folders when they are protected, the program's worker threads.
SearchRequest BuildSearchRequest(SrchView& view, const SrchRunTuning& tuning = {});

// The Search command. Checks the scope (a row, a search type, an include row, a search-target
// row), turns a press during a run into CancelSrch, asks before discarding an earlier session,
// shows the advice boxes, runs ExecSrch between DisableSrchCtrls and EnableSrchCtrls, writes the
// completion status and, outside batch mode, the summary. A run the user stopped (the cancel
// command, Cancel on the too-many-files warning) is told as cancelled, with the counts of what
// it listed so far, and gets no marking advice. Failures are reported with the
// caption "InitSrch Error." and end the command. Returns how the run ended (Stopped when a
// check or question kept it from starting, Failed after such a failure). The run follows
// cancel when the caller keeps a token for a longer run (a batch run, whose stop signal sets
// it), else a token of its own; either is in view.RunCancel() while the run lasts.
SearchOutcome InitSrch(SrchView& view, const SrchRunTuning& tuning = {},
                       CancelToken* cancel = nullptr);

// True when every row of the path list (exclusion rows included) is a search target.
bool IsAllSrchTarget(const PathRows& rows);

// The summary's report lines from the rows and group counts of the result lists: one line per
// list that has a summaryLine (ListKind), with its group count when it has groups.
QString GetReportCountStr(const std::array<int, kResultListCount>& rows,
                          const std::array<int, kResultListCount>& groups);

// "hh:mm:ss" of an elapsed time in milliseconds; whole days are dropped.
QString FormatElapsed(std::int64_t milliseconds);
