// The Search command: its checks and boxes, a second press, the completion status and summary.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "foundation/stringtable.h"
#include "platform/scriptedui.h"
#include "search/filetable.h"
#include "search/progress.h"
#include "search/protectedfolders.h"
#include "search/resultsink.h"
#include "app/srchcommand.h"
#include "support/searchfixture.h"
#include "support/tempdir.h"

#include <QFile>
#include <QTimer>

#include <functional>
#include <map>
#include <thread>

using testing_support::exclusionRow;
using testing_support::includeRow;
using testing_support::RecordingSink;
using testing_support::Row;
using testing_support::TempTree;

namespace {

// Implements SrchView with plain public fields that each test sets before calling InitSrch, and
// records what the command does: calls collects the names of the action methods in the order they
// ran, status collects every status text, and sink keeps the result rows.
class FakeView : public SrchView {
public:
    const PathRows& PathList() const override { return rows; }
    // Sets typesAsked as a side effect so a test can tell whether the command got as far as the
    // search-type check; the method is const, which is why typesAsked is mutable.
    bool SrchTypeSelected(int t) const override { typesAsked = true; return types.count(t) != 0; }
    bool ProtectSystemFolders() const override { return protect; }
    bool HiddenFiles() const override { return hidden; }
    const ProtectedFolders& SystemFolders() override { return folders; }
    DontShowFlags& DontShow() override { return dontShow; }
    UserOptions Options() const override { return options; }
    bool IsSearching() const override { return searching; }
    void CancelSrch() override { calls << "CancelSrch"; }
    RunningCancel& RunCancel() override { return running; }
    bool SessionOpen() const override { return sessionOpen; }
    void SetSessionOpen(bool open) override { sessionOpen = open; }
    void FlashAddButton() override { calls << "FlashAdd"; }
    void FlashSrchTypeList() override { calls << "FlashTypes"; }
    void SetStatus(const QString& text) override { status << text; }
    void DisableSrchCtrls() override { calls << "Disable"; }
    void EnableSrchCtrls() override { calls << "Enable"; }
    void ShowSrchResult() override { calls << "Show"; }
    // Counts the sink rows whose list matches, adding the bool as 0 or 1; two rows in list 1 and
    // one in list 2 give 2 for list 1.
    int ResultRowCount(int list) const override
    {
        int n = 0;
        for (const Row& r : sink.rows)
            n += r.list == list;
        return n;
    }
    // Always 0, which is why the completed summary below reads "0 group(s)" even though two
    // duplicate files are found.
    int ResultGroupCount(int) const override { return 0; }
    ResultSink& Results() override { return sink; }

    PathRows rows;
    // Duplicates are selected by default, so a view given only rows passes the search-type check.
    std::set<int> types{stDuplicates};
    // sessionOpen starts false so the first InitSrch asks no discard question, and protect starts
    // true so no system-folder warning appears.
    bool protect = true, hidden = true, searching = false, sessionOpen = false;
    mutable bool typesAsked = false;
    ProtectedFolders folders;
    DontShowFlags dontShow;
    UserOptions options;
    QStringList calls, status;
    RecordingSink sink;
    RunningCancel running;
};

// The base fixture supplies ui and advice, the scripted message boxes read below; tree gives each
// test its own temporary folder and host is the view most tests drive.
class SrchCommandTest : public testing_support::SearchBoxesTest {
protected:
    TempTree tree;
    FakeView host;
};

} // namespace

// Each case fails exactly one check; the run must end Stopped with one exclamation box and at most
// one flash call, in the order empty list, no type, no included row, no search target.
TEST_F(SrchCommandTest, ScopeChecksStopBeforeAnythingRuns)
{
    struct Case {
        PathRows rows;
        std::set<int> types;
        QString title;
        QString call;
    };
    const QString dir = tree.path() + "/";
    const Case cases[] = {
        {{}, {}, "Select Path", "FlashAdd"},
        {{includeRow(dir + "*.*")}, {}, "Select Search Type", "FlashTypes"},
        {{exclusionRow(dir + "*.tmp")}, {1}, "At least one included path required", ""},
        {{includeRow(dir + "*.*", false), exclusionRow(dir + "x/")}, {1},
         "At least one search target path required", ""},
    };
    for (const Case& c : cases) {
        // A fresh view per case, so calls and typesAsked start empty and do not leak between
        // cases.
        FakeView h;
        h.rows = c.rows;
        h.types = c.types;
        // Clears the scripted boxes so count() and prompts() describe this case alone.
        ui.clear();
        EXPECT_EQ(InitSrch(h).end, SearchOutcome::End::Stopped);
        ASSERT_EQ(ui.count(), 1) << c.title.toStdString();
        EXPECT_EQ(ui.prompts()[0].title, c.title);
        EXPECT_EQ(ui.prompts()[0].icon, platform::MsgIcon::Exclamation);
        // An empty call in the table means the view must get no call at all.
        EXPECT_EQ(h.calls, c.call.isEmpty() ? QStringList{} : QStringList{c.call});
        if (c.rows.empty()) {
            EXPECT_FALSE(h.typesAsked); // an empty list looks at nothing else
        }
    }
}


// Each run follows a token of its own, which the view's Cancel finds while the run lasts; a
// caller that keeps a token for a longer run (a batch run) hands it in, already set or not.
TEST_F(SrchCommandTest, EachRunFollowsItsOwnTokenOrTheCallers)
{
    // Two files with equal content give duplicate rows, so sink.onAdd fires while the run is still
    // going.
    tree.write("a/x.txt", "same content");
    tree.write("b/x.txt", "same content");
    host.rows = {includeRow(tree.path() + "/*.*")};
    std::vector<const CancelToken*> seen;
    // Records which token the view holds at the moment each row is added, which is the token the
    // run follows.
    host.sink.onAdd = [&] { seen.push_back(host.running.token()); };
    EXPECT_EQ(InitSrch(host).end, SearchOutcome::End::Completed);
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen.front(), nullptr);
    EXPECT_EQ(host.running.token(), nullptr); // gone with its run

    CancelToken batchRun;
    seen.clear();
    // Resets sessionOpen, because an open session makes InitSrch ask before discarding it, and an
    // unanswered ask would start nothing.
    host.sessionOpen = false;
    // A new sink drops the earlier rows and the earlier onAdd hook before a new one is attached.
    host.sink = RecordingSink();
    host.sink.onAdd = [&] { seen.push_back(host.running.token()); };
    // The third argument hands in the caller's token; the first recorded token must be that very
    // object, found by address.
    EXPECT_EQ(InitSrch(host, {}, &batchRun).end, SearchOutcome::End::Completed);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), &batchRun);

    // A token cancelled before the call makes the run end Cancelled with no rows, and the view
    // holds no token afterwards.
    batchRun.cancel(); // a stop signal before the search
    host.sessionOpen = false;
    host.sink = RecordingSink();
    EXPECT_EQ(InitSrch(host, {}, &batchRun).end, SearchOutcome::End::Cancelled);
    EXPECT_TRUE(host.sink.rows.empty());
    EXPECT_EQ(host.running.token(), nullptr);
}

TEST_F(SrchCommandTest, SecondPressCancelsAndDiscardingAskedFirst)
{
    host.rows = {includeRow(tree.path() + "/*.*")};
    // While a search is running, a press only calls CancelSrch; the test also expects the session
    // to be marked open afterwards.
    host.searching = true;
    InitSrch(host);
    EXPECT_EQ(host.calls, QStringList{"CancelSrch"});
    EXPECT_TRUE(host.sessionOpen);

    // An earlier session: No keeps it and starts nothing.
    host.searching = false;
    host.calls.clear();
    // Scripts a No answer to the message containing this text; with it the command must call
    // nothing on the view.
    ui.expectMessage(platform::ansNo, "discard the current search session");
    InitSrch(host);
    EXPECT_TRUE(host.calls.isEmpty());

    // Unprotected system folders: Cancel on the warning starts nothing.
    host.sessionOpen = false;
    host.protect = false;
    // Unprotected system folders bring up an advice box; the mmrCancel answer scripted here makes
    // the command stop before any view call.
    advice.answer = mmrCancel;
    InitSrch(host);
    EXPECT_TRUE(host.calls.isEmpty());
    ASSERT_EQ(advice.shown.size(), 1);
    EXPECT_TRUE(advice.shown[0].startsWith("Protect System Folders: It is risky"));
}


TEST_F(SrchCommandTest, WholeCommandWritesStatusAndSummary)
{
    tree.write("a/x.txt", "same content");
    tree.write("b/x.txt", "same content");
    // The excluded folder c does not exist, so only the two files under a and b are searched.
    host.rows = {includeRow(tree.path() + "/*.*"), exclusionRow(tree.path() + "/c/")};
    const SearchOutcome outcome = InitSrch(host);
    EXPECT_EQ(outcome.end, SearchOutcome::End::Completed);
    EXPECT_EQ(outcome.filesSearched, 2);
    // Controls are disabled before the run, enabled after it, and then the result is shown, in
    // that order.
    EXPECT_EQ(host.calls, (QStringList{"Disable", "Enable", "Show"}));
    EXPECT_EQ(host.status.first(), "Start ...");
    // "00:00:0" holds for any run shorter than ten seconds.
    EXPECT_TRUE(host.status.last().startsWith("Completed in 00:00:0"));
    EXPECT_TRUE(host.status.last().endsWith(", searched 2 files."));
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].title, "Search completed");
    EXPECT_TRUE(
        ui.prompts()[0].text.startsWith("Search is completed. 2 file(s) compared.\r\n\r\n"
                                        "No. of zero-size files: 0\r\n"
                                        "No. of duplicate(same-content) files: 2, 0 group(s)"));
    EXPECT_TRUE(host.sessionOpen);
    EXPECT_EQ(advice.shown.size(), 2); // the patience tip and the Zovir Ozovuz tip
}


TEST_F(SrchCommandTest, StoppedRunIsToldAsCancelledWithWhatItFoundAndNoMarkingAdvice)
{
    tree.write("z.txt", "");
    tree.write("a/x.txt", "same content");
    tree.write("b/x.txt", "same content");
    host.rows = {includeRow(tree.path() + "/*.*")};
    host.types = {stZeroSize, stDuplicates};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        SrchRunTuning tuning;
        const char* found; // the summary's first count line
    };
    SrchRunTuning warnAlways;
    // A limit of 0 makes the too-many-files warning appear on every run, whatever the count.
    warnAlways.tooManyFiles = 0;
    const Case cases[] = {
        // The cancel request arrives as the first row is listed: the duplicates are never
        // compared.
        {"cancel command", [this] { host.sink.onAdd = [this] { host.running.cancel(); }; },
         {}, "No. of zero-size files: 1\r\nNo. of duplicate(same-content) files: 0"},
        {"Cancel on the too-many-files warning",
         [this] { advice.answer = mmrCancel; }, warnAlways,
         "No. of zero-size files: 0\r\nNo. of duplicate(same-content) files: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every piece of shared state is reset here, and arrange runs afterwards, so its hook or
        // answer replaces these defaults for this case only.
        resetLib();
        host.sink = RecordingSink();
        host.status.clear();
        host.sessionOpen = false;
        advice.shown.clear();
        advice.answer = mmrOK;
        ui.clear();
        c.arrange();
        InitSrch(host, c.tuning);
        ASSERT_FALSE(host.status.isEmpty());
        EXPECT_TRUE(host.status.last().startsWith("Cancelled after 00:00:0"))
            << host.status.last().toStdString();
        ASSERT_EQ(ui.count(), 1);
        EXPECT_EQ(ui.prompts()[0].title, "Search cancelled");
        const QString text = ui.prompts()[0].text;
        EXPECT_TRUE(text.startsWith("Search is cancelled. The lists show only what was found "
                                    "before the search was cancelled.\r\n\r\n"
                                    + QString::fromLatin1(c.found)))
            << text.toStdString();
        EXPECT_FALSE(text.contains("completed"));
        // No advice box shown after a cancel may begin with resource string 1123.
        for (const QString& shown : advice.shown)
            EXPECT_FALSE(shown.startsWith(LoadResString(1123))) << shown.toStdString();
        EXPECT_TRUE(host.sessionOpen); // rows may be listed: a new search asks first
    }
}

TEST_F(SrchCommandTest, ReportCountTextAndElapsedFormat)
{
    // The first list holds the counts and the second the group counts; here the duplicate,
    // same-name and truncated lines take groups 7, 8 and 9.
    EXPECT_EQ(GetReportCountStr({1, 2, 3, 4, 5, 6}, {0, 7, 8, 9, 0, 0}),
              "No. of zero-size files: 1\r\n"
              "No. of duplicate(same-content) files: 2, 7 group(s)\r\n"
              "No. of same-name files: 3, 8 group(s)\r\n"
              "No. of truncated files(file portions): 4, 9 group(s)\r\n"
              "No. of files with reading error: 6\r\n");
    // 3,723,000 ms is 3723 s, that is 1 h 2 min 3 s, giving "01:02:03".
    EXPECT_EQ(FormatElapsed(3723'000), "01:02:03");
    // 86,405,000 ms is one day plus 5 s; the day drops out, leaving "00:00:05".
    EXPECT_EQ(FormatElapsed((86400 + 5) * 1000LL), "00:00:05");
    // A list that holds an exclusion row is not all search targets, while two include rows are.
    EXPECT_FALSE(IsAllSrchTarget({includeRow("/a/*.*"), exclusionRow("/a/b/")}));
    EXPECT_TRUE(IsAllSrchTarget({includeRow("/a/*.*"), includeRow("/b/*.*")}));
}

