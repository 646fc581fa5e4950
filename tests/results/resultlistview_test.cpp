/*
 * Checks two things about ResultListView. First, each of the six lists gets its own object name
 * and hides its own set of columns, and a click on a column header flips the model's sort order
 * and its caption mark. Second, both wide mark or colour changes and a single-row change repaint
 * the viewport. PaintCounter is installed as an event filter on the viewport to count those
 * repaints.
 */
#include <gtest/gtest.h>


#include "results/resultlistview.h"
#include "results/resultmodel.h"

#include <QCoreApplication>
#include <QHeaderView>

#include <functional>

namespace {

TEST(ResultListView, NamesColumnsAndHeaderClicks)
{
    // Hidden columns per list: group on all but the duplicate and truncated lists; size and
    // version on the zero-size list.
    const std::array<std::array<bool, 6>, 6> hidden = {{
        {false, false, true, true, false, true},
        {false, false, false, false, false, false},
        {false, false, true, false, false, false},
        {false, false, false, false, false, false},
        {false, false, true, false, false, false},
        {false, false, true, false, false, false},
    }};
    // Each list index builds its own view. A column counts as hidden exactly when its visible
    // width is 0, and that result is compared per cell with the table above.
    for (int list = 0; list < 6; ++list) {
        ResultListView view(list);
        EXPECT_EQ(view.objectName(), QStringLiteral("lstResult%1").arg(list));
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(view.visibleColumnWidth(c) == 0, hidden[list][c]) << list << " " << c;
        }
    }

    // List 1 hides no column, so the size column (section 3) can be clicked.
    ResultListView view(1);
    ResultModel& m = *view.resultModel();
    m.appendFile(QStringLiteral("/a/x"), 1, 1, 0);
    m.appendFile(QStringLiteral("/a/y"), 2, 1, 0);
    // A click on "Size (Bytes)": descending first (the order flips from ascending).
    emit view.header()->sectionClicked(3);
    // Descending by size puts "/a/y" (size 2) before "/a/x" (size 1). The caption gets the "v "
    // prefix.
    EXPECT_EQ(m.caption(3), QStringLiteral("v Size (Bytes)"));
    EXPECT_EQ(m.name(0), QStringLiteral("y"));
    // A second click on the same section flips to ascending, so x (size 1) comes first and the
    // mark becomes "^ ".
    emit view.header()->sectionClicked(3);
    EXPECT_EQ(m.caption(3), QStringLiteral("^ Size (Bytes)"));
    EXPECT_EQ(m.name(0), QStringLiteral("x"));
}

} // namespace

namespace {

// Counts the paints of a widget.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // The base filter returns false, so the paint still reaches the viewport after being
        // counted.
        return QObject::eventFilter(watched, event);
    }
};

TEST(ResultListView, ChangesToFewOrManyRowsRepaintTheRowsInView)
{
    ResultListView view(1);
    ResultModel& m = *view.resultModel();
    // 3000 rows are far more than a 300-pixel-high view shows, so the wide changes below touch
    // many rows outside the view.
    for (int i = 0; i < 3000; ++i)
        m.appendFile(QStringLiteral("/p/f%1").arg(i), i, i / 2, 1'600'000'000);
    m.settle();
    view.resize(500, 300);
    view.show();
    PaintCounter counter;
    // The filter goes on the viewport because the rows are painted there, not on the view itself.
    view.viewport()->installEventFilter(&counter);
    // Flushing the first show's paints here keeps them out of the counts below.
    QCoreApplication::processEvents();
    // Many rows at once (all marks, the group colours), then one row in view.
    const std::function<void()> changes[] = {
        [&] { m.setAllMarks(true); },
        [&] { m.setColorIndexes(std::vector<std::int8_t>(3000, 2)); },
        [&] { m.setMarked(1, false); },
    };
    for (const auto& change : changes) {
        // The counter is reset before each change, so each change alone must cause at least one
        // paint.
        counter.paints = 0;
        change();
        QCoreApplication::processEvents();
        EXPECT_GE(counter.paints, 1);
    }
    // Row 0 stays checked from setAllMarks(true); only row 1 was unmarked by setMarked(1, false).
    EXPECT_EQ(view.model()->index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Checked);
    EXPECT_EQ(view.model()->index(1, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Unchecked);
}

} // namespace
