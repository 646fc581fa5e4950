// The Search command in the real main window: a whole search over a folder of known
// duplicates, from the path page's Add button to the six result lists, their tab captions, the
// status line, the summary and the unlocked controls; cancelling at several points; closing
// while a search runs.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "platform/scriptedui.h"
#include "results/resultlists.h"
#include "results/resultmodel.h"
#include "search/progress.h"
#include "search/rawfile.h"
#include "shell/frmmain.h"
#include "shell/frmmainsearch.h"
#include "shell/pathlistmodel.h"
#include "shell/settingscombos.h"
#include "support/slowdown.h"
#include "support/tempdir.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

using platform::ansNo;
using platform::ansYes;
using platform::MsgButtons;
using platform::MsgIcon;
using testing_support::TempTree;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Answers the advice boxes with OK and records their titles.
class Advice final : public MyMsgBoxPresenter {
public:
    int show(const QString&, const QString& title, int) override
    {
        titles << title;
        if (onShow)
            onShow(title);
        return mmrOK;
    }
    QStringList titles;
    std::function<void(const QString&)> onShow;
};

class FrmMainSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLib();
        prevPresenter = setMyMsgBoxPresenter(&advice);
        {
            SettingsStore store(iniPath());
            store.setValue(SettingsStore::secOptions, SettingsStore::keyShowTips,
                           QStringLiteral("0"));
            store.sync();
        }
        // Started as the program starts: the options of a first run (contents compared exactly).
        w.Form_Load();
        ASSERT_TRUE(w.isVisible());
        w.SearchHost().setFlashWait([](double) {});
    }
    void TearDown() override
    {
        rawfile::SetReadHook(nullptr);
        setMyMsgBoxPresenter(prevPresenter);
        resetLib();
    }

    // A folder of known findings: two pairs of duplicates (one pair also sharing its name), an
    // empty file and two files of which no other has the content.
    void makeTree()
    {
        tree.write(QStringLiteral("a.txt"), "hello world");
        tree.write(QStringLiteral("sub/a.txt"), "hello world");
        tree.writePattern(QStringLiteral("b.bin"), 3000, 1);
        tree.writePattern(QStringLiteral("sub/c.bin"), 3000, 1);
        tree.writePattern(QStringLiteral("d.bin"), 3000, 2);
        tree.writePattern(QStringLiteral("unique.dat"), 500, 7);
        tree.write(QStringLiteral("zero.txt"), QByteArray());
    }

    // Adds the tree as an include row, search target, with sub-folders, by the Add button.
    void addTreeRow()
    {
        w.PathWidgets().txtPath->setEditText(tree.path());
        w.PathWidgets().txtExt->setEditText(QStringLiteral("*.*"));
        w.PathWidgets().chkSubDir->setChecked(true);
        w.PathWidgets().cmbSrchArea->setCurrentIndex(0);
        w.PathWidgets().cmdAdd->click();
        ASSERT_EQ(w.PathList().rowCount(), 1);
        ASSERT_EQ(w.PathList().row(0).Text, tree.path() + QStringLiteral("/*.*"));
        ASSERT_EQ(w.PathList().row(0).SrchTarget, QStringLiteral("Yes"));
    }

    void selectTypes(const std::set<int>& types)
    {
        for (int i = 0; i < w.SearchWidgets().lstSrchType->count(); ++i)
            w.SearchWidgets().lstSrchType->item(i)->setCheckState(
                types.count(i) ? Qt::Checked : Qt::Unchecked);
    }

    // Calls f with the name of each stage of the next runs as it ends.
    void onStage(std::function<void(const QString&)> f)
    {
        stageFn = std::move(f);
        w.SearchHost().setStageHook([this](const StageFigures& figures) {
            stageFn(QString::fromLatin1(figures.stage));
        });
    }

    // The file names of list k in list order.
    QStringList names(int k)
    {
        const ResultModel& m = w.Results().list(k);
        QStringList out;
        for (int r = 0; r < m.count(); ++r)
            out << m.fullPath(r).mid(tree.path().size() + 1);
        return out;
    }

    QStringList tabCaptions() const
    {
        QStringList out;
        for (int i = 0; i < w.ResultWidgets().tabMain->count(); ++i)
            out << w.ResultWidgets().tabMain->tabText(i);
        return out;
    }

    const platform::Prompt* prompt(const QString& title) const
    {
        for (const platform::Prompt& p : ui.prompts())
            if (p.title == title)
                return &p;
        return nullptr;
    }

    void expectUnlocked()
    {
        EXPECT_FALSE(w.IsSrchRunning());
        EXPECT_EQ(w.SearchWidgets().cmdSrch->text(), QStringLiteral("&Search"));
        for (QWidget* c : {static_cast<QWidget*>(w.PathWidgets().frmSelPath),
                           static_cast<QWidget*>(w.SearchWidgets().cmdNewSrch),
                           static_cast<QWidget*>(w.SearchWidgets().lstSrchType),
                           static_cast<QWidget*>(w.SearchWidgets().cmdDefine),
                           static_cast<QWidget*>(w.SearchWidgets().chkHidden),
                           static_cast<QWidget*>(w.SearchWidgets().chkProtectWinDir),
                           static_cast<QWidget*>(w.SearchWidgets().chkVer)}) {
            SCOPED_TRACE(c->objectName().toStdString());
            EXPECT_TRUE(c->isEnabled());
        }
        EXPECT_TRUE(w.Menus().mnuSrchSession->menuAction()->isEnabled());
        EXPECT_TRUE(w.Menus().mnuFile->menuAction()->isEnabled());
        EXPECT_TRUE(w.Menus().mnuNewSrch->isEnabled());
        EXPECT_FALSE(w.StatusWidgets().tmrProgress->isActive());
        EXPECT_EQ(w.StatusWidgets().pbMain->value(), 0);
    }

    static QString summary(int compared, const QString& counts)
    {
        return QStringLiteral("Search is completed. ") + QString::number(compared)
               + QStringLiteral(" file(s) compared.") + kCrLf + kCrLf + counts + kCrLf
               + QStringLiteral("INFO: Duplicate files are grouped by unique 'Duplicate #' and "
                                "different colours (not unique).");
    }

    static QString completedPattern(int files)
    {
        return QStringLiteral("^Completed in \\d\\d:\\d\\d:\\d\\d, searched %1 %2\\.$")
            .arg(files)
            .arg(QLatin1String(files == 1 ? "file" : "files"));
    }
    static QString cancelledPattern()
    {
        return QStringLiteral("^Cancelled after \\d\\d:\\d\\d:\\d\\d; the lists show what was "
                              "found until then\\.$");
    }

    QString iniPath() const { return settings.abs(QStringLiteral("Varnelo.ini")); }

    platform::ScriptedUi ui;
    platform::UiGuard guard{&ui};
    Advice advice;
    MyMsgBoxPresenter* prevPresenter = nullptr;
    TempTree tree;
    TempTree settings;
    frmMain w{nullptr, std::make_unique<SettingsStore>(iniPath())};
    std::function<void(const QString&)> stageFn;
};

} // namespace

TEST_F(FrmMainSearchTest, SearchFillsTheListsCaptionsStatusAndSummary)
{
    makeTree();
    addTreeRow();
    selectTypes({stZeroSize, stDuplicates, stSameFileName, stNonDuplicates});
    ui.clear();

    w.SearchWidgets().cmdSrch->click();

    // Zero size, duplicates grouped (a pair per group, each group under one number), same names,
    // the files that no other shares, no truncated files, no read errors.
    EXPECT_EQ(names(rfZeroSize), QStringList{QStringLiteral("zero.txt")});
    const QStringList dups = names(rfDuplicates);
    ASSERT_EQ(dups.size(), 4) << dups.join(QLatin1Char(' ')).toStdString();
    const ResultModel& d = w.Results().list(rfDuplicates);
    std::map<QString, std::int64_t> groupOf;
    for (int r = 0; r < d.count(); ++r)
        groupOf[dups[r]] = d.groupNo(r);
    EXPECT_EQ(groupOf[QStringLiteral("a.txt")], groupOf[QStringLiteral("sub/a.txt")]);
    EXPECT_EQ(groupOf[QStringLiteral("b.bin")], groupOf[QStringLiteral("sub/c.bin")]);
    EXPECT_NE(groupOf[QStringLiteral("a.txt")], groupOf[QStringLiteral("b.bin")]);
    EXPECT_LE(d.groupNo(0), d.groupNo(3)); // listed by group number
    QStringList same = names(rfSameName);
    same.sort();
    EXPECT_EQ(same, QStringList({QStringLiteral("a.txt"), QStringLiteral("sub/a.txt")}));
    QStringList nonDups = names(rfNonDuplicates);
    nonDups.sort();
    EXPECT_EQ(nonDups, QStringList({QStringLiteral("d.bin"), QStringLiteral("unique.dat")}));
    EXPECT_TRUE(names(rfTruncated).isEmpty());
    EXPECT_TRUE(names(rfReadErrors).isEmpty());

    EXPECT_EQ(tabCaptions(),
              QStringList({QStringLiteral("Zero Size(1)"), QStringLiteral("Duplicates(4/2)"),
                           QStringLiteral("Same Name(2/1)"), QStringLiteral("Truncated(0/0)"),
                           QStringLiteral("Non-duplicates(2)"),
                           QStringLiteral("Report - read errors(0)")}));
    EXPECT_TRUE(
        QRegularExpression(completedPattern(7)).match(w.StatusWidgets().msgBar->text()).hasMatch())
        << w.StatusWidgets().msgBar->text().toStdString();
    expectUnlocked();
    EXPECT_TRUE(w.SessionOpen());

    // One box of the platform's: the summary; the advice before and the marking tip after.
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].title, QStringLiteral("Search completed"));
    EXPECT_EQ(ui.prompts()[0].icon, MsgIcon::Information);
    EXPECT_EQ(
        ui.prompts()[0].text,
        summary(7, QStringLiteral("No. of zero-size files: 1") + kCrLf
                       + QStringLiteral("No. of duplicate(same-content) files: 4, 2 group(s)")
                       + kCrLf + QStringLiteral("No. of same-name files: 2, 1 group(s)") + kCrLf
                       + QStringLiteral("No. of truncated files(file portions): 0, 0 group(s)")
                       + kCrLf + QStringLiteral("No. of files with reading error: 0") + kCrLf));
    EXPECT_EQ(advice.titles,
              QStringList({QStringLiteral("Be Patient"), QStringLiteral("Zovir Ozovuz")}));

    // A second search asks before the results go: No keeps them; Yes (by the menu) searches
    // again with only duplicates chosen.
    ui.clear();
    ui.expectMessage(ansNo, QStringLiteral("discard the current search session"));
    w.SearchWidgets().cmdSrch->click();
    EXPECT_EQ(ui.count(), 1);
    EXPECT_EQ(w.Results().list(rfZeroSize).count(), 1);

    selectTypes({stDuplicates});
    ui.clear();
    ui.expectMessage(ansYes, QStringLiteral("discard the current search session"));
    w.Menus().mnuSrch->trigger();
    EXPECT_EQ(w.Results().list(rfZeroSize).count(), 0);
    EXPECT_EQ(w.Results().list(rfNonDuplicates).count(), 0);
    EXPECT_EQ(w.Results().list(rfDuplicates).count(), 4);
    ASSERT_NE(prompt(QStringLiteral("Search completed")), nullptr);
    EXPECT_TRUE(prompt(QStringLiteral("Search completed"))->text.startsWith(
        QStringLiteral("Search is completed. 7 file(s) compared.")));
    expectUnlocked();
}

TEST_F(FrmMainSearchTest, TheScopeChecksComeBeforeAnySearch)
{
    // No row: the path advice, nothing locked, nothing searched.
    w.SearchWidgets().cmdSrch->click();
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].title, QStringLiteral("Select Path"));
    makeTree();
    addTreeRow();
    selectTypes({});
    ui.clear();
    w.SearchWidgets().cmdSrch->click();
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].title, QStringLiteral("Select Search Type"));
    EXPECT_TRUE(advice.titles.isEmpty());
    EXPECT_FALSE(w.SessionOpen());
    expectUnlocked();
}

// A press of the Search button during the run asks whether to cancel. Yes ends the run with 0
// files searched and keeps only what was listed before; No lets it go on to the end.
TEST_F(FrmMainSearchTest, SearchButtonDuringARunCancelsAfterTheQuestion)
{
    const struct Case {
        const char* stage; // the stage after which the button is pressed
        int answer;
        int zeroRows, dupRows, compared;
    } cases[] = {
        {"walk", ansYes, 0, 0, 0},
        {"zero-size", ansYes, 1, 0, 0},
        {"zero-size", ansNo, 1, 4, 7},
    };
    makeTree();
    addTreeRow();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stage) + (c.answer == ansYes ? " yes" : " no"));
        w.setSessionOpen(false);
        selectTypes({stZeroSize, stDuplicates});
        bool pressed = false, enabledDuringRun = false, runCancelled = false;
        onStage([&](const QString& stage) {
            if (stage != QLatin1String(c.stage) || pressed)
                return;
            pressed = true;
            enabledDuringRun = w.SearchWidgets().cmdSrch->isEnabled() && w.IsSrchRunning()
                               && w.SearchWidgets().cmdSrch->text() == QStringLiteral("&Cancel")
                               && !w.PathWidgets().frmSelPath->isEnabled();
            ui.expectMessage(c.answer, QStringLiteral("Are you sure you want to cancel the search?"));
            w.SearchWidgets().cmdSrch->click();
            runCancelled = w.RunCancel().cancelled();
            if (c.answer == ansYes) {
                EXPECT_EQ(w.StatusWidgets().msgBar->text(), QStringLiteral("Stopping ..."));
            }
        });
        ui.clear();
        w.SearchWidgets().cmdSrch->click();

        EXPECT_TRUE(pressed);
        EXPECT_TRUE(enabledDuringRun);
        const platform::Prompt* q = prompt(QStringLiteral("Cancel Search"));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->buttons, MsgButtons::YesNo);
        EXPECT_EQ(w.Results().list(rfZeroSize).count(), c.zeroRows);
        EXPECT_EQ(w.Results().list(rfDuplicates).count(), c.dupRows);
        // A cancelled search says so, in the status line and in its summary.
        const bool cancelled = c.answer == ansYes;
        EXPECT_TRUE(
            QRegularExpression(cancelled ? cancelledPattern() : completedPattern(c.compared))
                .match(w.StatusWidgets().msgBar->text())
                .hasMatch())
            << w.StatusWidgets().msgBar->text().toStdString();
        const platform::Prompt* s = prompt(cancelled ? QStringLiteral("Search cancelled")
                                                     : QStringLiteral("Search completed"));
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->text.startsWith(
            cancelled
                ? QStringLiteral("Search is cancelled. The lists show only what was found")
                : QStringLiteral("Search is completed. %1 file(s) compared.").arg(c.compared)));
        EXPECT_TRUE(s->text.contains(
            QStringLiteral("No. of zero-size files: %1\r\n").arg(c.zeroRows)));
        EXPECT_EQ(runCancelled, c.answer == ansYes);
        EXPECT_EQ(w.RunCancel().token(), nullptr); // the run's token went with it
        expectUnlocked();
    }
}

// The same through the event loop: a real press arrives while the run reads on its thread.
TEST_F(FrmMainSearchTest, PressArrivingThroughTheEventLoopCancelsTheRun)
{
    makeTree();
    for (int i = 0; i < 300; ++i)
        tree.write(QStringLiteral("many/f%1.txt").arg(i), QByteArray::number(i));
    addTreeRow();
    selectTypes({stDuplicates});
    // Every read waits, so no group is decided before the press comes.
    rawfile::SetReadHook([](std::int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    bool pressed = false;
    QTimer press;
    press.setInterval(0);
    QObject::connect(&press, &QTimer::timeout, &w, [&] {
        if (!w.IsSrchRunning() || pressed)
            return;
        pressed = true;
        ui.expectMessage(ansYes, QStringLiteral("Are you sure you want to cancel the search?"));
        w.SearchWidgets().cmdSrch->click();
    });
    press.start();
    ui.clear();
    w.SearchWidgets().cmdSrch->click();
    press.stop();
    rawfile::SetReadHook(nullptr);

    ASSERT_TRUE(pressed);
    EXPECT_EQ(w.Results().list(rfDuplicates).count(), 0);
    EXPECT_TRUE(
        QRegularExpression(cancelledPattern()).match(w.StatusWidgets().msgBar->text()).hasMatch())
        << w.StatusWidgets().msgBar->text().toStdString();
    expectUnlocked();
}

TEST_F(FrmMainSearchTest, ClosingWhileASearchRunsIsRefused)
{
    makeTree();
    addTreeRow();
    selectTypes({stDuplicates});
    bool closed = true;
    onStage([&](const QString& stage) {
        if (stage == QLatin1String("walk"))
            closed = w.close();
    });
    ui.clear();
    w.SearchWidgets().cmdSrch->click();

    EXPECT_FALSE(closed);
    EXPECT_TRUE(w.isVisible());
    const platform::Prompt* q = prompt(QStringLiteral("Quit"));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->text, QStringLiteral("Please cancel your search before quitting."));
    // The search went on to the end.
    EXPECT_EQ(w.Results().list(rfDuplicates).count(), 4);
    expectUnlocked();
    EXPECT_TRUE(w.close());
}

TEST_F(FrmMainSearchTest, ProgressBarIsBackAtZeroAfterASearchThatTheTimerDrew)
{
    makeTree();
    addTreeRow();
    selectTypes({stDuplicates});
    // A tick of the progress timer late in the run draws the bar well above 0.
    int drawn = -1;
    onStage([&](const QString& stage) {
        if (stage == QLatin1String("duplicates")) {
            progress().pbItemsCnt = 10;
            progress().setIndex(9);
            w.tmrProgress_Timer();
            drawn = w.StatusWidgets().pbMain->value();
        }
    });
    w.SearchWidgets().cmdSrch->click();
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(w.StatusWidgets().pbMain->value(), 0);
    expectUnlocked();
}

TEST_F(FrmMainSearchTest, ShowFileVersionFillsTheListInFront)
{
    makeTree();
    addTreeRow();
    selectTypes({stDuplicates});
    w.SearchWidgets().cmdSrch->click();
    ResultModel& d = w.Results().list(rfDuplicates);
    ASSERT_GT(d.count(), 0);
    ASSERT_EQ(w.mIntCurFrame, rfDuplicates);
    w.Results().setVersionReader([](const QString& path) {
        return path.endsWith(QLatin1String(".bin")) ? QStringLiteral("1.02.0000") : QString();
    });

    w.Menus().mnuShowVer->trigger();

    EXPECT_EQ(d.tag(), QStringLiteral("Ver"));
    for (int r = 0; r < d.count(); ++r)
        EXPECT_EQ(d.versionText(r),
                  d.fullPath(r).endsWith(QLatin1String(".bin")) ? QStringLiteral("1.02.0000")
                                                                : QString());
    expectUnlocked();
    // The list of zero-size files is empty here: nothing to fill, nothing tagged.
    w.ResultWidgets().tabMain->setCurrentIndex(rfZeroSize);
    w.Menus().mnuShowVer->trigger();
    EXPECT_TRUE(w.Results().list(rfZeroSize).tag().isEmpty());
}

// The run reads on a thread of its own: while every read waits, the window goes on handling its
// events (a timer keeps firing, the progress timer draws), and a Cancel ends the run within a
// second.
TEST_F(FrmMainSearchTest, TheWindowStaysResponsiveDuringASlowRunAndCancelEndsItSoon)
{
    // Four equal files of 64 MB: a thousand reads, each held 20 ms by the hook.
    for (int i = 0; i < 4; ++i) {
        QFile f(tree.abs(QStringLiteral("big%1.bin").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(64) << 20));
    }
    addTreeRow();
    selectTypes({stDuplicates});
    rawfile::SetReadHook([](std::int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });

    using Clock = std::chrono::steady_clock;
    int ticksDuringRun = 0;
    Clock::duration longestGap{};
    Clock::time_point lastTick = Clock::now(), pressedAt{};
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &w, [&] {
        const auto now = Clock::now();
        if (!w.IsSrchRunning())
            return;
        if (ticksDuringRun > 0)
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        if (++ticksDuringRun == 30) {
            pressedAt = now;
            ui.expectMessage(ansYes, QStringLiteral("Are you sure you want to cancel the search?"));
            w.SearchWidgets().cmdSrch->click();
        }
    });
    tick.start();
    ui.clear();
    w.SearchWidgets().cmdSrch->click();
    const auto ended = Clock::now();
    tick.stop();
    rawfile::SetReadHook(nullptr);

    ASSERT_GE(ticksDuringRun, 30) << "the window's events did not run during the search";
    using std::chrono::milliseconds;
    const int slow = testing_support::kSlowdown;
    EXPECT_LT(longestGap, milliseconds(250 * slow));
    EXPECT_LT(ended - pressedAt, milliseconds(1000 * slow));
    EXPECT_TRUE(
        QRegularExpression(cancelledPattern()).match(w.StatusWidgets().msgBar->text()).hasMatch())
        << w.StatusWidgets().msgBar->text().toStdString();
    EXPECT_EQ(w.Results().list(rfDuplicates).count(), 0);
    expectUnlocked();
}
