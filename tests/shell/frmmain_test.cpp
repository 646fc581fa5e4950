/*
 * Tests drive the main window frmMain with every message box answered by a ScriptedUi, which
 * records each prompt and returns the answers queued with expectMessage, and with shell requests
 * captured by a RecordingShell. The tests cover refusing to close during a search, menu shortcuts
 * of disabled entries, the update reminder against an injected clock, F1 help topics, the New
 * Search question, the reset done by Init, string-table captions, help links and the About box,
 * tooltips, and saving settings at start and exit. Each test builds its own window, checks widgets
 * through the accessor groups (PathWidgets, SearchWidgets, Menus and so on), then asserts on the
 * recorded prompts and shell calls.
 */
#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "foundation/stringtable.h"
#include "platform/scriptedui.h"
#include "platform/shell.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "shell/frmmain.h"
#include "shell/helplinks.h"
#include "shell/mainlayout.h"
#include "shell/pathlistmodel.h"
#include "shell/settingscombos.h"
#include "foundation/tooltip.h"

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
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace platform;

namespace {

// Members are built in declaration order and destroyed in reverse, so each guard is created after
// the recorder it points to and released before that recorder goes away.
class FrmMainTest : public ::testing::Test {
protected:
    // Library state is reset both before and after each test, so nothing one test leaves in it can
    // reach the next.
    void SetUp() override { resetLib(); }
    void TearDown() override { resetLib(); }
    ScriptedUi ui;
    UiGuard guard{&ui};
    RecordingShell shell;
    ShellGuard shellGuard{&shell};
};

// Returns the targets of the recorded shell calls whose kind equals what, in call order. These
// tests ask for "address" (web and mail links) and "path" (help files).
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
    // Setting the flag alone is enough for close to refuse; no real search is started.
    w.SetSrchRunning(true);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    // The refusal is one OK box using strings 1011 and 1012.
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].text, LoadResStringOr(1011));
    EXPECT_EQ(ui.prompts()[0].title, LoadResStringOr(1012));
    EXPECT_EQ(ui.prompts()[0].buttons, MsgButtons::OK);
    // The Quit command goes the same way.
    w.Menus().MnuQuit->trigger();
    // Quit is refused too and adds a second prompt.
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(ui.count(), 2);

    // Once the flag is cleared, close succeeds without any further prompt, so the count stays at
    // 2.
    w.SetSrchRunning(false);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(ui.count(), 2);
}

TEST_F(FrmMainTest, DisabledMenuEntriesIgnoreTheirShortcuts)
{
    frmMain w;
    // The result-file commands need a row in the list in front.
    w.Results().list(0).appendFile(QStringLiteral("/x/a"), 1, -1, 0);
    w.Results().list(0).settle();
    w.show();
    w.activateWindow();
    // Shortcuts only fire in the active window; without this wait the key clicks would reach
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QSignalSpy load(w.Menus().mnuLoadResultList, &QAction::triggered);
    int searches = 0;
    // F5 is routed to this counter, so no real search starts.
    w.setSearchCommand([&] { ++searches; });
    QSignalSpy mark(w.Menus().mnuMarkAll, &QAction::triggered);

    // While enabled, Ctrl+L triggers Load Result List and F5 reaches the search command.
    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(load.count(), 1);
    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_EQ(searches, 1);

    // These three calls set up the state of a running search: the flag plus disabled session and
    // file menus.
    w.SetSrchRunning(true);
    w.EnableMenu(w.Menus().mnuSrchSession, false);
    w.EnableMenu(w.Menus().mnuFile, false);
    // Search stays available by its key as Cancel; the session and result-file entries are dead.
    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_F5);
    // Load stays at 1 and Mark All is never triggered, but F5 still reaches the search command,
    // which makes searches 2.
    EXPECT_EQ(load.count(), 1);
    EXPECT_EQ(mark.count(), 0);
    EXPECT_EQ(searches, 2);
    EXPECT_FALSE(w.Menus().mnuLoadResultList->isEnabled());

    // Re-enabling the session menu during a run must not register F5 a second time.
    w.EnableMenu(w.Menus().mnuSrchSession, true);
    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_EQ(searches, 3); // once, not twice
    w.SetSrchRunning(false);
    w.EnableMenu(w.Menus().mnuFile, true);
    // After the file menu is re-enabled, every entry must be enabled except headings. A heading is
    // an entry named mnuSep… that is not a separator, such as mnuSepReview.
    for (QAction* a : w.Menus().mnuFile->actions()) {
        const bool heading =
            a->objectName().startsWith(QLatin1String("mnuSep")) && !a->isSeparator();
        SCOPED_TRACE(a->objectName().toStdString());
        EXPECT_EQ(a->isEnabled(), !heading || a->isSeparator());
    }
    w.SetSrchRunning(false);
}

TEST_F(FrmMainTest, UpdateReminderFollowsTheInjectedClock)
{
    frmMain w;
    // The injected clock pins "now", so the day thresholds below are exact.
    const QDateTime now(QDate(2026, 6, 1), QTime(9, 0));
    w.setClock([now] { return now; });

    // At 44 days no reminder is due: no prompt, and the stored date is unchanged.
    w.Store().options().lastUpdateCheck = now.addDays(-44);
    EXPECT_FALSE(w.RunUpdateReminder());
    EXPECT_EQ(w.Store().options().lastUpdateCheck, now.addDays(-44));
    EXPECT_EQ(ui.count(), 0);

    // The reminder texts come from the string table; without string 1004 the rest cannot be
    // checked.
    if (!HasResString(1004))
        GTEST_SKIP() << "string table without the reminder texts";
    // At 45 days the reminder asks Yes/No; Yes opens the update-check address once and stamps the
    // date with now.
    w.Store().options().lastUpdateCheck = now.addDays(-45);
    ui.expectMessage(ansYes);
    EXPECT_TRUE(w.RunUpdateReminder());
    EXPECT_EQ(w.Store().options().lastUpdateCheck, now);
    ASSERT_EQ(ui.count(), 1);
    EXPECT_TRUE(ui.prompts()[0].text.contains(QStringLiteral("more than45 days. \r\n\r\n")));
    EXPECT_EQ(ui.prompts()[0].buttons, MsgButtons::YesNo);
    ASSERT_EQ(addresses(shell, QStringLiteral("address")).size(), 1);
    EXPECT_TRUE(addresses(shell, QStringLiteral("address"))[0].contains(
        QStringLiteral("ChkUpdate.asp?Major=")));

    // Answered No: no check, but the date still moves.
    w.Store().options().lastUpdateCheck = now.addYears(-1);
    // Answering No opens nothing (the address count stays at 1), yet the date still moves to now.
    ui.expectMessage(ansNo);
    EXPECT_TRUE(w.RunUpdateReminder());
    EXPECT_EQ(w.Store().options().lastUpdateCheck, now);
    EXPECT_EQ(addresses(shell, QStringLiteral("address")).size(), 1);

    // The Help menu's check does not move it.
    w.Store().options().lastUpdateCheck = now.addDays(-3);
    // The menu check opens a second address but leaves the stored date three days back.
    w.Menus().mnuChkUpdate->trigger();
    EXPECT_EQ(w.Store().options().lastUpdateCheck, now.addDays(-3));
    EXPECT_EQ(addresses(shell, QStringLiteral("address")).size(), 2);
}

TEST_F(FrmMainTest, F1OpensTheTopicOfTheFocusedControl)
{
    frmMain w;
    // Help pages come from the source tree, so the topic file names can be checked.
    w.setHelpFolder(QStringLiteral(VARNELO_SOURCE_DIR "/resources/help"));
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Each control paired with the topic file F1 must open. txtDate falls back to quickstart.htm.
    const struct { QWidget* focus; const char* topic; } cases[] = {
        {w.PathWidgets().txtExt, "paths.htm"},
        {w.SearchWidgets().chkHidden, "searchoptions.htm"},
        {w.TaskWidgets().chkPreview, "review.htm"},
        {w.PathWidgets().txtDate, "quickstart.htm"}, // no help context of its own or of its page
    };
    for (const auto& c : cases) {
        // Clearing the recorded calls lets each case count only its own path.
        shell.calls.clear();
        // The control may sit on a hidden page; showing it lets setFocus land on it.
        c.focus->show();
        c.focus->setFocus();
        // The key goes to whichever widget actually holds focus, not to the one that was asked.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        const QStringList paths = addresses(shell, QStringLiteral("path"));
        ASSERT_EQ(paths.size(), 1) << c.topic;
        EXPECT_TRUE(paths[0].endsWith(QLatin1Char('/') + QLatin1String(c.topic)))
            << paths[0].toStdString();
    }
    shell.calls.clear();
    // The Help menu entry opens the quick start page.
    w.Menus().mnuHelp->trigger();
    ASSERT_EQ(addresses(shell, QStringLiteral("path")).size(), 1);
    EXPECT_TRUE(
        addresses(shell, QStringLiteral("path"))[0].endsWith(QStringLiteral("/quickstart.htm")));
    // HelpContextOf is static, so a menu entry's context can be read without focusing it.
    EXPECT_EQ(frmMain::HelpContextOf(w.Menus().mnuSmartDel), helplinks::hcMarking);
}

TEST_F(FrmMainTest, NewSearchAsksOnlyAfterASearch)
{
    frmMain w;
    auto* model = qobject_cast<PathListModel*>(w.PathWidgets().lstPath->model());
    ASSERT_NE(model, nullptr);
    PathRow row;
    row.Text = QStringLiteral("/data/*.*");
    model->appendRow(row);

    // With a session open, NewSrch asks Yes/No. No keeps the row and the session.
    w.setSessionOpen(true);
    ui.expectMessage(ansNo);
    w.NewSrch();
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_TRUE(w.SessionOpen());
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].buttons, MsgButtons::YesNo);

    // Yes clears the path list and closes the session.
    ui.expectMessage(ansYes);
    w.NewSrch();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(w.SessionOpen());

    model->appendRow(row);
    w.NewSrch(); // no session: no question
    // The count is still 2, so no question was asked this time.
    EXPECT_EQ(ui.count(), 2);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(FrmMainTest, InitResetsTheCriteriaAndShrinksANormalWindow)
{
    frmMain w;
    // The locale step fills the lists and combos that Init then resets.
    w.InitLocale();
    // Stored options feed the reset: minFileSize appears in txtMinSz and preview becomes the
    // checkbox state.
    w.Store().options().minFileSize = QStringLiteral("12");
    w.Store().options().preview = true;
    // These stale entries show what Init clears (max size, Exclude) and what it leaves (Hidden).
    w.PathWidgets().txtMaxSz->setText(QStringLiteral("99"));
    w.PathWidgets().chkExclude->setChecked(true);
    w.SearchWidgets().chkHidden->setChecked(true);
    w.show();
    w.resize(900, 700);
    w.Init();
    EXPECT_EQ(w.PathWidgets().txtMinSz->text(), QStringLiteral("12"));
    EXPECT_TRUE(w.PathWidgets().txtMaxSz->text().isEmpty());
    EXPECT_TRUE(w.TaskWidgets().chkPreview->isChecked());
    EXPECT_FALSE(w.PathWidgets().chkExclude->isChecked());
    EXPECT_TRUE(w.SearchWidgets().chkHidden->isChecked()); // left alone
    // Five search types, of which only the first three end up checked.
    ASSERT_EQ(w.SearchWidgets().lstSrchType->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w.SearchWidgets().lstSrchType->item(i)->checkState(),
                  i < 3 ? Qt::Checked : Qt::Unchecked)
            << i;
    EXPECT_EQ(w.PathWidgets().cmbDate->currentIndex(), 0);
    EXPECT_EQ(w.PathWidgets().cmbSrchArea->currentIndex(), 0);
    // Six group colours; entry 1 is RGB 204, 51, 0.
    EXPECT_EQ(w.GroupColorCnt(), 6);
    EXPECT_EQ(w.GroupColors()[1], QColor(204, 51, 0));
    // The compact height shows the path page and the status bar, not the result tabs.
    EXPECT_LT(w.height(), 700);
    // The central area is tall enough for the path frame but ends above where tabMain begins.
    EXPECT_GE(w.centralWidget()->height(), w.PathWidgets().frmSelPath->height());
    EXPECT_LT(w.centralWidget()->height(), w.ResultWidgets().tabMain->y());

    // A maximised window keeps its size.
    w.showMaximized();
    // The short wait lets the maximised state apply before the size is read.
    QTest::qWait(20);
    const QSize maxSize = w.size();
    w.Init();
    EXPECT_EQ(w.size(), maxSize);
}

TEST_F(FrmMainTest, PreselectTakesTheNewestHistoryEntry)
{
    frmMain w;
    // This line is a separator entry in both history combos.
    const QString sep = QStringLiteral("__________________");
    w.PathWidgets().txtPath->addItems({sep, QStringLiteral("My Documents")});
    w.PathWidgets().txtExt->addItems({QStringLiteral("*.jpg"), sep, QStringLiteral("All Files")});
    // The path combo ends at "/" even though its first entry is the separator; the extension combo
    // takes its first entry, "*.jpg".
    w.PreselectHistories();
    EXPECT_EQ(w.PathWidgets().txtPath->currentText(), QStringLiteral("/"));
    EXPECT_EQ(w.PathWidgets().txtExt->currentText(), QStringLiteral("*.jpg"));
}

TEST_F(FrmMainTest, ProgressBarGoesIntoTheStatusBarOnce)
{
    frmMain w;
    // The first placement into panel 1 succeeds and reparents pbMain under StatusBar1.
    EXPECT_TRUE(w.PutCtlInPanel(w.StatusWidgets().pbMain, w.StatusWidgets().StatusBar1, 1, 40));
    EXPECT_TRUE(w.StatusWidgets().StatusBar1->isAncestorOf(w.StatusWidgets().pbMain));
    const int width = w.StatusWidgets().pbMain->width();
    // A second placement is refused and the width of 400 is ignored, so the bar keeps its first
    // width.
    EXPECT_FALSE(w.PutCtlInPanel(w.StatusWidgets().pbMain, w.StatusWidgets().StatusBar1, 1, 400));
    EXPECT_EQ(w.StatusWidgets().pbMain->width(), width);
}

TEST_F(FrmMainTest, EveryControlAndMenuEntryShowsItsStringEntry)
{
    frmMain w;
    w.InitLocale();
    // Looks a name up among buttons, labels, group boxes, menus and actions, in that order. A
    // missing control yields a marker text, so the failure names it.
    const auto text = [&](const char* name) -> QString {
        if (auto* b = w.findChild<QAbstractButton*>(QString::fromLatin1(name)))
            return b->text();
        if (auto* l = w.findChild<QLabel*>(QString::fromLatin1(name)))
            return l->text();
        if (auto* g = w.findChild<QGroupBox*>(QString::fromLatin1(name)))
            return g->title();
        if (auto* m = w.findChild<QMenu*>(QString::fromLatin1(name)))
            return m->title();
        if (auto* a = w.findChild<QAction*>(QString::fromLatin1(name)))
            return a->text();
        return QStringLiteral("<no control %1>").arg(QString::fromLatin1(name));
    };
    // Object names mapped to string ids. Label5 and Label6 share id 1164.
    const struct { const char* name; int id; } single[] = {
        {"frmSelPath", 1175}, {"cmdBrowseFolder", 1127}, {"Label1", 1160}, {"chkSubDir", 1171},
        {"chkExclude", 1167}, {"Label3", 1162}, {"Label5", 1164}, {"Label4", 1163},
        {"Label6", 1164}, {"Label7", 1165}, {"Label8", 1166}, {"cmdAdd", 1001},
        {"cmdRemove", 1130}, {"fraSrchOpt", 1173}, {"Label2", 1161}, {"cmdDefine", 1128},
        {"chkHidden", 1168}, {"chkProtectWinDir", 1170}, {"chkVer", 1172}, {"cmdSrch", 1131},
        {"cmdNewSrch", 1129}, {"cmdTask", 1132}, {"chkPreview", 1169},
        {"MnuMain", 1189}, {"mnuOptions", 1197}, {"MnuQuit", 1199},
        {"mnuSrchSession", 1210}, {"mnuNewSrch", 1368}, {"mnuLoadResultList", 1188},
        {"mnuSaveResultList", 1204}, {"mnuSaveAsResultList", 1203},
        {"mnuFile", 1185}, {"mnuSepReview", 1207}, {"mnuOpen", 1194}, {"mnuOpenEditor", 1195},
        {"mnuOpenFolder", 1196}, {"mnuPropPage", 1198}, {"mnuShowVer", 1208},
        {"mnuSepMark", 1205}, {"mnuSmartDel", 1209}, {"mnuMarkAll", 1191},
        {"mnuMarkSelected", 1192}, {"mnuInvertMarks", 1187}, {"mnuClearMarks", 1180},
        {"mnuRemoveFiles", 1201}, {"mnuSepRemoval", 1206}, {"mnuDelete", 1182},
        {"mnuMove", 1193}, {"mnuCopy", 1181}, {"mnuRen", 1202}, {"mnuExport", 1184},
        {"mnuMainHelp", 1190}, {"mnuHelp", 1186}, {"mnuSuppForum", 1211},
        {"mnuChkUpdate", 1179}, {"mnuAbout", 1176},
    };
    for (const auto& c : single)
        EXPECT_EQ(text(c.name), LoadResString(c.id)) << c.name;
    // mnuSrch has fixed text. mnuEmail and mnuWebSite join a caption string with an address
    // string, and mnuEmail also gets a closing parenthesis.
    EXPECT_EQ(text("mnuSrch"), QStringLiteral("Search!"));
    EXPECT_EQ(text("mnuEmail"), LoadResString(1183) + LoadResString(5004) + QLatin1Char(')'));
    EXPECT_EQ(text("mnuWebSite"), LoadResString(1212) + LoadResString(5003));
    EXPECT_EQ(w.windowTitle(), LoadResString(1174));
    // The four names are used as spelled. Each must be a real separator with empty text.
    for (const char* sep : {"mnuSeperator2", "mnuSeparator3", "mnuSeparator1", "mnuSeparator"}) {
        auto* a = w.findChild<QAction*>(QString::fromLatin1(sep));
        ASSERT_NE(a, nullptr) << sep;
        EXPECT_TRUE(a->isSeparator()) << sep;
        EXPECT_TRUE(a->text().isEmpty()) << sep; // a bare separator: no stray "-" drawn
    }

    // Turns a list of ids into their strings, in order.
    const auto items = [](const QList<int>& ids) {
        QStringList out;
        for (int id : ids)
            out << LoadResString(id);
        return out;
    };
    QStringList srchTypes, dates, areas, pathTabs, resultTabs, pathCols, resultCols;
    for (int i = 0; i < w.SearchWidgets().lstSrchType->count(); ++i)
        srchTypes << w.SearchWidgets().lstSrchType->item(i)->text();
    for (int i = 0; i < w.PathWidgets().cmbDate->count(); ++i)
        dates << w.PathWidgets().cmbDate->itemText(i);
    for (int i = 0; i < w.PathWidgets().cmbSrchArea->count(); ++i)
        areas << w.PathWidgets().cmbSrchArea->itemText(i);
    for (int i = 0; i < w.PathWidgets().TabPath->count(); ++i)
        pathTabs << w.PathWidgets().TabPath->tabText(i);
    for (int i = 0; i < w.ResultWidgets().tabMain->count(); ++i)
        resultTabs << w.ResultWidgets().tabMain->tabText(i);
    for (int c = 0; c < w.PathWidgets().lstPath->model()->columnCount(); ++c)
        pathCols << w.PathWidgets().lstPath->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(srchTypes, items({1306, 1307, 1308, 1309, 1310}));
    EXPECT_EQ(dates, items({1359, 1360, 1361, 1362, 1363, 1364}));
    EXPECT_EQ(areas, items({1365, 1366}));
    EXPECT_EQ(pathTabs, items({1311, 1312, 1313, 1314}));
    // Result tabs reuse ids 1306, 1307, 1309 and 1310 from the search types and add 1315 and 1316.
    EXPECT_EQ(resultTabs, items({1306, 1307, 1315, 1309, 1310, 1316}));
    EXPECT_EQ(pathCols, items({1311, 1375, 1376, 1377, 1313, 1365}));
    // All six result lists share the same six column headers.
    for (int list = 0; list < 6; ++list) {
        QAbstractItemModel* m = w.ResultWidgets().lstResult[list]->model();
        resultCols.clear();
        for (int c = 0; c < m->columnCount(); ++c)
            resultCols << m->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(resultCols, items({1317, 1318, 1319, 1320, 1321, 1322})) << list;
    }
    // Search and New Search carry no access key in the menu.
    EXPECT_FALSE(w.Menus().mnuSrch->text().contains(QLatin1Char('&')));
    EXPECT_FALSE(w.Menus().mnuNewSrch->text().contains(QLatin1Char('&')));
}

TEST_F(FrmMainTest, HelpMenuLinksAndAboutBox)
{
    frmMain w;
    w.InitLocale();
    w.Menus().mnuSuppForum->trigger();
    w.Menus().mnuWebSite->trigger();
    w.Menus().mnuEmail->trigger();
    w.Menus().mnuChkUpdate->trigger();
    // Four addresses in trigger order: forum 5002, website 5001, "mailto:" plus 5004, and the
    // update address built from kUpdateCheckPage and the three version numbers.
    EXPECT_EQ(
        addresses(shell, QStringLiteral("address")),
        QStringList({LoadResString(5002), LoadResString(5001),
                     QStringLiteral("mailto:") + LoadResString(5004),
                     helplinks::UpdateCheckAddress(QString::fromLatin1(helplinks::kUpdateCheckPage),
                                                   VARNELO_VERSION_MAJOR, VARNELO_VERSION_MINOR,
                                                   VARNELO_VERSION_PATCH)}));
    // About shows one Information box titled 3013, whose text starts with 3003, then the version
    // as major.minor.patch, then a blank line.
    w.Menus().mnuAbout->trigger();
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].title, LoadResString(3013));
    EXPECT_TRUE(ui.prompts()[0].text.startsWith(LoadResString(3003)
                                                + QStringLiteral("%1.%2.%3\r\n\r\n")
                                                      .arg(VARNELO_VERSION_MAJOR)
                                                      .arg(VARNELO_VERSION_MINOR)
                                                      .arg(VARNELO_VERSION_PATCH)));
    EXPECT_EQ(ui.prompts()[0].icon, MsgIcon::Information);
}

TEST_F(FrmMainTest, ToolTipsOnAndOff)
{
    frmMain w;
    w.InitTooltips();
    ASSERT_NE(w.MainTooltip(), nullptr);
    // Tooltip texts come from the string table: 1075 for Search, 1083 for chkProtectWinDir.
    EXPECT_EQ(w.MainTooltip()->ToolText(w.SearchWidgets().cmdSrch), LoadResString(1075));
    EXPECT_EQ(w.MainTooltip()->ToolText(w.SearchWidgets().chkProtectWinDir), LoadResString(1083));
    // lstPath is registered as a tool; Label1 is not.
    EXPECT_TRUE(w.MainTooltip()->IsTool(w.PathWidgets().lstPath));
    EXPECT_FALSE(w.MainTooltip()->IsTool(w.PathWidgets().Label1));
    // The tip stays up for 20000 ms and wraps at 360 pixels.
    EXPECT_EQ(w.MainTooltip()->autoPopTime(), 20000);
    EXPECT_EQ(w.MainTooltip()->maxTipWidth(), 360);
    w.InitTooltips(); // twice: one working object
    EXPECT_EQ(w.MainTooltip()->ToolText(w.SearchWidgets().cmdSrch), LoadResString(1075));
    // Removing the tooltips drops the object, so the accessor returns null.
    w.RemoveTooltips();
    EXPECT_EQ(w.MainTooltip(), nullptr);
}

TEST_F(FrmMainTest, StartUpLoadsAndExitSavesTheHistories)
{
    // The settings file lives in a temporary folder that is deleted with the test.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Varnelo.ini"));
    {
        // This store is synced and destroyed before the window opens the same file, so the window
        // reads what was written.
        SettingsStore store(ini);
        store.setValue(SettingsStore::secPathHistory, QStringLiteral("0"),
                       QStringLiteral("/data/photos"));
        store.setValue(SettingsStore::secOptions, SettingsStore::keyShowTips, QStringLiteral("0"));
        store.sync();
    }
    {
        // The window owns its own store on the same ini file.
        frmMain w(nullptr, std::make_unique<SettingsStore>(ini));
        w.Form_Load();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.windowTitle(), programTitle());
        EXPECT_EQ(w.PathWidgets().txtPath->currentText(), QStringLiteral("/data/photos"));
        // With no extension history, the extension box shows "*.*".
        EXPECT_EQ(w.PathWidgets().txtExt->currentText(), QStringLiteral("*.*"));
        EXPECT_EQ(w.StatusWidgets().msgBar->text(), LoadResString(3023));
        EXPECT_EQ(ui.count(), 0); // a first start shows no update reminder
        EXPECT_TRUE(w.TooltipsOn());
        EXPECT_TRUE(w.StatusWidgets().StatusBar1->isAncestorOf(w.StatusWidgets().pbMain));
        EXPECT_FALSE(w.windowIcon().isNull());
        // Below its minimum size the window springs back.
        const int compactHeight = w.height();
        // Below its minimum the width snaps to MinWindowWidth, at least kMinWindowWidth converted
        // from twips, and the height returns to the compact height.
        w.resize(100, 50);
        EXPECT_EQ(w.width(), w.MinWindowWidth());
        EXPECT_GE(w.width(), mainlayout::Tw(mainlayout::kMinWindowWidth, w.TwipsPerPixel()));
        EXPECT_EQ(w.height(), compactHeight);
        // The new extension is typed and also inserted at index 0, so the history saved on close
        // starts with it.
        w.PathWidgets().txtExt->setEditText(QStringLiteral("*.mp3"));
        w.PathWidgets().txtExt->insertItem(0, QStringLiteral("*.mp3"));
        EXPECT_TRUE(w.close());
    }
    // Opened only after the window is gone, so this reads what the window saved on close.
    SettingsStore after(ini);
    EXPECT_EQ(after.value(SettingsStore::secPathHistory, QStringLiteral("0")),
              QStringLiteral("/data/photos"));
    EXPECT_EQ(after.value(SettingsStore::secExtHistory, QStringLiteral("0")),
              QStringLiteral("*.mp3"));
    // LastUpdateCheck is written on exit, although no reminder was shown.
    EXPECT_FALSE(
        after.value(SettingsStore::secOptions, QStringLiteral("LastUpdateCheck")).isEmpty());
}

TEST_F(FrmMainTest, F1InAnOpenMenuOpensTheTopicOfTheHighlightedEntry)
{
    frmMain w;
    w.setHelpFolder(QStringLiteral(VARNELO_SOURCE_DIR "/resources/help"));
    // A row in the list in front keeps the file menu's entries enabled.
    w.Results().list(0).appendFile(QStringLiteral("/x/a"), 1, -1, 0);
    w.Results().list(0).settle();
    w.show();
    // The file menu is opened with mnuDelete highlighted, then F1 is sent to the menu itself.
    w.Menus().mnuFile->popup(w.mapToGlobal(QPoint(0, 0)));
    w.Menus().mnuFile->setActiveAction(w.Menus().mnuDelete);
    QTest::keyClick(w.Menus().mnuFile, Qt::Key_F1);
    const QStringList paths = addresses(shell, QStringLiteral("path"));
    ASSERT_EQ(paths.size(), 1);
    EXPECT_TRUE(paths[0].endsWith(QStringLiteral("/fileops.htm")));
    // Opening the help topic also closes the menu.
    EXPECT_FALSE(w.Menus().mnuFile->isVisible());
}

namespace {
// Its isBatch always answers true.
struct FakeBatch : BatchStatus {
    bool isBatch() const override { return true; }
};
} // namespace

TEST_F(FrmMainTest, BatchRunWithoutDisplayIsNeitherBlockedNorShown)
{
    // The display variables are saved for restoring, then unset so the window starts without a
    // display.
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Varnelo.ini"));
    {
        SettingsStore store(ini);
        // A date this old makes the update reminder due.
        store.setValue(SettingsStore::secOptions, QStringLiteral("LastUpdateCheck"),
                       QStringLiteral("01 Jan 2001"));
        store.sync();
    }
    FakeBatch batch;
    // Set before the window is built so Form_Load sees batch mode. It is cleared before batch goes
    // out of scope, so lib() never holds a pointer to a destroyed object.
    lib().gBatch = &batch;
    {
        frmMain w(nullptr, std::make_unique<SettingsStore>(ini));
        w.Form_Load();
        // In batch mode Form_Load does not show the window.
        EXPECT_FALSE(w.isVisible());
    }
    lib().gBatch = nullptr;
    // A variable that was empty or unset before stays unset.
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    if (!wayland.isEmpty())
        qputenv("WAYLAND_DISPLAY", wayland);
    EXPECT_EQ(ui.count(), 0); // no update reminder although it was due
    // The window unloaded through its normal path: the settings were saved.
    SettingsStore after(ini);
    // The date is unchanged because the reminder never ran. The written Preview value shows the
    // settings were saved when the window unloaded.
    EXPECT_EQ(after.value(SettingsStore::secOptions, QStringLiteral("LastUpdateCheck")),
              QStringLiteral("01 Jan 2001"));
    EXPECT_EQ(after.value(SettingsStore::secOptions, QStringLiteral("Preview")),
              QStringLiteral("1"));
}
