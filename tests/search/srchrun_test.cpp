// The search run: the too-many-files warning, cancel during loading, and a whole run over a
// small tree with every list's content.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "platform/scriptedui.h"
#include "search/filetable.h"
#include "search/progress.h"
#include "search/protectedfolders.h"
#include "search/resultsink.h"
#include "search/srchrun.h"
#include "searchfakes.h"
#include "support/fsfixture.h"
#include "support/searchfixture.h"
#include "support/tempdir.h"
#include "support/testoptions.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <thread>

using testing_support::includeRow;
using testing_support::RecordingSink;
using testing_support::Row;
using testing_support::TempTree;
using testing_support::testOptions;

namespace {

// The scope of a run and where it lists its files.
struct RunScope {
    PathRows rows;
    std::set<int> types{stDuplicates};
    bool protect = true, hidden = true;
    ProtectedFolders folders;
    RecordingSink sink;
};

class SrchRunTest : public testing_support::SearchBoxesTest {
protected:
    void SetUp() override
    {
        SearchBoxesTest::SetUp();
        host.sink.hidden = &observer.hiddenLists;
    }

    // Runs the search on host's scope with the options as they stand; the files searched.
    std::int64_t exec(const SrchRunTuning& tuning = {})
    {
        SearchRequest request;
        request.rows = ParseScopeRows(host.rows, "Yes");
        for (int t : host.types)
            request.types.add(SrchType(t));
        request.options = SearchOptionsOf(testOptions(), host.hidden, host.protect);
        request.protectedFolders = &host.folders;
        request.tuning = tuning;
        outcome = ExecSrch(request, observer, host.sink);
        stages = observer.stages;
        observer.stages.clear();
        return outcome.filesSearched;
    }

    TempTree tree;
    RunScope host;
    testing_support::TestObserver observer;
    std::vector<StageFigures> stages;
    SearchOutcome outcome;
};

} // namespace

TEST_F(SrchRunTest, TooManyFilesWarningAboveTheThresholdOnly)
{
    tree.write("a.txt", "a");
    tree.write("b.txt", "b");
    host.rows = {includeRow(tree.path() + "/*.*")};

    EXPECT_EQ(SrchRunTuning().tooManyFiles, 200000); // the program's limit
    SrchRunTuning tuning;
    tuning.tooManyFiles = 2;
    EXPECT_EQ(exec(tuning), 2);
    EXPECT_TRUE(advice.shown.isEmpty());

    tuning.tooManyFiles = 1;
    advice.answer = mmrCancel;
    EXPECT_EQ(exec(tuning), 0);
    EXPECT_EQ(outcome.end, SearchOutcome::End::Stopped);
    EXPECT_EQ(outcome.filesCollected, 2);
    ASSERT_EQ(advice.shown.size(), 1);
    EXPECT_EQ(advice.shown[0],
              "Too many files: You are about to scan a collection of too many files, total "
              "2 files. You are warned that it may result in errors. To continue, click "
              "OK; To stop, click Cancel. \r\n\r\nRecommendation: To reduce number of files in a "
              "single search, you can set the min. file size, say 10Kb, in tab File Size as you "
              "are probably not interested in small files. You can also exclude some folders.");

    // Ticking "Don't show this dialog again." silences it until the program ends.
    advice.answer = mmrOKDontShow;
    EXPECT_EQ(exec(tuning), 2);
    EXPECT_EQ(exec(tuning), 2);
    EXPECT_EQ(advice.shown.size(), 2);

    // Never after a cancel request, never in batch mode.
    observer.tooManyFiles = 0;
    struct Batch : BatchStatus { bool isBatch() const override { return true; } } batch;
    lib().gBatch = &batch;
    EXPECT_EQ(exec(tuning), 2);
    EXPECT_EQ(advice.shown.size(), 2);
    lib().gBatch = nullptr;
}


TEST_F(SrchRunTest, CancelDuringLoadingEndsTheRunWithNothingListed)
{
    for (int i = 0; i < 20; ++i)
        tree.write(QStringLiteral("f%1.txt").arg(i), "same");
    host.rows = {includeRow(tree.path() + "/*.*")};
    host.types = {stZeroSize, stDuplicates, stSameFileName, stTruncated, stNonDuplicates};
    // The request comes from the window while the warning is shown; the warning is answered OK.
    advice.onShow = [this] { observer.cancel.cancel(); };
    SrchRunTuning tuning;
    tuning.tooManyFiles = 1;
    EXPECT_EQ(exec(tuning), 0);
    EXPECT_EQ(outcome.end, SearchOutcome::End::Cancelled);
    EXPECT_TRUE(progress().Tag.isEmpty());
    EXPECT_TRUE(host.sink.rows.empty());
}

TEST_F(SrchRunTest, TheRequestAndTheObserverAloneDecideTheRun)
{
    tree.write("a/x.bin", "same bytes");
    tree.write("b/y.bin", "same bytes");
    tree.write("c/z.bin", "other byte"); // the same size, other content
    // Program-wide state that says otherwise: size-only comparison, fuzzy, the window's
    // observer cancelled.
    observer.cancel.cancel();
    testOptions().duplicatesByContent = false;
    testOptions().comparison = ContentComparison::Fuzzy;
    progress().setIndex(4242);

    // An observer of its own: its own progress and cancel token, boxes on a script of its own.
    class OwnObserver final : public SearchObserver {
    public:
        platform::Ui& Ui() override { return ui; }
        bool ConfirmTooManyFiles(const QString&, const QString&) override { return true; }
        void ReportError(int number, const QString&) override { failures << number; }
        int AskReadError(int, const QString&) override { return platform::ansIgnore; }
        platform::ScriptedUi ui;
        QList<int> failures;
    } own;
    SearchRequest request;
    request.rows = ParseScopeRows({includeRow(tree.path() + "/*.bin")}, "Yes");
    request.types = {stDuplicates};
    request.options.duplicatesByContent = true;
    request.options.fuzzy = false;
    const SearchOutcome out = ExecSrch(request, own, host.sink);

    EXPECT_EQ(out.end, SearchOutcome::End::Completed);
    EXPECT_EQ(out.filesSearched, 3);
    QStringList listed;
    for (const Row& r : host.sink.rows)
        listed << r.path.mid(tree.path().size() + 1);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"a/x.bin", "b/y.bin"}));
    EXPECT_TRUE(own.failures.isEmpty());
    EXPECT_EQ(own.ui.count(), 0);
    EXPECT_TRUE(own.Progress().Tag.isEmpty());
    EXPECT_EQ(progress().Tag.value(), 4242);
    EXPECT_EQ(ui.count(), 0);
}


TEST_F(SrchRunTest, FileGoneBeforeLoadingGetsMinusOneAndCountsAsZeroSize)
{
    tree.write("gone.txt", "will vanish");
    tree.write("kept.txt", "kept");
    host.rows = {includeRow(tree.path() + "/*.*")};
    host.types = {stZeroSize};
    advice.onShow = [&] { QFile::remove(tree.abs("gone.txt")); };
    SrchRunTuning tuning;
    tuning.tooManyFiles = 1;
    tuning.remeasureAfterWait = std::chrono::milliseconds(0); // the user took their time
    EXPECT_EQ(exec(tuning), 2);
    ASSERT_EQ(host.sink.rows.size(), 1u);
    EXPECT_EQ(host.sink.rows[0].list, rfZeroSize);
    EXPECT_EQ(host.sink.rows[0].size, -1);
}


TEST_F(SrchRunTest, PhasesRunInTheirFixedOrderAndFillEachList)
{
    testOptions().duplicatesByContent = true;
    testOptions().sameNameWithExtension = true;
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
    EXPECT_EQ(exec(), 10);
    ::unlink(bad.constData());
    EXPECT_EQ(host.sink.namesWithExt, std::optional<bool>(true)); // the lists keep the run's way

    // Same file name, zero size, duplicates, non-duplicates, truncated files, whatever the
    // order of selection; a name that is not UTF-8 is a candidate like any other.
    std::vector<int> order;
    std::map<int, QStringList> lists;
    std::map<int, std::set<std::int32_t>> groups;
    for (const Row& r : host.sink.rows) {
        if (order.empty() || order.back() != r.list)
            order.push_back(r.list);
        lists[r.list] << r.path.mid(tree.path().size() + 1);
        groups[r.list].insert(r.dupNo);
    }
    EXPECT_EQ(order, (std::vector<int>{rfSameName, rfZeroSize, rfDuplicates, rfNonDuplicates,
                                       rfTruncated}));
    for (auto& [k, l] : lists)
        l.sort();
    EXPECT_EQ(lists[rfReadErrors].size(), 0);
    EXPECT_EQ(lists[rfSameName], (QStringList{"a/same.doc", "b/same.doc"}));
    EXPECT_EQ(lists[rfZeroSize], (QStringList{"sub/z2.txt", "z1.txt"}));
    EXPECT_EQ(lists[rfDuplicates], (QStringList{"a/dup.txt", "b/copy.txt"}));
    EXPECT_EQ(groups[rfDuplicates].size(), 1u);
    EXPECT_EQ(lists[rfNonDuplicates],
              (QStringList{"a/same.doc", "b/same.doc", QStringLiteral("bad") + QChar(0xDCFF) + ".txt",
                           "c/unique.bin", "t/large.bin", "t/small.bin"}));
    EXPECT_EQ(lists[rfTruncated], (QStringList{"t/large.bin", "t/small.bin"}));
    EXPECT_EQ(groups[rfTruncated].size(), 1u);

    // The phases hide the list they fill while they add its rows, and show it again after.
    for (const Row& r : host.sink.rows) {
        if (r.list != rfZeroSize && r.list != rfReadErrors) {
            EXPECT_TRUE(r.listHidden) << r.list << " " << r.path.toStdString();
        }
    }
    EXPECT_TRUE(observer.hiddenLists.empty());

    // Each stage reports its figures as it ends; the comparing stages tell what they read.
    QStringList names;
    std::map<QString, StageFigures> figures;
    for (const StageFigures& f : stages) {
        names << f.stage;
        figures[f.stage] = f;
    }
    EXPECT_EQ(names, (QStringList{"walk", "load", "same-name", "sort", "zero-size", "duplicates",
                                  "non-duplicates", "truncated"}));
    EXPECT_EQ(figures["walk"].files, 10);
    EXPECT_EQ(figures["same-name"].candidates, 2);
    EXPECT_EQ(figures["duplicates"].candidates, 2);
    EXPECT_GE(figures["duplicates"].bytesRead, 2 * 11);
    EXPECT_EQ(figures["truncated"].candidates, 2);
    EXPECT_GE(figures["truncated"].bytesRead, 600000);
}

// A file swapped between the walk and the comparison for another file, or for a link to or of
// its group's other file, is never listed as a duplicate: it is a read error, told in the log.
TEST_F(SrchRunTest, FileSwappedAfterTheWalkIsAReadErrorNeverItsOwnDuplicate)
{
    struct Case {
        const char* name;
        std::function<int(const QByteArray& a, const QByteArray& b)> swap;
    };
    const Case cases[] = {
        {"symbolic link", [](const QByteArray& a, const QByteArray& b) {
             return ::unlink(b.constData()) | ::symlink(a.constData(), b.constData());
         }},
        {"hard link", [](const QByteArray& a, const QByteArray& b) {
             return ::unlink(b.constData()) | ::link(a.constData(), b.constData());
         }},
        {"other file, same content", [](const QByteArray& a, const QByteArray& b) {
             const QByteArray tmp = b + ".new";
             return QFile::copy(QFile::decodeName(a), QFile::decodeName(tmp))
                        ? ::rename(tmp.constData(), b.constData())
                        : -1;
         }},
        {"FIFO", [](const QByteArray&, const QByteArray& b) {
             return ::unlink(b.constData()) | ::mkfifo(b.constData(), 0600);
         }},
    };
    for (const int byContent : {1, 0})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (byContent ? ", by content" : ", by size"));
        testOptions().duplicatesByContent = byContent != 0;
        TempTree t;
        const QString a = t.write("a.bin", QByteArray(3000, 'x'));
        const QString b = t.write("b.bin", QByteArray(3000, 'x'));
        host.rows = {includeRow(t.path() + "/*.*")};
        host.types = {stDuplicates};
        host.sink.rows.clear();
        observer.logged.clear();
        int swapped = -1;
        observer.afterWalk = [&] { swapped = c.swap(QFile::encodeName(a), QFile::encodeName(b)); };
        EXPECT_EQ(exec(), 2);
        observer.afterWalk = nullptr;
        ASSERT_EQ(swapped, 0);
        ASSERT_EQ(host.sink.rows.size(), 1u);
        EXPECT_EQ(host.sink.rows[0].list, rfReadErrors);
        EXPECT_EQ(host.sink.rows[0].path, b);
        EXPECT_TRUE(observer.logged.contains("Changed during the search: " + b)) << observer.logged.join('\n').toStdString();
    }
}

// Under the usual limit of 1,024 open files a pair 1,100 folders deep is still found and
// compared; a folder that cannot be read is counted and told in the log.
TEST_F(SrchRunTest, DeepPairUnderAHandleLimitAndUnreadableFoldersCounted)
{
    constexpr int kDepth = 1100;
    ASSERT_TRUE(testing_support::makeFolderChain(tree.path(), kDepth, {{kDepth - 1, "a"}, {kDepth, "b"}}));
    tree.write("locked/c", "same");
    ASSERT_EQ(::chmod(QFile::encodeName(tree.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(tree.abs("locked")).constData(), 0), 0);
    host.rows = {includeRow(tree.path() + "/*.*")};
    testOptions().duplicatesByContent = true;
    const auto res = testing_support::runInChild([&]() -> QString {
        const rlimit limit{1024, 1024};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return QStringLiteral("SKIP: cannot lower the open-file limit");
        if (!testing_support::becomeNobody())
            return QStringLiteral("SKIP: cannot become an unprivileged user");
        exec();
        QString out;
        int dups = 0;
        for (const Row& r : host.sink.rows)
            dups += r.list == rfDuplicates;
        if (dups != 2 || host.sink.rows.size() != 2)
            out += QStringLiteral("rows: %1, duplicates: %2\n").arg(host.sink.rows.size()).arg(dups);
        if (outcome.foldersUnreadable != 1)
            out += QStringLiteral("folders unreadable: %1\n").arg(outcome.foldersUnreadable);
        if (!observer.logged.join('\n').contains("Folder could not be read: " + tree.abs("locked") + "/ ("))
            out += "log: " + observer.logged.join('\n') + '\n';
        return out;
    });
    ::chmod(QFile::encodeName(tree.abs("locked")).constData(), 0755);
    testing_support::removeFolderChain(tree.path());
    if (res.kind == testing_support::ChildResult::Skipped)
        GTEST_SKIP() << res.text.toStdString();
    EXPECT_EQ(res.kind, testing_support::ChildResult::Ok) << res.text.toStdString();
}

// Pairs whose full paths are 4,095 bytes and longer (past what the system takes in one path)
// are compared like any other and listed by their full paths.
TEST_F(SrchRunTest, PairsAtPathsOfAnyLengthAreCompared)
{
    const QByteArray root = QFile::encodeName(tree.path()) + '/';
    const QByteArray longName(250, 'x');
    std::map<QString, int> expected; // path -> its length in bytes
    for (const int length : {4095, 4096, 5000}) {
        // Folders of 250-byte names down to where two file names fit the length exactly.
        int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QByteArray path = root + QByteArray::number(length);
        ASSERT_EQ(::mkdirat(fd, QByteArray::number(length).constData(), 0755), 0);
        int sub = ::openat(fd, QByteArray::number(length).constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = sub;
        path += '/';
        while (length - path.size() > 255) {
            ASSERT_EQ(::mkdirat(fd, longName.constData(), 0755), 0);
            sub = ::openat(fd, longName.constData(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = sub;
            ASSERT_GE(fd, 0);
            path += longName + '/';
        }
        const qsizetype nameLen = length - path.size();
        ASSERT_GE(nameLen, 2);
        for (const char first : {'a', 'b'}) {
            const QByteArray name = first + QByteArray(nameLen - 1, 'n');
            const int f = ::openat(fd, name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(f, 0);
            const QByteArray content(length, 'c');
            ASSERT_EQ(::write(f, content.constData(), std::size_t(content.size())), content.size());
            ::close(f);
            expected[QFile::decodeName(path + name)] = length;
        }
        ::close(fd);
    }
    host.rows = {includeRow(tree.path() + "/*.*")};
    host.types = {stDuplicates};
    testOptions().duplicatesByContent = true;
    EXPECT_EQ(exec(), 6);
    std::map<QString, int> listed;
    for (const Row& r : host.sink.rows) {
        EXPECT_EQ(r.list, rfDuplicates) << r.path.toStdString();
        listed[r.path] = int(QFile::encodeName(r.path).size());
    }
    EXPECT_EQ(listed, expected);
    testing_support::removeContents(tree.path());
}

// Running out of file handles just as the comparison starts is waited out: the pair is still
// compared, neither file is a read error.
TEST_F(SrchRunTest, ComparisonWaitsForFileHandlesInsteadOfFailing)
{
    tree.write("a.bin", QByteArray(5000, 'q'));
    tree.write("b.bin", QByteArray(5000, 'q'));
    host.rows = {includeRow(tree.path() + "/*.*")};
    testOptions().duplicatesByContent = true;
    const auto res = testing_support::runInChild([&]() -> QString {
        const rlimit limit{256, 256};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return QStringLiteral("SKIP: cannot lower the open-file limit");
        std::vector<int> held;
        std::thread releaser;
        bool exhausted = false;
        observer.afterWalk = [&] {
            // Every handle is taken; they come back a moment after the comparison began.
            for (int fd; (fd = ::dup(0)) >= 0;)
                held.push_back(fd);
            exhausted = errno == EMFILE;
            releaser = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                for (int fd : held)
                    ::close(fd);
            });
        };
        exec();
        if (releaser.joinable())
            releaser.join();
        if (!exhausted)
            return QStringLiteral("SKIP: the handles could not be used up");
        QString out;
        for (const Row& r : host.sink.rows)
            if (r.list != rfDuplicates)
                out += QStringLiteral("list %1: %2\n").arg(r.list).arg(r.path);
        if (host.sink.rows.size() != 2)
            out += QStringLiteral("%1 rows\n").arg(host.sink.rows.size());
        return out;
    });
    if (res.kind == testing_support::ChildResult::Skipped)
        GTEST_SKIP() << res.text.toStdString();
    EXPECT_EQ(res.kind, testing_support::ChildResult::Ok) << res.text.toStdString();
}
