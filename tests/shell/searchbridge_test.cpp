// A search run off the window's thread through the bridge: a question from the run is answered
// on the window's thread and the run goes on with the answer; the window is told everything on
// its own thread, in the order of a run on that thread.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "platform/scriptedui.h"
#include "platform/workrunner.h"
#include "search/resultsink.h"
#include "search/srchrun.h"
#include "shell/searchbridge.h"
#include "support/searchfixture.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QThread>

namespace {

bool onWindowThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

TEST(SearchBridge, AQuestionFromTheWorkIsAnsweredOnTheWindowThreadAndTheWorkGoesOnWithIt)
{
    platform::ScriptedUi ui;
    platform::UiGuard guard{&ui};
    bool askedOnWindow = false;
    ui.onPrompt = [&](const platform::Prompt&) { askedOnWindow = onWindowThread(); };
    ui.expectMessage(platform::ansRetry, QStringLiteral("cannot be read"));
    ui.expectText(QStringLiteral("typed"));

    platform::WorkRunner runner;
    WindowThreadUi windowUi(runner);
    int answer = 0;
    QString typed;
    bool entered = false;
    runner.Run([&] {
        answer = windowUi.messageBox(QStringLiteral("/data/a.bin cannot be read."),
                                     platform::MsgButtons::RetryCancel,
                                     platform::MsgIcon::Exclamation, QStringLiteral("Read"));
        if (answer == platform::ansRetry)
            entered = windowUi.inputBox(QStringLiteral("Name"), QString(), QString(), typed);
    });
    EXPECT_TRUE(askedOnWindow);
    EXPECT_EQ(answer, platform::ansRetry);
    EXPECT_TRUE(entered);
    EXPECT_EQ(typed, QStringLiteral("typed"));
    ASSERT_EQ(ui.count(), 2);
    EXPECT_EQ(ui.prompts().first().title, QStringLiteral("Read"));
}

// Records what a run tells, and on which thread, in one sequence.
class RecordingObserver final : public SearchObserver, public ResultSink {
public:
    platform::Ui& Ui() override { return ui; }
    bool ConfirmTooManyFiles(const QString&, const QString&) override { return true; }
    void ReportError(int number, const QString&) override { note(QStringLiteral("error %1").arg(number)); }
    int AskReadError(int, const QString&) override { return platform::ansIgnore; }
    void ShowList(int list, bool visible) override
    {
        note(QStringLiteral("list %1 %2").arg(list).arg(visible ? "shown" : "hidden"));
    }
    void StageEnded(const StageFigures& f) override { note(QStringLiteral("stage ") + f.stage); }
    void AddResultItem(int target, const FileRec&, const QString& path, const FileId*) override
    {
        note(QStringLiteral("row %1 ").arg(target) + path.section(QLatin1Char('/'), -1));
    }
    void note(const QString& what)
    {
        offWindow = offWindow || !onWindowThread();
        events << what;
    }
    platform::ScriptedUi ui;
    QStringList events;
    bool offWindow = false;
};

TEST(SearchBridge, TheWindowIsToldEverythingOnItsThreadInTheRunsOrder)
{
    resetLib();
    testing_support::TempTree tree;
    for (int i = 0; i < 3000; ++i)
        tree.write(QStringLiteral("d%1/same%2.txt").arg(i % 30).arg(i), "same content");
    tree.write(QStringLiteral("other.txt"), "other bytes!");
    SearchRequest request;
    request.rows = ParseScopeRows({testing_support::includeRow(tree.path() + "/*.txt")}, "Yes");
    request.types = {stDuplicates};

    RecordingObserver direct, queued;
    ExecSrch(request, direct, direct);
    platform::WorkRunner runner;
    const SearchOutcome out = ExecSrchOffThread(runner, request, queued, queued);

    EXPECT_EQ(out.end, SearchOutcome::End::Completed);
    EXPECT_FALSE(queued.offWindow);
    // The same events in the same order as a run on the window's own thread: the rows between
    // the hiding and the showing of their list, each stage's end after its rows.
    auto withoutRows = [](QStringList e) {
        e.removeIf([](const QString& s) { return s.startsWith(QLatin1String("row")); });
        return e;
    };
    EXPECT_EQ(withoutRows(queued.events), withoutRows(direct.events));
    const qsizetype hidden = queued.events.indexOf(QStringLiteral("list 1 hidden"));
    const qsizetype shown = queued.events.indexOf(QStringLiteral("list 1 shown"));
    ASSERT_GE(hidden, 0);
    EXPECT_EQ(shown - hidden - 1, 3000);
    resetLib();
}

} // namespace
