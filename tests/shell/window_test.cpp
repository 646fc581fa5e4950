// The main window as a user meets it: what typing, the menus and the path page do on the real
// window (offscreen).

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "foundation/stringtable.h"
#include "platform/scriptedui.h"
#include "platform/systemfolders.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "search/resultsink.h"
#include "shell/frmmain.h"
#include "shell/mainlayout.h"
#include "shell/pathlistmodel.h"
#include "shell/settingscombos.h"
#include "support/tempdir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QTabBar>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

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

TEST_F(WindowTest, EachDesignGeometryPlacesOneControlOfTheWindow)
{
    // A name in the table that no control carries would leave that control unplaced.
    frmMain w;
    const double tpp = w.TwipsPerPixel();
    for (const mainlayout::DesignRect& r : mainlayout::DesignGeometries()) {
        SCOPED_TRACE(r.name);
        const QList<QWidget*> found = w.findChildren<QWidget*>(QString::fromLatin1(r.name));
        ASSERT_EQ(found.size(), 1);
        // The arrangement moves only containers: a control that holds none sits at its place.
        if (!found[0]->findChildren<QWidget*>().isEmpty())
            continue;
        EXPECT_EQ(found[0]->geometry(),
                  QRect(mainlayout::Tw(r.left, tpp), mainlayout::Tw(r.top, tpp),
                        mainlayout::Tw(r.width, tpp), mainlayout::Tw(r.height, tpp)));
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
    } cases[] = {
        {w.PathWidgets().lstPath, 0, w.PathList().rows()[0].Text},
        {w.ResultWidgets().lstResult[rfDuplicates], ResultModel::colFolder,
         deep + QStringLiteral("/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view->objectName().toStdString());
        EXPECT_EQ(c.view->textElideMode(), Qt::ElideMiddle);
        EXPECT_TRUE(c.view->header()->stretchLastSection());
        const int textWidth = c.view->fontMetrics().horizontalAdvance(c.text);
        ASSERT_LT(c.view->columnWidth(c.column), textWidth); // the start width cuts the text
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
