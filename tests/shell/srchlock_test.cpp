#include <gtest/gtest.h>

#include "foundation/canceltoken.h"
#include "foundation/lib.h"
#include "platform/scriptedui.h"
#include "search/progress.h"
#include "shell/srchlock.h"

namespace {

using namespace std::chrono;

// Records every call as a line, in order.
class RecordingHost final : public SrchLockHost {
public:
    QStringList calls;
    QString status;
    bool timerOn = true;
    int bar = -1;
    void ClearResultList(int k) override { calls << QStringLiteral("clear %1").arg(k); }
    void UpdateCount(int list) override { calls << QStringLiteral("count %1").arg(list); }
    void ClrPreview() override { calls << QStringLiteral("preview"); }
    void SetSrchCaption(const QString& c) override { calls << QStringLiteral("caption ") + c; }
    void SetCtrlEnabled(SrchCtrl c, bool on) override
    {
        if (c == SrchCtrl::cmdDefine && failDefine)
            throw std::runtime_error("refused");
        calls << QStringLiteral("%1 %2").arg(on ? "enable" : "disable").arg(int(c));
    }
    void SetStatus(const QString& t) override { status = t; }
    void SetProgressTimer(bool on) override { timerOn = on; }
    void SetProgressBar(int v) override { bar = v; }
    bool failDefine = false;
};

QStringList lockCalls(const char* verb)
{
    QStringList out;
    for (int i = 0; i < SrchCtrlCount; ++i)
        out << QStringLiteral("%1 %2").arg(QLatin1String(verb)).arg(i);
    return out;
}

class SrchLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLib();
    }
    void TearDown() override { resetLib(); }
    RecordingHost host;
    ProgressState state;
    CancelToken run; // the token of the run in progress
    RunningCancel running;
    RunCancelScope scope{running, run};
    platform::ScriptedUi ui;
    platform::UiGuard guard{&ui};
};

TEST_F(SrchLockTest, DisableLocksExactlyTheNineControlsInOrder)
{
    DisableSrchCtrls(host);
    QStringList expected;
    for (int k = 0; k < 6; ++k)
        expected << QStringLiteral("clear %1").arg(k);
    expected << QStringLiteral("count -1") << QStringLiteral("caption &Cancel");
    expected << lockCalls("disable") << QStringLiteral("preview");
    EXPECT_EQ(host.calls, expected);
}

TEST_F(SrchLockTest, EnableUnlocksTheSameControlsAndLeavesListsAlone)
{
    EnableSrchCtrls(host);
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("caption &Search")} + lockCalls("enable"));
}

TEST_F(SrchLockTest, AFailingControlIsSkipped)
{
    host.failDefine = true;
    EnableSrchCtrls(host);
    EXPECT_EQ(host.calls.size(), 1 + SrchCtrlCount - 1);
    EXPECT_EQ(host.calls.last(), QStringLiteral("enable %1").arg(int(SrchCtrl::mnuFile)));
}

TEST_F(SrchLockTest, CancelAnsweredNoChangesNothing)
{
    state.setIndex(5);
    host.status = QStringLiteral("Loading 5 of 9 files...");
    ui.expectMessage(platform::ansNo, QStringLiteral("Are you sure you want to cancel the search?"));
    EXPECT_FALSE(CancelSrch(host, state, running));
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts().first().title, QStringLiteral("Cancel Search"));
    EXPECT_EQ(ui.prompts().first().buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(ui.prompts().first().icon, platform::MsgIcon::Question);
    EXPECT_FALSE(run.isSet());
    EXPECT_TRUE(host.timerOn);
    EXPECT_EQ(state.Tag.text(), QStringLiteral("5"));
    EXPECT_EQ(host.status, QStringLiteral("Loading 5 of 9 files..."));
}

TEST_F(SrchLockTest, CancelAnsweredYesStopsAndTheTimerNoLongerOverwrites)
{
    state.setIndex(5);
    ui.expectMessage(platform::ansYes);
    EXPECT_TRUE(CancelSrch(host, state, running));
    EXPECT_EQ(host.status, QStringLiteral("Stopping ..."));
    EXPECT_TRUE(run.isSet());
    EXPECT_FALSE(host.timerOn);
    EXPECT_TRUE(state.Tag.isEmpty());
}

TEST_F(SrchLockTest, TimerTickWritesLineAndBarAndStopsOnRequest)
{
    const auto start = steady_clock::now();
    state.SrchStartTime = start;
    state.ProgressMsg = QStringLiteral("Loading [value] of 120 files...");
    state.pbItemsCnt = 120;
    state.setIndex(60);
    tmrProgress_Timer(host, state, start + seconds(65), running);
    EXPECT_EQ(host.status, QStringLiteral("Loading 60 of 120 files... - 00:01:05 elapsed."));
    EXPECT_EQ(host.bar, 50);
    EXPECT_TRUE(host.timerOn);

    // No total: the line is written, the bar keeps its value.
    state.pbItemsCnt = 0;
    tmrProgress_Timer(host, state, start + seconds(66), running);
    EXPECT_EQ(host.status, QStringLiteral("Loading 60 of 120 files... - 00:01:06 elapsed."));
    EXPECT_EQ(host.bar, 50);

    // A bar value set directly by a loop reaches the bar at the next tick.
    state.Tag.clear();
    state.setBar(75);
    tmrProgress_Timer(host, state, start + seconds(67), running);
    EXPECT_EQ(host.bar, 75);

    run.cancel();
    tmrProgress_Timer(host, state, start + seconds(68), running);
    EXPECT_FALSE(host.timerOn);
}

} // namespace
