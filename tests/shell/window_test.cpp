// The main window as a user meets it: what typing, the menus and the path page do on the real
// window (offscreen).

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "foundation/stringtable.h"
#include "platform/scriptedui.h"
#include "platform/shell.h"
#include "platform/systemfolders.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "search/resultsink.h"
#include "shell/frmmain.h"
#include "shell/frmoptions.h"
#include "shell/frmsmartdel.h"
#include "shell/frmtip.h"
#include "shell/mainlayout.h"
#include "shell/pathlistmodel.h"
#include "shell/settingscombos.h"
#include "support/tempdir.h"

#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QTabBar>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include <array>
#include <functional>

using namespace platform;
using testing_support::TempTree;

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { resetLib(); }
    void TearDown() override { resetLib(); }
    ScriptedUi ui;
    UiGuard guard{&ui};
};

// Types text into an editable combo as a user would: the box emptied, then key by key.
void typeInto(QComboBox* box, const QString& text)
{
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), text);
}

// Every control under the given containers that is visible lies whole inside its container and
// inside the window's area between the menu bar and the status bar. A check box or a label
// counts with the room its caption needs; a bare frame only through the controls it holds.
void expectWhole(const frmMain& w, std::initializer_list<QWidget*> roots, const char* where)
{
    const QWidget* area = w.centralWidget();
    for (QWidget* root : roots) {
        QList<QWidget*> controls = root->findChildren<QWidget*>();
        controls.prepend(root);
        for (const QWidget* c : controls) {
            const QString name = c->objectName();
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !c->isVisibleTo(&w))
                continue;
            // A bare frame that only holds controls draws nothing of its own.
            if (c->metaObject() == &QFrame::staticMetaObject
                && static_cast<const QFrame*>(c)->frameShape() == QFrame::NoFrame)
                continue;
            int width = c->width();
            if (qobject_cast<const QCheckBox*>(c) || qobject_cast<const QLabel*>(c))
                width = qMin(width, c->sizeHint().width());
            const QRect own(c->pos(), QSize(width, c->height()));
            const std::string what = std::string(where) + ": " + name.toStdString();
            EXPECT_TRUE(c->parentWidget()->rect().contains(own)) << what;
            const QRect inArea(c->mapTo(area, QPoint(0, 0)), own.size());
            EXPECT_TRUE(area->rect().contains(inArea)) << what;
        }
    }
}

// Each criteria page in turn (the date box shown), the whole path page and search options.
void expectPathPageWhole(frmMain& w, const char* where)
{
    // "Specified" shows the date box.
    w.PathWidgets().cmbDate->setCurrentIndex(w.PathWidgets().cmbDate->count() - 1);
    for (int page = 0; page < w.PathWidgets().TabPath->count(); ++page) {
        w.PathWidgets().TabPath->setCurrentIndex(page);
        QCoreApplication::processEvents();
        expectWhole(w, {w.PathWidgets().frmSelPath, w.SearchWidgets().fraSrch}, where);
    }
    w.PathWidgets().TabPath->setCurrentIndex(0);
    // The date box sits beside the preset list, clear of its arrow.
    EXPECT_FALSE(
        w.PathWidgets().txtDate->geometry().intersects(w.PathWidgets().cmbDate->geometry()))
        << where;
}

} // namespace

TEST_F(WindowTest, EveryControlIsWholeAtTheDesignAndTheSmallestSizeBeforeAndAfterASearch)
{
    QTemporaryDir dir;
    frmMain w(nullptr, std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("V.ini"))));
    w.Form_Load();
    ASSERT_TRUE(w.isVisible());
    expectPathPageWhole(w, "start");

    w.resize(1, 1); // springs back to the smallest size the window allows
    QCoreApplication::processEvents();
    EXPECT_EQ(w.width(), w.MinWindowWidth());
    EXPECT_GE(w.width(), mainlayout::Tw(mainlayout::kMinWindowWidth, w.TwipsPerPixel()));
    expectPathPageWhole(w, "smallest before a search");

    // After a search the window is 8000 twips high at its own scale, and shows the result
    // tabs and the whole task and preview column.
    w.resize(w.MinWindowWidth() + 100, w.height());
    w.Results().ShowSrchResult();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.frameGeometry().height(), qRound(8000 / w.TwipsPerPixel()));
    expectPathPageWhole(w, "after a search");
    expectWhole(w, {w.ResultWidgets().tabMain, w.TaskWidgets().frmFileOp}, "after a search");

    w.resize(1, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.size(), QSize(w.MinWindowWidth(), w.ResultAreaMinHeight()));
    expectPathPageWhole(w, "smallest after a search");
    expectWhole(w, {w.ResultWidgets().tabMain, w.TaskWidgets().frmFileOp},
                "smallest after a search");

    // A new search gives the compact window back, and lets it be that low again.
    w.Init();
    QCoreApplication::processEvents();
    EXPECT_LT(w.height(), w.ResultAreaMinHeight());
    w.close();
}

TEST_F(WindowTest, ResultsNeverMakeTheWindowLower)
{
    QTemporaryDir dir;
    frmMain w(nullptr, std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("V.ini"))));
    w.Form_Load();
    const int partHeight = qRound(8000 / w.TwipsPerPixel());
    const int compact = w.height();
    ASSERT_LT(compact, partHeight); // the first window shows no result area
    // Lower than the Part's height, yet with room for the result column (the least a window
    // with results may have).
    const int low = (w.ResultAreaMinHeight() + partHeight) / 2;
    ASSERT_LT(low, partHeight);
    struct Case {
        const char* what;
        int height;      // the height the user gave the window
        bool reset;      // a session load resets the window before it shows the results
        int expected;    // the window's outer height with the results; 0: as before
    };
    const Case cases[] = {
        {"a low window after a search", low, false, partHeight},
        {"a low window after a session load", low, true, partHeight},
        {"a tall window after a search", partHeight + 260, false, 0},
        {"a tall window after a session load", partHeight + 260, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.resize(w.MinWindowWidth() + 200, c.height);
        QCoreApplication::processEvents();
        ASSERT_EQ(w.height(), c.height);
        const int before = w.frameGeometry().height();
        if (c.reset)
            w.Init();
        w.Results().ShowSrchResult();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.frameGeometry().height(), c.expected ? c.expected : before);
        EXPECT_EQ(w.width(), w.MinWindowWidth() + 200);
    }
    // New Search still gives the compact window.
    w.Init();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.height(), compact);
    w.close();
}

TEST_F(WindowTest, EachDesignGeometryPlacesOneControlOfTheWindow)
{
    // A name in the table that no control carries would leave that control unplaced.
    frmMain w;
    const double tpp = w.TwipsPerPixel();
    for (const mainlayout::DesignRect& r : mainlayout::DesignGeometries()) {
        SCOPED_TRACE(r.name);
        const QList<QWidget*> found = w.findChildren<QWidget*>(QString::fromLatin1(r.name));
        ASSERT_EQ(found.size(), 1);
        // The arrangement moves only containers: a control that holds none sits at its place,
        // but for the search-type row, which may move down clear of its frame's title.
        if (!found[0]->findChildren<QWidget*>().isEmpty())
            continue;
        const QRect design(mainlayout::Tw(r.left, tpp), mainlayout::Tw(r.top, tpp),
                           mainlayout::Tw(r.width, tpp), mainlayout::Tw(r.height, tpp));
        const QRect at = found[0]->geometry();
        if (qstrcmp(r.name, "Label2") == 0 || qstrcmp(r.name, "cmdDefine") == 0) {
            EXPECT_EQ(at.size(), design.size());
            EXPECT_EQ(at.left(), design.left());
            EXPECT_GE(at.top(), design.top());
        } else {
            EXPECT_EQ(at, design);
        }
    }
}

TEST_F(WindowTest, TypedTextStaysAsTypedWhenTheHistoryHoldsALongerEntry)
{
    TempTree tree;
    const QString small = tree.mkdir(QStringLiteral("small"));
    tree.mkdir(QStringLiteral("small/a"));
    frmMain w;
    w.InitLocale();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    struct Case {
        QComboBox* box;
        QString history; // the newest history entry, which begins with the typed text
        QString typed;
    };
    const Case cases[] = {
        {w.PathWidgets().txtPath, small + QStringLiteral("/a"), small},
        {w.PathWidgets().txtExt, QStringLiteral("*.docx;*.xlsx"), QStringLiteral("*.doc")},
    };
    for (const Case& c : cases) {
        c.box->insertItem(0, c.history);
        c.box->setFocus();
        ASSERT_TRUE(c.box->lineEdit()->hasFocus());
        typeInto(c.box, c.typed);
        EXPECT_EQ(c.box->currentText().toStdString(), c.typed.toStdString());
    }

    // Add takes the folder as typed.
    w.PathWidgets().cmdAdd->click();
    ASSERT_EQ(w.PathList().rows().size(), 1u);
    EXPECT_EQ(w.PathList().rows()[0].Text.toStdString(), (small + "/*.doc").toStdString());
}

TEST_F(WindowTest, APatternServesTheRowItWasTypedFor)
{
    TempTree tree;
    frmMain w;
    w.InitLocale();
    w.show();
    QComboBox* ext = w.PathWidgets().txtExt;
    struct Case {
        const char* folder;
        bool exclude;
        QString typed; // "" = the file-type box left as Add left it
        QString rowText;
    };
    const Case cases[] = {
        {"photos", true, QStringLiteral("*.jpg"), QStringLiteral("photos/*.jpg")},
        {"papers", false, QString(), QStringLiteral("papers/*.*")},
        {"scans", false, QStringLiteral("*.png"), QStringLiteral("scans/*.png")},
        {"music", true, QString(), QStringLiteral("music/*.*")},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = tree.mkdir(QString::fromLatin1(c.folder));
        w.PathWidgets().txtPath->setEditText(folder);
        w.PathWidgets().chkExclude->setChecked(c.exclude);
        if (!c.typed.isEmpty())
            typeInto(ext, c.typed);
        w.PathWidgets().cmdAdd->click();
        ASSERT_EQ(w.PathList().rows().size(), ++n);
        EXPECT_EQ(w.PathList().rows().back().Text.toStdString(),
                  (tree.abs(QString()) + c.rowText).toStdString());
        EXPECT_EQ(ext->currentText(), QStringLiteral("*.*"));
    }
    // The patterns used stay in the history, newest first.
    EXPECT_EQ(ext->itemText(0), QStringLiteral("*.*"));
    EXPECT_NE(ext->findText(QStringLiteral("*.jpg")), -1);
    EXPECT_NE(ext->findText(QStringLiteral("*.png")), -1);
    w.close();
}

TEST_F(WindowTest, LongPathsKeepBothEndsAndAColumnFitsOnADoubleClickOfItsDivider)
{
    TempTree tree;
    const QString deep = tree.mkdir(QStringLiteral(
        "a-rather-long-folder-of-photographs/sorted-by-year/and-then-by-month/2019-copies"));
    frmMain w;
    w.InitLocale();
    w.show();
    w.PathWidgets().txtPath->setEditText(deep);
    w.PathWidgets().txtExt->setEditText(QStringLiteral("*.jpg"));
    w.PathWidgets().cmdAdd->click();
    ASSERT_EQ(w.PathList().rows().size(), 1u);
    FileRec rec;
    rec.Size = 1;
    rec.DupNo = 1;
    w.Results().AddResultItem(rfDuplicates, rec, deep + QStringLiteral("/holiday.jpg"));
    w.ResultWidgets().lstResult[rfDuplicates]->resultModel()->settle();
    w.ResultWidgets().tabMain->setCurrentIndex(rfDuplicates);
    QCoreApplication::processEvents();

    const struct {
        QTreeView* view;
        int column;
        QString text; // the column's text in the first row
        bool stretchLast; // the last column takes the spare width
    } cases[] = {
        {w.PathWidgets().lstPath, 0, w.PathList().rows()[0].Text, true},
        {w.ResultWidgets().lstResult[rfDuplicates], ResultModel::colFolder,
         deep + QStringLiteral("/"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view->objectName().toStdString());
        EXPECT_EQ(c.view->textElideMode(), Qt::ElideMiddle);
        EXPECT_EQ(c.view->header()->stretchLastSection(), c.stretchLast);
        const int textWidth = c.view->fontMetrics().horizontalAdvance(c.text);
        c.view->setColumnWidth(c.column, textWidth / 3);
        ASSERT_LT(c.view->columnWidth(c.column), textWidth); // the width cuts the text
        QHeaderView* header = c.view->header();
        const int divider =
            header->sectionViewportPosition(c.column) + header->sectionSize(c.column) - 1;
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {},
                           QPoint(divider, header->height() / 2));
        EXPECT_GE(c.view->columnWidth(c.column), textWidth);
    }

    // Six-digit counts: every caption stays whole at the design width.
    const QStringList captions = {"Zero Size(123456)",          "Duplicates(123456/45678)",
                                  "Same Name(123456/45678)",    "Truncated(123456/45678)",
                                  "Non-duplicates(123456)",     "Report - read errors(123456)"};
    for (int t = 0; t < captions.size(); ++t)
        w.setTabCaption(t, captions[t]);
    QCoreApplication::processEvents();
    const QTabBar* bar = w.ResultWidgets().tabMain->tabBar();
    for (int t = 0; t < captions.size(); ++t)
        EXPECT_GE(bar->tabRect(t).width(), bar->fontMetrics().horizontalAdvance(captions[t]))
            << captions[t].toStdString();
    w.close();
}

TEST_F(WindowTest, HelpAndFilesThatCannotBeOpenedAreToldByName)
{
    TempTree tree;
    const QString help = tree.mkdir(QStringLiteral("help"));
    tree.write(QStringLiteral("help/quickstart.htm"), "<p>start</p>");
    const QString kept = tree.write(QStringLiteral("data/kept.txt"), "kept");
    const QString gone = tree.write(QStringLiteral("data/gone.txt"), "gone");
    RecordingShell shell;
    ShellGuard shellGuard(&shell);
    frmMain w;
    w.InitLocale();
    w.setHelpFolder(help);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ResultModel& m = w.Results().list(rfZeroSize);
    m.appendFile(kept, 4, -1, 0);
    m.appendFile(gone, 4, -1, 0);
    m.settle();
    ASSERT_TRUE(QFile::remove(gone));
    ResultListView* view = w.ResultWidgets().lstResult[rfZeroSize];
    emit w.Menus().mnuFile->aboutToShow();

    struct Case {
        const char* what;
        bool desktopTakesIt;
        std::function<void()> act;
        QString named; // the path the box names; "" = no box, handed over
    };
    const auto selectRow = [&](int r) {
        view->setCurrentIndex(m.index(r, 0));
    };
    const Case cases[] = {
        {"the start topic", true, [&] { w.Menus().mnuHelp->trigger(); }, ""},
        {"the start topic without a launcher", false, [&] { w.Menus().mnuHelp->trigger(); },
         help + "/quickstart.htm"},
        {"F1 on a control whose topic is missing", true,
         [&] {
             w.SearchWidgets().chkHidden->setFocus();
             QTest::keyClick(w.SearchWidgets().chkHidden, Qt::Key_F1);
         },
         help + "/searchoptions.htm"},
        {"a file that is there", true, [&] { selectRow(0); w.Menus().mnuOpen->trigger(); }, ""},
        {"a file that is gone", true, [&] { selectRow(1); w.Menus().mnuOpen->trigger(); }, gone},
        {"a file nothing takes", false, [&] { selectRow(0); w.Menus().mnuOpen->trigger(); },
         kept},
        {"a folder nothing takes", false,
         [&] { selectRow(0); w.Menus().mnuOpenFolder->trigger(); }, tree.abs("data/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        shell.calls.clear();
        shell.result = c.desktopTakesIt;
        c.act();
        if (c.named.isEmpty()) {
            EXPECT_EQ(ui.count(), 0);
            EXPECT_EQ(shell.calls.size(), 1);
        } else {
            ASSERT_EQ(ui.count(), 1);
            EXPECT_TRUE(ui.prompts()[0].text.startsWith(c.named + "\r\n"))
                << ui.prompts()[0].text.toStdString();
        }
    }
    EXPECT_TRUE(QFile::exists(kept));
    w.close();
}

TEST_F(WindowTest, SpareWidthGoesToTheNamesThenTheFolders)
{
    TempTree tree;
    const QString folder = tree.mkdir(QStringLiteral(
        "holidays-and-family-gatherings/two-thousand-nineteen/the-summer-by-the-lake"));
    const QString longName = QStringLiteral("the-whole-family-on-the-jetty-at-sunset-number-one.jpg");
    frmMain w;
    w.InitLocale();
    w.show();
    ResultListView* view = w.ResultWidgets().lstResult[rfDuplicates];
    ResultModel& m = w.Results().list(rfDuplicates);
    FileRec rec;
    rec.Size = 10;
    rec.DupNo = 1;
    w.Results().AddResultItem(rfDuplicates, rec, folder + "/" + longName);
    w.Results().AddResultItem(rfDuplicates, rec, folder + "/b.jpg");
    m.settle();
    w.ResultWidgets().tabMain->setCurrentIndex(rfDuplicates);
    const auto settle = [&] {
        QTest::qWait(400);
        view->fitSpareWidth();
    };
    view->setFixedWidth(500); // no width to spare: every column at its start width
    settle();
    std::array<int, ResultModel::kColumnCount> start{};
    for (int c = 0; c < ResultModel::kColumnCount; ++c)
        start[std::size_t(c)] = view->columnWidth(c);
    const QFontMetrics fm = view->fontMetrics();
    const int nameNeed = fm.horizontalAdvance(longName);
    const int folderNeed = fm.horizontalAdvance(folder + "/");
    const auto total = [&] {
        int sum = 0;
        for (int c = 0; c < ResultModel::kColumnCount; ++c)
            sum += view->isColumnHidden(c) ? 0 : view->columnWidth(c);
        return sum;
    };

    struct Case {
        const char* what;
        int listWidth;
        bool nameWhole, folderWhole;
    };
    const Case cases[] = {
        {"narrow: both cut in the middle", 500, false, false},
        {"room for the name", nameNeed + 900, true, false},
        {"room for both", nameNeed + folderNeed + 900, true, true},
        {"narrow again", 500, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->setFixedWidth(c.listWidth);
        settle();
        const int name = view->columnWidth(ResultModel::colName);
        const int inFolder = view->columnWidth(ResultModel::colFolder);
        EXPECT_EQ(name >= nameNeed, c.nameWhole) << name << " " << nameNeed;
        EXPECT_EQ(inFolder >= folderNeed, c.folderWhole) << inFolder << " " << folderNeed;
        // Never below their start widths; the other columns keep theirs.
        EXPECT_GE(name, start[ResultModel::colName]);
        EXPECT_GE(inFolder, start[ResultModel::colFolder]);
        for (int col : {int(ResultModel::colGroup), int(ResultModel::colSize),
                        int(ResultModel::colDate), int(ResultModel::colVersion)})
            EXPECT_EQ(view->columnWidth(col), start[std::size_t(col)]) << col;
        // With room to spare, the list ends at its edge.
        if (c.nameWhole) {
            EXPECT_EQ(total(), view->viewport()->width());
        }
    }

    // A column the user sizes keeps that width through a resize of the list.
    view->setFixedWidth(nameNeed + folderNeed + 900);
    settle();
    view->header()->resizeSection(ResultModel::colDate, start[ResultModel::colDate] + 40);
    settle();
    view->setFixedWidth(nameNeed + folderNeed + 1000);
    settle();
    EXPECT_EQ(view->columnWidth(ResultModel::colDate), start[ResultModel::colDate] + 40);
    EXPECT_EQ(total(), view->viewport()->width());
    w.close();
}

TEST_F(WindowTest, FixedDialogsHaveNoMinimiseOrMaximiseButton)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("V.ini")));
    frmMain w;
    w.InitLocale();
    frmSmartDel smart(w);
    frmOptions options(w);
    auto* tip = new frmTip(&w, store);
    const struct {
        QDialog* dialog;
        bool fixedSize;
    } cases[] = {{&smart, true}, {&options, true}, {tip, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog->objectName().toStdString());
        const Qt::WindowFlags f = c.dialog->windowFlags();
        EXPECT_TRUE(f.testFlag(Qt::CustomizeWindowHint)); // only the buttons asked for
        EXPECT_TRUE(f.testFlag(Qt::WindowTitleHint));
        EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(f.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint));
        if (c.fixedSize) {
            c.dialog->show();
            QCoreApplication::processEvents();
            EXPECT_EQ(c.dialog->minimumSize(), c.dialog->maximumSize());
            c.dialog->hide();
        }
    }
    tip->close();
}

TEST_F(WindowTest, LinuxWordsInTheWindowsTexts)
{
    // The protection tip names every protected system folder.
    const QString tip = LoadResString(1083);
    for (QString folder : platform::protectedSystemFolders()) {
        folder.chop(1);
        EXPECT_TRUE(tip.contains(QRegularExpression(QRegularExpression::escape(folder) + "[,. ]")))
            << folder.toStdString();
    }
    // No Windows places in what the path page offers or advises.
    QStringList texts = {tip, LoadResString(1023)};
    texts << BuildPresets().PathDizArr;
    for (const QString& t : texts)
        for (const char* word : {"My ", "Windows", "Program Files", "Favourites"})
            EXPECT_FALSE(t.contains(QLatin1String(word))) << t.toStdString();
}
