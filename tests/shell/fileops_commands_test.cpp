// The main window's file commands and the confirmation dialog, answered by script, on real
// files in a temporary folder.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "platform/scriptedui.h"
#include "platform/shell.h"
#include "platform/systemfolders.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "shell/frmfileoper.h"
#include "shell/frmmain.h"
#include "shell/settingscombos.h"
#include "support/tempdir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <sys/stat.h>

using namespace platform;

namespace {

// A label's text without the break opportunities added to long names.
QString shown(const QLabel* label)
{
    QString text = label->text();
    // Each U+200B is dropped, so a long path the dialog split for wrapping compares equal to the
    // plain list().fullPath() text.
    text.remove(QChar(char16_t(0x200B)));
    return text;
}

// Fixture: a main window whose settings live in the temporary tree. User prompts go to a scripted
// UI and shell calls to a recording shell. The file operation dialog's modal show is replaced by a
// hook, so each test decides what happens while the dialog would be open.
class FileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library state is reset before and after each test, so nothing one test leaves behind
        // reaches the next.
        resetLib();
        // setShell hands back the shell it replaces; that one is kept and restored in TearDown.
        // Opening files or folders then lands in shell.calls instead of the desktop.
        m_prevShell = setShell(&shell);
        w = std::make_unique<frmMain>(
            nullptr, std::make_unique<SettingsStore>(t.abs(QStringLiteral("store.ini"))));
        // Tab index 1 shows result list 1, the list that list() and select() work on.
        w->ResultWidgets().tabMain->setCurrentIndex(1);
        // The dialog is not shown: each test scripts what happens while it would be.
        w->FileOperDialog().ShowModal = [this](frmFileOper& d) {
            // Counts the openings, so a test can tell whether a command got past its checks and
            // reached the dialog.
            ++dialogs;
            // With no script set, the hook returns with no button pressed.
            if (whileShown)
                whileShown(d);
        };
    }
    void TearDown() override
    {
        // The window goes first, while the recording shell is still installed; the previous shell
        // comes back only afterwards.
        w.reset();
        setShell(m_prevShell);
        resetLib();
    }
    ResultModel& list() { return w->Results().list(1); }
    // A real file with a row in list 1.
    int addFile(const QString& rel, const QByteArray& content, int group, bool marked)
    {
        const QString p = t.write(rel, content);
        // The real size, modification time, device and inode are stored with the row. The Rename
        // test relies on this: a file rewritten after listing no longer matches its row.
        struct stat st {};
        ::stat(QFile::encodeName(p).constData(), &st);
        list().appendFile(p, st.st_size, group, st.st_mtim.tv_sec, nullptr, st.st_dev, st.st_ino);
        // The row index is read as count()-1 after settle(), so it is the row just appended.
        list().settle();
        const int r = list().count() - 1;
        list().setMarked(r, marked);
        return r;
    }
    void select(int row)
    {
        ResultListView* v = w->ResultWidgets().lstResult[1];
        // ClearAndSelect with Rows makes this the current and only selected row, the one that
        // RenFile, OpenFile and the other single-file commands act on.
        v->selectionModel()->setCurrentIndex(list().index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    testing_support::TempTree t;
    ScriptedUi ui;
    // Declared after ui, so the guard is destroyed before the scripted UI it points to.
    UiGuard guard{&ui};
    RecordingShell shell;
    std::unique_ptr<frmMain> w;
    int dialogs = 0;
    // The script run while the dialog would be shown; it usually reads or sets controls and then
    // presses a button itself.
    std::function<void(frmFileOper&)> whileShown;

private:
    // The shell installed before SetUp, put back in TearDown.
    Shell* m_prevShell = nullptr;
};

TEST_F(FileCommandsTest, MarkFirstOrOpenTheDialog)
{
    // Each row pairs a command with the prompt it gives when rows exist but none is marked.
    const struct {
        void (frmMain::*command)();
        const char* text;
    } rows[] = {
        {&frmMain::MoveFile, "Please mark files before moving files."},
        {&frmMain::CopyFile, "Please mark files before copying files."},
        {&frmMain::DelFile, "Please mark files before deletion."},
    };
    for (const auto& r : rows) {
        list().clear();
        ui.clear();
        dialogs = 0;
        (w.get()->*r.command)(); // an empty list: nothing at all
        // An empty list gives no prompt at all.
        EXPECT_EQ(ui.count(), 0);
        // Two rows, neither marked: the command gives one prompt and the dialog is not opened.
        addFile(QStringLiteral("a"), "1", 1, false);
        addFile(QStringLiteral("b"), "2", 1, false);
        (w.get()->*r.command)();
        ASSERT_EQ(ui.count(), 1);
        EXPECT_EQ(ui.prompts()[0].text, QString::fromUtf8(r.text));
        EXPECT_EQ(dialogs, 0);
        list().setMarked(1, true); // only the last row marked
        (w.get()->*r.command)();
        // A single marked row is enough to open the dialog.
        EXPECT_EQ(dialogs, 1);
        EXPECT_TRUE(w->StatusWidgets().tmrUpdate->isActive()); // stale counts are recounted afterwards
    }
}

TEST_F(FileCommandsTest, PrevListNamesTenFiles)
{
    // Names f00 to f10, so the rows sort and read in order; only the first ten are marked.
    for (int i = 0; i < 11; ++i)
        addFile(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')), "x", 1, i < 10);
    QString ten;
    for (int i = 0; i < 10; ++i)
        ten += list().fullPath(i) + QLatin1Char('\n');
    EXPECT_EQ(w->GetPrevList(), ten);
    // With eleven marked, only the first ten paths are named and a final "and more ..." line
    // stands for the rest.
    list().setMarked(10, true);
    EXPECT_EQ(w->GetPrevList(), ten + QStringLiteral("and more ...\n"));
}

TEST_F(FileCommandsTest, DialogLayoutPerOperation)
{
    addFile(QStringLiteral("a"), "1", 1, true);
    frmFileOper& d = w->FileOperDialog();
    // Per operation: the title, whether the delete frame replaces the destination frame, whether
    // "remove empty folders" shows, and the question asked.
    const struct {
        FileOpType op;
        const char* title;
        bool del;
        bool removeEmpty;
        const char* question;
    } rows[] = {
        {fotDelete, "Delete files", true, true, "Are you sure you want to delete the marked files?"},
        {fotMove, "Move files", false, true, "Are you sure you want to move the marked files to the destination folder?"},
        {fotCopy, "Copy files", false, false, "Are you sure you want to copy the marked files to the destination folder?"},
    };
    for (const auto& r : rows) {
        d.SetOpType(r.op);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8(r.title));
        EXPECT_TRUE(d.lblMsg->text().contains(QString::fromUtf8(r.question)));
        // The message ends with the path of the single marked file, followed by a newline.
        EXPECT_TRUE(shown(d.lblMsg).endsWith(list().fullPath(0) + QLatin1Char('\n')));
        EXPECT_EQ(d.fraDest->isVisibleTo(&d), !r.del);
        EXPECT_EQ(d.fraDel->isVisibleTo(&d), r.del);
        EXPECT_EQ(d.imgWarning->isVisibleTo(&d), r.del);
        EXPECT_EQ(d.chkRemoveEmptyDir->isVisibleTo(&d), r.removeEmpty);
        EXPECT_EQ(d.chkCreateFolders->isVisibleTo(&d), !r.del);
    }
    EXPECT_EQ(d.optRecycleBin->text(), QStringLiteral("&Move to trash (a file that cannot be trashed stays)"));
    // Neither button is an auto-default, so Return does not press OK; the Enter test relies on
    // this.
    EXPECT_FALSE(d.OKButton->autoDefault());
    EXPECT_FALSE(d.CancelButton->autoDefault());
}

// A delete or move names the number of marked files and their total size before the first of
// them; a copy, which takes nothing away, lists the files alone.
TEST_F(FileCommandsTest, DeleteAndMoveNameTheCountAndSizeOfTheMarkedFiles)
{
    // Rows 0 and 2 are marked (100 + 2000 = 2100 bytes; 2100 / 1024 is shown as "2.05 KB"). Row 1
    // is not marked, so its 50 bytes are never counted.
    addFile(QStringLiteral("a"), QByteArray(100, 'a'), 1, true);
    addFile(QStringLiteral("b"), QByteArray(50, 'b'), 1, false);
    addFile(QStringLiteral("c"), QByteArray(2000, 'c'), 2, true);
    const QString both = list().fullPath(0) + QLatin1Char('\n') + list().fullPath(2) + QLatin1Char('\n');
    const struct {
        void (frmMain::*command)();
        int marked; // rows 0 and 2 (2), or row 0 alone (1)
        const char* counted;
    } rows[] = {
        {&frmMain::DelFile, 2, "?\n2 files (2.05 KB):\n"},
        {&frmMain::MoveFile, 2, "?\n2 files (2.05 KB):\n"},
        {&frmMain::DelFile, 1, "?\n1 file (100 Bytes):\n"},
        {&frmMain::MoveFile, 1, "?\n1 file (100 Bytes):\n"},
        {&frmMain::CopyFile, 2, "?\n"},
    };
    for (const auto& r : rows) {
        // Unmarking row 2 leaves row 0 alone, which gives "1 file (100 Bytes)".
        list().setMarked(2, r.marked == 2);
        const QString paths = r.marked == 2 ? both : list().fullPath(0) + QLatin1Char('\n');
        QString text;
        // The script reads the message and cancels, so no file is touched.
        whileShown = [&](frmFileOper& d) {
            text = shown(d.lblMsg);
            d.CancelButton_Click();
        };
        (w.get()->*r.command)();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(r.counted) + paths)) << text.toStdString();
    }
}

// "Respond with Yes to All" answers the questions of one run: each opening starts with it
// unticked, whatever the operation before chose, while the other choices carry over.
TEST_F(FileCommandsTest, YesToAllStartsUntickedAtEachOpening)
{
    addFile(QStringLiteral("s/a"), "1", 1, true);
    // Delete comes again after copy, so the last opening follows a run that ticked the box under
    // another operation.
    void (frmMain::*const commands[])() = {&frmMain::DelFile, &frmMain::MoveFile, &frmMain::CopyFile,
                                          &frmMain::DelFile};
    for (auto command : commands) {
        // Starts true, so a dialog that never opened fails the check below.
        bool tickedAtOpening = true;
        whileShown = [&](frmFileOper& d) {
            tickedAtOpening = d.chkYesToAll->isChecked();
            // Both boxes are ticked before cancelling. Only "open destination" must still be
            // ticked at the next opening.
            d.chkYesToAll->setChecked(true);
            d.chkOpenDestDir->setChecked(true);
            d.CancelButton_Click();
        };
        (w.get()->*command)();
        EXPECT_FALSE(tickedAtOpening);
        EXPECT_TRUE(w->FileOperDialog().chkOpenDestDir->isChecked());
    }
    // Every opening was cancelled, so the file is still there.
    EXPECT_TRUE(QFileInfo::exists(list().fullPath(0)));
}

TEST_F(FileCommandsTest, EnterDoesNothingEscAndCloseActAsNo)
{
    const int r = addFile(QStringLiteral("s/a"), "1", 1, true);
    frmFileOper& d = w->FileOperDialog();
    d.SetOpType(fotDelete);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Even with the focus on OK, neither Return nor Enter presses it, and the file stays.
    d.OKButton->setFocus();
    QTest::keyClick(&d, Qt::Key_Return);
    QTest::keyClick(&d, Qt::Key_Enter);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(QFileInfo::exists(list().fullPath(r)));
    // Escape closes the dialog like No, and so does close() below; neither removes a row or
    // prompts.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    d.show();
    d.close();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(list().count(), 1);
    EXPECT_EQ(ui.count(), 0);
}

// With a file name of the longest length allowed among the marked files, every form of the
// dialog stays inside the screen, and the name is shown whole, not cut off.
TEST_F(FileCommandsTest, ALongFileNameKeepsTheDialogInsideTheScreen)
{
    // 251 characters plus ".bin" gives a 255-character name, the longest single name most Linux
    // file systems allow.
    const int r = addFile(QString(251, QLatin1Char('x')) + QStringLiteral(".bin"), "1", 1, true);
    frmFileOper& d = w->FileOperDialog();
    // The available geometry leaves out panels, so the dialog must fit the usable area.
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    for (FileOpType op : {fotDelete, fotMove, fotCopy}) {
        d.SetOpType(op);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_LE(d.frameGeometry().width(), screen.width()) << op;
        EXPECT_LE(d.frameGeometry().height(), screen.height()) << op;
        EXPECT_TRUE(shown(d.lblMsg).endsWith(list().fullPath(r) + QLatin1Char('\n'))) << op;
        // The widest piece the label cannot break must fit it, or the name is cut off.
        QString pieces = d.lblMsg->text();
        // The zero-width breaks become spaces, so the split below cuts the text wherever the label
        // may wrap it.
        pieces.replace(QChar(char16_t(0x200B)), QLatin1Char(' '));
        const QFontMetrics fm(d.lblMsg->font());
        int widest = 0;
        for (const QString& piece : pieces.split(QRegularExpression(QStringLiteral("\\s+"))))
            widest = std::max(widest, fm.horizontalAdvance(piece));
        // Each unbreakable piece, measured in the label's own font, must fit the label's width.
        EXPECT_LE(widest, d.lblMsg->width()) << op;
        d.hide();
    }
}

// Each form of the dialog gives its visible controls distinct access keys, and Alt+Y presses
// "Yes" rather than only moving the focus.
TEST_F(FileCommandsTest, AccessKeysAreDistinctAndAltYPressesYes)
{
    addFile(QStringLiteral("s/a"), "1", 1, true);
    frmFileOper& d = w->FileOperDialog();
    for (FileOpType op : {fotDelete, fotMove, fotCopy}) {
        d.SetOpType(op);
        QStringList keys;
        // The access key of each visible button, then of each visible group box title; empty
        // strings come from controls without one.
        for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
            if (b->isVisibleTo(&d))
                keys << QKeySequence::mnemonic(b->text()).toString();
        for (QGroupBox* g : d.findChildren<QGroupBox*>())
            if (g->isVisibleTo(&d))
                keys << QKeySequence::mnemonic(g->title()).toString();
        keys.removeAll(QString());
        // The set is as large as the list only when no access key repeats.
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << keys.join(u' ').toStdString();
    }
    const QString dest = t.mkdir(QStringLiteral("dest"));
    d.SetOpType(fotCopy);
    d.txtDestination->setText(dest);
    // Without the folder structure, the copy lands directly as dest/a, which the check below looks
    // for.
    d.chkDirStruct->setChecked(false);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // The focus sits on the Yes to All box, so Alt+Y has to reach the Yes button instead of acting
    // on the focused control.
    d.chkYesToAll->setFocus();
    QTest::keyClick(&d, Qt::Key_Y, Qt::AltModifier);
    QTest::qWait(300); // longer than a button's animated click
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/a")));
    // The box was not ticked by the key press on its way to Yes.
    EXPECT_FALSE(d.chkYesToAll->isChecked());
}

TEST_F(FileCommandsTest, DestinationRefusalsAndTheMissingFolderQuestion)
{
    const int r = addFile(QStringLiteral("s/a"), "1", 1, true);
    const QString src = list().fullPath(r);
    frmFileOper& d = w->FileOperDialog();
    const QString file = t.write(QStringLiteral("plain"), "x");
    // An empty text, a relative path, a plain file and a path under /usr: each is refused with the
    // same prompt, the dialog stays open and the source file stays.
    const QString refused[] = {QString(), QStringLiteral("relative/dir"), file, QStringLiteral("/usr/local/x")};
    for (const QString& dest : refused) {
        ui.clear();
        d.SetOpType(fotMove);
        d.show();
        d.txtDestination->setText(dest);
        d.OKButton_Click();
        ASSERT_EQ(ui.count(), 1) << dest.toStdString();
        EXPECT_TRUE(ui.prompts()[0].text.startsWith(QStringLiteral("Please choose a destination folder")));
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(QFileInfo::exists(src));
    }
    // A missing folder is asked about; No leaves the dialog open, Yes moves (making the folders).
    const QString missing = t.abs(QStringLiteral("new/dest"));
    ui.clear();
    d.txtDestination->setText(missing);
    // No folder structure, so the moved file arrives as missing/a.
    d.chkDirStruct->setChecked(false);
    // The next message containing this text is answered No; the one after the first click is
    // answered Yes.
    ui.expectMessage(ansNo, QStringLiteral("Destination path does not exist"));
    d.OKButton_Click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(QFileInfo::exists(src));
    ui.expectMessage(ansYes, QStringLiteral("Destination path does not exist"));
    d.OKButton_Click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(QFileInfo::exists(src));
    EXPECT_TRUE(QFileInfo::exists(missing + QStringLiteral("/a")));
    // A moved file leaves the result list.
    EXPECT_EQ(list().count(), 0);
}

TEST_F(FileCommandsTest, ChoicesAndTheBrowsedFolderCarryOver)
{
    addFile(QStringLiteral("s/a"), "1", 1, true);
    frmFileOper& d = w->FileOperDialog();
    const QString browsed = t.mkdir(QStringLiteral("browsed"));
    whileShown = [&](frmFileOper& dlg) {
        dlg.cmdBrowse_Click();          // starts at home
        dlg.chkYesToAll->setChecked(true);
        dlg.chkDirStruct->setChecked(false);
        dlg.txtDestination->setText(t.abs(QStringLiteral("typed"))); // typed: this time only
        dlg.CancelButton_Click();
    };
    // Answer for the folder browser opened by cmdBrowse_Click in the first script.
    ui.expectText(browsed);
    w->MoveFile();
    ASSERT_GE(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].kind, Prompt::Kind::BrowseFolder);
    EXPECT_EQ(ui.prompts()[0].detail, QDir::homePath());
    EXPECT_EQ(ui.prompts()[0].title, QStringLiteral("Select destination folder"));
    QString shownDest;
    whileShown = [&](frmFileOper& dlg) {
        shownDest = dlg.txtDestination->text();
        EXPECT_FALSE(dlg.chkYesToAll->isChecked()); // answers the questions of one run only
        EXPECT_FALSE(dlg.chkDirStruct->isChecked());
        ui.expectText(QString()); // Browse cancelled: nothing changes
        dlg.cmdBrowse_Click();
        // The second browse starts at the folder chosen the first time, not at home.
        EXPECT_EQ(ui.prompts().last().detail, browsed); // starts at the folder chosen before
        dlg.CancelButton_Click();
    };
    w->CopyFile();
    EXPECT_EQ(shownDest, browsed);
    // The remembered destination is the browsed folder; the text typed later was dropped on
    // Cancel.
    EXPECT_EQ(d.mStrDest, browsed);
    EXPECT_TRUE(QFileInfo::exists(list().fullPath(0)));
}

// Each choice of the dialog reaches its own field of the request, and only for the operations
// it belongs to: each box is ticked alone in turn, so two choices wired to each other's field
// show.
TEST_F(FileCommandsTest, TheRequestTakesEachChoiceOfItsOperation)
{
    frmFileOper& d = w->FileOperDialog();
    enum Box { YesToAll, DirStruct, CreateFolders, RemoveEmpty, OpenDest, RecycleBin, kBoxes };
    for (const FileOpType op : {fotDelete, fotMove, fotCopy}) {
        for (int ticked = 0; ticked < kBoxes; ++ticked) {
            SCOPED_TRACE(testing::Message() << "operation " << op << ", box " << ticked);
            d.SetOpType(op);
            d.txtDestination->setText(QStringLiteral("/typed"));
            d.chkYesToAll->setChecked(ticked == YesToAll);
            d.chkDirStruct->setChecked(ticked == DirStruct);
            d.chkCreateFolders->setChecked(ticked == CreateFolders);
            d.chkRemoveEmptyDir->setChecked(ticked == RemoveEmpty);
            d.chkOpenDestDir->setChecked(ticked == OpenDest);
            (ticked == RecycleBin ? d.optRecycleBin : d.optDelPermanently)->setChecked(true);
            const FileOperRequest q = d.Request();
            const bool del = op == fotDelete;
            EXPECT_EQ(q.op, op);
            EXPECT_EQ(q.yesToAll, ticked == YesToAll);
            // Move and copy always carry toRecycleBin as true, whatever the radio buttons say.
            EXPECT_EQ(q.toRecycleBin, del ? ticked == RecycleBin : true);
            EXPECT_EQ(q.destination, del ? QString() : QStringLiteral("/typed"));
            EXPECT_EQ(q.dirStruct, !del && ticked == DirStruct);
            // A delete always carries createFolders, even with its box unticked.
            EXPECT_EQ(q.createFolders, del || ticked == CreateFolders);
            // Remove empty folders belongs to delete and move only, never to copy.
            EXPECT_EQ(q.removeEmptyDirs, op != fotCopy && ticked == RemoveEmpty);
            EXPECT_EQ(q.openDestination, !del && ticked == OpenDest);
            // A request built from the dialog is never a batch.
            EXPECT_FALSE(q.batch);
        }
    }
}

TEST_F(FileCommandsTest, DeleteThroughTheDialogDropsTheRowsAndRecounts)
{
    // Both files hold the same content in group 1; only s/a is marked for deletion.
    addFile(QStringLiteral("s/a"), "same", 1, true);
    addFile(QStringLiteral("k/a"), "same", 1, false);
    whileShown = [&](frmFileOper& dlg) {
        dlg.optDelPermanently->setChecked(true);
        dlg.chkRemoveEmptyDir->setChecked(true);
        // A permanent delete asks once more, answered Yes here.
        ui.expectMessage(ansYes, QStringLiteral("deleted permanently"));
        dlg.OKButton_Click();
    };
    w->DelFile();
    // k/a is left alone in its group: no duplicate any more, so it leaves the list too.
    EXPECT_EQ(list().count(), 0);
    // With remove empty folders ticked, folder s goes once its only file is gone.
    EXPECT_FALSE(QFileInfo::exists(t.abs(QStringLiteral("s"))));
    EXPECT_TRUE(QFileInfo::exists(t.abs(QStringLiteral("k/a"))));
    EXPECT_FALSE(w->IsSrchRunning());
    EXPECT_TRUE(w->SearchWidgets().cmdSrch->isEnabled());
}

TEST_F(FileCommandsTest, Rename)
{
    // Each row gives the answer typed into the input box, whether the file gets renamed, and
    // whether the "can't be renamed" box follows.
    const struct {
        const char* name;
        bool answered;
        const char* answer;
        bool renamed;
        bool box;
    } rows[] = {
        {"cancelled", false, "", false, false},
        {"emptied", true, "", false, false},
        {"same_name", true, "a.txt", false, false},
        {"taken", true, "b.txt", false, true},
        {"slash", true, "x/y", false, true},
        {"dot_dot", true, "..", false, true},
        {"too_long", true, nullptr, false, true},
        {"new_name", true, "c.txt", true, false},
    };
    for (const auto& r : rows) {
        list().clear();
        // The folder is rebuilt for each row, so an earlier rename cannot carry over.
        QDir(t.abs(QStringLiteral("d"))).removeRecursively();
        const int row = addFile(QStringLiteral("d/a.txt"), "A", 1, true);
        addFile(QStringLiteral("d/b.txt"), "B", 1, false);
        select(row);
        ui.clear();
        // The too_long row types 256 characters, one more than the 255 a name may have.
        const QString answer = r.answer ? QString::fromUtf8(r.answer) : QString(256, QLatin1Char('n'));
        // The cancelled row scripts no answer for the input box.
        if (r.answered)
            ui.expectText(answer);
        w->RenFile();
        ASSERT_GE(ui.count(), 1) << r.name;
        EXPECT_EQ(ui.prompts()[0].kind, Prompt::Kind::InputBox);
        EXPECT_EQ(ui.prompts()[0].detail, QStringLiteral("a.txt")) << r.name;
        EXPECT_EQ(ui.prompts()[0].text, QStringLiteral("Please type a new file name for \r\n")
                                            + t.abs(QStringLiteral("d/a.txt")));
        // The box counts only as a second prompt starting with "File can't be renamed.".
        EXPECT_EQ(ui.count() == 2 && ui.prompts()[1].text.startsWith("File can't be renamed."), r.box) << r.name;
        EXPECT_EQ(list().name(0), r.renamed ? answer : QStringLiteral("a.txt")) << r.name;
        EXPECT_EQ(QFileInfo::exists(t.abs(QStringLiteral("d/a.txt"))), !r.renamed) << r.name;
        // b.txt still holds its single byte, so the "taken" row never overwrote it.
        EXPECT_EQ(QFile(t.abs(QStringLiteral("d/b.txt"))).size(), 1) << r.name; // never replaced
    }
    // A file changed since it was listed is not renamed.
    list().clear();
    const int row = addFile(QStringLiteral("e/a.txt"), "A", 1, false);
    // The content grows from 1 to 4 bytes after listing, so the file no longer matches its row's
    // size.
    t.write(QStringLiteral("e/a.txt"), "AAAA");
    select(row);
    ui.clear();
    ui.expectText(QStringLiteral("z.txt"));
    w->RenFile();
    EXPECT_TRUE(QFileInfo::exists(t.abs(QStringLiteral("e/a.txt"))));
    EXPECT_EQ(list().name(0), QStringLiteral("a.txt"));
    // Without a selected row: the box, no question.
    list().clear();
    addFile(QStringLiteral("f"), "1", 1, false);
    ui.clear();
    w->RenFile();
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].text, QStringLiteral("Please select a file."));
    EXPECT_EQ(ui.prompts()[0].title, QStringLiteral("Select file"));
}

TEST_F(FileCommandsTest, OpenEditorFolderPropertiesAndTheDoubleClick)
{
    const int row = addFile(QStringLiteral("d/run.sh"), "#!/bin/sh\n", 1, false);
    const QString path = list().fullPath(row);
    // Without a selected row: Open Folder and File Properties do nothing; Open asks to select.
    w->OpenFolder();
    w->ShowFileProp();
    EXPECT_TRUE(shell.calls.isEmpty());
    w->OpenFile();
    EXPECT_EQ(ui.count(), 1);
    EXPECT_TRUE(shell.calls.isEmpty());
    select(row);
    w->OpenFile();
    w->OpenFolder();
    w->ShowFileProp();
    // An editor path containing a space must reach the shell as one program target, with the file
    // as its only argument.
    w->Store().options().defaultEditor = QStringLiteral("/usr/bin/my editor");
    w->OpenEditor();
    w->Store().options().defaultEditor.clear();
    // With no editor configured, defaultEditor() is launched instead.
    w->OpenEditor();
    w->OpenFileHook(); // the double click
    // Six calls: open, open folder, properties, the two editors, then the double click.
    ASSERT_EQ(shell.calls.size(), 6);
    EXPECT_EQ(shell.calls[0].what, QStringLiteral("path")); // a document, never run as a program
    EXPECT_EQ(shell.calls[0].target, path);
    EXPECT_EQ(shell.calls[1].target, t.abs(QStringLiteral("d/")));
    EXPECT_EQ(shell.calls[2].what, QStringLiteral("properties"));
    EXPECT_EQ(shell.calls[3].what, QStringLiteral("program"));
    EXPECT_EQ(shell.calls[3].target, QStringLiteral("/usr/bin/my editor"));
    EXPECT_EQ(shell.calls[3].args, QStringList{path});
    EXPECT_EQ(shell.calls[4].target, defaultEditor());
    EXPECT_EQ(shell.calls[4].args, QStringList{path});
    EXPECT_EQ(shell.calls[5].what, QStringLiteral("path"));
    EXPECT_EQ(shell.calls[5].target, path);
}

TEST_F(FileCommandsTest, IgnoreDropsMarkedRowsOnly)
{
    addFile(QStringLiteral("a"), "1", 1, false);
    addFile(QStringLiteral("b"), "2", 1, false);
    // With nothing marked, the command still reports that 0 files were ignored.
    w->IgnoreMarkedFiles();
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].text, QStringLiteral("0 marked result files ignored."));
    EXPECT_EQ(ui.prompts()[0].title, QStringLiteral("Ignored result files"));
    // After marking row 1 (b) and ignoring, its row leaves the list but the file stays on disk.
    list().setMarked(1, true);
    w->IgnoreMarkedFiles();
    EXPECT_EQ(ui.prompts()[1].text, QStringLiteral("1 marked result files ignored."));
    ASSERT_EQ(list().count(), 1);
    EXPECT_TRUE(QFileInfo::exists(t.abs(QStringLiteral("b"))));
}

} // namespace
