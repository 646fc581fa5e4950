// A search run off the window's thread through the bridge: a question from the run is answered
// on the window's thread and the run goes on with the answer; the window is told everything on
// its own thread, in the order of a run on that thread.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "platform/scriptedui.h"
#include "results/fakehost.h"
#include "results/resultlists.h"
#include "results/resultmodel.h"
#include "platform/workrunner.h"
#include "search/resultsink.h"
#include "search/srchrun.h"
#include "shell/searchbridge.h"
#include "support/searchfixture.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>

#include <sys/stat.h>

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

// Takes the rows of a run as a list does, measured beforehand or not, and keeps what came.
class MeasuringSink final : public ResultSink {
public:
    explicit MeasuringSink(bool takesMeasured) : m_takes(takesMeasured) {}
    bool TakesMeasured() const override { return m_takes; }
    void AddResultItem(int, const FileRec&, const QString& path, const FileId*) override
    {
        offWindow = offWindow || !onWindowThread();
        plain << path;
    }
    void AddMeasuredItem(int, const FileRec&, const QString& path, const FileId*,
                         const ListedStat& st) override
    {
        offWindow = offWindow || !onWindowThread();
        measured.push_back({path, st});
    }
    QStringList plain;
    std::vector<std::pair<QString, ListedStat>> measured;
    bool offWindow = false;

private:
    bool m_takes;
};

TEST(SearchBridge, RowsMeasuredOnTheWorkersReachAListThatTakesThemWithWhatStatTold)
{
    resetLib();
    testing_support::TempTree tree;
    constexpr int kFiles = 3000; // enough for the search to measure its rows on the workers
    for (int i = 0; i < kFiles; ++i)
        tree.write(QStringLiteral("d%1/same%2.txt").arg(i % 30).arg(i), "same content");
    SearchRequest request;
    request.rows = ParseScopeRows({testing_support::includeRow(tree.path() + "/*.txt")}, "Yes");
    request.types = {stDuplicates};

    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "list takes measured rows" : "list measures its rows itself");
        RecordingObserver observer;
        MeasuringSink sink(takes);
        platform::WorkRunner runner;
        const SearchOutcome out = ExecSrchOffThread(runner, request, observer, sink);
        EXPECT_EQ(out.end, SearchOutcome::End::Completed);
        EXPECT_FALSE(sink.offWindow);
        if (!takes) {
            EXPECT_EQ(sink.plain.size(), kFiles);
            EXPECT_TRUE(sink.measured.empty());
            continue;
        }
        EXPECT_TRUE(sink.plain.isEmpty());
        ASSERT_EQ(sink.measured.size(), std::size_t(kFiles));
        for (const auto& [path, st] : sink.measured) {
            struct stat now;
            ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &now), 0) << qPrintable(path);
            EXPECT_TRUE(st.found);
            EXPECT_EQ(st.modified, std::int64_t(now.st_mtim.tv_sec));
            EXPECT_EQ(st.dev, std::uint64_t(now.st_dev));
            EXPECT_EQ(st.ino, std::uint64_t(now.st_ino)) << qPrintable(path);
        }
    }
    resetLib();
}

// The lists behind a sink that hands them the rows one by one (no batches made on the workers).
class OneByOneSink final : public ResultSink {
public:
    explicit OneByOneSink(ResultLists& lists) : m_lists(lists) {}
    void AddResultItem(int target, const FileRec& rec, const QString& path, const FileId* folder) override
    {
        m_lists.AddResultItem(target, rec, path, folder);
    }
    bool TakesMeasured() const override { return true; }
    void AddMeasuredItem(int target, const FileRec& rec, const QString& path, const FileId* folder,
                         const ListedStat& st) override
    {
        ++measured;
        m_lists.AddMeasuredItem(target, rec, path, folder, st);
    }
    void ExpectRows(int target, std::int64_t count) override { m_lists.ExpectRows(target, count); }
    int measured = 0;

private:
    ResultLists& m_lists;
};

// Everything a row of the duplicate list holds, as text.
QStringList rowsOf(const ResultModel& m)
{
    QStringList out;
    for (int r = 0; r < m.count(); ++r) {
        std::uint64_t dev = 0, ino = 0, folderDev = 0, folderIno = 0;
        const bool file = m.fileId(r, dev, ino);
        const bool folder = m.folderId(r, folderDev, folderIno);
        out << QStringLiteral("%1|%2|%3|%4|%5|%6:%7:%8|%9:%10:%11|%12")
                   .arg(m.folder(r), m.name(r))
                   .arg(m.size(r))
                   .arg(m.groupNo(r))
                   .arg(m.modified(r))
                   .arg(file)
                   .arg(dev)
                   .arg(ino)
                   .arg(folder)
                   .arg(folderDev)
                   .arg(folderIno)
                   .arg(m.cellText(r, 5));
    }
    return out;
}

// The rows the workers make in batches for the window's lists are the rows the lists make one
// by one: names, folders, sizes, groups, dates and both identities, in the same order; with
// file versions shown, each row still gets its version. A batch meets hundreds of folders.
TEST(SearchBridge, RowsMadeOnTheWorkersAreTheRowsListedOneByOne)
{
    resetLib();
    testing_support::TempTree tree;
    for (int i = 0; i < 3000; ++i)
        tree.write(QStringLiteral("d%1/n\u00e4me%2.txt").arg(i % 301).arg(i),
                   QByteArray::number(i % 1500).repeated(1 + i % 3)); // pairs i, i + 1500
    SearchRequest request;
    request.rows = ParseScopeRows({testing_support::includeRow(tree.path() + "/*.txt")}, "Yes");
    request.types = {stDuplicates};

    for (const bool versions : {false, true}) {
        SCOPED_TRACE(versions ? "with versions" : "without versions");
        QStringList listed[2];
        for (const bool batches : {true, false}) {
            std::array<ResultModel, 6> models;
            FakeResultHost host;
            host.showVersions = versions;
            ResultLists lists({&models[0], &models[1], &models[2], &models[3], &models[4], &models[5]}, host);
            lists.setVersionReader([](const QString& path) { return QFileInfo(path).baseName(); });
            OneByOneSink oneByOne(lists);
            RecordingObserver observer;
            platform::WorkRunner runner;
            ResultSink& sink = batches ? static_cast<ResultSink&>(lists) : oneByOne;
            EXPECT_EQ(ExecSrchOffThread(runner, request, observer, sink).end, SearchOutcome::End::Completed);
            EXPECT_EQ(oneByOne.measured, batches ? 0 : models[rfDuplicates].count());
            EXPECT_EQ(models[rfDuplicates].tag(), versions ? QStringLiteral("Ver") : QString());
            listed[batches ? 1 : 0] = rowsOf(models[rfDuplicates]);
        }
        ASSERT_EQ(listed[1].size(), 3000);
        EXPECT_EQ(listed[1], listed[0]);
        const QString sample = listed[1].first();
        EXPECT_TRUE(sample.contains(QStringLiteral("|1:"))) << qPrintable(sample); // identities known
        EXPECT_EQ(sample.endsWith(QLatin1Char('|')), !versions) << qPrintable(sample);
    }
    resetLib();
}

// A window that takes its rows slowly, noting how far the run was ahead of it.
class SlowWindowSink final : public ResultSink {
public:
    explicit SlowWindowSink(const std::atomic<std::int64_t>& handed) : m_handed(handed) {}
    void AddResultItem(int, const FileRec&, const QString&, const FileId*) override
    {
        offWindow = offWindow || !onWindowThread();
        // The first row waits until the run could have got as far ahead as it may.
        for (QElapsedTimer waited; taken == 0 && m_handed.load() < QueuedResultSink::kRowsAhead;) {
            if (!waited.isValid())
                waited.start();
            if (waited.elapsed() > 10'000)
                break;
            QThread::usleep(1000);
        }
        ++taken;
        mostAhead = std::max(mostAhead, m_handed.load() - taken);
        if (taken % 256 == 0)
            QThread::usleep(1000);
    }
    std::int64_t taken = 0;
    std::int64_t mostAhead = 0;
    bool offWindow = false;

private:
    const std::atomic<std::int64_t>& m_handed;
};

TEST(SearchBridge, TheRunWaitsForAWindowThatTakesItsRowsSlowly)
{
    constexpr std::int64_t kRows = 100'000;
    std::atomic<std::int64_t> handed{0};
    SlowWindowSink window(handed);
    platform::WorkRunner runner;
    QueuedResultSink rows(runner, window);
    const QString path = QStringLiteral("/data/folder/name.bin");
    runner.Run([&] {
        FileRec rec;
        rec.Size = 10;
        rec.DupNo = 0;
        for (std::int64_t i = 0; i < kRows; ++i) {
            rows.AddResultItem(rfDuplicates, rec, path, nullptr);
            handed.fetch_add(1);
        }
        rows.Flush();
    });
    EXPECT_FALSE(window.offWindow);
    EXPECT_EQ(window.taken, kRows);
    // At most kRowsAhead posted and waiting, one batch posted past it and one being collected.
    EXPECT_LE(window.mostAhead, QueuedResultSink::kRowsAhead + 1024);
    // The run did get ahead of the window.
    EXPECT_GE(window.mostAhead, QueuedResultSink::kRowsAhead - 1);
}

} // namespace
