/*
 * Carries out the window's search locking, cancel command and progress tick through SrchLockHost,
 * one host call per visible change. Each call is wrapped in step(), which swallows a
 * std::exception so the calls after it still run; other exception types pass through. CancelSrch
 * and tmrProgress_Timer share ProgressState with the running search and read its atomic fields.
 */
#include "shell/srchlock.h"

#include "foundation/canceltoken.h"
#include "foundation/stringtable.h"
#include "platform/ui.h"
#include "results/listkinds.h"
#include "search/progress.h"

#include <exception>

namespace {

// Runs one step; a step that fails is skipped and the next one runs.
template <typename F>
void step(F&& f)
{
    try {
        f();
    } catch (const std::exception&) {
    }
}

void setLocked(SrchLockHost& host, bool enabled)
{
    // The index is cast to SrchCtrl for 0 to SrchCtrlCount - 1, so the enum order sets the order,
    // and its size must equal SrchCtrlCount.
    for (int i = 0; i < SrchCtrlCount; ++i)
        step([&] { host.SetCtrlEnabled(SrchCtrl(i), enabled); });
}

} // namespace

void DisableSrchCtrls(SrchLockHost& host)
{
    for (int k = 0; k < kResultListCount; ++k)
        step([&] { host.ClearResultList(k); });
    step([&] { host.UpdateCount(-1); });
    step([&] { host.SetSrchCaption(LoadResString(1070)); });
    setLocked(host, false);
    step([&] { host.ClrPreview(); });
}

void EnableSrchCtrls(SrchLockHost& host)
{
    step([&] { host.SetSrchCaption(LoadResString(1071)); });
    setLocked(host, true);
}

bool CancelSrch(SrchLockHost& host, ProgressState& state, RunningCancel& running)
{
    // answer starts as No, so a message box that throws counts as No and nothing is cancelled.
    int answer = platform::ansNo;
    step([&] {
        answer = platform::ui().messageBox(LoadResString(1056), platform::MsgButtons::YesNo,
                                           platform::MsgIcon::Question, LoadResString(1057));
    });
    if (answer != platform::ansYes)
        return false;
    step([&] { host.SetStatus(LoadResString(3026)); });
    // The cancel token is set outside step(), after the status line is shown.
    running.cancel();
    step([&] { host.SetProgressTimer(false); });
    state.Tag.clear();
    return true;
}

void tmrProgress_Timer(SrchLockHost& host, ProgressState& state,
                       std::chrono::steady_clock::time_point now, const RunningCancel& running)
{
    step([&] {
        host.SetStatus(ProgressLine(state.ProgressMsg, state.Tag.text(), now - state.SrchStartTime.load()));
    });
    step([&] {
        // exchange clears the flag as it reads it, so a value set by a loop is shown once; values
        // outside 0 to 100 are dropped.
        if (state.barDirty.exchange(false, std::memory_order_acquire)) {
            const int value = state.pbValue.load(std::memory_order_relaxed);
            if (value >= 0 && value <= 100)
                host.SetProgressBar(value);
        }
        // A value from the tag is set after the direct one, so it wins within the same tick.
        if (const std::optional<int> v = ProgressBarValue(state.Tag.value(), state.pbItemsCnt.load()))
            host.SetProgressBar(*v);
    });
    // The timer stops on a tick after any cancel of the token, not only one made through
    // CancelSrch.
    if (running.cancelled())
        step([&] { host.SetProgressTimer(false); });
}
