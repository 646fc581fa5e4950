#pragma once
// A search run's observer and context for tests: boxes go to the installed Ui (a ScriptedUi),
// failures to the program's error boxes, log lines to the event log, progress to progress();
// the run's cancel token is the observer's own (cancel).

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "platform/ui.h"
#include "search/eventlog.h"
#include "search/progress.h"
#include "search/runcontext.h"
#include "search/searchrequest.h"
#include "search/workerpool.h"
#include "support/testoptions.h"

#include <QStringList>

#include <functional>
#include <set>
#include <string_view>
#include <vector>

namespace testing_support {

class TestObserver : public SearchObserver {
public:
    ProgressState& Progress() override { return progress(); }
    CancelToken& Cancel() override { return cancel; }
    platform::Ui& Ui() override { return platform::ui(); }
    bool ConfirmTooManyFiles(const QString& message, const QString& title) override
    {
        return MyMsgBoxNSettings(tooManyFiles, message, title, mmiWarning);
    }
    void ReportError(int number, const QString& caption) override { ::ReportError(number, caption); }
    int AskReadError(int number, const QString& detail) override { return ::AskReadError(number, detail); }
    void Log(const QString& line) override
    {
        logged << line;
        eventLog().Write(line);
    }
    void StageEnded(const StageFigures& f) override
    {
        stages.push_back(f);
        if (afterWalk && std::string_view(f.stage) == "walk")
            afterWalk();
    }
    void ShowList(int list, bool visible) override
    {
        if (visible)
            hiddenLists.erase(list);
        else
            hiddenLists.insert(list);
    }

    CancelToken cancel; // the run's cancel request
    int tooManyFiles = 0; // the too-many-files warning's don't-show-again flag
    std::vector<StageFigures> stages;
    // Called once the walk has collected the files, before any is opened (the disk is changed
    // there); may be empty.
    std::function<void()> afterWalk;
    std::set<int> hiddenLists; // the result lists hidden now
    QStringList logged;        // the event-log lines of the run
};

// A run context over the stored options as they stand when it is made.
struct TestRun {
    TestObserver observer;
    SearchOptions options = SearchOptionsOf(testOptions(), true, false);
    WorkerPool& workers = searchWorkers();
    RunContext ctx{observer, options, workers};
};

} // namespace testing_support
