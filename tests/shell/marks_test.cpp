/*
 * Drives a real main window and its marking dialog through the mark commands, menu enabling, the
 * delayed status recount, mouse and tooltip handling, and the clipboard. The fixture resets the
 * library state and sends message boxes to a recorder that answers OK. Other prompts are scripted
 * through ScriptedUi, and each window gets a settings store in a temporary directory with presets
 * built. Result lists hold 100-byte rows that alternate between two folders differing only in
 * case, so folder grouping and case handling show in the results. The dialog tests cover the
 * criteria offered for each list, its folder list, refusals that leave marks and stored history
 * untouched, and a successful mark that stores the pattern history and arms the recount.
 */
#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "foundation/tooltip.h"
#include "foundation/stringtable.h"
#include "platform/scriptedui.h"
#include "platform/shell.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "results/smartmarker.h"
#include "shell/frmmain.h"
#include "shell/frmsmartdel.h"
#include "shell/histories.h"
#include "shell/settingscombos.h"
#include "support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace platform;

namespace {

// Records the advice boxes and answers OK.
class AdviceBoxes final : public MyMsgBoxPresenter {
public:
    // Every message shown, in order, for comparison with string-table entries.
    QStringList texts;
    int show(const QString& message, const QString&, int) override
    {
        texts << message;
        // Answering OK lets code that waits on the box carry on.
        return mmrOK;
    }
};

class MarksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset runs both before and after each test, so library state does not leak from one
        // test to the next.
        resetLib();
        // The previous presenter is kept and put back in TearDown.
        m_prevPresenter = setMyMsgBoxPresenter(&advice);
    }
    void TearDown() override
    {
        setMyMsgBoxPresenter(m_prevPresenter);
        resetLib();
    }

    std::unique_ptr<frmMain> makeWindow()
    {
        // Each window writes its own ini file in the test's temporary tree, so stored histories
        // never reach another test.
        auto w = std::make_unique<frmMain>(
            nullptr, std::make_unique<SettingsStore>(m_dir.abs(QStringLiteral("store.ini"))));
        // The dialog reads FileTypeArr and FileTypeDizArr from these presets, so they must be
        // built before it opens.
        w->Presets = BuildPresets();
        return w;
    }
    // n rows of 100 bytes in list, folders /w/One/ and /w/one/ alternately.
    static void fill(frmMain& w, int list, int n)
    {
        // Even rows go under /w/One/ and odd rows under /w/one/. Rows 0 and 1, 2 and 3 and so on
        // share the third argument i / 2, which pairs them, and the last argument rises by one per
        // row.
        ResultModel& m = w.Results().list(list);
        for (int i = 0; i < n; ++i)
            m.appendFile(QStringLiteral("/w/%1/f%2").arg(i % 2 ? "one" : "One").arg(i), 100,
                         i / 2, 1'700'000'000 + i);
        m.settle();
    }
    static QList<bool> marks(const ResultModel& m)
    {
        QList<bool> out;
        for (int r = 0; r < m.count(); ++r)
            out << m.isMarked(r);
        return out;
    }
    // The entries that must be enabled only when the list in front has rows and no search is
    // running.
    static QList<QAction*> ruleEntries(const frmMain& w)
    {
        return {w.Menus().mnuOpen,         w.Menus().mnuOpenEditor,  w.Menus().mnuDelete,
                w.Menus().mnuMove,         w.Menus().mnuCopy,        w.Menus().mnuRen,
                w.Menus().mnuExport,       w.Menus().mnuPropPage,    w.Menus().mnuOpenFolder,
                w.Menus().mnuMarkAll,      w.Menus().mnuClearMarks,  w.Menus().mnuInvertMarks,
                w.Menus().mnuMarkSelected, w.Menus().mnuRemoveFiles, w.Menus().mnuShowVer,
                w.Menus().mnuSmartDel};
    }

    ScriptedUi ui;
    // Declared after ui, so the guard is destroyed before the object it installed.
    UiGuard guard{&ui};
    AdviceBoxes advice;
    testing_support::TempTree m_dir;

private:
    MyMsgBoxPresenter* m_prevPresenter = nullptr;
};

TEST_F(MarksTest, MenuEntriesNeedRowsAndNoSearch)
{
    // Of the four combinations of 0 or 1 row with a running or idle search, only one row with an
    // idle search enables the entries.
    for (int rows : {0, 1}) {
        for (bool running : {false, true}) {
            auto w = makeWindow();
            fill(*w, 0, rows);
            w->SetSrchRunning(running);
            // Enabling is worked out when the File menu is about to show, so the signal is emitted
            // by hand.
            emit w->Menus().mnuFile->aboutToShow();
            for (QAction* a : ruleEntries(*w))
                EXPECT_EQ(a->isEnabled(), rows == 1 && !running)
                    << a->objectName().toStdString() << " rows " << rows << " running " << running;
        }
    }
    // A tab switch to a list with rows enables them at once, so their keys work.
    auto w = makeWindow();
    // List 3 gets rows while tab 0 is in front, so the entries stay disabled until the tab switch.
    fill(*w, 3, 2);
    EXPECT_FALSE(w->Menus().mnuMarkAll->isEnabled());
    w->ResultWidgets().tabMain->setCurrentIndex(3);
    EXPECT_TRUE(w->Menus().mnuMarkAll->isEnabled());
    // Clearing the list in front disables them again without the menu being reopened.
    w->Results().list(3).clear();
    EXPECT_FALSE(w->Menus().mnuMarkAll->isEnabled());
}

TEST_F(MarksTest, MarkCommandsAndTheStatusLine)
{
    auto w = makeWindow();
    fill(*w, 0, 6);
    ResultModel& m = w->Results().list(0);
    // Row 3 is already marked. Marking the selected rows 2 and 5 keeps row 3, so the command adds
    // marks instead of replacing them.
    m.setMarked(3, true);
    QItemSelectionModel* sel = w->ResultWidgets().lstResult[0]->selectionModel();
    sel->select(m.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(m.index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->Menus().mnuMarkSelected->trigger();
    EXPECT_EQ(marks(m), QList<bool>({false, false, true, true, false, true}));
    // Changing marks arms the recount timer rather than recounting at once.
    EXPECT_TRUE(w->StatusWidgets().tmrUpdate->isActive());

    // Inverting twice gives back the same marks.
    w->Menus().mnuInvertMarks->trigger();
    w->Menus().mnuInvertMarks->trigger();
    EXPECT_EQ(marks(m), QList<bool>({false, false, true, true, false, true}));

    // With DontShowTipOrgNDup set, mark-all shows no advice; once it is 0, mark-all shows entry
    // 1038 once.
    w->Store().dontShow().DontShowTipOrgNDup = 1;
    // Removing rows 4 and 5 leaves four rows of 100 bytes, hence the 400 bytes in the status line.
    m.removeRowsIf([](int r) { return r >= 4; });
    w->Menus().mnuMarkAll->trigger();
    EXPECT_TRUE(advice.texts.isEmpty());
    sel->clearSelection();
    // Called directly so the status line is checked without waiting for the timer.
    w->UpdateSelStatus(true, true);
    EXPECT_EQ(
        w->StatusWidgets().msgBar->text(),
        QStringLiteral("4 files (400 Bytes) marked, 0 files (0 Bytes) selected, out of 4 files."));
    EXPECT_EQ(w->SelStatsArr[0].MarkSize, 400);

    w->Store().dontShow().DontShowTipOrgNDup = 0;
    w->Menus().mnuMarkAll->trigger();
    EXPECT_EQ(advice.texts, QStringList{LoadResString(1038)});
    w->Menus().mnuClearMarks->trigger();
    EXPECT_EQ(m.markedCount(), 0);
}

TEST_F(MarksTest, ABurstOfChecksGivesOneRecount)
{
    auto w = makeWindow();
    fill(*w, 0, 3);
    ResultModel& m = w->Results().list(0);
    QSignalSpy recounts(w->StatusWidgets().tmrUpdate, &QTimer::timeout);
    m.setData(m.index(0, 0), Qt::Checked, Qt::CheckStateRole);
    // The second check 300 ms later leaves less time remaining than the first, which proves that
    // it did not restart the timer.
    const int first = w->StatusWidgets().tmrUpdate->remainingTime();
    QTest::qWait(300);
    m.setData(m.index(1, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_LT(w->StatusWidgets().tmrUpdate->remainingTime(), first)
        << "arming an armed timer does not restart it";
    // One timeout arrives within 1.5 s and no second one within a further 200 ms, and the timer is
    // then idle, so the burst produced one recount.
    EXPECT_TRUE(recounts.wait(1500));
    QTest::qWait(200);
    EXPECT_EQ(recounts.count(), 1);
    EXPECT_FALSE(w->StatusWidgets().tmrUpdate->isActive());
    EXPECT_TRUE(
        w->StatusWidgets().msgBar->text().startsWith(QLatin1String("2 files (200 Bytes) marked")));
}

TEST_F(MarksTest, RightButtonReleaseOpensTheMenuLeftDoesNot)
{
    auto w = makeWindow();
    fill(*w, 0, 2);
    w->show();
    QWidget* vp = w->ResultWidgets().lstResult[0]->viewport();
    // A point near the bottom of the viewport, below both rows, so the releases hit no row.
    const QPoint nowhere(vp->width() / 2, vp->height() - 2); // below the rows
    QTest::mouseRelease(vp, Qt::LeftButton, {}, nowhere);
    EXPECT_FALSE(w->Menus().mnuFile->isVisible());
    // Only the right-button release pops up the File menu.
    QTest::mouseRelease(vp, Qt::RightButton, {}, nowhere);
    EXPECT_TRUE(w->Menus().mnuFile->isVisible());
    // Closing the popup keeps it from outliving the window.
    w->Menus().mnuFile->close();
}

TEST_F(MarksTest, HoverOverARowShowsItsColumnsUnlessToolTipsAreOff)
{
    auto w = makeWindow();
    fill(*w, 0, 2);
    w->InitTooltips();
    w->show();
    ResultListView* view = w->ResultWidgets().lstResult[0];
    QWidget* vp = view->viewport();
    const QPoint overRow0 = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mouseMove(vp, overRow0);
    const QString name = w->Results().list(0).name(0);
    EXPECT_TRUE(w->MainTooltip()->ToolText(view).contains(name))
        << w->MainTooltip()->ToolText(view).toStdString();

    // The stored text is cleared, so the next check sees only what the second hover sets.
    w->MainTooltip()->ToolText(view, QString());
    w->Store().options().tooltips = false;
    const QPoint overRow1 = view->visualRect(view->model()->index(1, 0)).center();
    // With tooltips off in the options, hovering row 1 sets no text.
    QTest::mouseMove(vp, overRow1);
    EXPECT_TRUE(w->MainTooltip()->ToolText(view).isEmpty());
}

TEST_F(MarksTest, CtrlCCopiesAndKeepsTheMarks)
{
    auto w = makeWindow();
    fill(*w, 0, 2);
    w->show();
    w->activateWindow();
    // Shortcuts reach the widgets only in an active window, so the test stops here if activation
    // fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->Results().list(0).setAllMarks(true);
    QLineEdit* edit = w->PathWidgets().txtPath->lineEdit();
    edit->setText(QStringLiteral("/copy/me/"));
    edit->setFocus();
    edit->selectAll();
    // Ctrl+C in the path edit copies its text and leaves both marks in place.
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(w->Results().list(0).markedCount(), 2);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("/copy/me/"));
    // In a list it copies the selected rows' paths; the marks stay there too.
    ResultListView* view = w->ResultWidgets().lstResult[0];
    view->setFocus();
    view->setCurrentIndex(view->model()->index(1, 0));
    // In the list, Ctrl+C copies the full path of the current row 1.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(w->Results().list(0).markedCount(), 2);
    EXPECT_EQ(QApplication::clipboard()->text(), w->Results().list(0).fullPath(1));
}

// ---- The Zovir Ozovuz dialog ---------------------------------------------------------------

class AllPresent : public FilePresence {
public:
    // Every file counts as present, so marking never skips rows as missing.
    bool present(const QString&, std::int64_t, std::int64_t) const override { return true; }
};

TEST_F(MarksTest, DialogOffersTheCriteriaOfTheListInFront)
{
    struct Case {
        int frame;
        bool versions;
        bool size;
    };
    // Size is offered for lists 2 and 3 only, the version criteria only when the list's tag is
    // "Ver", and the date criterion always.
    for (const Case c : {Case{1, false, false}, Case{2, true, true}, Case{3, false, true},
                         Case{0, true, false}}) {
        auto w = makeWindow();
        fill(*w, c.frame, 2);
        w->ResultWidgets().tabMain->setCurrentIndex(c.frame);
        if (c.versions)
            w->Results().list(c.frame).setTag(QStringLiteral("Ver"));
        // The dialog reads the list on the current tab when it is constructed.
        frmSmartDel dlg(*w);
        EXPECT_EQ(dlg.lstSize->isEnabled(), c.size) << c.frame;
        EXPECT_EQ(dlg.lstVer->isEnabled(), c.versions) << c.frame;
        EXPECT_EQ(dlg.lstLeaveVer->isEnabled(), c.versions) << c.frame;
        EXPECT_EQ(dlg.lstDate->isEnabled(), true);
        EXPECT_EQ(dlg.lstLeaveDate->currentText(), LoadResString(1387));
        EXPECT_TRUE(dlg.chkLeaveAtLeast1->isChecked());
        EXPECT_TRUE(dlg.chkSubFolder->isChecked());
        EXPECT_EQ(dlg.TabOptions->currentIndex(), 0);
    }
}

TEST_F(MarksTest, DialogFolderListHoldsTheFoldersAndParentsExactly)
{
    auto w = makeWindow();
    fill(*w, 1, 4);
    w->ResultWidgets().tabMain->setCurrentIndex(1);
    frmSmartDel dlg(*w);
    QStringList folders;
    for (int i = 0; i < dlg.lstFolder->topLevelItemCount(); ++i)
        folders << dlg.lstFolder->topLevelItem(i)->text(0);
    // The two folders that differ only in case stay separate entries, and their shared parent
    // appears once.
    EXPECT_EQ(folders, QStringList({"/w/", "/w/One/", "/w/one/"}));
    // Opening the dialog posts entry 3023 to the status bar.
    EXPECT_EQ(w->StatusWidgets().msgBar->text(), LoadResString(3023));

    // Get selections: exactly the folders of the selected result rows.
    ResultModel& m = w->Results().list(1);
    int oneRow = -1;
    // The loop keeps the last row under /w/one/.
    for (int r = 0; r < m.count(); ++r)
        if (m.folder(r) == QLatin1String("/w/one/"))
            oneRow = r;
    w->ResultWidgets().lstResult[1]->selectionModel()->select(
        m.index(oneRow, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Only /w/one/ becomes selected and /w/One/ does not, so folders are matched with case.
    dlg.cmdGetSelections_Click();
    EXPECT_FALSE(dlg.lstFolder->topLevelItem(1)->isSelected());
    EXPECT_TRUE(dlg.lstFolder->topLevelItem(2)->isSelected());
}

TEST_F(MarksTest, DialogRefusesOrFailsWithoutMarkingOrStoring)
{
    auto w = makeWindow();
    fill(*w, 1, 4);
    w->ResultWidgets().tabMain->setCurrentIndex(1);
    AllPresent probe;
    {
        frmSmartDel dlg(*w);
        dlg.setPresence(&probe);
        // The wait is replaced with a no-op so the test does not pause.
        dlg.setFlashWait([](double) {});
        dlg.lstDate->setCurrentIndex(1);
        dlg.lstLeaveDate->setCurrentIndex(0); // keep ticked, no keep choice
        // Entry 1269 is the only prompt, and the dialog ends rejected.
        EXPECT_FALSE(dlg.cmdMark_Click());
        ASSERT_EQ(ui.count(), 1);
        EXPECT_EQ(ui.prompts()[0].text, LoadResString(1269));
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    {
        frmSmartDel dlg(*w);
        dlg.setPresence(&probe);
        dlg.lstDate->setCurrentIndex(1);
        // The pattern ends in an unclosed bracket; the prompt contains entry 2086 and the dialog
        // stays open.
        dlg.cmbPattern->setEditText(QStringLiteral("*.jpg;a["));
        dlg.show();
        EXPECT_FALSE(dlg.cmdMark_Click());
        EXPECT_EQ(ui.count(), 2);
        EXPECT_TRUE(ui.prompts()[1].text.contains(LoadResString(2086)));
        EXPECT_TRUE(dlg.isVisible());
    }
    // Neither refusal marked any row or wrote key 0 of the pattern history.
    EXPECT_EQ(w->Results().list(1).markedCount(), 0);
    EXPECT_FALSE(w->Store().contains(SettingsStore::secPatternHistory, QStringLiteral("0")));
}

TEST_F(MarksTest, DialogMarksStoresTheHistoryAndArmsTheRecount)
{
    auto w = makeWindow();
    fill(*w, 1, 4);
    w->ResultWidgets().tabMain->setCurrentIndex(1);
    // Seeds key 0 of the pattern history so the dialog loads it above the separator.
    w->Store().setValue(SettingsStore::secPatternHistory, QStringLiteral("0"),
                        QStringLiteral("*.gif"));
    AllPresent probe;
    {
        frmSmartDel dlg(*w);
        dlg.setPresence(&probe);
        EXPECT_EQ(dlg.cmbPattern->itemText(0), QStringLiteral("*.gif"));
        EXPECT_EQ(dlg.cmbPattern->itemText(1), HistorySeparator);
        dlg.lstDate->setCurrentIndex(1); // Newer File: all but the oldest of each pair
        // Success returns true and accepts the dialog.
        EXPECT_TRUE(dlg.cmdMark_Click());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(w->Results().list(1).markedCount(), 2);
    EXPECT_TRUE(w->StatusWidgets().tmrUpdate->isActive());
    const auto stored = [&](int key) {
        return w->Store().value(SettingsStore::secPatternHistory, QString::number(key),
                                QStringLiteral("<none>"));
    };
    // The empty pattern is stored as the newest entry, the older one shifts to key 1, and key 2
    // stays absent.
    EXPECT_EQ(stored(0), QString()); // the empty pattern is the newest entry
    EXPECT_EQ(stored(1), QStringLiteral("*.gif"));
    EXPECT_EQ(stored(2), QStringLiteral("<none>"));
    {
        // A picked preset puts its patterns in; the next opening skips the empty entry.
        frmSmartDel dlg(*w);
        dlg.setPresence(&probe);
        // After reopening, "*.gif" comes first: the stored empty entry is not loaded into the box.
        EXPECT_EQ(dlg.cmbPattern->itemText(0), QStringLiteral("*.gif"));
        const int allFiles = dlg.cmbPattern->count() - 1;
        // Activating the last row, the All Files preset, puts that preset's pattern text into the
        // edit field.
        emit dlg.cmbPattern->activated(allFiles);
        EXPECT_EQ(dlg.cmbPattern->currentText(), w->Presets.FileTypeArr.last());
        // Without keep-at-least-one the advice comes first; marking goes on after it.
        dlg.chkLeaveAtLeast1->setChecked(false);
        // Unchecking keep-at-least-one shows advice 1270 first, and the marking still goes ahead.
        EXPECT_TRUE(dlg.cmdMark_Click());
        EXPECT_EQ(advice.texts, QStringList{LoadResString(1270)});
    }
    EXPECT_EQ(w->Results().list(1).markedCount(), 2) << "\"*.*\" marks no name without a dot";
    EXPECT_EQ(stored(0), w->Presets.FileTypeArr.last());
    EXPECT_EQ(stored(1), QStringLiteral("*.gif"));
    // None of keys 0 to 9 holds the separator or a preset description.
    for (int k = 0; k < 10; ++k) {
        EXPECT_NE(stored(k), HistorySeparator);
        EXPECT_FALSE(w->Presets.FileTypeDizArr.contains(stored(k)));
    }
}

TEST_F(MarksTest, EnterDoesNotMark)
{
    auto w = makeWindow();
    fill(*w, 1, 4);
    w->ResultWidgets().tabMain->setCurrentIndex(1);
    frmSmartDel dlg(*w);
    dlg.lstDate->setCurrentIndex(1);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.TabOptions->setCurrentIndex(1);
    dlg.cmbPattern->setFocus();
    // Neither Return in the pattern edit nor Enter on the dialog marks rows or closes the dialog.
    QTest::keyClick(dlg.cmbPattern->lineEdit(), Qt::Key_Return);
    QTest::keyClick(&dlg, Qt::Key_Enter);
    EXPECT_EQ(w->Results().list(1).markedCount(), 0);
    EXPECT_TRUE(dlg.isVisible());
    // F1 opens the marking topic, like the help button.
    RecordingShell shell;
    {
        // Shell calls made within this scope are recorded instead of run.
        ShellGuard shellGuard(&shell);
        // The help folder points at the source tree so that the topic path resolves.
        w->setHelpFolder(QStringLiteral(VARNELO_SOURCE_DIR "/resources/help"));
        QTest::keyClick(dlg.cmbPattern->lineEdit(), Qt::Key_F1);
    }
    ASSERT_EQ(shell.calls.size(), 1);
    EXPECT_TRUE(shell.calls[0].target.endsWith(QLatin1String("/mark.htm")));

    // Escape closes the dialog without marking.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(w->Results().list(1).markedCount(), 0);
}

} // namespace
