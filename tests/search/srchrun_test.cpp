// The search run: the checks and boxes of the Search command, the too-many-files warning, cancel
// during loading, and a whole run over a small tree with every list's content.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "platform/scriptedui.h"
#include "search/filetable.h"
#include "search/progress.h"
#include "search/protectedfolders.h"
#include "search/resultsink.h"
#include "search/srchrun.h"
#include "support/tempdir.h"

#include <QFile>
#include <QTimer>

#include <map>
#include <thread>

using testing_support::TempTree;

namespace {

struct Row {
    int list;
    QString path;
    std::int64_t size;
    std::int32_t dupNo;
};

class RecordingSink : public ResultSink {
public:
    void AddResultItem(int target, const FileRec& rec, const QString& path) override
    {
        rows.push_back({target, path, rec.Size, rec.DupNo});
    }
    std::vector<Row> rows;
};

class FakeHost : public SrchHost {
public:
    const PathRows& PathList() const override { return rows; }
    bool SrchTypeSelected(int t) const override { typesAsked = true; return types.count(t) != 0; }
    bool ProtectSystemFolders() const override { return protect; }
    bool HiddenFiles() const override { return hidden; }
    const ProtectedFolders& SystemFolders() override { return folders; }
    bool IsSearching() const override { return searching; }
    void CancelSrch() override { calls << "CancelSrch"; }
    bool SessionOpen() const override { return sessionOpen; }
    void SetSessionOpen(bool open) override { sessionOpen = open; }
    void FlashAddButton() override { calls << "FlashAdd"; }
    void FlashSrchTypeList() override { calls << "FlashTypes"; }
    void SetStatus(const QString& text) override { status << text; }
    void DisableSrchCtrls() override { calls << "Disable"; }
    void EnableSrchCtrls() override { calls << "Enable"; }
    void ShowSrchResult() override { calls << "Show"; }
    int ResultRowCount(int list) const override
    {
        int n = 0;
        for (const Row& r : sink.rows)
            n += r.list == list;
        return n;
    }
    int ResultGroupCount(int) const override { return 0; }
    ResultSink& Results() override { return sink; }

    PathRows rows;
    std::set<int> types{stDuplicates};
    bool protect = true, hidden = true, searching = false, sessionOpen = false;
    mutable bool typesAsked = false;
    ProtectedFolders folders;
    QStringList calls, status;
    RecordingSink sink;
};

class AdvicePresenter : public MyMsgBoxPresenter {
public:
    int show(const QString& message, const QString& title, int) override
    {
        shown << title + ": " + message;
        if (onShow)
            onShow();
        return answer;
    }
    QStringList shown;
    int answer = mmrOK;
    std::function<void()> onShow;
};

PathRow includeRow(const QString& text, bool target = true)
{
    PathRow r;
    r.icon = PathRow::Include;
    r.Text = text;
    r.SubFolder = "Yes";
    r.SrchTarget = target ? "Yes" : "No";
    return r;
}

PathRow exclusionRow(const QString& text)
{
    PathRow r;
    r.icon = PathRow::Exclude;
    r.Text = text;
    r.SubFolder = "Yes";
    return r;
}

class SrchRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLib();
        prevUi = platform::setUi(&ui);
        prevPresenter = setMyMsgBoxPresenter(&advice);
    }
    void TearDown() override
    {
        platform::setUi(prevUi);
        setMyMsgBoxPresenter(prevPresenter);
        resetLib();
    }
    QStringList boxTitles() const
    {
        QStringList t;
        for (const auto& p : ui.prompts())
            t << p.title;
        return t;
    }

    TempTree tree;
    FakeHost host;
    platform::ScriptedUi ui{platform::ScriptedUi::Fallback::Accept};
    AdvicePresenter advice;
    platform::Ui* prevUi = nullptr;
    MyMsgBoxPresenter* prevPresenter = nullptr;
};

} // namespace

TEST_F(SrchRunTest, ScopeChecksStopBeforeAnythingRuns)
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
        FakeHost h;
        h.rows = c.rows;
        h.types = c.types;
        ui.clear();
        InitSrch(h);
        ASSERT_EQ(ui.count(), 1) << c.title.toStdString();
        EXPECT_EQ(ui.prompts()[0].title, c.title);
        EXPECT_EQ(ui.prompts()[0].icon, platform::MsgIcon::Exclamation);
        EXPECT_EQ(h.calls, c.call.isEmpty() ? QStringList{} : QStringList{c.call});
        if (c.rows.empty()) {
            EXPECT_FALSE(h.typesAsked); // an empty list looks at nothing else
        }
    }
}

TEST_F(SrchRunTest, SecondPressCancelsAndDiscardingAskedFirst)
{
    host.rows = {includeRow(tree.path() + "/*.*")};
    host.searching = true;
    InitSrch(host);
    EXPECT_EQ(host.calls, QStringList{"CancelSrch"});
    EXPECT_TRUE(host.sessionOpen);

    // An earlier session: No keeps it and starts nothing.
    host.searching = false;
    host.calls.clear();
    ui.expectMessage(platform::ansNo, "discard the current search session");
    InitSrch(host);
    EXPECT_TRUE(host.calls.isEmpty());

    // Unprotected system folders: Cancel on the warning starts nothing.
    host.sessionOpen = false;
    host.protect = false;
    advice.answer = mmrCancel;
    InitSrch(host);
    EXPECT_TRUE(host.calls.isEmpty());
    ASSERT_EQ(advice.shown.size(), 1);
    EXPECT_TRUE(advice.shown[0].startsWith("Protect System Folders: It is risky"));
}

TEST_F(SrchRunTest, TooManyFilesWarningAboveTheThresholdOnly)
{
    tree.write("a.txt", "a");
    tree.write("b.txt", "b");
    host.rows = {includeRow(tree.path() + "/*.*")};

    SrchRunTuning tuning;
    tuning.injectedCount = 200000;
    EXPECT_EQ(ExecSrch(host, true, tuning), 2);
    EXPECT_TRUE(advice.shown.isEmpty());

    tuning.injectedCount = 200001;
    advice.answer = mmrCancel;
    EXPECT_EQ(ExecSrch(host, true, tuning), 0);
    ASSERT_EQ(advice.shown.size(), 1);
    EXPECT_EQ(advice.shown[0],
              "Too many files: You are about to scan a collection of too many files, total "
              "200001 files. You are warned that it may resulted in errors. To continue, click "
              "OK; To stop, click Cancel. \r\n\r\nRecomendation: To reduce number of files in a "
              "single search, you can set the min. file size, say 10Kb, in tab File Size as you "
              "probably don't interest in some small files. You can also exclude some folders.");
    EXPECT_TRUE(FileArr().empty());

    // Ticking "Don't show this dialog again." silences it until the program ends.
    advice.answer = mmrOKDontShow;
    EXPECT_EQ(ExecSrch(host, true, tuning), 2);
    EXPECT_EQ(ExecSrch(host, true, tuning), 2);
    EXPECT_EQ(advice.shown.size(), 2);

    // Never after a cancel request, never in batch mode.
    lib().DontShowTooManyFiles = 0;
    struct Batch : BatchStatus { bool isBatch() const override { return true; } } batch;
    lib().gBatch = &batch;
    EXPECT_EQ(ExecSrch(host, true, tuning), 2);
    EXPECT_EQ(advice.shown.size(), 2);
    lib().gBatch = nullptr;
}

TEST_F(SrchRunTest, CancelDuringLoadingEndsTheRunWithNothingListed)
{
    for (int i = 0; i < 20; ++i)
        tree.write(QStringLiteral("f%1.txt").arg(i), "same");
    host.rows = {includeRow(tree.path() + "/*.*")};
    host.types = {stZeroSize, stDuplicates, stSameFileName, stTruncated, stNonDuplicates};
    // The request arrives at the first point where window events run after the walk.
    advice.onShow = [] {
        QTimer::singleShot(0, [] { lib().StopFlag = true; });
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    };
    SrchRunTuning tuning;
    tuning.injectedCount = 200001;
    EXPECT_EQ(ExecSrch(host, true, tuning), 0);
    EXPECT_EQ(progress().Tag, QString());
    EXPECT_TRUE(host.sink.rows.empty());
    EXPECT_TRUE(FileArr().empty());
}

TEST_F(SrchRunTest, FileGoneBeforeLoadingGetsMinusOneAndCountsAsZeroSize)
{
    tree.write("gone.txt", "will vanish");
    tree.write("kept.txt", "kept");
    host.rows = {includeRow(tree.path() + "/*.*")};
    host.types = {stZeroSize};
    advice.onShow = [&] { QFile::remove(tree.abs("gone.txt")); };
    SrchRunTuning tuning;
    tuning.injectedCount = 200001;
    tuning.remeasureAfterWait = std::chrono::milliseconds(0); // the user took their time
    EXPECT_EQ(ExecSrch(host, true, tuning), 2);
    ASSERT_EQ(host.sink.rows.size(), 1u);
    EXPECT_EQ(host.sink.rows[0].list, rfZeroSize);
    EXPECT_EQ(host.sink.rows[0].size, -1);
}

TEST_F(SrchRunTest, WholeCommandWritesStatusAndSummary)
{
    tree.write("a/x.txt", "same content");
    tree.write("b/x.txt", "same content");
    host.rows = {includeRow(tree.path() + "/*.*"), exclusionRow(tree.path() + "/c/")};
    InitSrch(host);
    EXPECT_EQ(host.calls, (QStringList{"Disable", "Enable", "Show"}));
    EXPECT_EQ(host.status.first(), "Start ...");
    EXPECT_TRUE(host.status.last().startsWith("Completed in 00:00:0"));
    EXPECT_TRUE(host.status.last().endsWith(", searched 2 files."));
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].title, "Search completed");
    EXPECT_TRUE(ui.prompts()[0].text.startsWith("Search is completed. 2 file(s) compared.\r\n\r\n"
                                                "No. of zero-size files: 0\r\n"
                                                "No. of duplicate(same-content) files: 2, 0 group(s)"));
    EXPECT_TRUE(host.sessionOpen);
    EXPECT_EQ(advice.shown.size(), 2); // the patience tip and the Zovir Ozovuz tip
}

TEST_F(SrchRunTest, ReportCountTextAndElapsedFormat)
{
    EXPECT_EQ(GetReportCountStr({1, 2, 3, 4, 5, 6}, {0, 7, 8, 9, 0, 0}),
              "No. of zero-size files: 1\r\n"
              "No. of duplicate(same-content) files: 2, 7 group(s)\r\n"
              "No. of same-name files: 3, 8 group(s)\r\n"
              "No. of truncated files(file portions): 4, 9 group(s)\r\n"
              "No. of files with reading error: 6\r\n");
    EXPECT_EQ(FormatElapsed(3723'000), "01:02:03");
    EXPECT_EQ(FormatElapsed((86400 + 5) * 1000LL), "00:00:05");
    EXPECT_FALSE(IsAllSrchTarget({includeRow("/a/*.*"), exclusionRow("/a/b/")}));
    EXPECT_TRUE(IsAllSrchTarget({includeRow("/a/*.*"), includeRow("/b/*.*")}));
}

TEST_F(SrchRunTest, PhasesRunInTheirFixedOrderAndFillEachList)
{
    lib().SameDupFileCont = 1;
    lib().SameDupExactMatch = 1;
    lib().SameFileExtentsion = 1;
    tree.write("z1.txt", "");
    tree.write("sub/z2.txt", "");
    tree.write("a/dup.txt", "hello world");
    tree.write("b/copy.txt", "hello world");
    tree.write("a/same.doc", "x1");
    tree.write("b/same.doc", "y22");
    tree.write("c/unique.bin", "nothing else is like this");
    tree.writePattern("t/small.bin", 600000, 7);
    tree.writePattern("t/large.bin", 700000, 7); // begins with all of small.bin
    const QByteArray bad = QFile::encodeName(tree.path()) + "/bad\xff.txt";
    QFile badFile;
    ASSERT_TRUE(badFile.open(::fopen(bad.constData(), "w"), QIODevice::WriteOnly, QFile::AutoCloseHandle));
    badFile.write("x");
    badFile.close();

    host.rows = {includeRow(tree.path() + "/*.*")};
    host.types = {stNonDuplicates, stTruncated, stSameFileName, stDuplicates, stZeroSize};
    EXPECT_EQ(ExecSrch(host, true), 9);
    ::unlink(bad.constData());

    // Same file name, zero size, duplicates, non-duplicates, truncated files, whatever the
    // order of selection; the undecodable name is listed with the read errors first.
    std::vector<int> order;
    std::map<int, QStringList> lists;
    std::map<int, std::set<std::int32_t>> groups;
    for (const Row& r : host.sink.rows) {
        if (order.empty() || order.back() != r.list)
            order.push_back(r.list);
        lists[r.list] << r.path.mid(tree.path().size() + 1);
        groups[r.list].insert(r.dupNo);
    }
    EXPECT_EQ(order, (std::vector<int>{rfReadErrors, rfSameName, rfZeroSize, rfDuplicates,
                                       rfNonDuplicates, rfTruncated}));
    for (auto& [k, l] : lists)
        l.sort();
    EXPECT_EQ(lists[rfReadErrors].size(), 1);
    EXPECT_EQ(lists[rfSameName], (QStringList{"a/same.doc", "b/same.doc"}));
    EXPECT_EQ(lists[rfZeroSize], (QStringList{"sub/z2.txt", "z1.txt"}));
    EXPECT_EQ(lists[rfDuplicates], (QStringList{"a/dup.txt", "b/copy.txt"}));
    EXPECT_EQ(groups[rfDuplicates].size(), 1u);
    EXPECT_EQ(lists[rfNonDuplicates],
              (QStringList{"a/same.doc", "b/same.doc", "c/unique.bin", "t/large.bin", "t/small.bin"}));
    EXPECT_EQ(lists[rfTruncated], (QStringList{"t/large.bin", "t/small.bin"}));
    EXPECT_EQ(groups[rfTruncated].size(), 1u);
    EXPECT_TRUE(FileArr().empty());
}
