#include <gtest/gtest.h>


#include "results/resultlistview.h"
#include "results/resultmodel.h"

#include <QHeaderView>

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
    for (int list = 0; list < 6; ++list) {
        ResultListView view(list);
        EXPECT_EQ(view.objectName(), QStringLiteral("lstResult%1").arg(list));
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(view.visibleColumnWidth(c) == 0, hidden[list][c]) << list << " " << c;
        }
    }

    ResultListView view(1);
    ResultModel& m = *view.resultModel();
    m.appendFile(QStringLiteral("/a/x"), 1, 1, 0);
    m.appendFile(QStringLiteral("/a/y"), 2, 1, 0);
    // A click on "Size (Bytes)": descending first (the order flips from ascending).
    emit view.header()->sectionClicked(3);
    EXPECT_EQ(m.caption(3), QStringLiteral("v Size (Bytes)"));
    EXPECT_EQ(m.name(0), QStringLiteral("y"));
    emit view.header()->sectionClicked(3);
    EXPECT_EQ(m.caption(3), QStringLiteral("^ Size (Bytes)"));
    EXPECT_EQ(m.name(0), QStringLiteral("x"));
}

} // namespace
