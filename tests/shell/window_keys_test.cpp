// The keys of a result list as a desktop user presses them, on the real window (offscreen): the
// desktop's copy, select-all, cut and paste keys never unmark a row nor touch a file without a
// question, Space marks as a click on the box does, typed letters find a name, Ctrl+Q quits as
// the close box does, and the preview follows the current row however it moves.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "platform/scriptedui.h"
#include "results/picturepreview.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "shell/frmmain.h"
#include "app/settingsstore.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using namespace platform;
using testing_support::TempTree;

namespace {

constexpr int kList = rfNonDuplicates; // a list that keeps the order its rows came in

class WindowKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLib();
        w = std::make_unique<frmMain>(nullptr,
                                      std::make_unique<SettingsStore>(tree.abs("Varnelo.ini")));
    }
    void TearDown() override
    {
        w.reset();
        resetLib();
    }

    // Real files with these names in one folder, listed in order; the window shown, the list
    // in front and focused.
    ResultListView* showList(const QStringList& names)
    {
        ResultModel& m = w->Results().list(kList);
        for (const QString& n : names) {
            const QString path = tree.write(QStringLiteral("files/") + n, "content of " + n.toUtf8());
            m.appendFile(path, QFileInfo(path).size(), -1, 1'700'000'000);
        }
        m.settle();
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        w->ResultWidgets().tabMain->setCurrentIndex(kList);
        ResultListView* view = w->ResultWidgets().lstResult[kList];
        view->setFocus();
        EXPECT_TRUE(view->hasFocus());
        return view;
    }
    QList<bool> marks() const
    {
        QList<bool> out;
        const ResultModel& m = w->Results().list(kList);
        for (int r = 0; r < m.count(); ++r)
            out << m.isMarked(r);
        return out;
    }
    int currentRow(const ResultListView* view) const { return view->currentIndex().row(); }

    TempTree tree;
    ScriptedUi ui;
    UiGuard guard{&ui};
    std::unique_ptr<frmMain> w;
};

} // namespace

TEST_F(WindowKeysTest, DesktopKeysInAListNeverUnmarkNorActWithoutAQuestion)
{
    const QStringList names = {"a.txt", "b.txt", "c.txt", "d.txt"};
    struct Case {
        const char* what;
        QList<bool> marksBefore;
        QList<int> selected; // rows selected before the key
        int key;
        Qt::KeyboardModifiers mods;
        QList<bool> marksAfter;
        QList<int> selectedAfter;
        QString clipboard;  // expected clipboard text; null: not looked at
        QString promptText; // a box or dialog that must come, its text or title; "" = none
    };
    const QString dir = tree.abs("files/");
    const QList<bool> some = {true, false, true, true};
    const QList<bool> none = {false, false, false, false};
    const Case cases[] = {
        {"copy takes the selected paths", some, {0, 2}, Qt::Key_C, Qt::ControlModifier, some,
         {0, 2}, dir + "a.txt\n" + dir + "c.txt", ""},
        {"select all selects the rows", some, {1}, Qt::Key_A, Qt::ControlModifier, some,
         {0, 1, 2, 3}, QString(), ""},
        {"cut asks where to export", some, {1}, Qt::Key_X, Qt::ControlModifier, some, {1},
         QString(), "Varnelo - Export search result list"},
        {"paste shows versions only", some, {1}, Qt::Key_V, Qt::ControlModifier, some, {1},
         QString(), ""},
        {"space marks the current row", none, {1}, Qt::Key_Space, Qt::NoModifier,
         {false, true, false, false}, {1}, QString(), ""},
        {"space unmarks it again", some, {2}, Qt::Key_Space, Qt::NoModifier,
         {true, false, false, true}, {2}, QString(), ""},
        {"delete without marks says so", none, {1}, Qt::Key_Delete, Qt::NoModifier, none, {1},
         QString(), "Please mark files before deletion."},
        {"clearing every mark has its own key", some, {1}, Qt::Key_C,
         Qt::ControlModifier | Qt::ShiftModifier, none, {1}, QString(), ""},
    };
    ResultListView* view = showList(names);
    ResultModel& m = w->Results().list(kList);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        QApplication::clipboard()->setText(QStringLiteral("before"));
        for (int r = 0; r < m.count(); ++r)
            m.setMarked(r, c.marksBefore[r]);
        view->selectionModel()->clearSelection();
        for (int r : c.selected)
            view->selectionModel()->select(m.index(r, 0), QItemSelectionModel::Select
                                                              | QItemSelectionModel::Rows);
        view->selectionModel()->setCurrentIndex(m.index(c.selected.first(), ResultModel::colFolder),
                                                QItemSelectionModel::NoUpdate);
        QTest::keyClick(view, Qt::Key(c.key), c.mods);
        QCoreApplication::processEvents();

        EXPECT_EQ(marks(), c.marksAfter);
        QList<int> selectedAfter;
        for (const QModelIndex& i : view->selectionModel()->selectedRows())
            selectedAfter << i.row();
        std::sort(selectedAfter.begin(), selectedAfter.end());
        EXPECT_EQ(selectedAfter, c.selectedAfter);
        if (!c.clipboard.isNull()) {
            EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard);
        }
        if (c.promptText.isEmpty()) {
            EXPECT_EQ(ui.count(), 0) << ui.prompts().value(0).text.toStdString();
        } else {
            ASSERT_EQ(ui.count(), 1);
            const Prompt& p = ui.prompts()[0];
            EXPECT_TRUE(p.text == c.promptText || p.title == c.promptText)
                << p.text.toStdString() << " / " << p.title.toStdString();
        }
        // No file was touched.
        for (const QString& n : names)
            EXPECT_TRUE(QFileInfo::exists(dir + n)) << n.toStdString();
    }
}

TEST_F(WindowKeysTest, TypedLettersGoToTheNextMatchingName)
{
    ResultListView* view =
        showList({"apple.txt", "banana.txt", "Blueberry.txt", "cherry.txt", "beans.txt"});
    const QAbstractItemModel* m = view->model();
    // The current cell is in the folder column: the names are searched all the same.
    view->setCurrentIndex(m->index(0, ResultModel::colFolder));
    struct Case {
        QString typed;
        int row; // the current row afterwards
    };
    const Case cases[] = {
        {"c", 3},
        {"b", 4},  // the next name with "b" after the current row, wrapping round
        {"b", 1},
        {"bl", 2}, // typed quickly: the letters together
        {"x", 2},  // no name: the current row stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QTest::qWait(QApplication::keyboardInputInterval() + 50); // a new search each time
        QTest::keyClicks(view, c.typed);
        EXPECT_EQ(currentRow(view), c.row);
        EXPECT_TRUE(view->selectionModel()->isRowSelected(c.row, QModelIndex()));
    }
}

TEST_F(WindowKeysTest, CtrlQQuitsAsTheCloseBoxDoes)
{
    ResultListView* view = showList({"a.txt"});
    // While a search runs the close is refused with the usual message.
    w->SetSrchRunning(true);
    QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].text, QStringLiteral("Please cancel your search before quitting."));
    EXPECT_TRUE(w->isVisible());
    // Idle, it closes the window.
    w->SetSrchRunning(false);
    QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ui.count(), 1);
}

TEST_F(WindowKeysTest, ThePreviewFollowsTheCurrentRowHoweverItMoves)
{
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0'));
    names << QStringLiteral("zebra.png");
    ResultListView* view = showList(names);
    for (int i = 0; i < names.size(); ++i) {
        QImage img(32, 24, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 8, 200, 200));
        ASSERT_TRUE(img.save(tree.abs("files/" + names[i]), "PNG"));
    }
    w->TaskWidgets().chkPreview->setChecked(true);
    view->setCurrentIndex(view->model()->index(0, 0));
    QSignalSpy shown(&w->PreviewLogic(), &PicturePreview::pictureShown);
    const QString dir = tree.abs("files/");
    struct Case {
        const char* what;
        std::function<void()> move;
        QString name; // the file the preview shows afterwards
    };
    const Case cases[] = {
        {"down arrow", [&] { QTest::keyClick(view, Qt::Key_Down); }, "p01.png"},
        {"page down", [&] { QTest::keyClick(view, Qt::Key_PageDown); }, QString()},
        {"up arrow", [&] { QTest::keyClick(view, Qt::Key_Up); }, QString()},
        {"end", [&] { QTest::keyClick(view, Qt::Key_End); }, "zebra.png"},
        {"typed name", [&] {
             QTest::qWait(QApplication::keyboardInputInterval() + 50);
             QTest::keyClicks(view, "p05");
         }, "p05.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = shown.count();
        c.move();
        // A row that the move could land on only by the list's height is read from the view.
        const QString expected =
            c.name.isEmpty() ? w->Results().list(kList).name(currentRow(view)) : c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() > before; }, 10000));
        QTest::qWait(50);
        EXPECT_EQ(shown.last().at(0).toString(), dir + expected);
        EXPECT_EQ(w->TaskWidgets().txtFilename->text(), expected);
        EXPECT_FALSE(w->TaskWidgets().PicPreview->pixmap().isNull());
    }
    // Holding a key down: the rows passed over are not all read, the last one is shown.
    const int before = shown.count();
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(view, Qt::Key_Up);
    const QString last = w->Results().list(kList).name(currentRow(view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() > before; }, 10000));
    QTest::qWait(300);
    EXPECT_LT(shown.count() - before, 10);
    EXPECT_EQ(w->TaskWidgets().txtFilename->text(), last);
}
