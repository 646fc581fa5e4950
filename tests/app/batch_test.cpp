/*
 * In-process tests of batch mode, running the program's own functions instead of a child process.
 * They cover how the switch and its file are parsed, how relative paths are resolved, how log
 * lines reach standard error, the same-content check over the result lists, and whole RunBatchMode
 * runs on temporary trees. Stop signals are raised at chosen file-layer calls, and two death tests
 * run in child processes. Each BatchRunTest resets the library state and the stop request first.
 * Tests that install the signal handlers put SIGTERM and SIGINT back to their defaults and reset
 * the stop request afterwards, so no signal state leaks into the next test.
 */
#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "platform/fileops.h"
#include "platform/scriptedui.h"
#include "results/resultmodel.h"
#include "results/smartmarker.h"
#include "app/batch.h"
#include "app/batchsearch.h"
#include "app/settingsstore.h"
#include "support/casename.h"
#include "support/tempdir.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <stdexcept>

using testing_support::TempTree;

namespace {

// ---- The switch ---------------------------------------------------------------------------------

struct ArgsCase {
    // The case's label for the printed test name.
    const char* name;
    QStringList args;
    // Whether ParseBatchArgs is expected to find the switch at all.
    bool present;
    const char* file;
    // True when a non-empty error text is expected.
    bool error;
};
void PrintTo(const ArgsCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

class BatchArgsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(BatchArgsTest, FindsTheSwitchAndItsFile)
{
    const ArgsCase& c = GetParam();
    const BatchArgs a = ParseBatchArgs(c.args);
    EXPECT_EQ(a.present, c.present);
    EXPECT_EQ(a.file, QString::fromUtf8(c.file));
    EXPECT_EQ(!a.error.isEmpty(), c.error);
}

// The switch counts only at the start of an argument and in any case of letters. A quoted name
// ends at its closing quote. An empty value takes the next argument, but empty quotes do not, and
// they give an error.
INSTANTIATE_TEST_SUITE_P(
    Table, BatchArgsTest,
    ::testing::Values(ArgsCase{"none", {"-x", "batch:a.ini"}, false, "", false},
                      ArgsCase{"rest of argument", {"/batch:/tmp/a.ini"}, true, "/tmp/a.ini", false},
                      ArgsCase{"capitals", {"-v", "/BATCH:a b.ini"}, true, "a b.ini", false},
                      ArgsCase{"quoted", {"/Batch:\"my file.ini\""}, true, "my file.ini", false},
                      ArgsCase{"quoted then text", {"/batch:\"a.ini\"rest"}, true, "a.ini", false},
                      ArgsCase{"next argument", {"/batch:", "s.ini", "t.ini"}, true, "s.ini", false},
                      ArgsCase{"no file", {"/batch:"}, true, "", true},
                      ArgsCase{"empty quotes", {"/batch:\"\"", "x.ini"}, true, "", true},
                      ArgsCase{"not at the start", {"x/batch:a.ini"}, false, "", false}),
    testing_support::CaseName());

// Shows that surrounding spaces are trimmed, ".." is resolved, an absolute path is kept and "~" is
// not expanded but joined like any name.
TEST(BatchArgs, RelativePathsComeFromTheCurrentFolder)
{
    EXPECT_EQ(GetAbsolutePath(QStringLiteral(" a/b.ini "), QStringLiteral("/work/here")),
              QStringLiteral("/work/here/a/b.ini"));
    EXPECT_EQ(GetAbsolutePath(QStringLiteral("../b.ini"), QStringLiteral("/work/here")), QStringLiteral("/work/b.ini"));
    EXPECT_EQ(GetAbsolutePath(QStringLiteral("/etc/b.ini"), QStringLiteral("/work")), QStringLiteral("/etc/b.ini"));
    EXPECT_EQ(GetAbsolutePath(QStringLiteral("~/b.ini"), QStringLiteral("/w")), QStringLiteral("/w/~/b.ini"));
}

// Each entry is prefixed with "Batch: " and any line feed or carriage return inside it becomes a
// space. Text from a file name therefore cannot start a line of its own, such as a false end line.
TEST(BatchLog, AFileNameWithALineBreakStaysOnItsOwnLineOnStandardError)
{
    ::testing::internal::CaptureStderr();
    BatchLogLines({QStringLiteral("list 1: trash /t/a\nBatch: end: exit code 0: done"),
                   QStringLiteral("list 1: trash /t/cr\rname: done")});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Batch: list 1: trash /t/a Batch: end: exit code 0: done\n"
                   "Batch: list 1: trash /t/cr name: done\n");
}

// ---- The same-content check ------------------------------------------------------------------------

class SetPresence final : public FilePresence {
public:
    // The paths reported present. The size and time arguments are ignored.
    QSet<QString> present_;
    bool present(const QString& path, std::int64_t, std::int64_t) const override
    {
        return present_.contains(path);
    }
};

// Splits at the last slash, keeping the slash in the folder: "/a/x" gives folder "/a/" and name
// "x". Size and time are fixed, so rows differ only by path, group and mark.
ResultModel::RowData row(const QString& path, std::int64_t group, bool marked)
{
    ResultModel::RowData r;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    r.folder = path.left(slash + 1);
    r.name = path.mid(slash + 1);
    r.group = group;
    r.size = 10;
    r.modified = 1000;
    r.marked = marked;
    return r;
}

// CheckKeptCopies returns one entry per group of the duplicates list that keeps no row which is
// unmarked in every list and present.
TEST(BatchKeptCopies, EveryKeptGroupKeepsAnUnmarkedPresentFile)
{
    struct Case {
        const char* name;
        std::vector<ResultModel::RowData> dup, same;
        QStringList present;
        int failedGroups;
    };
    // "kept file marked by name": /b/x is unmarked in list 1 but marked in list 2, so its group
    // fails. In "another kept copy is enough" /a/x is still free, so nothing fails. A wholly
    // marked group is not counted.
    const std::vector<Case> cases = {
        {"kept and present", {row("/a/x", 1, true), row("/b/x", 1, false)}, {}, {"/a/x", "/b/x"}, 0},
        {"kept file marked by name", {row("/a/x", 1, true), row("/b/x", 1, false)},
         {row("/a/x", -1, false), row("/b/x", -1, true)}, {"/a/x", "/b/x"}, 1},
        {"another kept copy is enough",
         {row("/a/x", 1, false), row("/b/x", 1, false), row("/c/y", 1, true)},
         {row("/b/x", -1, true)}, {"/a/x", "/b/x", "/c/y"}, 0},
        {"kept file gone", {row("/a/x", 1, true), row("/b/x", 1, false)}, {}, {"/a/x"}, 1},
        {"whole group marked", {row("/a/x", 1, true), row("/b/x", 1, true)}, {}, {}, 0},
        {"two groups, one bad",
         {row("/a/x", 1, true), row("/b/x", 1, false), row("/a/y", 2, false), row("/b/y", 2, true)},
         {}, {"/a/x", "/b/x", "/b/y"}, 1},
    };
    for (const Case& c : cases) {
        // Five models, with the duplicates in list 1 and the same-name rows in list 2. The lists
        // hold pointers, so the models must live until the check returns.
        std::array<ResultModel, 5> models;
        for (const auto& r : c.dup)
            models[1].appendRow(r);
        for (const auto& r : c.same)
            models[2].appendRow(r);
        BatchRemovalLists lists{};
        for (int k = 0; k < 5; ++k)
            lists[std::size_t(k)] = &models[std::size_t(k)];
        SetPresence p;
        for (const QString& s : c.present)
            p.present_.insert(s);
        const QStringList failed = CheckKeptCopies(lists, p);
        EXPECT_EQ(failed.size(), c.failedGroups) << c.name << ": " << failed.join(QLatin1Char(';')).toStdString();
    }
}

// ---- A whole run inside the process --------------------------------------------------------------

// A batch run searches with the stored options but always compares contents exactly, whatever
// the stored comparison says, and leaves the stored numbers as they are.
TEST(BatchOptions, ContentsAreComparedExactlyWhateverIsStored)
{
    struct Case {
        const char *cont, *exact, *fuzzy;
    };
    // Covers stored comparisons of sizes only or contents, with exact and fuzzy values that
    // disagree, plus out-of-range values such as "7" and "3".
    for (const Case c : {Case{"0", "1", "0"}, Case{"1", "0", "-1"}, Case{"0", "0", "-1"},
                         Case{"1", "7", "3"}}) {
        SCOPED_TRACE(testing::Message() << c.cont << ' ' << c.exact << ' ' << c.fuzzy);
        TempTree tree;
        SettingsStore store(tree.abs(QStringLiteral("Varnelo.ini")));
        const QString opt = SettingsStore::secOptions;
        store.setValue(opt, QStringLiteral("SameDupFileCont"), QString::fromLatin1(c.cont));
        store.setValue(opt, QStringLiteral("SameDupExactMatch"), QString::fromLatin1(c.exact));
        store.setValue(opt, QStringLiteral("SameDupFuzzyMatch"), QString::fromLatin1(c.fuzzy));
        store.setValue(opt, QStringLiteral("SameDupFileName"), QStringLiteral("1"));
        // The stored text is loaded into the store's options; `stored` is the snapshot that must
        // survive the batch front's adjustments.
        LoadOptions(store);
        const UserOptions stored = store.options();
        BatchSearch front;
        front.setUserOptions(store.options());
        // The front's options must compare contents exactly and keep the same-name search,
        // whatever was loaded.
        const UserOptions o = front.Options();
        EXPECT_TRUE(o.duplicatesByContent);
        EXPECT_EQ(o.comparison, ContentComparison::Exact);
        EXPECT_TRUE(o.duplicatesSameName);
        EXPECT_EQ(store.options(), stored);
        // Saving afterwards must write back the very text stored, "-1" and "7" included.
        SaveOptions(store, true);
        EXPECT_EQ(store.value(opt, QStringLiteral("SameDupFileCont")), QString::fromLatin1(c.cont));
        EXPECT_EQ(store.value(opt, QStringLiteral("SameDupExactMatch")), QString::fromLatin1(c.exact));
        EXPECT_EQ(store.value(opt, QStringLiteral("SameDupFuzzyMatch")), QString::fromLatin1(c.fuzzy));
    }
}

// Every presence probe throws, which makes the check after marking fail. The run test below
// expects that failure to stop the removal.
class ThrowingPresence final : public FilePresence {
public:
    bool present(const QString&, std::int64_t, std::int64_t) const override
    {
        throw std::runtime_error("probe failed");
    }
};

// Each test starts with a reset library and no stop request. The teardown clears gBatch before
// resetting, since tests point it at a cBatch that ends with the test body.
class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLib();
        ResetBatchStopRequest();
    }
    void TearDown() override
    {
        lib().gBatch = nullptr;
        resetLib();
    }
    platform::ScriptedUi ui;
    // Declared after ui, so the guard is built after it and destroyed before it; the prompts shown
    // during a test go to ui.
    platform::UiGuard guard{&ui};
};

TEST_F(BatchRunTest, AMarkingFailureSkipsTheRemovalAndTheUsersOptionsStay)
{
    TempTree tree;
    const QString a = tree.write(QStringLiteral("t/a/same.txt"), "identical content");
    const QString b = tree.write(QStringLiteral("t/b/same.txt"), "identical content");
    // The same size as a and b but other content, so a size-only comparison would put it in their
    // group.
    const QString c = tree.write(QStringLiteral("t/b/other.txt"), "different content"); // same size
    const QString ini = tree.write(
        QStringLiteral("batch.ini"),
        "[Id]\nFile Type=Varnelo Batch\nVersion=3.1\n[Search Path]\nPath1=" + QFile::encodeName(tree.path())
            + "/t/*.*;Yes;;;;Yes;No\n[Zovir Ozovuz - Duplicates]\nKeep at least one=yes\nFolder1="
            + QFile::encodeName(tree.path()) + "/t/a\n[Removal]\nAction=delete\nDestination=delete permanently\n"
              "Response Yes to All=yes\n");
    // The user's stored options compare sizes only. The test checks that the run compares contents
    // anyway and leaves this value stored.
    const QString store = tree.abs(QStringLiteral("Varnelo.ini"));
    {
        SettingsStore s(store);
        s.setValue(SettingsStore::secOptions, QStringLiteral("SameDupFileCont"), QStringLiteral("0"));
        s.sync();
    }

    cBatch batch;
    ThrowingPresence throwing;
    batch.setPresence(&throwing);
    // A relative name with the tree as current folder and no display, so the settings are read
    // from tree/batch.ini.
    batch.ParseCmdLine({QStringLiteral("/batch:batch.ini")}, false, tree.path());
    ASSERT_TRUE(batch.IsBatchMode());
    ASSERT_EQ(batch.Settings().refusal, BatchRefusal::None);
    lib().gBatch = &batch;
    // The error count before the run. Exactly one more error, the marking failure, is expected.
    const long long reported = ReportErrorCount();
    {
        SettingsStore settings(store);
        BatchSearch front;
        EXPECT_EQ(RunBatchMode(batch, settings, front), beIncomplete);
        EXPECT_EQ(batch.ExitCode(), beIncomplete);
        // The run compared contents although the user's option compares sizes only.
        const ResultModel& dup = front.list(1);
        // Only the two identical files are grouped, which shows the run compared contents despite
        // the stored option.
        ASSERT_EQ(dup.count(), 2);
        EXPECT_NE(dup.fullPath(0), c);
        EXPECT_NE(dup.fullPath(1), c);
        EXPECT_FALSE(settings.options().duplicatesByContent);
    }
    EXPECT_EQ(ReportErrorCount(), reported + 1); // the marking failure, answered cautiously
    // The failed check skipped the removal, so every file remains.
    for (const QString& f : {a, b, c})
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    SettingsStore after(store);
    EXPECT_EQ(after.value(SettingsStore::secOptions, QStringLiteral("SameDupFileCont")), QStringLiteral("0"));
    // The failure box is the only prompt, so the run asked nothing else.
    EXPECT_EQ(ui.count(), 1); // the failure box alone
}

// The signal is raised after the handlers are installed and before the run. The run must end with
// beIncomplete and remove nothing.
TEST_F(BatchRunTest, AStopSignalBeforeTheRemovalTouchesNothing)
{
    TempTree tree;
    const QString a = tree.write(QStringLiteral("t/a/same.txt"), "identical content");
    const QString b = tree.write(QStringLiteral("t/b/same.txt"), "identical content");
    tree.write(QStringLiteral("batch.ini"),
               "[Id]\nFile Type=Varnelo Batch\nVersion=3.1\n[Search Path]\nPath1=" + QFile::encodeName(tree.path())
                   + "/t/*.*;Yes;;;;Yes;No\n[Zovir Ozovuz - Duplicates]\nKeep at least one=yes\nFolder1="
                   + QFile::encodeName(tree.path()) + "/t/a\n[Removal]\nAction=delete\n");
    cBatch batch;
    batch.ParseCmdLine({QStringLiteral("/batch:"), QStringLiteral("batch.ini")}, false, tree.path());
    ASSERT_EQ(batch.Settings().refusal, BatchRefusal::None);
    lib().gBatch = &batch;
    InstallBatchSignalHandlers();
    std::raise(SIGTERM);
    EXPECT_TRUE(BatchStopRequested());
    {
        SettingsStore settings(tree.abs(QStringLiteral("Varnelo.ini")));
        BatchSearch front;
        RunBatchMode(batch, settings, front);
    }
    // Default handlers and a cleared request, so later tests start without this test's signal
    // state.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    ResetBatchStopRequest();
    EXPECT_EQ(batch.ExitCode(), beIncomplete);
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b));
}

// Raises SIGTERM as the first file is deleted.
class SignalAtFirstUnlink final : public platform::SysHook {
public:
    // Returns 0 for every call and raises SIGTERM only before the first Unlink, while that file is
    // in hand.
    int before(platform::SysOp op, const QByteArray&) override
    {
        if (op == platform::SysOp::Unlink && !raised) {
            raised = true;
            std::raise(SIGTERM);
        }
        return 0;
    }
    bool raised = false;
};

TEST_F(BatchRunTest, AStopSignalDuringTheRemovalFinishesTheFileInHandAndLeavesTheRest)
{
    TempTree tree;
    QStringList copies;
    for (const char* f : {"t/a/x.txt", "t/b/x.txt", "t/c/x.txt"})
        copies << tree.write(QString::fromLatin1(f), "one content in three places");
    for (int i = 0; i < 3; ++i) {
        QFile f(copies[i]);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The times are 1600000000, 1600001000 and 1600002000, so Date=older marks copies 0 and 1
        // and keeps copy 2.
        f.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000 + i * 1000), QFileDevice::FileModificationTime);
    }
    tree.write(QStringLiteral("batch.ini"),
               "[Id]\nFile Type=Varnelo Batch\nVersion=3.1\n[Search Path]\nPath1=" + QFile::encodeName(tree.path())
                   + "/t/*.*;Yes;;;;Yes;No\n[Zovir Ozovuz - Duplicates]\nDate=older\n[Removal]\nAction=delete\n"
                     "Destination=delete permanently\nResponse Yes to All=yes\n");
    cBatch batch;
    batch.ParseCmdLine({QStringLiteral("/batch:batch.ini")}, false, tree.path());
    ASSERT_EQ(batch.Settings().refusal, BatchRefusal::None);
    // The lookup finds "delete" although the section and key are written in other letter cases
    // than in the batch file.
    EXPECT_EQ(batch.Param(QStringLiteral("removal"), QStringLiteral("ACTION"), {}), QStringLiteral("delete"));
    lib().gBatch = &batch;
    InstallBatchSignalHandlers();
    SignalAtFirstUnlink hook;
    platform::SysHook* prev = platform::setSysHook(&hook);
    {
        SettingsStore settings(tree.abs(QStringLiteral("Varnelo.ini")));
        BatchSearch front;
        RunBatchMode(batch, settings, front);
    }
    platform::setSysHook(prev);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    ResetBatchStopRequest();
    EXPECT_TRUE(hook.raised);
    // One marked file was left undone, so the removal counts as failed.
    EXPECT_EQ(batch.ExitCode(), beRemovalFailed);
    // The newest stays; of the two older copies exactly one was deleted.
    EXPECT_TRUE(QFileInfo::exists(copies[2]));
    EXPECT_EQ(int(QFileInfo::exists(copies[0])) + int(QFileInfo::exists(copies[1])), 1);
}

// ---- A stop signal in the middle of the removal -------------------------------------------------

int g_testSignal = SIGTERM;

// Raises the test's signal at the n-th call of one kind of the file layer (through the counting
// hook's onStop), and remembers how many calls of that kind there were then.
class SignalAtNth final : public platform::CountingHook {
public:
    // The lambda captures nothing, so the signal it raises is read from g_testSignal, which the
    // test sets before building the hook.
    SignalAtNth(platform::SysOp kind, int n) : m_kind(kind), m_n(n)
    {
        onStop = [] { std::raise(g_testSignal); };
    }
    // When the call about to be counted is the n-th of its kind, stopAt is set to the total the
    // base will reach for it. Once the base has counted it, atSignal records the kind's count. For
    // n = 3: the count is 2 before the third Unlink, and after it atSignal is 3.
    int before(platform::SysOp op, const QByteArray& path) override
    {
        if (op == m_kind && calls[int(m_kind)] + 1 == m_n)
            stopAt = total + 1;
        const int r = CountingHook::before(op, path);
        if (stopAt == total && atSignal < 0)
            atSignal = calls[int(m_kind)];
        return r;
    }
    int atSignal = -1; // calls of the kind up to and with the one in hand at the signal

private:
    // The one kind of call counted toward n.
    platform::SysOp m_kind;
    int m_n;
};

struct StopCase {
    const char* name;
    const char* removal;     // the [Removal] section's lines
    platform::SysOp kind;    // the call that removes one file
    int n;                   // the signal comes at this call
    // SIGTERM or SIGINT; both must stop the removal the same way.
    int signal;
};
void PrintTo(const StopCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

// Gives each parameter row the BatchRunTest setup and teardown.
class BatchStopTest : public BatchRunTest, public ::testing::WithParamInterface<StopCase> {};

// Ten groups of two same-content files; the older of each is marked. The signal comes as the
// n-th file is removed: that file is finished, no other is started, and the run says so with
// exit code 4 and counts that match the files left.
TEST_P(BatchStopTest, NoFileIsStartedAfterTheSignal)
{
    const StopCase& c = GetParam();
    constexpr int kGroups = 10;
    TempTree tree;
    QStringList older;
    for (int i = 0; i < kGroups; ++i) {
        const QByteArray content = "content of group " + QByteArray::number(i);
        for (int k = 0; k < 2; ++k) {
            // Folder a gets the older copy of each group (time 1600000000) and folder b the newer
            // one, so Date=older marks the ten files under t/a.
            const QString f = tree.write(QStringLiteral("t/%1/f%2.txt").arg(k ? "b" : "a").arg(i), content);
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000 + k * 1000), QFileDevice::FileModificationTime);
            if (k == 0)
                older << f;
        }
    }
    tree.mkdir(QStringLiteral("dest"));
    QByteArray removal = c.removal;
    // %D becomes the absolute destination folder, used by the move row.
    removal.replace("%D", QFile::encodeName(tree.abs(QStringLiteral("dest"))));
    // Zero-size, same-name and portion searches are off, so exactly the ten groups are found.
    tree.write(QStringLiteral("batch.ini"),
               "[Id]\nFile Type=Varnelo Batch\nVersion=3.1\n[Search Options]\nZero Size=no\nSame File Name=no\n"
               "Portions=no\n[Search Path]\nPath1=" + QFile::encodeName(tree.abs(QStringLiteral("t")))
                   + "/*.*;Yes;;;;Yes;No\n[Zovir Ozovuz - Duplicates]\nDate=older\n[Removal]\n" + removal
                   + "Response Yes to All=yes\n");
    cBatch batch;
    batch.ParseCmdLine({QStringLiteral("/batch:batch.ini")}, false, tree.path());
    ASSERT_EQ(batch.Settings().refusal, BatchRefusal::None);
    lib().gBatch = &batch;
    InstallBatchSignalHandlers();
    g_testSignal = c.signal;
    SignalAtNth hook(c.kind, c.n);
    platform::SysHook* prev = platform::setSysHook(&hook);
    ::testing::internal::CaptureStderr();
    {
        SettingsStore settings(tree.abs(QStringLiteral("Varnelo.ini")));
        BatchSearch front;
        RunBatchMode(batch, settings, front);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    platform::setSysHook(prev);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    EXPECT_TRUE(BatchStopRequested());
    ResetBatchStopRequest();

    // Proves the signal came at the intended call before the rest is judged.
    ASSERT_EQ(hook.atSignal, c.n) << err;
    // Any call of the kind after the n-th would mean a file was started after the signal.
    EXPECT_EQ(hook.calls[int(c.kind)], c.n) << "a file was started after the signal\n" << err;
    int gone = 0;
    for (const QString& f : older)
        gone += QFileInfo::exists(f) ? 0 : 1;
    EXPECT_EQ(gone, c.n); // the file in hand was finished
    // For n = 10 every marked file was handled, so the run counts as done. Earlier, for n = 7, the
    // end line reads "marked 10, handled 7, not handled 3".
    EXPECT_EQ(batch.ExitCode(), c.n < kGroups ? beRemovalFailed : beDone);
    const std::string end = QStringLiteral("end: exit code %1; marked %2, handled %3, not handled %4")
                                .arg(batch.ExitCode())
                                .arg(kGroups)
                                .arg(c.n)
                                .arg(kGroups - c.n)
                                .toStdString();
    EXPECT_NE(err.find(end), std::string::npos) << err;
}

#define PERMANENTLY "Action=delete\nDestination=delete permanently\n"
// Deletion without a destination goes through Trash and a move through Rename; permanent deletion
// goes through Unlink.
INSTANTIATE_TEST_SUITE_P(
    Table, BatchStopTest,
    ::testing::Values(StopCase{"delete, SIGTERM at the first", PERMANENTLY, platform::SysOp::Unlink, 1, SIGTERM},
                      StopCase{"delete, SIGINT at the second", PERMANENTLY, platform::SysOp::Unlink, 2, SIGINT},
                      StopCase{"delete, SIGTERM at the seventh", PERMANENTLY, platform::SysOp::Unlink, 7, SIGTERM},
                      StopCase{"delete, SIGTERM at the last", PERMANENTLY, platform::SysOp::Unlink, 10, SIGTERM},
                      StopCase{"trash, SIGTERM at the third", "Action=delete\n", platform::SysOp::Trash, 3, SIGTERM},
                      StopCase{"move, SIGINT at the fourth", "Action=move\nDestination=%D\n", platform::SysOp::Rename,
                               4, SIGINT}),
    testing_support::CaseName());

// A stop signal that comes while a run's token goes never touches the token after it is gone:
// a thread raises the signal (its handler runs there) as the run ends and frees its token, over
// and over. Under the address sanitizer a late write is a heap-use-after-free.
namespace {

// The child of the test below: 0 when it ran through and some rounds were stopped while on.
int raceTokensWithTheHandler()
{
    InstallBatchSignalHandlers();
    // go tells the raiser which round may signal, and done tells the main thread that round's
    // handler has returned.
    std::atomic<int> go{0};
    std::atomic<int> done{0};
    std::thread raiser([&] {
        for (int i = 1; i <= 2000; ++i) {
            // Spins rather than sleeps, so the raise can land anywhere in the run's scope.
            while (go.load() != i) {
            }
            std::raise(SIGTERM); // the handler runs on this thread
            done.store(i);
        }
    });
    int cancelled = 0;
    for (int i = 1; i <= 2000; ++i) {
        ResetBatchStopRequest(); // one signal per round: never the second that ends it
        auto token = std::make_unique<CancelToken>();
        {
            // While this scope lives, a stop signal is expected to set this token; after it ends,
            // the token must no longer be reached.
            const BatchCancelScope stoppable(*token);
            go.store(i);
            if (i % 16 == 0) {
                // Now and then the run lasts until the handler has run, so that some rounds
                // are surely stopped while on, however the threads are scheduled.
                while (done.load() != i) {
                }
            } else {
                // Runs of varied length (0 to 63 fences), so the signal falls before, inside and
                // after the scope over the rounds.
                for (int spin = 0; spin < i % 64; ++spin)
                    std::atomic_signal_fence(std::memory_order_seq_cst);
            }
        }
        cancelled += token->isSet() ? 1 : 0;
        // The token is freed while the handler may still be running on the raiser thread, which is
        // the moment under test.
        token.reset();
        // Waits for this round's signal, so the next round's reset cannot come before it and each
        // round sees exactly one signal.
        while (done.load() != i) {
        }
    }
    raiser.join();
    // Exit code 92 tells the test that no round was stopped while on.
    return cancelled > 0 ? 0 : 92;
}

} // namespace

TEST(BatchSignal, ATokenIsNeverTouchedAfterItsRunEnds)
{
    // The thread-safe style runs the child by re-executing the test binary, which is needed since
    // the child starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit skips destructors and exit handlers, so the child's status is exactly the helper's
    // result.
    EXPECT_EXIT(std::_Exit(raceTokensWithTheHandler()), ::testing::ExitedWithCode(0), "");
}

// A second stop signal ends the program at once with the stop exit code: 3 while no file can
// have been touched, 4 once the removal has begun.
TEST(BatchSignal, ASecondSignalEndsTheProgramAtOnceWithTheStopExitCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int stopExit;
        int first, second;
    };
    // The exit code comes from SetBatchStopExitCode, not from the signals. The cases mix both
    // signal orders with three codes, beDone included.
    for (const Case c : {Case{beIncomplete, SIGTERM, SIGTERM}, Case{beRemovalFailed, SIGINT, SIGTERM},
                         Case{beDone, SIGTERM, SIGINT}}) {
        SCOPED_TRACE(c.stopExit);
        // The first signal must set both the stop request and the token in scope. The second must
        // end the child with the chosen code and print text containing "a second stop signal".
        EXPECT_EXIT(
            {
                ResetBatchStopRequest();
                InstallBatchSignalHandlers();
                SetBatchStopExitCode(c.stopExit);
                CancelToken run;
                const BatchCancelScope stoppable(run);
                std::raise(c.first);
                if (!BatchStopRequested() || !run.isSet())
                    std::_Exit(90);
                std::raise(c.second);
                std::_Exit(91); // not reached
            },
            ::testing::ExitedWithCode(c.stopExit), "a second stop signal");
    }
}

TEST_F(BatchRunTest, WithADisplayARefusedSwitchTellsTheUserAndStartsInteractive)
{
    TempTree tree;
    tree.write(QStringLiteral("old.ini"), "[Id]\nFile Type=Varnelo Batch\nVersion=3.0\n");
    struct Case {
        QStringList args;
        const char* text;
    };
    // A missing file, an unsupported version 3.0 and an empty switch each show one Critical
    // message. The program then does not enter batch mode.
    for (const Case& c : {Case{{"/batch:missing.ini"}, "not found! Interactive mode is used."},
                          Case{{"/batch:old.ini"}, "Batch settings file version not supported. Interactive mode is used."},
                          Case{{"/batch:"}, "names no batch settings file"}}) {
        // Cleared per case, so the count and prompts checked belong to this case alone.
        ui.clear();
        cBatch batch;
        batch.ParseCmdLine(c.args, true, tree.path());
        EXPECT_FALSE(batch.IsBatchMode());
        ASSERT_EQ(ui.count(), 1);
        EXPECT_TRUE(ui.prompts()[0].text.contains(QLatin1String(c.text))) << ui.prompts()[0].text.toStdString();
        EXPECT_EQ(ui.prompts()[0].icon, platform::MsgIcon::Critical);
    }
}

} // namespace
