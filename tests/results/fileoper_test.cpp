// The file-operation engine on real files and a real result list: the last-copy guard per list,
// the snapshot, the questions, the emptied folders, the destination checks, the content proofs
// of session rows and the report. The fault table and the deletes on worker threads are in
// fileoper_faults_test.cpp.

#include <gtest/gtest.h>

#include "fakehost.h"
#include "fileoperfixture.h"
#include "foundation/canceltoken.h"
#include "foundation/lib.h"
#include "platform/fileops.h"
#include "platform/nativepath.h"
#include "platform/scriptedui.h"
#include "platform/shell.h"
#include "results/fileoper.h"
#include "results/resultmodel.h"
#include "results/rowtext.h"
#include "support/casename.h"
#include "support/fsfixture.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testing_support::TempTree;
using namespace fileoper_test;

TEST(FileOperPaths, BuildDirStructPath2)
{
    const struct {
        const char* dest;
        const char* src;
        const char* want;
    } rows[] = {
        {"/keep", "/photos/2004/a.jpg", "/keep/photos/2004/a.jpg"},
        {"/keep/", "/photos/2004/a.jpg", "/keep/photos/2004/a.jpg"},
        {"/", "/a/b.txt", "/a/b.txt"},
        {"", "/a/b.txt", "/a/b.txt"},
        {"/mnt/usb", "/home/u/x", "/mnt/usb/home/u/x"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(BuildDirStructPath2(QString::fromUtf8(r.dest), QString::fromUtf8(r.src)),
                  QString::fromUtf8(r.want))
            << r.dest << " " << r.src;
}

TEST(FileOperPaths, DestinationProblems)
{
    TempTree t;
    const QString file = t.write(QStringLiteral("f"), "x");
    const QString ok[] = {t.path(), t.abs(QStringLiteral("missing/deeper"))};
    for (const QString& d : ok)
        EXPECT_EQ(DestinationProblem(d), QString()) << d.toStdString();
    const QString bad[] = {QString(), QStringLiteral("  "), QStringLiteral("relative/x"),
                           QStringLiteral("/usr/share/x"), QStringLiteral("/ETC/x"), file};
    for (const QString& d : bad)
        EXPECT_NE(DestinationProblem(d), QString()) << d.toStdString();
}

TEST(FileOperReportTexts, RemovedFoldersAndReport)
{
    QStringList twenty, more;
    for (int i = 0; i < 21; ++i)
        (i < 20 ? twenty : more) << QStringLiteral("/d%1").arg(i);
    const QString t20 = RemovedFoldersText(twenty);
    EXPECT_TRUE(t20.startsWith("The following empty directories were removed:\r\n\r\n/d0\r\n"));
    EXPECT_TRUE(t20.endsWith("/d19\r\n\r\nTotal directories: 20"));
    EXPECT_FALSE(t20.contains("and more"));
    const QString t21 = RemovedFoldersText(twenty + more);
    EXPECT_TRUE(t21.endsWith("/d19\r\n and more ...\r\nTotal directories: 21"));
    EXPECT_FALSE(t21.contains("/d20"));
    EXPECT_EQ(RemovedFoldersText({}), QString());

    FileOperReport r;
    r.op = fotMove;
    for (int i = 0; i < 25; ++i) {
        FileOperItem it;
        it.path = QStringLiteral("/f%1").arg(i);
        it.outcome.result = i < 2 ? FileResult::Done : i < 3 ? FileResult::Gone : FileResult::Failed;
        it.outcome.reason = QStringLiteral("why%1").arg(i);
        r.items.push_back(it);
    }
    const QString text = FileOperReportText(r);
    EXPECT_TRUE(text.startsWith("Not every marked file was moved."));
    EXPECT_TRUE(text.contains("Done: 2\r\nAlready gone: 1\r\nFailed: 22\r\n"));
    EXPECT_TRUE(text.contains("/f3: failed, why3\r\n"));
    EXPECT_TRUE(text.contains("/f22: failed"));
    EXPECT_FALSE(text.contains("/f23:"));
    EXPECT_TRUE(text.endsWith(" and more ...\r\n"));
    EXPECT_FALSE(text.contains("/f0:")); // done and gone files are not listed
    r.items.resize(3);
    EXPECT_EQ(FileOperReportText(r), QString()); // all done or gone: no report

    // The heading names what was asked, also when no file was done.
    FileOperReport trash;
    trash.op = fotDelete;
    trash.toTrash = true;
    FileOperItem left;
    left.path = QStringLiteral("/tmpfs/f");
    left.outcome.result = FileResult::Failed;
    left.outcome.reason = QStringLiteral("no trash on this file system");
    trash.items.push_back(left);
    EXPECT_TRUE(FileOperReportText(trash).startsWith("Not every marked file was moved to the trash."));
    trash.toTrash = false;
    EXPECT_TRUE(FileOperReportText(trash).startsWith("Not every marked file was deleted."));
}

// ---- The last-copy guard per list --------------------------------------------------------------

namespace {

struct GuardRow {
    int group;
    bool marked;
    bool present;  // false: the file is removed after listing
    int time = 0;  // seconds after a fixed time: the newest has the largest
    int size = 0;  // > 0: the beginning of one content, so the files begin with one another
};

struct GuardCase {
    const char* name;
    int frame;
    std::vector<GuardRow> rows;
    const char* names; // names of the rows' files (list 2 groups by name), "" = distinct names
    bool asked;        // the question comes
    int answer;        // ansYes / ansNo / ansCancel
    std::vector<FileResult> want; // per marked row, in order
    const char* noKeeps = "";     // a part of the question that tells what No keeps
};
void PrintTo(const GuardCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

const GuardCase kGuard[] = {
    {"zero_size_list_is_never_asked", 0, {{-1, true, true}, {-1, true, true}}, "", false, 0,
     {FileResult::Done, FileResult::Done}},
    {"group_keeps_an_unmarked_copy", 1, {{1, true, true}, {1, false, true}}, "", false, 0,
     {FileResult::Done}},
    // No keeps one file of each group that would be left without a copy, and deletes the rest.
    {"all_marked_answer_no_keeps_the_first_of_equal_times", 1,
     {{1, true, true}, {1, true, true}, {2, true, true}, {2, false, true}}, "", true, ansNo,
     {FileResult::LastCopy, FileResult::Done, FileResult::Done}, "keep one file of each group (the newest)"},
    {"answer_no_keeps_the_newest", 1,
     {{1, true, true, 0}, {1, true, true, 50}, {1, true, true, 20}, {2, true, true, 0}, {2, true, true, 9}},
     "", true, ansNo,
     {FileResult::Done, FileResult::LastCopy, FileResult::Done, FileResult::Done, FileResult::LastCopy}},
    {"same_name_answer_no_keeps_the_newest", 2, {{-1, true, true, 0}, {-1, true, true, 10}}, "x.txt,X.TXT",
     true, ansNo, {FileResult::Done, FileResult::LastCopy}, "(the newest)"},
    // Of truncated files the largest stays, the one the others are beginnings of, newer or not.
    {"truncated_answer_no_keeps_the_largest", 3,
     {{4, true, true, 50, 2000}, {4, true, true, 0, 3000}, {4, true, true, 90, 1000}}, "", true, ansNo,
     {FileResult::Done, FileResult::LastCopy, FileResult::Done}, "keep one file of each group (the largest)"},
    {"non_duplicates_answer_no_keeps_each", 4, {{-1, true, true}, {-1, true, true, 5}}, "", true, ansNo,
     {FileResult::LastCopy, FileResult::LastCopy}, "No: keep them and delete the rest."},
    {"all_marked_answer_yes", 1, {{1, true, true}, {1, true, true}}, "", true, ansYes,
     {FileResult::Done, FileResult::Done}},
    {"all_marked_answer_cancel", 1, {{1, true, true}, {1, true, true}, {2, true, true}, {2, false, true}},
     "", true, ansCancel, {FileResult::Cancelled, FileResult::Cancelled, FileResult::Cancelled}},
    {"unmarked_copy_vanished", 3, {{5, true, true}, {5, false, false}}, "", true, ansNo,
     {FileResult::LastCopy}},
    {"same_name_list_groups_by_name", 2, {{-1, true, true}, {-1, false, true}, {-1, true, true}},
     "x.txt,X.TXT,other.txt", true, ansNo, {FileResult::Done, FileResult::LastCopy}},
    {"non_duplicates_stand_alone", 4, {{-1, true, true}, {-1, false, true}}, "", true, ansNo,
     {FileResult::LastCopy}},
};

class FileOperGuard : public ::testing::TestWithParam<GuardCase> {};

} // namespace

TEST_P(FileOperGuard, AsksOnceAndKeepsWhatIsAnswered)
{
    const GuardCase& c = GetParam();
    TempTree t;
    ResultModel m;
    const QStringList names = QString::fromUtf8(c.names).split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::vector<QString> paths;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        const GuardRow& row = c.rows[i];
        const QString name = i < std::size_t(names.size()) ? names[int(i)] : QStringLiteral("f%1.bin").arg(i);
        const QString p = t.write(QStringLiteral("d%1/%2").arg(i).arg(name),
                                  row.size > 0 ? content(99, row.size) : content(int(i)));
        ASSERT_TRUE(testing_support::setMTime(p, 1600000000 + row.time));
        addRow(m, p, row.group, row.marked);
        paths.push_back(p);
        if (!row.present)
            QFile::remove(p);
    }
    ScriptedUi ui;
    UiGuard g(&ui);
    if (c.asked)
        ui.expectMessage(c.answer, QStringLiteral("last copies"));
    const FileOperReport rep = DoFileOper(m, c.frame,
        {.op = fotDelete, .toRecycleBin = false, .yesToAll = true});
    int questions = 0;
    for (const Prompt& p : ui.prompts()) {
        if (!p.text.contains(QStringLiteral("last copies")))
            continue;
        ++questions;
        EXPECT_EQ(p.defaultAnswer, ansNo); // Enter keeps the last copies
        EXPECT_TRUE(p.text.contains(QString::fromUtf8(c.noKeeps))) << p.text.toStdString();
    }
    EXPECT_EQ(questions, c.asked ? 1 : 0);
    ASSERT_EQ(rep.items.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
        EXPECT_EQ(rep.items[i].outcome.result, c.want[i]) << i << " " << rep.items[i].outcome.reason.toStdString();
        EXPECT_EQ(QFileInfo::exists(rep.items[i].path), c.want[i] != FileResult::Done) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FileOperGuard, ::testing::ValuesIn(kGuard), testing_support::CaseName());

TEST(FileOperGuardBatch, BatchKeepsLastCopiesWithoutAsking)
{
    TempTree t;
    ResultModel m;
    addRow(m, t.write(QStringLiteral("a/x"), content(1)), 1, true);
    addRow(m, t.write(QStringLiteral("b/x"), content(1)), 1, true);
    ScriptedUi ui(ScriptedUi::Fallback::Accept);
    UiGuard g(&ui);
    const FileOperReport rep = DoFileOper(m, 1,
        {.op = fotDelete, .toRecycleBin = false, .yesToAll = true, .batch = true});
    EXPECT_EQ(rep.count(FileResult::LastCopy), 2);
    EXPECT_EQ(m.count(), 2);
    for (const Prompt& p : ui.prompts())
        EXPECT_FALSE(p.text.contains(QStringLiteral("last copies")));
}

// The same-name list's groups are the ones its search made: "File extension" changed after the
// search regroups nothing.
TEST(FileOperGuard, SameNameGroupsFollowTheSearchNotTheOptionNow)
{
    TempTree t;
    ResultModel m;
    const QString txt = t.write(QStringLiteral("a/report.txt"), content(1));
    addRow(m, txt, -1, true);
    addRow(m, t.write(QStringLiteral("b/report.doc"), content(2)), -1, false);
    m.setNamesWithExtension(true); // searched with extensions: two groups of one
    ScriptedUi ui;
    UiGuard g(&ui);
    ui.expectMessage(ansNo, QStringLiteral("last copies"));
    const FileOperReport rep = DoFileOper(m, 2,
        {.op = fotDelete, .toRecycleBin = false, .yesToAll = true});
    ASSERT_EQ(rep.items.size(), 1u);
    EXPECT_EQ(rep.items[0].outcome.result, FileResult::LastCopy);
    EXPECT_TRUE(QFileInfo::exists(txt));
}

// A second row of the very file being deleted (a session may list a file twice, or through a
// linked folder) is no copy that stays: the question still comes, and No keeps the file.
TEST(FileOperGuard, ARowOfTheSameFileIsNoCopy)
{
    struct Case {
        const char* name;
        bool viaLink; // the unmarked row reaches the file through a linked folder
        bool ids;     // the rows carry (device, inode), as after a search; not after a session load
    };
    const Case cases[] = {
        {"same_path_with_ids", false, true},
        {"same_path_without_ids", false, false},
        {"linked_folder_without_ids", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree t;
        const QString p = t.write(QStringLiteral("d/only.bin"), content(7));
        ASSERT_TRUE(QFile::link(t.abs(QStringLiteral("d")), t.abs(QStringLiteral("link"))));
        ResultModel m;
        auto add = [&](const QString& path, bool marked) {
            const int r = addRow(m, path, 1, marked);
            if (!c.ids) { // as a session loads it: the same row without the file's identity
                const std::int64_t size = m.size(r), modified = m.modified(r);
                m.removeRowsIf([&](int k) { return k == r; });
                m.appendFile(path, size, 1, modified);
                m.setMarked(m.count() - 1, marked);
            }
        };
        add(p, true);
        add(c.viaLink ? t.abs(QStringLiteral("link/only.bin")) : p, false);
        ScriptedUi ui;
        UiGuard g(&ui);
        ui.expectMessage(ansNo, QStringLiteral("last copies"));
        const FileOperReport rep = DoFileOper(m, 1,
            {.op = fotDelete, .toRecycleBin = false, .yesToAll = true});
        ASSERT_EQ(rep.items.size(), 1u);
        EXPECT_EQ(rep.items[0].outcome.result, FileResult::LastCopy);
        EXPECT_TRUE(QFileInfo::exists(p));
        EXPECT_EQ(m.count(), 2);
    }
}

// In the truncated-files list a group is its smallest file with larger files that begin with
// it: only an unmarked file that begins with all of a marked one keeps that one's bytes.
TEST(FileOperGuard, TruncatedFilesAreKeptOnlyByAFileThatBeginsWithThem)
{
    struct Case {
        const char* name;
        const char* marked; // of "lead", "big", "other" (all in one group)
        bool asked;
    };
    const Case cases[] = {
        {"the_truncated_file_goes", "lead", false},
        {"the_whole_file_would_stay_only_truncated", "big", true},
        {"a_larger_file_that_differs_from_the_kept_one", "other", true},
    };
    const QByteArray whole = content(11, 900000);
    QByteArray other = whole.left(800000);
    other[700000] = char(other[700000] ^ 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree t;
        ResultModel m;
        for (const auto& [name, bytes] : {std::pair<const char*, QByteArray>{"lead", whole.left(600000)},
                                          {"big", whole}, {"other", other}})
            addRow(m, t.write(QString::fromLatin1(name), bytes), 4, qstrcmp(name, c.marked) == 0);
        ScriptedUi ui;
        UiGuard g(&ui);
        if (c.asked)
            ui.expectMessage(ansNo, QStringLiteral("last copies"));
        const FileOperReport rep = DoFileOper(m, 3,
            {.op = fotDelete, .toRecycleBin = false, .yesToAll = true});
        ASSERT_EQ(rep.items.size(), 1u);
        EXPECT_EQ(rep.items[0].outcome.result, c.asked ? FileResult::LastCopy : FileResult::Done);
        EXPECT_EQ(QFileInfo::exists(t.abs(QString::fromLatin1(c.marked))), c.asked);
        int questions = 0;
        for (const Prompt& p : ui.prompts())
            questions += p.text.contains(QStringLiteral("last copies"));
        EXPECT_EQ(questions, c.asked ? 1 : 0);
    }
}

// The comparison of truncated files reads them with the progress showing, and Cancel during it
// stops the whole run before any question and with no file touched.
TEST(FileOperGuard, CancelDuringTheTruncatedComparisonTouchesNothing)
{
    TempTree t;
    ResultModel m;
    const QByteArray whole = content(11, 900000);
    const QString lead = t.write(QStringLiteral("lead"), whole.left(600000));
    const QString big = t.write(QStringLiteral("big"), whole);
    addRow(m, lead, 4, false);
    addRow(m, big, 4, true);
    addRow(m, t.write(QStringLiteral("other"), whole.left(800000)), 4, false);
    ScriptedUi ui;
    UiGuard g(&ui);
    FakeResultHost host;
    FileOperEnv env;
    env.host = &host;
    int busy = 0;
    // Cancel is clicked as soon as the window shows its busy state.
    CancelToken cancel;
    env.cancel = &cancel;
    env.setBusy = [&](bool on) {
        busy += on ? 1 : -1;
        if (on)
            cancel.cancel();
    };
    const FileOperReport rep = DoFileOper(m, 3,
        {.op = fotDelete, .toRecycleBin = false, .yesToAll = true}, env);
    EXPECT_TRUE(ui.prompts().isEmpty());
    EXPECT_FALSE(rep.ran);
    ASSERT_EQ(rep.items.size(), 1u);
    EXPECT_EQ(rep.items[0].outcome.result, FileResult::Cancelled);
    EXPECT_TRUE(QFileInfo::exists(big));
    EXPECT_EQ(m.count(), 3);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(host.events.filter(QStringLiteral("timer")),
              QStringList({QStringLiteral("timer on"), QStringLiteral("timer off")}));
    EXPECT_EQ(host.status, QStringLiteral("Cancelled; no file was touched."));
}

// ---- Snapshot, rows and the questions -----------------------------------------------------------

TEST(FileOperRun, RowsGoOnlyForDoneAndGoneAndMarksLaterDoNotCount)
{
    TempTree t;
    ResultModel m;
    const QString a = t.write(QStringLiteral("s/a"), content(1));
    const QString b = t.write(QStringLiteral("s/b"), content(2));
    const QString c = t.write(QStringLiteral("s/c"), content(3));
    const QString keep = t.write(QStringLiteral("k/k"), content(4));
    addRow(m, a, -1, true);
    addRow(m, b, -1, true);
    addRow(m, c, -1, true);
    addRow(m, keep, -1, false);
    QFile::remove(b);                                         // gone
    QFile f(c);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("x");                                             // changed
    f.close();
    const QString dest = t.mkdir(QStringLiteral("dest"));
    ScriptedUi ui;
    UiGuard g(&ui);
    RecordingShell shell;
    Shell* prevShell = setShell(&shell);
    FakeResultHost host;
    FileOperEnv env;
    env.host = &host;
    int cleared = 0;
    env.clrPreview = [&] { ++cleared; };
    // A mark changed while the files are worked on does not count.
    env.setBusy = [&](bool busy) { if (busy) m.setMarked(3, true); };
    const FileOperReport rep = DoFileOper(m, 4,
        {.op = fotMove, .destination = dest, .removeEmptyDirs = true, .openDestination = true}, env);
    setShell(prevShell);
    EXPECT_EQ(cleared, 1);
    ASSERT_EQ(rep.items.size(), 3u);
    EXPECT_EQ(rep.items[0].outcome.result, FileResult::Done);
    EXPECT_EQ(rep.items[1].outcome.result, FileResult::Gone);
    EXPECT_EQ(rep.items[2].outcome.result, FileResult::Changed);
    EXPECT_TRUE(QFileInfo::exists(keep));
    ASSERT_EQ(m.count(), 2); // a (done) and b (gone) left the list
    EXPECT_EQ(m.fullPath(0), c);
    EXPECT_EQ(m.fullPath(1), keep);
    // One report (a file was left), naming the changed file; no destination opened (not all done).
    ASSERT_GE(ui.count(), 1);
    EXPECT_TRUE(ui.prompts().last().text.contains(c + QStringLiteral(": changed")));
    EXPECT_TRUE(shell.calls.isEmpty());
    EXPECT_FALSE(host.timerOn);
    // The emptied folder "s" is not empty (c stays): not removed, no box about it.
    EXPECT_TRUE(QFileInfo(t.abs(QStringLiteral("s"))).isDir());
}

TEST(FileOperRun, QuestionsPermanentDeleteFoldersAndOpenDestination)
{
    TempTree t;
    const QString a = t.write(QStringLiteral("s/a"), content(1));
    ScriptedUi ui;
    UiGuard g(&ui);
    {
        // Permanent delete without yes to all asks once more; No does nothing.
        ResultModel m;
        addRow(m, a, -1, true);
        ui.expectMessage(ansNo, QStringLiteral("deleted permanently"));
        const FileOperReport rep = DoFileOper(m, 0, {.op = fotDelete, .toRecycleBin = false});
        ASSERT_EQ(ui.count(), 1);
        EXPECT_EQ(ui.prompts()[0].defaultAnswer, ansNo); // Enter deletes nothing
        EXPECT_FALSE(rep.ran);
        EXPECT_TRUE(QFileInfo::exists(a));
        EXPECT_EQ(m.count(), 1);
    }
    {
        // Missing folders without "create folders": one question; No leaves the files.
        ResultModel m;
        addRow(m, a, -1, true);
        ui.clear();
        ui.expectMessage(ansNo, QStringLiteral("do not exist"));
        const FileOperReport rep =
            DoFileOper(m, 0,
                {.op = fotCopy, .destination = t.abs(QStringLiteral("new/deeper")),
                 .dirStruct = true, .createFolders = false});
        EXPECT_EQ(ui.count(), 2); // the question and the report
        EXPECT_EQ(rep.items[0].outcome.result, FileResult::Failed);
        EXPECT_FALSE(QFileInfo::exists(t.abs(QStringLiteral("new"))));
    }
    {
        // Yes to all answers it; copies with structure; the destination opens.
        ResultModel m;
        addRow(m, a, -1, true);
        ui.clear();
        RecordingShell shell;
        Shell* prev = setShell(&shell);
        const QString dest = t.abs(QStringLiteral("new"));
        const FileOperReport rep = DoFileOper(m, 0,
            {.op = fotCopy, .destination = dest, .dirStruct = true, .yesToAll = true,
             .createFolders = false, .openDestination = true});
        setShell(prev);
        EXPECT_EQ(ui.count(), 0);
        ASSERT_TRUE(rep.items[0].outcome.done());
        EXPECT_EQ(rep.items[0].outcome.finalPath, BuildDirStructPath2(dest, a));
        EXPECT_EQ(m.count(), 1); // a copy keeps its row
        ASSERT_EQ(shell.calls.size(), 1);
        EXPECT_EQ(shell.calls[0].target, dest);
    }
    {
        // A refused destination: one box, nothing done.
        ResultModel m;
        addRow(m, a, -1, true);
        ui.clear();
        const FileOperReport rep = DoFileOper(m, 0,
            {.op = fotMove, .destination = QStringLiteral("relative"), .yesToAll = true});
        EXPECT_FALSE(rep.refusal.isEmpty());
        EXPECT_EQ(ui.count(), 1);
        EXPECT_TRUE(QFileInfo::exists(a));
    }
}

TEST(FileOperRun, ADestinationReachedThroughALinkIsTheFolderItNames)
{
    TempTree t;
    t.mkdir(QStringLiteral("real"));
    ASSERT_TRUE(QFile::link(t.abs(QStringLiteral("real")), t.abs(QStringLiteral("link"))));
    ScriptedUi ui;
    UiGuard g(&ui);
    for (const bool move : {true, false}) {
        SCOPED_TRACE(move ? "move" : "copy");
        const QString a = t.write(QStringLiteral("s/a%1").arg(move), content(move ? 1 : 2));
        ResultModel m;
        addRow(m, a, -1, true);
        const QString link = t.abs(QStringLiteral("link"));
        const FileOperReport rep =
            DoFileOper(m, 0, {.op = move ? fotMove : fotCopy, .destination = link, .yesToAll = true});
        ASSERT_EQ(rep.items.size(), 1u);
        EXPECT_EQ(rep.items[0].outcome.result, FileResult::Done) << rep.items[0].outcome.reason.toStdString();
        EXPECT_TRUE(QFileInfo(t.abs(QStringLiteral("real/a%1").arg(move))).isFile());
        EXPECT_EQ(QFileInfo::exists(a), !move);
    }
    {
        // A link into a searched folder is inside it.
        const QString a = t.write(QStringLiteral("real/b"), content(3));
        ResultModel m;
        addRow(m, a, -1, true);
        FileOperRequest q;
        q.op = fotMove;
        q.destination = t.abs(QStringLiteral("link"));
        q.yesToAll = q.createFolders = true;
        q.searchedFolders = {t.abs(QStringLiteral("real"))};
        q.refuseInsideSearched = true;
        ui.clear();
        const FileOperReport rep = DoFileOper(m, 0, q);
        EXPECT_TRUE(rep.refusal.contains(QStringLiteral("inside the searched folder")))
            << rep.refusal.toStdString();
    }
}

TEST(FileOperRun, RemovesOnlyEmptiedDirectParents)
{
    TempTree t;
    ResultModel m;
    // 21 folders emptied by the run, one that keeps a file, and a parent that becomes empty only
    // through the removal of its child (it stays).
    for (int i = 0; i < 21; ++i)
        addRow(m, t.write(QStringLiteral("p/d%1/f").arg(i, 2, 10, QLatin1Char('0')), content(i)), -1, true);
    addRow(m, t.write(QStringLiteral("busy/f"), content(30)), -1, true);
    t.write(QStringLiteral("busy/stays"), "x");
    ScriptedUi ui;
    UiGuard g(&ui);
    const FileOperReport rep = DoFileOper(m, 0,
        {.op = fotDelete, .toRecycleBin = false, .yesToAll = true, .removeEmptyDirs = true});
    EXPECT_EQ(rep.removedFolders.size(), 21);
    EXPECT_TRUE(QFileInfo(t.abs(QStringLiteral("busy"))).isDir());
    EXPECT_TRUE(QFileInfo(t.abs(QStringLiteral("p"))).isDir());
    ASSERT_EQ(ui.count(), 1); // the summary; all files done: no report
    EXPECT_TRUE(ui.prompts()[0].text.endsWith("Total directories: 21"));
    EXPECT_EQ(m.count(), 0);
}

TEST(FileOperRun, CancelStopsBetweenFiles)
{
    TempTree t;
    ResultModel m;
    for (int i = 0; i < 5; ++i)
        addRow(m, t.write(QStringLiteral("s/f%1").arg(i), content(i)), -1, true);
    ScriptedUi ui;
    UiGuard g(&ui);
    FileOperEnv env;
    FakeResultHost host;
    env.host = &host;
    // The cancel request comes while the run shows its busy state (as a click on Cancel would).
    CancelToken cancel;
    env.cancel = &cancel;
    env.setBusy = [&](bool busy) { if (busy) cancel.cancel(); };
    const FileOperReport rep = DoFileOper(m, 0,
        {.op = fotDelete, .toRecycleBin = false, .yesToAll = true}, env);
    EXPECT_EQ(rep.count(FileResult::Cancelled), 5);
    EXPECT_EQ(m.count(), 5);
    EXPECT_EQ(host.status, QStringLiteral("0 files deleted. 5 not deleted."));
}

// A stop request made while the run plans (a batch run's stop signal) stops it before its
// first file, on one thread and on several, and so does one made before the run began (a batch
// run's token, set by a signal before its removal); the cancelled token of another run (a
// search cancelled before) does not stop it.
TEST(FileOperRun, AStopRequestCountsForTheRunItComesIn)
{
    enum When { DuringPlan, BeforeTheRun, AnotherRun };
    for (const int workers : {1, 4}) {
        for (const When when : {DuringPlan, BeforeTheRun, AnotherRun}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, case " << int(when));
            const bool stops = when != AnotherRun;
            TempTree t;
            ResultModel m;
            for (int i = 0; i < 80; ++i)
                addRow(m, t.write(QStringLiteral("s/f%1").arg(i), content(i, 10)), -1, true);
            ScriptedUi ui;
            UiGuard g(&ui);
            FileOperEnv env;
            CancelToken cancel, other;
            env.cancel = &cancel;
            if (when == DuringPlan)
                env.clrPreview = [&cancel] { cancel.cancel(); };
            else if (when == BeforeTheRun)
                cancel.cancel();
            else
                other.cancel();
            FileOperRequest q;
            q.op = fotDelete;
            q.toRecycleBin = false;
            q.yesToAll = true;
            q.workers = workers;
            q.batch = when == BeforeTheRun;
            const FileOperReport rep = DoFileOper(m, 0, q, env);
            EXPECT_EQ(rep.count(FileResult::Cancelled), stops ? 80 : 0);
            EXPECT_EQ(m.count(), stops ? 80 : 0);
            EXPECT_EQ(QDir(t.abs(QStringLiteral("s"))).entryList(QDir::Files).size(),
                      stops ? 80 : 0);
        }
    }
}

// When the files are worked the status line tells the outcome, not the last progress count,
// and the progress timer is off before any box of the run's end (removed folders, report).
TEST(FileOperRun, TheStatusLineTellsTheOutcome)
{
    TempTree t;
    ResultModel m;
    for (int i = 0; i < 3; ++i)
        addRow(m, t.write(QStringLiteral("s/f%1").arg(i), content(i)), -1, true);
    QFile::remove(t.abs(QStringLiteral("s/f2")));
    ScriptedUi ui(ScriptedUi::Fallback::Accept);
    UiGuard g(&ui);
    FakeResultHost host;
    FileOperEnv env;
    env.host = &host;
    const FileOperReport rep = DoFileOper(m, 0,
        {.op = fotDelete, .toRecycleBin = false, .yesToAll = true, .removeEmptyDirs = true}, env);
    EXPECT_EQ(host.status, QStringLiteral("2 files deleted. 1 already gone."));
    EXPECT_FALSE(host.timerOn);
    ASSERT_FALSE(rep.removedFolders.isEmpty());
    EXPECT_EQ(host.events.filter(QStringLiteral("timer")),
              QStringList({QStringLiteral("timer on"), QStringLiteral("timer off")}));
}

TEST(FileOperRows, FileIdAndRename)
{
    ResultModel m;
    m.appendFile(QStringLiteral("/a/x.txt"), 10, 1, 100, nullptr, 7, 42);
    ResultModel::RowData d;
    d.name = QStringLiteral("y.txt");
    d.folder = QStringLiteral("/b/");
    d.modified = kNoDate;
    ASSERT_TRUE(m.appendRow(d));
    std::uint64_t dev = 0, ino = 0;
    ASSERT_TRUE(m.fileId(0, dev, ino));
    EXPECT_EQ(dev, 7u);
    EXPECT_EQ(ino, 42u);
    EXPECT_FALSE(m.fileId(1, dev, ino)); // a session row does not know its inode
    m.setMarked(0, true);
    const std::uint32_t id = m.rowId(0);
    int changes = 0;
    QObject::connect(&m, &ResultModel::dataChanged, [&] { ++changes; });
    m.setName(0, QStringLiteral("renamed.txt"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(m.fullPath(0), QStringLiteral("/a/renamed.txt"));
    EXPECT_EQ(m.rowId(0), id);
    EXPECT_TRUE(m.isMarked(0));
    EXPECT_EQ(m.size(0), 10);
}

// Files whose names are not UTF-8 are acted on by their very bytes: deleted, moved with their
// folder structure and copied, each ending where its bytes say.
TEST(FileOperNames, NamesThatAreNotUtf8AreActedOnByTheirBytes)
{
    TempTree t;
    ScriptedUi ui;
    UiGuard guard(&ui);
    resetLib();
    const QByteArray root = toNative(t.path());
    const QByteArray body = content(7);
    struct Case {
        FileOpType op;
        QByteArray name;
    };
    const Case cases[] = {
        {fotDelete, "src/\xe9t\xe9/caf\xe9.txt"},
        {fotMove, "src/\xe9t\xe9/x\xff.bin"},
        {fotCopy, "src/plain/y\xfe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toHex().toStdString());
        const QString path = t.writeBytes(c.name, body);
        ResultModel m;
        addRow(m, path, -1, true);
        FileOperRequest q;
        q.op = c.op;
        q.toRecycleBin = false;
        q.yesToAll = true;
        q.destination = t.abs(QStringLiteral("dest"));
        q.dirStruct = true;
        const FileOperReport rep = DoFileOper(m, 0, q); // list 0: no last-copy question
        ASSERT_EQ(rep.items.size(), 1u);
        EXPECT_EQ(rep.items[0].outcome.result, FileResult::Done) << rep.items[0].outcome.reason.toStdString();
        struct stat st {};
        const bool sourceThere = ::lstat((root + '/' + c.name).constData(), &st) == 0;
        EXPECT_EQ(sourceThere, c.op == fotCopy);
        if (c.op != fotDelete) {
            const QByteArray target = root + "/dest" + root + '/' + c.name;
            EXPECT_EQ(toNative(rep.items[0].outcome.finalPath), target);
            EXPECT_EQ(::lstat(target.constData(), &st), 0);
            EXPECT_EQ(st.st_size, body.size());
        }
    }
}

// A loaded session can claim any file is a duplicate. Before a delete or a move takes such a
// row from the duplicates or truncated list, the file is compared with a present, unmarked
// member of its group; a file whose content does not match stays, reported as changed. Rows of
// a search that just ran keep their identity check alone.
TEST(FileOperSession, ClaimsOfALoadedSessionAreConfirmedByContent)
{
    struct Case {
        const char* name;
        int frame;
        FileOpType op;
        bool fromSession;
        QByteArray kept, marked;
        FileResult want;
    };
    const QByteArray a = content(1), b = content(2);
    const Case cases[] = {
        {"session, same bytes", 1, fotDelete, true, a, a, FileResult::Done},
        {"session, other bytes, same size", 1, fotDelete, true, a, b, FileResult::Changed},
        {"session, other bytes, move", 1, fotMove, true, a, b, FileResult::Changed},
        {"session, same bytes, move", 1, fotMove, true, a, a, FileResult::Done},
        {"session, truncated, a true beginning", 3, fotDelete, true, a, a.left(2000), FileResult::Done},
        // The delete's last-copy guard already finds no file that begins with it.
        {"session, truncated, not its beginning", 3, fotDelete, true, a, b.left(2000), FileResult::LastCopy},
        {"session, truncated, not its beginning, move", 3, fotMove, true, a, b.left(2000), FileResult::Changed},
        {"session, truncated, a true beginning, move", 3, fotMove, true, a, a.left(2000), FileResult::Done},
        {"search, identity only", 1, fotDelete, false, a, b, FileResult::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree t;
        ScriptedUi ui;
        UiGuard guard(&ui);
        resetLib();
        const QString kept = t.write(QStringLiteral("keep/f"), c.kept);
        const QString marked = t.write(QStringLiteral("outside/f"), c.marked);
        // The same time on both, as a hand-made session would claim.
        ASSERT_TRUE(testing_support::setMTime(marked, 1600000000));
        ASSERT_TRUE(testing_support::setMTime(kept, 1600000000));
        ResultModel m;
        addRow(m, kept, 0, false);
        addRow(m, marked, 0, true);
        m.setFromSession(c.fromSession);
        FileOperRequest q;
        q.op = c.op;
        q.toRecycleBin = false;
        q.yesToAll = true;
        q.destination = t.mkdir(QStringLiteral("dest"));
        const FileOperReport rep = DoFileOper(m, c.frame, q);
        ASSERT_EQ(rep.items.size(), 1u);
        EXPECT_EQ(rep.items[0].outcome.result, c.want) << rep.items[0].outcome.reason.toStdString();
        EXPECT_EQ(QFileInfo::exists(marked), c.want != FileResult::Done);
        EXPECT_TRUE(QFileInfo::exists(kept));
        // A row whose file stays keeps its row.
        EXPECT_EQ(m.count(), c.want == FileResult::Done ? 1 : 2);
    }
}

// No to the last-copy question on rows of a loaded session: the file kept of the group is the
// one the others are confirmed against, so a row whose bytes differ from it stays.
TEST(FileOperSession, TheFileNoKeepsConfirmsTheRestOfItsGroup)
{
    TempTree t;
    ScriptedUi ui;
    UiGuard guard(&ui);
    const QByteArray a = content(1), b = content(2);
    const QString older = t.write(QStringLiteral("x/f"), a);
    const QString newest = t.write(QStringLiteral("y/f"), a);
    const QString other = t.write(QStringLiteral("z/f"), b); // same size, other bytes
    ASSERT_TRUE(testing_support::setMTime(older, 1600000000));
    ASSERT_TRUE(testing_support::setMTime(newest, 1600000100));
    ASSERT_TRUE(testing_support::setMTime(other, 1600000000));
    ResultModel m;
    for (const QString& p : {older, newest, other})
        addRow(m, p, 3, true);
    m.setFromSession(true);
    ui.expectMessage(ansNo, QStringLiteral("last copies"));
    const FileOperReport rep = DoFileOper(m, 1, {.op = fotDelete, .toRecycleBin = false, .yesToAll = true});
    ASSERT_EQ(rep.items.size(), 3u);
    EXPECT_EQ(rep.items[0].outcome.result, FileResult::Done);
    EXPECT_EQ(rep.items[1].outcome.result, FileResult::LastCopy);
    EXPECT_EQ(rep.items[2].outcome.result, FileResult::Changed) << rep.items[2].outcome.reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_TRUE(QFileInfo::exists(newest));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_TRUE(FileOperReportText(rep).contains(QStringLiteral("Last copies, kept: 1")));
}
