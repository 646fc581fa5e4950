/*
 * Checks the selection status line and the counts behind it. The line says "file" for a count of
 * one and shows sizes in bytes or gigabytes. The counts come from marked rows and a selection over
 * a ResultModel.
 */
#include <gtest/gtest.h>

#include "results/resultmodel.h"
#include "results/selstatus.h"

#include <QItemSelection>

namespace {

TEST(SelStatus, StatusTexts)
{
    const std::int64_t GB = 1024LL * 1024 * 1024;
    struct Case {
        SelStats stats;
        int rows;
        const char* text;
    };
    // The SelStats fields run selected count, selected size, marked count, marked size. Sizes of a
    // gigabyte or more show with two decimals in GB, even at 2000 GB.
    const Case cases[] = {
        {{}, 0, "0 files (0 Bytes) marked, 0 files (0 Bytes) selected, out of 0 files."},
        {{0, 0, 4, 400}, 4, "4 files (400 Bytes) marked, 0 files (0 Bytes) selected, out of 4 files."},
        {{3, 3 * GB, 0, 0}, 9, "0 files (0 Bytes) marked, 3 files (3.00 GB) selected, out of 9 files."},
        {{1, 0, 2, 2000 * GB}, 2,
         "2 files (2000.00 GB) marked, 1 file (0 Bytes) selected, out of 2 files."},
        {{0, 0, 1, 7}, 1, "1 file (7 Bytes) marked, 0 files (0 Bytes) selected, out of 1 file."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelStatusText(c.stats, c.rows), QString::fromLatin1(c.text));
}

TEST(SelStatus, CountsMarksAndSelectedRangesOnceWithoutNegativeSizes)
{
    ResultModel m;
    const std::int64_t sizes[] = {100, -1, 300, 400, 500, 600};
    for (int i = 0; i < 6; ++i)
        m.appendFile(QStringLiteral("/s/f%1").arg(i), sizes[i], 1, 0);
    m.settle();
    m.setMarked(1, true);
    m.setMarked(3, true);
    QItemSelection sel;
    // The ranges overlap on row 2, which still counts once, giving four selected rows. Their size
    // is 100+300+600 = 1000, because row 1's -1 adds nothing.
    sel.select(m.index(0, 0), m.index(2, ResultModel::kColumnCount - 1));
    sel.select(m.index(2, 0), m.index(2, 0)); // row 2 again, one column
    sel.select(m.index(5, 0), m.index(5, ResultModel::kColumnCount - 1));
    const SelStats s = CountSelStats(m, sel);
    EXPECT_EQ(s.MarkCount, 2);
    EXPECT_EQ(s.MarkSize, 400);   // the vanished file adds nothing
    EXPECT_EQ(s.SelCount, 4);     // rows 0, 1, 2, 5
    EXPECT_EQ(s.SelSize, 1000);
}

} // namespace
