#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "foundation/stringtable.h"
#include "platform/scriptedui.h"
#include "platform/shell.h"
#include "shell/frmmain.h"
#include "shell/helplinks.h"

#include <QtWidgets>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

using namespace platform;

namespace {

class FrmMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLib();
        m_prevShell = setShell(&shell);
    }
    void TearDown() override
    {
        setShell(m_prevShell);
        resetLib();
    }
    ScriptedUi ui;
    UiGuard guard{&ui};
    RecordingShell shell;

private:
    Shell* m_prevShell = nullptr;
};

QStringList addresses(const RecordingShell& s, const QString& what)
{
    QStringList out;
    for (const auto& c : s.calls)
        if (c.what == what)
            out << c.target;
    return out;
}

} // namespace

TEST_F(FrmMainTest, ClosingWhileASearchRunsIsRefused)
{
    frmMain w;
    w.show();
    w.SetSrchRunning(true);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].text, LoadResStringOr(1011));
    EXPECT_EQ(ui.prompts()[0].title, LoadResStringOr(1012));
    EXPECT_EQ(ui.prompts()[0].buttons, MsgButtons::OK);
    // The Quit command goes the same way.
    w.MnuQuit->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(ui.count(), 2);

    w.SetSrchRunning(false);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(ui.count(), 2);
}

TEST_F(FrmMainTest, DisabledMenuEntriesIgnoreTheirShortcuts)
{
    frmMain w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QSignalSpy load(w.mnuLoadResultList, &QAction::triggered);
    int searches = 0;
    w.setSearchCommand([&] { ++searches; });
    QSignalSpy mark(w.mnuMarkAll, &QAction::triggered);

    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(load.count(), 1);
    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_EQ(searches, 1);

    w.SetSrchRunning(true);
    w.EnableMenu(w.mnuSrchSession, false);
    w.EnableMenu(w.mnuFile, false);
    // Search stays available by its key as Cancel; the session and result-file entries are dead.
    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_EQ(load.count(), 1);
    EXPECT_EQ(mark.count(), 0);
    EXPECT_EQ(searches, 2);
    EXPECT_FALSE(w.mnuLoadResultList->isEnabled());

    w.EnableMenu(w.mnuSrchSession, true);
    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_EQ(searches, 3); // once, not twice
    w.EnableMenu(w.mnuFile, true);
    for (QAction* a : w.mnuFile->actions()) {
        const bool heading = a->objectName().startsWith(QLatin1String("mnuSep")) && !a->isSeparator();
        SCOPED_TRACE(a->objectName().toStdString());
        EXPECT_EQ(a->isEnabled(), !heading || a->isSeparator());
    }
    w.SetSrchRunning(false);
}

TEST_F(FrmMainTest, UpdateReminderFollowsTheInjectedClock)
{
    frmMain w;
    const QDateTime now(QDate(2026, 6, 1), QTime(9, 0));
    w.setClock([now] { return now; });

    lib().LastUpdateCheck = now.addDays(-44);
    EXPECT_FALSE(w.RunUpdateReminder());
    EXPECT_EQ(lib().LastUpdateCheck, now.addDays(-44));
    EXPECT_EQ(ui.count(), 0);

    if (!HasResString(1004))
        GTEST_SKIP() << "string table without the reminder texts";
    lib().LastUpdateCheck = now.addDays(-45);
    ui.expectMessage(ansYes);
    EXPECT_TRUE(w.RunUpdateReminder());
    EXPECT_EQ(lib().LastUpdateCheck, now);
    ASSERT_EQ(ui.count(), 1);
    EXPECT_TRUE(ui.prompts()[0].text.contains(QStringLiteral("more than45 days. \r\n\r\n")));
    EXPECT_EQ(ui.prompts()[0].buttons, MsgButtons::YesNo);
    ASSERT_EQ(addresses(shell, QStringLiteral("address")).size(), 1);
    EXPECT_TRUE(addresses(shell, QStringLiteral("address"))[0].contains(
        QStringLiteral("ChkUpdate.asp?Major=")));

    // Answered No: no check, but the date still moves.
    lib().LastUpdateCheck = now.addYears(-1);
    ui.expectMessage(ansNo);
    EXPECT_TRUE(w.RunUpdateReminder());
    EXPECT_EQ(lib().LastUpdateCheck, now);
    EXPECT_EQ(addresses(shell, QStringLiteral("address")).size(), 1);

    // The Help menu's check does not move it.
    lib().LastUpdateCheck = now.addDays(-3);
    w.mnuChkUpdate->trigger();
    EXPECT_EQ(lib().LastUpdateCheck, now.addDays(-3));
    EXPECT_EQ(addresses(shell, QStringLiteral("address")).size(), 2);
}

TEST_F(FrmMainTest, F1OpensTheTopicOfTheFocusedControl)
{
    frmMain w;
    w.setHelpFolder(QStringLiteral(VARNELO_SOURCE_DIR "/resources/help"));
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const struct { QWidget* focus; const char* topic; } cases[] = {
        {w.txtExt, "paths.htm"},
        {w.chkHidden, "searchoptions.htm"},
        {w.chkPreview, "review.htm"},
        {w.txtDate, "quickstart.htm"}, // no help context of its own or of its page
    };
    for (const auto& c : cases) {
        shell.calls.clear();
        c.focus->show();
        c.focus->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        const QStringList paths = addresses(shell, QStringLiteral("path"));
        ASSERT_EQ(paths.size(), 1) << c.topic;
        EXPECT_TRUE(paths[0].endsWith(QLatin1Char('/') + QLatin1String(c.topic))) << paths[0].toStdString();
    }
    shell.calls.clear();
    w.mnuHelp->trigger();
    ASSERT_EQ(addresses(shell, QStringLiteral("path")).size(), 1);
    EXPECT_TRUE(addresses(shell, QStringLiteral("path"))[0].endsWith(QStringLiteral("/quickstart.htm")));
    EXPECT_EQ(frmMain::HelpContextOf(w.mnuSmartDel), helplinks::hcMarking);
}

TEST_F(FrmMainTest, NewSearchAsksOnlyAfterASearch)
{
    frmMain w;
    auto* model = qobject_cast<QStandardItemModel*>(w.lstPath->model());
    ASSERT_NE(model, nullptr);
    model->appendRow(new QStandardItem(QStringLiteral("/data/*.*")));

    w.setSessionOpen(true);
    ui.expectMessage(ansNo);
    w.NewSrch();
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_TRUE(w.SessionOpen());
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].buttons, MsgButtons::YesNo);

    ui.expectMessage(ansYes);
    w.NewSrch();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(w.SessionOpen());

    model->appendRow(new QStandardItem(QStringLiteral("/data/*.*")));
    w.NewSrch(); // no session: no question
    EXPECT_EQ(ui.count(), 2);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(FrmMainTest, InitResetsTheCriteriaAndShrinksANormalWindow)
{
    frmMain w;
    w.InitLocale();
    lib().MinFileSize = QStringLiteral("12");
    lib().Preview = 1;
    w.txtMaxSz->setText(QStringLiteral("99"));
    w.chkExclude->setChecked(true);
    w.chkHidden->setChecked(true);
    w.show();
    w.resize(900, 700);
    w.Init();
    EXPECT_EQ(w.txtMinSz->text(), QStringLiteral("12"));
    EXPECT_TRUE(w.txtMaxSz->text().isEmpty());
    EXPECT_TRUE(w.chkPreview->isChecked());
    EXPECT_FALSE(w.chkExclude->isChecked());
    EXPECT_TRUE(w.chkHidden->isChecked()); // left alone
    ASSERT_EQ(w.lstSrchType->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w.lstSrchType->item(i)->checkState(), i < 3 ? Qt::Checked : Qt::Unchecked) << i;
    EXPECT_EQ(w.cmbDate->currentIndex(), 0);
    EXPECT_EQ(w.cmbSrchArea->currentIndex(), 0);
    EXPECT_EQ(w.GroupColorCnt(), 6);
    EXPECT_EQ(w.GroupColors()[1], QColor(204, 51, 0));
    // The compact height shows the path page and the status bar, not the result tabs.
    EXPECT_LT(w.height(), 700);
    EXPECT_GE(w.centralWidget()->height(), w.frmSelPath->height());
    EXPECT_LT(w.centralWidget()->height(), w.tabMain->y());

    // A maximised window keeps its size.
    w.showMaximized();
    QTest::qWait(20);
    const QSize maxSize = w.size();
    w.Init();
    EXPECT_EQ(w.size(), maxSize);
}

TEST_F(FrmMainTest, PreselectTakesTheNewestHistoryEntry)
{
    frmMain w;
    const QString sep = QStringLiteral("__________________");
    w.txtPath->addItems({sep, QStringLiteral("My Documents")});
    w.txtExt->addItems({QStringLiteral("*.jpg"), sep, QStringLiteral("All Files")});
    w.PreselectHistories();
    EXPECT_EQ(w.txtPath->currentText(), QStringLiteral("/"));
    EXPECT_EQ(w.txtExt->currentText(), QStringLiteral("*.jpg"));
}

TEST_F(FrmMainTest, ProgressBarGoesIntoTheStatusBarOnce)
{
    frmMain w;
    EXPECT_TRUE(w.PutCtlInPanel(w.pbMain, w.StatusBar1, 1, 40));
    EXPECT_TRUE(w.StatusBar1->isAncestorOf(w.pbMain));
    const int width = w.pbMain->width();
    EXPECT_FALSE(w.PutCtlInPanel(w.pbMain, w.StatusBar1, 1, 400));
    EXPECT_EQ(w.pbMain->width(), width);
}
