/*
 * Checks the path list model from outside, the way a view reads it: its six column headers, the
 * cells and icon role of appended rows, removal by index and by range, and the hover text built
 * from its headers and cells. Rows go in through appendRow and come back through index and data.
 */
#include <gtest/gtest.h>


#include "foundation/itemtip.h"
#include "shell/pathlistmodel.h"

namespace {

// An include row with the icon left at its default and an empty max size, so the cell and the tip
// tests both see how an empty field is handled.
PathRow includeRow()
{
    PathRow r;
    r.Text = QStringLiteral("/data/*.doc;*.xls");
    r.SubFolder = QStringLiteral("No");
    r.MinSize = QStringLiteral("10");
    r.MaxSize = QString();
    r.Date = QStringLiteral("2 Jul 2003");
    r.SrchTarget = QStringLiteral("Yes");
    return r;
}

TEST(PathListModelTest, ShowsRowsInColumnsWithIconsAndHeaders)
{
    PathListModel m;
    QStringList headers;
    for (int c = 0; c < m.columnCount(); ++c)
        headers << m.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Path", "Sub-folder", "Min. Size", "Max. Size", "Date",
                                    "Search Target"}));
    m.appendRow(includeRow());
    PathRow ex;
    ex.icon = PathRow::Exclude;
    ex.Text = QStringLiteral("/data/tmp/");
    ex.SubFolder = QStringLiteral("Yes");
    m.appendRow(ex);
    ASSERT_EQ(m.rowCount(), 2);
    QStringList cells;
    for (int c = 0; c < m.columnCount(); ++c)
        cells << m.index(0, c).data().toString();
    EXPECT_EQ(cells, (QStringList{"/data/*.doc;*.xls", "No", "10", "", "2 Jul 2003", "Yes"}));
    // Only column 0 answers the icon role: the default include row gives 1, the exclude row gives
    // 2, and every other column returns no value at all.
    EXPECT_EQ(m.index(0, 0).data(PathListModel::IconRole).toInt(), 1);
    EXPECT_EQ(m.index(1, 0).data(PathListModel::IconRole).toInt(), 2);
    EXPECT_FALSE(m.index(1, 1).data(PathListModel::IconRole).isValid());
}

TEST(PathListModelTest, RemovesAndClearsRows)
{
    PathListModel m;
    for (int i = 0; i < 3; ++i) {
        PathRow r = includeRow();
        r.Text = QString::number(i);
        m.appendRow(r);
    }
    // Index 3 is one past the last of three rows, so removal fails and nothing moves; removing
    // index 1 then shifts the row "2" up into row 1.
    EXPECT_FALSE(m.removePathRow(3));
    EXPECT_TRUE(m.removePathRow(1));
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.row(1).Text, QStringLiteral("2"));
    EXPECT_TRUE(m.removeRows(0, m.rowCount()));
    EXPECT_EQ(m.rowCount(), 0);
}

TEST(PathListModelTest, HoverTextTellsTheRowColumnByColumn)
{
    PathListModel m;
    m.appendRow(includeRow());
    QStringList headers, subItems;
    for (int c = 0; c < m.columnCount(); ++c) {
        headers << m.headerData(c, Qt::Horizontal).toString();
        if (c > 0)
            subItems << m.index(0, c).data().toString();
    }
    // The tip drops the empty Max. Size column and adds an Exclude line after Path, which the
    // model has no column for; that line comes from the icon value passed in.
    EXPECT_EQ(BuildItemTipText(ItemTipList::PathList, headers, m.index(0, 0).data().toString(),
                               subItems, m.index(0, 0).data(PathListModel::IconRole).toInt()),
              QStringLiteral("Path: /data/*.doc;*.xls\r\nExclude: No\r\nSub-folder: No\r\n"
                             "Min. Size: 10\r\nDate: 2 Jul 2003\r\nSearch Target: Yes"));
}

} // namespace
