// The path page and the search locking inside the real main window.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "foundation/tooltip.h"
#include "platform/scriptedui.h"
#include "search/progress.h"
#include "shell/frmmain.h"
#include "shell/pathlistmodel.h"
#include "shell/pathpage.h"
#include "support/tempdir.h"

namespace {

// Counts the program's own message boxes and answers OK, so advice never blocks a window test.
class Advice final : public MyMsgBoxPresenter {
public:
    int shown = 0;
    int show(const QString&, const QString&, int) override
    {
        ++shown;
        return mmrOK;
    }
};

class MainPathPageTest : public ::testing::Test {
protected:
    // The presenter is set before Init, so any advice shown while the window is being built is
    // counted too.
    void SetUp() override
    {
        resetLib();
        prev = setMyMsgBoxPresenter(&advice);
        w.InitLocale();
        w.Init();
    }
    void TearDown() override
    {
        setMyMsgBoxPresenter(prev);
        resetLib();
    }
    platform::ScriptedUi ui;
    platform::UiGuard guard{&ui};
    Advice advice;
    MyMsgBoxPresenter* prev = nullptr;
    // Declared before the window, so the window is destroyed first and the temp folders outlive
    // it.
    testing_support::TempTree tree;
    frmMain w;
};

TEST_F(MainPathPageTest, AddButtonAppendsTheRowAndPushesTheHistories)
{
    const QString data = tree.mkdir(QStringLiteral("data"));
    w.PathWidgets().txtPath->setEditText(data);
    w.PathWidgets().txtExt->setEditText(QStringLiteral("*.doc"));
    // A negative max is caught by the Add button's own check, so no row is added and exactly one
    // prompt appears.
    w.PathWidgets().txtMaxSz->setText(QStringLiteral("-4"));
    w.PathWidgets().cmdAdd->click();
    EXPECT_EQ(w.PathList().rowCount(), 0); // the bad bound is caught by the button itself
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].text, QStringLiteral("Max. file size cannot be negative."));

    w.PathWidgets().txtMaxSz->setText(QStringLiteral("40"));
    w.PathWidgets().cmdAdd->click();
    ASSERT_EQ(w.PathList().rowCount(), 1);
    EXPECT_EQ(w.PathWidgets().lstPath->model()->index(0, 0).data().toString(),
              data + QStringLiteral("/*.doc"));
    EXPECT_EQ(w.PathWidgets().lstPath->model()->index(0, 3).data().toString(),
              QStringLiteral("40"));
    // After a successful add, both history combos hold the typed texts at index 0.
    EXPECT_EQ(w.PathWidgets().txtPath->itemText(0), data);
    EXPECT_EQ(w.PathWidgets().txtExt->itemText(0), QStringLiteral("*.doc"));

    // Remove acts on the current index, so row 0 is selected first.
    w.PathWidgets().lstPath->setCurrentIndex(w.PathWidgets().lstPath->model()->index(0, 0));
    w.PathWidgets().cmdRemove->click();
    EXPECT_EQ(w.PathList().rowCount(), 0);

    // A double click on the list removes the selected row too.
    w.PathWidgets().cmdAdd->click();
    ASSERT_EQ(w.PathList().rowCount(), 1);
    w.PathWidgets().lstPath->setCurrentIndex(w.PathWidgets().lstPath->model()->index(0, 0));
    // A double click near the viewport's top-left, on the only row, removes the selected row just
    // as the Remove button does.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.PathWidgets().lstPath->viewport(), &dbl);
    EXPECT_EQ(w.PathList().rowCount(), 0);
}

TEST_F(MainPathPageTest, ExclusionAndDatePresetDriveTheEditors)
{
    // Ticking the box goes through the window's signal wiring to the page, which switches off the
    // include-only editors.
    w.PathWidgets().chkExclude->setChecked(true);
    for (QWidget* c : {static_cast<QWidget*>(w.PathWidgets().chkSubDir),
                       static_cast<QWidget*>(w.PathWidgets().txtMinSz),
                       static_cast<QWidget*>(w.PathWidgets().txtMaxSz),
                       static_cast<QWidget*>(w.PathWidgets().cmbDate),
                       static_cast<QWidget*>(w.PathWidgets().txtDate),
                       static_cast<QWidget*>(w.PathWidgets().cmbSrchArea)})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_TRUE(w.PathWidgets().txtPath->isEnabled() && w.PathWidgets().txtExt->isEnabled()
                && w.PathWidgets().cmdBrowseFolder->isEnabled());
    w.Init(); // clears the exclusion: the editors come back
    EXPECT_TRUE(w.PathWidgets().txtMinSz->isEnabled());

    // At least six presets are needed for the indices used below.
    ASSERT_GE(w.PathWidgets().cmbDate->count(), 6);
    w.PathWidgets().cmbDate->setCurrentIndex(int(DatePreset::LastWeek));
    EXPECT_FALSE(w.PathWidgets().txtDate->text().isEmpty());
    EXPECT_TRUE(w.PathWidgets().txtDate->isHidden());
    w.PathWidgets().cmbDate->setCurrentIndex(int(DatePreset::Specified));
    EXPECT_FALSE(w.PathWidgets().txtDate->isHidden());
    w.PathWidgets().cmbDate->setCurrentIndex(int(DatePreset::Any));
    EXPECT_TRUE(w.PathWidgets().txtDate->text().isEmpty());
}

TEST_F(MainPathPageTest, LockingTogglesExactlyTheNineControls)
{
    // The nine controls a running search switches: the path frame, five search controls and two
    // menus, the menus through their actions.
    const QList<QObject*> locked{
        w.PathWidgets().frmSelPath,     w.SearchWidgets().cmdNewSrch,
        w.SearchWidgets().lstSrchType,  w.SearchWidgets().cmdDefine,
        w.SearchWidgets().chkHidden,    w.SearchWidgets().chkProtectWinDir,
        w.SearchWidgets().chkVer,       w.Menus().mnuSrchSession->menuAction(),
        w.Menus().mnuFile->menuAction()};
    // An action is checked through QAction; anything else is cast to QWidget, which holds for
    // every entry in the list.
    auto enabled = [](QObject* o) {
        if (auto* a = qobject_cast<QAction*>(o))
            return a->isEnabled();
        return static_cast<QWidget*>(o)->isEnabled();
    };
    // Everything else that is a control keeps its state.
    QList<QWidget*> others;
    // Only named widgets count, Qt's own qt_ children are skipped, and children of frmSelPath are
    // left out because disabling the frame also changes their enabled state.
    for (QWidget* c : w.findChildren<QWidget*>())
        if (!c->objectName().isEmpty() && !c->objectName().startsWith(QLatin1String("qt_"))
            && !locked.contains(c) && !w.PathWidgets().frmSelPath->isAncestorOf(c))
            others << c;
    QList<bool> before;
    for (QWidget* c : others)
        before << c->isEnabled();

    // Besides locking, this sets the search button to &Cancel and marks the search as running.
    w.DisableSrchCtrls();
    for (QObject* o : locked)
        EXPECT_FALSE(enabled(o)) << o->objectName().toStdString();
    EXPECT_EQ(w.SearchWidgets().cmdSrch->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(w.IsSrchRunning());
    for (int i = 0; i < others.size(); ++i)
        EXPECT_EQ(others[i]->isEnabled(), before[i]) << others[i]->objectName().toStdString();

    w.EnableSrchCtrls();
    for (QObject* o : locked)
        EXPECT_TRUE(enabled(o)) << o->objectName().toStdString();
    EXPECT_EQ(w.SearchWidgets().cmdSrch->text(), QStringLiteral("&Search"));
    EXPECT_FALSE(w.IsSrchRunning());
}

TEST_F(MainPathPageTest, ProgressTimerAndCancelReachTheStatusLine)
{
    BeginProgress(QStringLiteral("Searching /data/*.doc"));
    CancelToken run;
    // The scope ties the run's token to the window's cancel hook for the length of the test, so
    // CancelSrch can reach it.
    const RunCancelScope running(w.RunCancel(), run);
    w.StatusWidgets().tmrProgress->start();
    // The timer slot is called directly; no time has passed, so the elapsed part reads 00:00:00.
    w.tmrProgress_Timer();
    EXPECT_EQ(w.StatusWidgets().msgBar->text(),
              QStringLiteral("Searching /data/*.doc - 00:00:00 elapsed."));
    // The scripted Yes answers the cancel confirmation; CancelSrch then shows Stopping, stops the
    // timer and sets the run's token.
    ui.expectMessage(platform::ansYes);
    w.CancelSrch();
    EXPECT_EQ(w.StatusWidgets().msgBar->text(), QStringLiteral("Stopping ..."));
    EXPECT_FALSE(w.StatusWidgets().tmrProgress->isActive());
    EXPECT_TRUE(run.isSet()); // the token of the run in progress
}

TEST_F(MainPathPageTest, PathListHoverTipsUnlessSwitchedOff)
{
    w.InitTooltips();
    PathRow row;
    row.Text = QStringLiteral("/data/*.doc");
    row.SubFolder = QStringLiteral("Yes");
    row.SrchTarget = QStringLiteral("Yes");
    w.PathList().appendRow(row);
    w.show();
    const QPoint at =
        w.PathWidgets().lstPath->visualRect(w.PathWidgets().lstPath->model()->index(0, 0)).center();
    auto move = [&] {
        QMouseEvent e(QEvent::MouseMove, QPointF(at),
                      QPointF(w.PathWidgets().lstPath->viewport()->mapToGlobal(at)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.PathWidgets().lstPath->viewport(), &e);
    };
    // The option is read on each mouse move, so switching it between moves is enough; with tips
    // off the list gets no tool text at all.
    w.Store().options().tooltips = false;
    move();
    EXPECT_EQ(w.MainTooltip()->ToolText(w.PathWidgets().lstPath), QString());
    w.Store().options().tooltips = true;
    move();
    // Min, Max and Date are empty on this row and are left out of the tip.
    EXPECT_EQ(w.MainTooltip()->ToolText(w.PathWidgets().lstPath),
              QStringLiteral(
                  "Path: /data/*.doc\r\nExclude: No\r\nSub-folder: Yes\r\nSearch Target: Yes"));
}

TEST_F(MainPathPageTest, LeavingASizeBoxChecksItButNotTwiceOnTheWayToAdd)
{
    w.show();
    QApplication::setActiveWindow(&w);
    // The test switches TabPath to index 1 so the size boxes are shown and can take focus.
    w.PathWidgets().TabPath->setCurrentIndex(1);
    w.PathWidgets().txtMinSz->setText(QStringLiteral("abc"));
    w.PathWidgets().txtMinSz->setFocus();
    ASSERT_TRUE(w.PathWidgets().txtMinSz->hasFocus());
    // Leaving a box with a bad text is refused with one prompt, and the focus is put back on it.
    w.PathWidgets().txtMaxSz->setFocus(); // leaving: refused, the focus comes back
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].text, QStringLiteral("Invalid file size."));
    EXPECT_TRUE(w.PathWidgets().txtMinSz->hasFocus());

    // Moving the focus to Add skips the leave check, so the bad text is reported only once, by the
    // click itself.
    w.PathWidgets().cmdAdd->setFocus(Qt::MouseFocusReason); // the Add button tells it itself
    EXPECT_EQ(ui.count(), 1);
    w.PathWidgets().cmdAdd->click();
    EXPECT_EQ(ui.count(), 2);
    EXPECT_EQ(w.PathList().rowCount(), 0);
}

} // namespace
