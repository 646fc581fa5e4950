#pragma once
// Locking the window during a search, the cancel command and the progress timer's tick. The
// main window implements SrchLockHost; the functions decide what happens and in which order, so
// tests check them with a recording host.

#include <QString>
#include <chrono>

class RunningCancel;
struct ProgressState;

// The controls a search locks, in the order they are disabled and enabled again.
enum class SrchCtrl { frmSelPath, cmdNewSrch, lstSrchType, cmdDefine, chkHidden, chkProtectWinDir,
                      chkVer, mnuSrchSession, mnuFile };
constexpr int SrchCtrlCount = 9;

class SrchLockHost {
public:
    virtual ~SrchLockHost() = default;
    // Removes every row of result list k (0..5), then switches its automatic sorting off.
    virtual void ClearResultList(int k) = 0;
    virtual void UpdateCount(int list) = 0;
    virtual void ClrPreview() = 0;
    // The Search button's caption.
    virtual void SetSrchCaption(const QString& caption) = 0;
    virtual void SetCtrlEnabled(SrchCtrl ctrl, bool enabled) = 0;
    // msgBar.
    virtual void SetStatus(const QString& text) = 0;
    // tmrProgress on or off.
    virtual void SetProgressTimer(bool on) = 0;
    // pbMain.
    virtual void SetProgressBar(int value) = 0;
};

// Start of a run: empties the six result lists (sorting off), UpdateCount(-1), the Search button
// reads "&Cancel", the nine controls are disabled in SrchCtrl order, ClrPreview. A failing step
// is skipped.
void DisableSrchCtrls(SrchLockHost& host);
// End of a run: the Search button reads "&Search" and the nine controls are enabled again in
// the same order. The lists and the preview are left alone.
void EnableSrchCtrls(SrchLockHost& host);
// The cancel command: asks "Are you sure you want to cancel the search?" (Yes/No). Any answer but Yes
// changes nothing and returns false. Yes: the status line reads "Stopping ...", the token of the
// run in progress is set, the timer goes off and its tag is emptied; returns true.
bool CancelSrch(SrchLockHost& host, ProgressState& state, RunningCancel& running);
// One tick of tmrProgress at the moment now: the status line from the template, the tag and the
// time since state.SrchStartTime; a bar value set directly by a loop, then the share of tag in
// pbItemsCnt when it is one; the timer switches itself off once the run in progress is
// cancelled.
void tmrProgress_Timer(SrchLockHost& host, ProgressState& state,
                       std::chrono::steady_clock::time_point now, const RunningCancel& running);
