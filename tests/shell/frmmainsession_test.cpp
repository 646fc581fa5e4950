/*
 * Tests that saving a search session, loading it back and exporting a result list behave as the
 * main window's menus promise. Dialogs are answered from a queue of scripted replies, and every
 * prompt is recorded so its title, icon and text can be checked. Shell opens are recorded the same
 * way. The fixture fills a window's path rows, search options and result lists from files in a
 * temporary tree, then flattens all of that into a string list. Comparing these snapshots shows
 * whether a load restored the window or a failure left it untouched.
 */
#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "platform/scriptedui.h"
#include "platform/shell.h"
#include "results/fileoper.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "results/rowtext.h"
#include "shell/frmmain.h"
#include "shell/pathlistmodel.h"
#include "app/sessionfile.h"
#include "app/sessionnotes.h"
#include "app/sessionsave.h"
#include "shell/settingscombos.h"
#include "support/fsfixture.h"
#include "support/tempdir.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

using namespace platform;
using testing_support::TempTree;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

class FrmMainSessionTest : public ::testing::Test {
protected:
    void SetUp() override { resetLib(); }
    // Puts the session write limit back to -1, the setting saves normally run with, so the
    // 200-byte limit one test sets cannot make later tests' saves fail.
    void TearDown() override
    {
        SetSessionWriteLimit(-1);
        resetLib();
    }

    // A file of the tree listed in list k.
    void listFile(frmMain& win, int k, const QString& rel, const QByteArray& content,
                  qint64 group, bool marked = false)
    {
        // The row takes the file's real size and modification time, so a later load's recheck
        // finds it unchanged unless a test alters it.
        const QString path = files.write(rel, content);
        const QFileInfo fi(path);
        ResultModel& m = win.Results().list(k);
        m.appendFile(path, fi.size(), group, fi.lastModified().toSecsSinceEpoch());
        // The mark goes on the row just appended, the last one in the model.
        if (marked)
            m.setMarked(m.count() - 1, true);
    }

    // A window with a scope and rows in lists 0, 1 and 4.
    void fillWindow(frmMain& win)
    {
        // One include row and one exclude row give the round trip both icon kinds and filled and
        // empty size fields to restore.
        PathRow inc;
        inc.Text = files.path() + QStringLiteral("/*.*");
        inc.SubFolder = "Yes";
        inc.MinSize = "1";
        inc.SrchTarget = "Yes";
        PathRow ex;
        ex.icon = PathRow::Exclude;
        ex.Text = files.mkdir(QStringLiteral("skip")) + QStringLiteral("/");
        ex.SubFolder = "Yes";
        win.PathList().setRows({inc, ex});
        win.SearchWidgets().chkHidden->setChecked(true);
        win.SearchWidgets().chkProtectWinDir->setChecked(false);
        // Only types 1 and 3 are checked, a mixed pattern in which a lost or swapped check state
        // shows up in the snapshot.
        for (int i = 0; i < win.SearchWidgets().lstSrchType->count(); ++i)
            win.SearchWidgets().lstSrchType->item(i)->setCheckState(
                i == 1 || i == 3 ? Qt::Checked : Qt::Unchecked);
        // The names are deliberately awkward: a comma in a folder, quotes, a leading "=", an empty
        // file. Lists 1 and 4 also get group numbers 0, 2 and -1, so each case must survive the
        // session format and the CSV export.
        listFile(win, 0, "zero", "", -1);
        listFile(win, 1, "a/x.txt", "same", 0, true);
        listFile(win, 1, "b/x.txt", "same", 0);
        listFile(win, 1, "c,d/\"q\".bin", "other", 2);
        listFile(win, 1, "c,d/=1+1", "other", 2, true);
        listFile(win, 4, "u/unique", "unique", -1);
        win.Results().ShowSrchResult();
    }

    // Starts with the model's tag, then gives one line per row with cells joined by "|" and a "
    // marked" suffix, so equal lists mean equal cell text and equal marks.
    static QStringList texts(const ResultModel& m)
    {
        QStringList out{m.tag()};
        for (int r = 0; r < m.count(); ++r) {
            QStringList cells;
            for (int c = 0; c < ResultModel::kColumnCount; ++c)
                cells << m.cellText(r, c);
            out << cells.join('|') + (m.isMarked(r) ? " marked" : "");
        }
        return out;
    }

    // Covers every part of the window a session is expected to carry, plus the session path, so a
    // single equality check covers the whole round trip.
    static QStringList windowState(frmMain& win)
    {
        QStringList s;
        for (const PathRow& r : win.PathList().rows())
            s << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(r.icon)
                     .arg(r.Text, r.SubFolder, r.MinSize, r.MaxSize, r.Date, r.SrchTarget);
        for (int i = 0; i < win.SearchWidgets().lstSrchType->count(); ++i)
            s << QString::number(win.SearchWidgets().lstSrchType->item(i)->checkState());
        s << QString::number(win.SearchWidgets().chkHidden->isChecked())
          << QString::number(win.SearchWidgets().chkProtectWinDir->isChecked());
        for (int k = 0; k < ResultLists::kListCount; ++k)
            s << texts(win.Results().list(k));
        s << win.Session().path;
        return s;
    }

    // Returns the first recorded prompt with this title, or nullptr. The pointer refers into ui's
    // list and is stale after ui.clear().
    const Prompt* prompt(const QString& title) const
    {
        for (const Prompt& p : ui.prompts())
            if (p.title == title)
                return &p;
        return nullptr;
    }

    // Replies are queued before the trigger because both dialogs run inside it: first the file
    // dialog gets the path, then the include-results question gets Yes or No.
    void saveAs(frmMain& win, const QString& path, bool withResults)
    {
        ui.expectText(path);
        ui.expectMessage(withResults ? ansYes : ansNo, "include your search result");
        win.Menus().mnuSaveAsResultList->trigger();
    }

    // Members are destroyed in reverse order, so the window is gone before the guards uninstall
    // the scripted UI and the recording shell; both stay in place for its whole life.
    ScriptedUi ui;
    UiGuard guard{&ui};
    RecordingShell shell;
    ShellGuard shellGuard{&shell};
    TempTree files;
    TempTree work;
    // Each window gets its own settings file in the scratch tree, so no test sees another's stored
    // options.
    frmMain w{nullptr, std::make_unique<SettingsStore>(work.abs("Varnelo.ini"))};
};

TEST_F(FrmMainSessionTest, ASavedSessionLoadsBackToTheSameWindow)
{
    fillWindow(w);
    // A non-default comparison is set so the test can show that the session carries it to the
    // other window.
    w.Store().options().comparison = ContentComparison::Fuzzy;
    const QString session = work.abs("s.Varnelo");
    saveAs(w, session, true);
    ASSERT_EQ(w.Session().path, session);
    EXPECT_TRUE(w.Session().includeResult);
    EXPECT_EQ(w.StatusWidgets().msgBar->text(), "Search session - " + session + " is saved.");
    const QStringList saved = windowState(w);

    // Loading into a second, fresh window proves the file alone holds the state, not anything left
    // in the saving window.
    frmMain other{nullptr, std::make_unique<SettingsStore>(work.abs("Other.ini"))};
    ui.clear();
    ui.expectText(session);
    other.Menus().mnuLoadResultList->trigger();
    // The fresh window has no open session, so no discard question comes before the load.
    EXPECT_EQ(ui.count(), 1) << ui.prompts().last().text.toStdString(); // the dialog alone
    EXPECT_EQ(ui.prompts()[0].detail, QString()); // no session yet: no folder
    EXPECT_EQ(windowState(other), saved);
    EXPECT_EQ(other.Store().options().comparison, ContentComparison::Fuzzy);
    EXPECT_TRUE(other.Session().includeResult);
    EXPECT_FALSE(other.IsSrchRunning());
    EXPECT_TRUE(other.PathWidgets().frmSelPath->isEnabled());
    EXPECT_TRUE(other.Menus().mnuSaveResultList->isEnabled());

    // The plain save writes the same bytes again, without a question.
    QFile f(session);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    ui.clear();
    other.Menus().mnuSaveResultList->trigger();
    EXPECT_EQ(ui.count(), 0);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}

TEST_F(FrmMainSessionTest, ALoadBringsBackTheComparisonTheSearchMade)
{
    // Stored values as the options dialog or a hand-edited file leave them; the search compares
    // fuzzily exactly when SameDupFuzzyMatch is -1. The session's comparison line keeps the
    // stored number of an exact comparison (1 as first stored, -1 once the dialog chose it).
    const struct {
        const char *exact, *fuzzy;
        QByteArray line;
    } stored[] = {{"0", "0", "-1 "}, {"1", "0", " 1 "}, {"-1", "0", "-1 "}, {"0", "-1", " 0 "},
                  {"-1", "-1", " 0 "}, {"7", "3", " 7 "}};
    for (const auto& c : stored) {
        SCOPED_TRACE(std::string(c.exact) + " " + c.fuzzy);
        const QString opt = SettingsStore::secOptions;
        w.Store().setValue(opt, QStringLiteral("SameDupExactMatch"), QString::fromLatin1(c.exact));
        w.Store().setValue(opt, QStringLiteral("SameDupFuzzyMatch"), QString::fromLatin1(c.fuzzy));
        LoadOptions(w.Store());
        const ContentComparison searched = w.Store().options().comparison;
        const QString session = work.abs("m.Varnelo");
        ui.clear();
        saveAs(w, session, false);
        QFile f(session);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file is split on LF only, so each line keeps its CR. Index 6 is the seventh line,
        // which holds the comparison.
        EXPECT_EQ(f.readAll().split('\n').value(6), c.line + "\r");
        f.close();
        // The live setting is switched to the other comparison before loading, so the check below
        // can only pass if the load restores the value.
        w.Store().options().comparison = searched == ContentComparison::Fuzzy
            ? ContentComparison::Exact : ContentComparison::Fuzzy; // the other one
        ui.clear();
        ui.expectText(session);
        w.Menus().mnuLoadResultList->trigger();
        EXPECT_EQ(w.Store().options().comparison, searched);
    }
}

TEST_F(FrmMainSessionTest, LoadingOverAnOpenSessionAsksFirst)
{
    fillWindow(w);
    const QString session = work.abs("s.Varnelo");
    saveAs(w, session, true);
    // Marks set since the save, on results the user is working on.
    ResultModel& dups = w.Results().list(1);
    // Inverting every mark makes the window differ from the saved file, so a load that replaced it
    // would be visible.
    for (int r = 0; r < dups.count(); ++r)
        dups.setMarked(r, !dups.isMarked(r));
    // Only an open session makes the load ask first; the fresh window in the first test was not
    // asked.
    w.setSessionOpen(true);
    const QStringList before = windowState(w);

    // The first answer is No: the question is asked and the window must stay exactly as it was.
    ui.clear();
    ui.expectText(session);
    ui.expectMessage(ansNo, "discard the current search session?");
    w.Menus().mnuLoadResultList->trigger();
    const Prompt* asked = prompt("Discard search session");
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->icon, MsgIcon::Question);
    EXPECT_EQ(windowState(w), before);

    // The second answer is Yes: the saved marks come back, so the snapshot changes and the session
    // path is the loaded file.
    ui.clear();
    ui.expectText(session);
    ui.expectMessage(ansYes, "discard the current search session?");
    w.Menus().mnuLoadResultList->trigger();
    EXPECT_NE(prompt("Discard search session"), nullptr);
    EXPECT_NE(windowState(w), before);
    EXPECT_EQ(w.Session().path, session);
}

TEST_F(FrmMainSessionTest, FilesChangedSinceTheSaveAreNeverOfferedAsFresh)
{
    fillWindow(w);
    // a/x.txt now sits in two lists. It should still produce one read-error row, not two.
    listFile(w, 2, "a/x.txt", "same", 0); // also in the same-name list
    const QString session = work.abs("s.Varnelo");
    saveAs(w, session, true);
    // Gone; another size; another time; a folder in a file's place; unchanged.
    ASSERT_TRUE(QFile::remove(files.abs("b/x.txt")));
    files.write("a/x.txt", "longer now");
    ASSERT_TRUE(testing_support::setMTime(files.abs("c,d/=1+1"), 1000000000));
    ASSERT_TRUE(QFile::remove(files.abs("zero")));
    files.mkdir("zero");

    ui.clear();
    // Called directly, so no file dialog is queued; the one prompt below is the load notes.
    ASSERT_TRUE(w.LoadSrchSession(session));
    // "q".bin is left alone in its group (its partner changed): no duplicate any more.
    EXPECT_EQ(w.Results().list(1).count(), 0);
    EXPECT_EQ(w.Results().list(0).count(), 0);
    EXPECT_EQ(w.Results().list(2).count(), 0);
    const ResultModel& unique = w.Results().list(4);
    ASSERT_EQ(unique.count(), 1);
    // The row knows the file it was checked against, as after a search.
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(files.abs("u/unique")).constData(), &st), 0);
    std::uint64_t dev = 0, ino = 0;
    ASSERT_TRUE(unique.fileId(0, dev, ino));
    EXPECT_EQ(dev, std::uint64_t(st.st_dev));
    EXPECT_EQ(ino, std::uint64_t(st.st_ino));
    // Three errors: a/x.txt (counted once across lists 1 and 2), =1+1 and zero. They come out as
    // group -3 and unmarked, so no stale row stays selected for an operation.
    const ResultModel& errors = w.Results().list(5); // a/x.txt once
    ASSERT_EQ(errors.count(), 3);
    for (int r = 0; r < errors.count(); ++r) {
        EXPECT_EQ(errors.groupNo(r), -3);
        EXPECT_FALSE(errors.isMarked(r));
    }
    ASSERT_EQ(ui.count(), 1);
    EXPECT_TRUE(ui.prompts()[0].text.contains("1 file listed in the session is gone"))
        << ui.prompts()[0].text.toStdString();
    EXPECT_TRUE(ui.prompts()[0].text.contains("3 files changed since the session was saved"));
}

TEST_F(FrmMainSessionTest, ADamagedOrForeignFileChangesNothing)
{
    fillWindow(w);
    const QString session = work.abs("s.Varnelo");
    saveAs(w, session, true);
    QFile f(session);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    const QStringList before = windowState(w);

    struct Case {
        QByteArray bytes;
        const char* title;
        QString text;
    } cases[] = {
        {QByteArray(good).replace("|-True\r\n", "|-Maybe\r\n"), "Failed",
         "Loading search session failed. \r\nError : #13 line 11: \"True\" or \"False\" was "
         "expected"},
        {good.left(good.size() - 30), "Failed",
         "Loading search session failed. \r\nError : #62 line 30: the file ends here"},
        {"9.9.9\r\n" + good.mid(7), "Incorrect version",
         "File version 9.9.9 not supported. Search session can't be read."},
    };
    const QString damaged = work.abs("damaged.Varnelo");
    // Each case is loaded through the menu. It must show a critical box, leave the snapshot
    // unchanged and leave the window idle with its path frame enabled.
    for (const Case& c : cases) {
        QFile d(damaged);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly | QIODevice::Truncate));
        d.write(c.bytes);
        d.close();
        ui.clear();
        ui.expectText(damaged);
        w.Menus().mnuLoadResultList->trigger();
        const Prompt* box = prompt(c.title);
        ASSERT_NE(box, nullptr) << c.title;
        EXPECT_TRUE(box->text.startsWith(c.text)) << box->text.toStdString();
        EXPECT_EQ(box->icon, MsgIcon::Critical);
        EXPECT_EQ(windowState(w), before);
        EXPECT_FALSE(w.IsSrchRunning());
        EXPECT_TRUE(w.PathWidgets().frmSelPath->isEnabled());
    }

    // A FIFO is not waited on: it fails at once with the read failure and the version box.
    const QString fifo = work.abs("fifo.Varnelo");
    // A FIFO with no writer would block a plain open or read. The load must return false at once
    // rather than hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ui.clear();
    EXPECT_FALSE(w.LoadSrchSession(fifo));
    EXPECT_NE(prompt("Incorrect version"), nullptr);
    EXPECT_EQ(windowState(w), before);
}

TEST_F(FrmMainSessionTest, ACancelledLoadReplacesNothing)
{
    // A session long enough for the load to let events run.
    frmMain big{nullptr, std::make_unique<SettingsStore>(work.abs("Big.ini"))};
    fillWindow(big);
    ResultModel& m = big.Results().list(4);
    for (int i = 0; i < 200000; ++i)
        m.appendFile(files.path() + QStringLiteral("/many/f%1").arg(i), i, -1, 1700000000);
    const QString session = work.abs("big.Varnelo");
    saveAs(big, session, true);

    fillWindow(w);
    const QStringList before = windowState(w);
    bool busy = false, closed = true;
    QTimer::singleShot(0, &w, [&] {
        // Inside the load the window counts as searching: the path frame and plain save are
        // disabled.
        busy = w.IsSrchRunning() && !w.PathWidgets().frmSelPath->isEnabled()
               && !w.Menus().mnuSaveResultList->isEnabled();
        // Closing is refused while loading. The queued Yes then confirms the cancel, reached
        // through the search button that doubles as a cancel button.
        closed = w.close();
        ui.expectMessage(ansYes, "Are you sure you want to cancel the search?");
        w.SearchWidgets().cmdSrch->click();
    });
    ui.clear();
    EXPECT_FALSE(w.LoadSrchSession(session));
    EXPECT_TRUE(busy);
    EXPECT_FALSE(closed);
    EXPECT_NE(prompt("Cancel Search"), nullptr);
    // A cancelled load keeps everything from before and puts the button's text back.
    EXPECT_EQ(windowState(w), before);
    EXPECT_FALSE(w.IsSrchRunning());
    EXPECT_TRUE(w.PathWidgets().frmSelPath->isEnabled());
    EXPECT_EQ(w.SearchWidgets().cmdSrch->text(), "&Search");
}

TEST_F(FrmMainSessionTest, AFailedSaveKeepsTheOldSession)
{
    fillWindow(w);
    const QString session = work.abs("s.Varnelo");
    saveAs(w, session, true);
    QFile f(session);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray old = f.readAll();
    f.close();

    // A change after the save gives the next save new content, so an unchanged file can only mean
    // the failed write was kept from replacing it.
    w.Results().list(1).setMarked(1, true);
    // 200 bytes is below the session's size, so the write runs out and fails as #61 Disk full.
    SetSessionWriteLimit(200);
    ui.clear();
    w.Menus().mnuSaveResultList->trigger();
    const Prompt* box = prompt("Failed");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, "Saving Search session failed.\r\nError : #61 Disk full");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    f.close();
    // Hidden files are listed too, so any partial or temporary file left beside the session would
    // show up here.
    EXPECT_EQ(QDir(work.path()).entryList({"*.Varnelo*"}, QDir::Files | QDir::Hidden),
              QStringList{"s.Varnelo"});

    // A path row that the format cannot hold stops the save before anything is written.
    SetSessionWriteLimit(-1);
    PathRows rows = w.PathList().rows();
    // "|-" in a path row cannot be written. The save stops with one box naming the path, and the
    // old file stays byte for byte.
    rows[0].Text = files.path() + QStringLiteral("/a|-b/*.*");
    w.PathList().setRows(rows);
    ui.clear();
    w.Menus().mnuSaveResultList->trigger();
    ASSERT_EQ(ui.count(), 1);
    EXPECT_TRUE(ui.prompts()[0].text.contains("a|-b/*.*")) << ui.prompts()[0].text.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
}

TEST_F(FrmMainSessionTest, RowsWithNamesTheFormatCannotHoldAreLeftOutWithOneBox)
{
    fillWindow(w);
    // Both names hold something the format cannot hold. The save goes ahead without those two rows
    // and reports them in one box.
    listFile(w, 4, "bad|-name", "x", -1);
    listFile(w, 4, "line\nbreak", "y", -1);
    const QString session = work.abs("s.Varnelo");
    ui.clear();
    saveAs(w, session, true);
    ASSERT_EQ(ui.count(), 3); // the dialog, the question, the box
    EXPECT_EQ(ui.prompts()[2].text, "2 result rows were left out of the session: their names or "
                                    "folders hold \"|-\" or a line break, which a session file "
                                    "cannot hold. The first of them:\r\n"
                                        + files.abs("bad|-name"));
    ui.clear();
    // Only u/unique comes back in list 4; the two left-out rows were never written.
    ASSERT_TRUE(w.LoadSrchSession(session));
    EXPECT_EQ(w.Results().list(4).count(), 1);
}

// The counts in the save and load boxes read right for one and for many.
TEST(SessionNotes, OneAndManyReadRight)
{
    struct Case {
        qint64 n;
        const char* leftOut; // the save box, up to the path
        const char* gone;
        const char* changed;
    };
    // For 1 the text is singular and ends in a colon. For 2 it is plural and adds "The first of
    // them", since only one path is shown.
    const Case cases[] = {
        {1,
         "1 result row was left out of the session: its name or folder holds \"|-\" or a line "
         "break, which a session file cannot hold:\r\n/x/a|-b",
         "1 file listed in the session is gone; its row was left out.",
         "1 file changed since the session was saved, or could not be checked; it is listed under "
         "read errors, unmarked."},
        {2,
         "2 result rows were left out of the session: their names or folders hold \"|-\" or a "
         "line break, which a session file cannot hold. The first of them:\r\n/x/a|-b",
         "2 files listed in the session are gone; their rows were left out.",
         "2 files changed since the session was saved, or could not be checked; they are listed "
         "under read errors, unmarked."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(RowsLeftOutText(c.n, "/x/a|-b"), QString::fromUtf8(c.leftOut));
        SessionData data;
        SessionRecheck gone;
        gone.gone = c.n;
        EXPECT_EQ(SessionLoadNotes(data, gone), QString::fromUtf8(c.gone));
        SessionRecheck changed;
        changed.changed = c.n;
        EXPECT_EQ(SessionLoadNotes(data, changed), QString::fromUtf8(c.changed));
    }
    // An empty recheck gives an empty string, so no notes box appears.
    EXPECT_EQ(SessionLoadNotes(SessionData(), SessionRecheck()), QString()); // nothing to tell
}

TEST_F(FrmMainSessionTest, ExportWritesTheListInFrontAndOffersToOpenIt)
{
    fillWindow(w);
    // Tab 1 holds the duplicates list with four rows, the list the export takes.
    w.setCurrentTab(1);
    ASSERT_TRUE(w.ExportAllowed());
    const QString csv = work.abs("out.csv");
    ui.clear();
    ui.expectText(csv);
    ui.expectMessage(ansYes, "successfully exported");
    w.Menus().mnuExport->trigger();
    ASSERT_EQ(ui.count(), 2);
    // The first export proposes no name; after it, the last exported file is remembered.
    EXPECT_EQ(ui.prompts()[0].initialName, QString());
    EXPECT_EQ(ui.prompts()[1].text,
              "Result list is successfully exported, open it now? \r\n" + csv);
    EXPECT_EQ(ui.prompts()[1].title, "Open?");
    // Answering Yes to "Open?" makes exactly one shell call, with the exported path.
    ASSERT_EQ(shell.calls.size(), 1);
    EXPECT_EQ(shell.calls[0].target, csv);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Splitting on LF gives a header, four rows and one empty piece after the last CR LF, 6 in
    // all.
    ASSERT_EQ(lines.size(), 6); // header, four rows, nothing after the last CR LF
    EXPECT_TRUE(lines[0].startsWith("Name,In Folder,Duplicate #,Size (Bytes),Date Modified"));
    EXPECT_EQ(w.LastExportFile(), csv);

    // The next export proposes the last one; a failed one says so and keeps the old file.
    ui.clear();
    // The folder does not exist, so the export fails. The box gives the error's description, not
    // its number.
    ui.expectText(work.abs("missing/out.csv"));
    w.Menus().mnuExport->trigger();
    EXPECT_EQ(ui.prompts()[0].initialName, csv);
    const Prompt* box = prompt("Failed");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text.startsWith("Result list export failed. The file may be open in "
                                     "another program. If so, close it.\r\nError : #"));
    EXPECT_FALSE(box->text.contains("#76")); // the description, without the number

    // An empty list in front: nothing to export.
    w.setCurrentTab(2);
    EXPECT_FALSE(w.ExportAllowed());
    ui.clear();
    w.Menus().mnuExport->trigger();
    EXPECT_EQ(ui.count(), 0);
}

} // namespace

namespace {

TEST_F(FrmMainSessionTest, SaveAsWarnsAboveTenThousandRowsInAllLists)
{
    ResultModel& errors = w.Results().list(5);
    // 9999 error rows plus one row in list 0 make exactly 10000 across all lists.
    for (int i = 0; i < 9999; ++i)
        errors.appendFile(files.path() + QStringLiteral("/e%1").arg(i), 1, -3, kNoDate);
    w.Results().list(0).appendFile(files.path() + QStringLiteral("/z"), 0, -1, kNoDate);
    // The second pass adds one row to list 4, giving 10001, just past the threshold. Only that
    // count turns the question into the exclamation-icon warning.
    for (const int total : {10000, 10001}) {
        if (total == 10001)
            w.Results().list(4).appendFile(files.path() + QStringLiteral("/n"), 1, -1, kNoDate);
        ui.clear();
        saveAs(w, work.abs(QStringLiteral("s%1.Varnelo").arg(total)), false);
        const Prompt* q = prompt("Include search result");
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->buttons, MsgButtons::YesNo);
        EXPECT_EQ(q->icon, total > 10000 ? MsgIcon::Exclamation : MsgIcon::Question) << total;
        EXPECT_EQ(q->text.startsWith("WARNING: The save result list function"), total > 10000);
        EXPECT_TRUE(
            q->text.endsWith("\r\n\r\nDo you want to include your search result in addition "
                             "to search parameters?")
            == (total > 10000));
        // The scripted answer is No, so the session never includes results, whichever question
        // text was shown.
        EXPECT_FALSE(w.Session().includeResult);
    }
}

} // namespace

// A session file can list any file as a duplicate: a marked row outside the session's scope,
// of the same size and date as a listed file but with other content, survives a delete after
// the load, reported as changed; a true copy in the same session goes.
TEST_F(FrmMainSessionTest, ALoadedSessionsClaimOfEqualContentIsConfirmedBeforeADelete)
{
    TempTree outside;
    // All three files hold 16 bytes and get the same mtime. victim differs in content only and
    // lies outside the session's scope.
    const QString kept = files.write("a/keep.txt", "the real content");
    const QString copy = files.write("a/copy.txt", "the real content");
    const QString victim = outside.write("precious.txt", "other content!!!");
    for (const QString& p : {kept, copy, victim})
        ASSERT_TRUE(testing_support::setMTime(p, 1600000000));
    ResultModel& m = w.Results().list(1);
    for (const QString& p : {kept, copy, victim})
        m.appendFile(p, 16, 0, 1600000000);
    // copy and victim are marked, kept is not. The group then claims that victim duplicates kept,
    // which only a content check can disprove.
    m.setMarked(1, true);
    m.setMarked(2, true);
    w.Results().ShowSrchResult();
    const QString session = work.abs("s.Varnelo");
    saveAs(w, session, true);
    ui.clear();
    ASSERT_TRUE(w.LoadSrchSession(session));
    ResultModel& loaded = w.Results().list(1);
    ASSERT_EQ(loaded.count(), 3);
    ASSERT_EQ(loaded.markedCount(), 2);

    // The delete runs without prompts or the recycle bin. Each marked file must be confirmed
    // against the group before it is removed.
    const FileOperReport rep = DoFileOper(loaded, 1,
        {.op = fotDelete, .toRecycleBin = false, .yesToAll = true}, w.FileOperEnvironment());
    ASSERT_EQ(rep.items.size(), 2u);
    for (const FileOperItem& it : rep.items) {
        // victim is reported Changed and survives, while the true copy is deleted and the unmarked
        // kept stays.
        if (it.path == victim)
            EXPECT_EQ(it.outcome.result, FileResult::Changed) << it.outcome.reason.toStdString();
        else
            EXPECT_EQ(it.outcome.result, FileResult::Done) << it.outcome.reason.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_FALSE(QFileInfo::exists(copy));
}
