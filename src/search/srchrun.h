#pragma once
// The search run: InitSrch (the Search command: checks, boxes, locking, timing, summary) and
// ExecSrch (collect the candidate files, load the file table, run the chosen phases in their
// fixed order). Neither needs a widget: they reach the main window through SrchHost, the user
// through platform::ui(), and report progress through progress().

#include "search/pathrow.h"

#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

class ProtectedFolders;
class ResultSink;

// What the run needs of the main window. frmMain implements it; tests and the benchmark use
// small stand-ins.
class SrchHost {
public:
    virtual ~SrchHost() = default;

    // The scope.
    virtual const PathRows& PathList() const = 0;          // lstPath, in list order
    virtual bool SrchTypeSelected(int srchType) const = 0; // item of lstSrchType selected
    virtual bool ProtectSystemFolders() const = 0;         // chkProtectWinDir ticked
    virtual bool HiddenFiles() const = 0;                  // chkHidden ticked
    // The protected folders, made on first need and kept.
    virtual const ProtectedFolders& SystemFolders() = 0;

    // Running state: true while cmdSrch does not read "&Search".
    virtual bool IsSearching() const = 0;
    virtual void CancelSrch() = 0;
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

    virtual void DisableSrchCtrls() = 0;
    virtual void EnableSrchCtrls() = 0;
    virtual void ShowSrchResult() = 0;

    // Rows of result list k (0..5) and its number of groups (StatsArr), read by the summary.
    virtual int ResultRowCount(int list) const = 0;
    virtual int ResultGroupCount(int list) const = 0;

    // Where the phases list their files.
    virtual ResultSink& Results() = 0;
};

// Knobs of a run that tests and the benchmark set; the program uses the defaults.
struct SrchRunTuning {
    // More collected files than this show the "Too many files" warning.
    std::int64_t tooManyFiles = 200000;
    // When set, the warning looks at this count instead of the number of collected files.
    std::optional<std::int64_t> injectedCount;
    // When the warning kept the run waiting at least this long, the files are measured again
    // as they are loaded (a file removed meanwhile counts as gone).
    std::chrono::milliseconds remeasureAfterWait{1000};
    // Called with the name of each stage as it ends, with its wall time (benchmark).
    void (*onStage)(void* ctx, const char* stage, double seconds) = nullptr;
    void* stageCtx = nullptr;
};

// The Search command. Checks the scope (a row, a search type, an include row, a search-target
// row), turns a press during a run into CancelSrch, asks before discarding an earlier session,
// shows the advice boxes, runs ExecSrch between DisableSrchCtrls and EnableSrchCtrls, writes the
// completion status and, outside batch mode, the summary. Failures are reported with the
// caption "InitSrch Error." and end the command.
void InitSrch(SrchHost& host, const SrchRunTuning& tuning = {});

// True when every row of the path list (exclusion rows included) is a search target.
bool IsAllSrchTarget(const PathRows& rows);

// The run. Returns the number of files loaded into the file table; 0 when nothing was found,
// when the run was cancelled, when the too-many-files warning was cancelled, and on a stopping
// failure. FileArr() is empty again when it returns.
std::int64_t ExecSrch(SrchHost& host, bool isAllSrchTarget, const SrchRunTuning& tuning = {});

// The summary's five report lines from the rows and group counts of the six result lists.
QString GetReportCountStr(const std::array<int, 6>& rows, const std::array<int, 6>& groups);

// "hh:mm:ss" of an elapsed time in milliseconds; whole days are dropped.
QString FormatElapsed(std::int64_t milliseconds);
