/*
 * Exercises ResultModel and its coloured variant. It covers rows appended one by one or as whole
 * blocks with their own name and folder tables, settling of pending rows, and sorting, including
 * stable merges of rows that arrive while sorted. It also covers bulk and single marks with their
 * signals, row removal, row ids, captions, visible control characters and pacing of inserts for
 * slow views. Many tests attach QAbstractItemModelTester in fatal mode or QSignalSpy, so every
 * step must also keep Qt's model contract and send the expected number of change signals.
 */
#include <gtest/gtest.h>


#include "results/resultmodel.h"
#include "results/resultmodelcolors.h"
#include "results/resultmodelmemory.h"
#include "results/rowtext.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <numeric>

namespace {

// Row i gets path "/m/f{i%3}/n{(i*37)%n}", size 100-i, group i/2 and date 1'600'000'000+i. For
// example, n=50 and i=2 give "/m/f2/n24", size 98, group 1. Every n used here shares no factor
// with 37, so names are distinct within one call.
void Fill(ResultModel& m, int n)
{
    for (int i = 0; i < n; ++i)
        m.appendFile(QStringLiteral("/m/f%1/n%2").arg(i % 3).arg((i * 37) % n), 100 - i, i / 2,
                     1'600'000'000 + i);
}

TEST(ResultModel, PassesTheItemModelTester)
{
    ColoredResultModel m; // the window's list: the tester checks the foreground brushes too
    // Fatal mode aborts the test on the first contract breach in any of the operations below, not
    // just at the end.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Fill(m, 50);
    m.sortBy(ResultModel::colName, 1);
    // These 20 rows arrive while the list is sorted by name descending, so settle() must merge
    // them into place.
    Fill(m, 20); // appended while sorted
    m.settle();
    m.setAllMarks(true);
    m.setData(m.index(3, 0), Qt::Unchecked, Qt::CheckStateRole);
    m.setVersion(2, QStringLiteral("1.0"), VerSortKey(QStringLiteral("1.0")));
    m.sortBy(ResultModel::colVersion, 0);
    // One colour index per row, so the call is accepted.
    std::vector<std::int8_t> colors(static_cast<std::size_t>(m.count()), 1);
    m.setColorIndexes(colors);
    std::vector<bool> remove;
    // The rows to drop are decided from the marks before removal: every marked row except those
    // with r%3==1. Row 3 is one that was unmarked by the check-box write above.
    for (int r = 0; r < m.count(); ++r)
        remove.push_back(m.isMarked(r) && r % 3 != 1);
    const auto expected = std::count(remove.begin(), remove.end(), true);
    // The names of the surviving rows are recorded beforehand to prove that removal keeps their
    // relative order.
    QStringList kept;
    for (int r = 0; r < m.count(); ++r)
        if (!remove[static_cast<std::size_t>(r)])
            kept << m.name(r);
    EXPECT_EQ(m.removeRowsIf([&](int r) { return remove[static_cast<std::size_t>(r)]; }),
              expected);
    QStringList left;
    for (int r = 0; r < m.count(); ++r)
        left << m.name(r);
    EXPECT_EQ(left, kept);
    // Sorting is switched off before clear() so that the clear is checked on an unsorted list.
    m.setSortingOn(false);
    m.clear();
    EXPECT_EQ(m.rowCount(), 0);
}

TEST(ResultModel, OnlyTheWindowsListGivesColoursAndNewColoursAreOneChange)
{
    ResultModel plain;
    ColoredResultModel shown;
    // Both models get the same four rows and indexes 0, 1, -1 and 5, and both accept them. Only
    // the rendering of the brushes differs.
    for (ResultModel* m : {&plain, static_cast<ResultModel*>(&shown)}) {
        Fill(*m, 4);
        m->settle();
        ASSERT_TRUE(m->setColorIndexes({0, 1, -1, 5}));
    }
    const auto brush = [](const ResultModel& m, int row) {
        return m.index(row, ResultModel::colSize).data(Qt::ForegroundRole);
    };
    for (int r = 0; r < 4; ++r)
        EXPECT_FALSE(brush(plain, r).isValid()) << r; // colour indexes only, no colours
    EXPECT_EQ(brush(shown, 0).value<QBrush>().color(), QColor(51, 153, 0));
    EXPECT_EQ(brush(shown, 1).value<QBrush>().color(), QColor(204, 51, 0));
    EXPECT_FALSE(brush(shown, 2).isValid()); // the default colour
    // Index 5 yields a black brush rather than the default of index -1.
    EXPECT_EQ(brush(shown, 3).value<QBrush>().color(), QColor(0, 0, 0));

    // The spy starts only now, so it records just the colour table change.
    QSignalSpy spy(&shown, &QAbstractItemModel::dataChanged);
    ColoredResultModel::GroupColors colors = ColoredResultModel::defaultGroupColors();
    colors[1] = QColor(1, 2, 3);
    shown.setGroupColors(colors);
    // Replacing the colour table is one dataChanged spanning row 0, column 0 to the last row and
    // last column, and limited to ForegroundRole.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.first().at(0).toModelIndex(), shown.index(0, 0));
    EXPECT_EQ(spy.first().at(1).toModelIndex(), shown.index(3, ResultModel::kColumnCount - 1));
    EXPECT_EQ(spy.first().at(2).value<QList<int>>(), QList<int>{Qt::ForegroundRole});
    // Row 1 has index 1, so it picks up the replaced entry at once.
    EXPECT_EQ(brush(shown, 1).value<QBrush>().color(), QColor(1, 2, 3));
    EXPECT_EQ(shown.groupColors(), colors);
}

// PrefaultSideBySide must touch only the byte range it is given. Starts of 0, 1000 and 4095 are
// not page-aligned, and the sizes are 8 MiB and 10 MiB plus 777 bytes.
TEST(ResultModel, FaultingInARoomSideBySideWritesNothingOutsideIt)
{
    // Rooms of odd sizes at odd places (a vector's room begins wherever its rows end).
    for (const std::size_t start : {std::size_t(0), std::size_t(1000), std::size_t(4095)}) {
        for (const std::size_t bytes : {std::size_t(8) << 20, (std::size_t(10) << 20) + 777}) {
            // The whole buffer, including 8192 spare bytes past the range, is filled with one
            // pattern byte, so any write outside the range shows up as a changed byte.
            std::vector<unsigned char> block(start + bytes + 8192, 0xAA);
            PrefaultSideBySide(block.data() + start, bytes);
            const auto outside = [&](std::size_t i) { return i < start || i >= start + bytes; };
            std::size_t changedOutside = 0;
            for (std::size_t i = 0; i < block.size(); ++i)
                changedOutside += outside(i) && block[i] != 0xAA;
            EXPECT_EQ(changedOutside, 0u) << start << " " << bytes;
        }
    }
}

// The display text swaps CR, TAB and LF for their Unicode control-picture symbols in both the name
// and the folder column. The stored name and full path keep the raw characters.
TEST(ResultModel, ControlCharactersInNamesAndFoldersAreShownVisibly)
{
    ResultModel m;
    m.appendFile(QStringLiteral("/m/new\nline/cr\rname\t.txt"), 10, 1, 1'600'000'000);
    m.appendFile(QStringLiteral("/m/plain/crname .txt"), 10, 1, 1'600'000'000);
    m.settle();
    const auto shown = [&](int row, int col) { return m.index(row, col).data(Qt::DisplayRole).toString(); };
    EXPECT_EQ(shown(0, ResultModel::colName), QString::fromUtf8("cr\u240Dname\u2409.txt"));
    // The folder column shows the folder with its trailing slash, and the LF inside it is replaced
    // too.
    EXPECT_EQ(shown(0, ResultModel::colFolder), QString::fromUtf8("/m/new\u240Aline/"));
    // A name with no control characters, including its space, is shown unchanged.
    EXPECT_EQ(shown(1, ResultModel::colName), QStringLiteral("crname .txt"));
    // The file itself keeps its name.
    EXPECT_EQ(m.name(0), QStringLiteral("cr\rname\t.txt"));
    EXPECT_EQ(m.fullPath(0), QStringLiteral("/m/new\nline/cr\rname\t.txt"));
}

// Four bulk mark operations each produce exactly one dataChanged and no rowChecked. Only a
// check-box write through setData emits rowChecked.
TEST(ResultModel, ManyMarksAreOneChange)
{
    ResultModel m;
    Fill(m, 1000);
    QSignalSpy spy(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy checked(&m, &ResultModel::rowChecked);
    m.setAllMarks(true);
    m.invertMarks();
    // Each row's new mark is the callback's result, here true for rows divisible by 3.
    m.updateMarks([](int row, bool) { return row % 3 == 0; });
    std::vector<bool> marks(1000, false);
    marks[7] = true;
    // setMarks takes one flag per row; here only row 7 ends up marked.
    ASSERT_TRUE(m.setMarks(marks));
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(m.markedCount(), 1);
    EXPECT_TRUE(m.isMarked(7));
    // A vector of the wrong length returns false and sends no signal, so the dataChanged count
    // stays at 4.
    EXPECT_FALSE(m.setMarks(std::vector<bool>(3, true))); // wrong size: nothing changes
    EXPECT_EQ(m.markedCount(), 1);
    EXPECT_EQ(checked.count(), 0);
    // A click on a check box is the user's: one change, one rowChecked.
    EXPECT_TRUE(m.setData(m.index(8, 0), Qt::Checked, Qt::CheckStateRole));
    // The single check-box write is the fifth dataChanged, and rowChecked carries its row, 8.
    EXPECT_EQ(spy.count(), 5);
    ASSERT_EQ(checked.count(), 1);
    EXPECT_EQ(checked.first().at(0).toInt(), 8);
    EXPECT_TRUE(m.isMarked(8));
}

// Sorting must be one layoutChanged. The selection (tracked by QItemSelectionModel through
// persistent indexes) and the mark must both stay with the row they were on, found again by name.
TEST(ResultModel, SortingKeepsSelectionAndMarksWithTheirRows)
{
    ResultModel m;
    Fill(m, 100);
    m.setMarked(10, true);
    const QString markedName = m.name(10);
    QItemSelectionModel selection(&m);
    selection.select(m.index(20, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString selectedName = m.name(20);
    QSignalSpy layout(&m, &QAbstractItemModel::layoutChanged);

    m.sortBy(ResultModel::colSize, 0);
    EXPECT_EQ(layout.count(), 1);
    const QModelIndexList rows = selection.selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(m.name(rows.first().row()), selectedName);
    for (int r = 0; r < m.count(); ++r)
        EXPECT_EQ(m.isMarked(r), m.name(r) == markedName) << r;
}

// After the first batch, sorting by group descending gives d(3), a(2), c(2), b(1), e(1), with ties
// in arrival order. The second batch goes behind each equal group, so "/t/d" follows "/s/d", and
// "/t/a", "/t/c" follow "/s/c".
TEST(ResultModel, RowsAppendedWhileSortedDescendingKeepTheirOrderAmongEquals)
{
    ResultModel m;
    m.sortBy(ResultModel::colGroup, 1);
    const std::pair<const char*, int> rows[] = {{"a", 2}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 1}};
    for (const auto& [name, group] : rows)
        m.appendFile(QStringLiteral("/s/") + QLatin1String(name), 1, group, 0);
    m.settle();
    for (const auto& [name, group] : rows) // a second batch, merged behind its equals
        m.appendFile(QStringLiteral("/t/") + QLatin1String(name), 1, group, 0);
    m.settle();
    QStringList order;
    for (int r = 0; r < m.count(); ++r)
        order << m.fullPath(r);
    EXPECT_EQ(order, (QStringList{"/s/d", "/t/d", "/s/a", "/s/c", "/t/a", "/t/c", "/s/b", "/s/e",
                                  "/t/b", "/t/e"}));
}

// The id of row 4 must survive a sort and a removal of other rows. Once the row itself is removed,
// rowOfId gives -1.
TEST(ResultModel, RowIdsFollowTheirRowsAndDieWithTheList)
{
    ResultModel m;
    Fill(m, 30);
    const std::uint32_t id = m.rowId(4);
    const QString name = m.fullPath(4);
    m.sortBy(ResultModel::colSize, 0);
    // Drops odd rows after the sort but always spares the tracked file, so its row number changes
    // while its id stays valid.
    m.removeRowsIf([&](int r) { return r % 2 == 1 && m.fullPath(r) != name; });
    ASSERT_GE(m.rowOfId(id), 0);
    EXPECT_EQ(m.fullPath(m.rowOfId(id)), name);
    m.removeRowsIf([&](int r) { return m.fullPath(r) == name; });
    EXPECT_EQ(m.rowOfId(id), -1);
    const std::uint32_t old = m.rowId(0);
    m.clear();
    Fill(m, 30);
    // After clear(), refilling the list must not reuse the old id for a new row.
    EXPECT_EQ(m.rowOfId(old), -1); // an id of the emptied list never names a new row
    EXPECT_EQ(m.rowOfId(m.rowId(7)), 7);
}

// appendRow takes a whole RowData and returns false when a value does not fit. The group column
// shows the number right-aligned in ten characters: eight spaces, then "-3".
TEST(ResultModel, SessionRowsComeBackAsGiven)
{
    ResultModel m;
    ResultModel::RowData d;
    d.name = QStringLiteral("x.exe");
    d.folder = QStringLiteral("/p/");
    d.group = -3;
    d.size = 5;
    d.modified = kNoDate;
    d.hasVersion = true;
    d.version = QString();
    d.versionKey = QString();
    d.marked = true;
    ASSERT_TRUE(m.appendRow(d));
    EXPECT_EQ(m.cellText(0, 2), QStringLiteral("        -3"));
    // hasVersion with an empty version text leaves column 4 empty.
    EXPECT_EQ(m.cellText(0, 4), QString());
    EXPECT_EQ(m.subItemCount(0), 5); // carries an empty version cell
    EXPECT_TRUE(m.isMarked(0));
    d.group = 1LL << 40; // does not fit the group column
    // The refused row is not added, so the count stays at 1.
    EXPECT_FALSE(m.appendRow(d));
    EXPECT_EQ(m.count(), 1);
}

// A block of rows as a session reader makes it: names and folders in its own tables.
ResultRowBlock Block(const std::vector<std::pair<QString, QString>>& files, std::int32_t firstGroup)
{
    // Folders are kept in b.folders once each and rows refer to them by index. Names go into
    // b.names, which returns each name's offset. For Block(first, 1): x gets folder 0 and group 1;
    // y.dll gets folder 1, group 1 and ver 1; z gets folder 0 and group 2; w gets folder 2 and
    // group 2, with size 30.
    ResultRowBlock b;
    for (const auto& [folder, name] : files) {
        ResultRowRec r{};
        auto f = std::find(b.folders.begin(), b.folders.end(), folder);
        if (f == b.folders.end())
            f = b.folders.insert(b.folders.end(), folder);
        r.folder = std::uint32_t(f - b.folders.begin());
        r.nameLen = std::uint16_t(name.size());
        r.nameOff = b.names.append(reinterpret_cast<const char16_t*>(name.utf16()), std::size_t(name.size()));
        // Group, size, date and mark all derive from the row's position k in the block. Two rows
        // share each group, size is 10*k, and every third row starting at k=0 is marked.
        r.group = firstGroup + std::int32_t(b.rows.size() / 2);
        r.size = 10 * std::int64_t(b.rows.size());
        r.modified = 1'600'000'000 + std::int64_t(b.rows.size());
        r.marked = b.rows.size() % 3 == 0;
        if (name.endsWith(QLatin1String(".dll"))) {
            b.versions.push_back({QStringLiteral("1.2"), VerSortKey(QStringLiteral("1.2"))});
            // ver is the version's 1-based position in the block's table, so 0 (from the
            // zero-initialised record) stands for no version.
            r.ver = std::uint32_t(b.versions.size());
        }
        b.rows.push_back(r);
    }
    return b;
}

TEST(ResultModel, ABlockOfRowsComesInWholeIntoAnEmptyAndAFilledList)
{
    const std::vector<std::pair<QString, QString>> first = {
        {"/a/", "x"}, {"/b/", "y.dll"}, {"/a/", "z"}, {"/c/", "w"}};
    const std::vector<std::pair<QString, QString>> second = {
        {"/c/", "v"}, {"/d/", "u.dll"}, {"/a/", "t"}};
    // Runs once with an empty list and once after a "/c/s" row is already in the list, whose
    // folder the blocks must reuse.
    for (bool filledBefore : {false, true}) {
        ResultModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        if (filledBefore)
            m.appendFile(QStringLiteral("/c/s"), 1, 0, 1'500'000'000);
        const int base = m.count();
        m.appendBlock(Block(first, 1));
        m.appendBlock(Block(second, 7));
        m.settle();
        ASSERT_EQ(m.count(), base + 7);
        EXPECT_EQ(m.rowCount(), m.count());
        std::vector<std::pair<QString, QString>> all = first;
        all.insert(all.end(), second.begin(), second.end());
        for (int i = 0; i < 7; ++i) {
            const int r = base + i;
            // k is the row's position within its own block, because groups, sizes and marks
            // restart in each block.
            const std::size_t k = std::size_t(i < 4 ? i : i - 4);
            EXPECT_EQ(m.fullPath(r), all[std::size_t(i)].first + all[std::size_t(i)].second);
            EXPECT_EQ(m.groupNo(r), (i < 4 ? 1 : 7) + std::int64_t(k / 2));
            EXPECT_EQ(m.size(r), 10 * std::int64_t(k));
            EXPECT_EQ(m.isMarked(r), k % 3 == 0);
            // Block rows carry no colour, so their index reads -1.
            EXPECT_EQ(m.colorIndex(r), -1);
            EXPECT_EQ(m.hasVersion(r), all[std::size_t(i)].second.endsWith(".dll"));
            EXPECT_EQ(m.versionText(r), m.hasVersion(r) ? QStringLiteral("1.2") : QString());
            EXPECT_EQ(m.rowOfId(m.rowId(r)), r);
        }
        // One folder text is one folder of the list, whichever block brought it.
        EXPECT_EQ(m.folderCount(), 4);
        // Row base is "/a/x" and base+6 is "/a/t"; base+3 "/c/w" and base+4 "/c/v" also share a
        // folder across blocks.
        EXPECT_EQ(m.folderIndex(base), m.folderIndex(base + 6));
        EXPECT_EQ(m.folderIndex(base + 3), m.folderIndex(base + 4));
        // Rows appended one by one after the block find their folders too.
        m.appendFile(QStringLiteral("/d/r"), 1, 9, 1'500'000'000);
        // "/d/r" must reuse the folder that u.dll (row base+5) brought in, leaving the count at 4.
        EXPECT_EQ(m.folderIndex(m.count() - 1), m.folderIndex(base + 5));
        EXPECT_EQ(m.folderCount(), 4);
    }
}

// Rows handed over in blocks by table folder keep every name, however the names lie in the
// block (one after another, out of order, up to the very end of one of its chunks and on in the
// next) and wherever the list's own chunks of names end.
TEST(ResultModel, BlocksOfRowsWithMappedFoldersKeepEveryName)
{
    ResultModel m;
    // addFolder returns the list's folder indexes. folderOf then maps the block's folder 0 and 1
    // to them, so appendBlock uses the mapping instead of looking up the texts.
    const std::vector<std::uint32_t> folderOf = {m.addFolder(QStringLiteral("/a/")),
                                                 m.addFolder(QStringLiteral("/b/c/"))};
    QStringList expected;
    for (int b = 0; b < 30; ++b) {
        ResultRowBlock block;
        block.folders = {QStringLiteral("/a/"), QStringLiteral("/b/c/")};
        std::vector<QString> names;
        if (b == 1) {
            // Exactly one chunk of the block's names, then the next chunk (the list's chunk,
            // holding the first block's names, ends before).
            for (std::size_t used = 0; used < ResultNameBuffer::kChunk; used += 256)
                names.push_back(QString(256, QChar(u'a' + int(names.size() % 26))));
            names.push_back(QStringLiteral("after the chunk"));
            names.push_back(QString());
        } else {
            // Each of the other blocks has 500 names of varying length. Every seventh name ends in
            // a non-ASCII letter.
            for (int i = 0; i < 500; ++i)
                names.push_back(QString(i % 300, QChar(u'k')) + QString::number(b * 1000 + i)
                                + (i % 7 == 0 ? QStringLiteral("\u00e9") : QString()));
        }
        std::vector<std::uint32_t> offsets;
        for (const QString& n : names)
            offsets.push_back(block.names.append(reinterpret_cast<const char16_t*>(n.utf16()),
                                                 std::size_t(n.size())));
        std::vector<std::size_t> order(names.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = b % 3 == 2 ? order.size() - 1 - k : k; // some blocks name their rows backwards
        for (const std::size_t k : order) {
            ResultRowRec r{};
            r.nameOff = offsets[k];
            r.nameLen = std::uint16_t(names[k].size());
            r.folder = std::uint32_t(k % 2);
            r.group = b;
            block.rows.push_back(r);
            // The expected path is built from the block's own folder text, which must match what
            // the mapped list folder yields.
            expected << block.folders[k % 2] + names[k];
        }
        m.appendBlock(std::move(block), folderOf);
    }
    m.settle();
    ASSERT_EQ(m.count(), expected.size());
    for (int r = 0; r < m.count(); ++r)
        ASSERT_EQ(m.fullPath(r), expected[r]) << r;
    // Thirty blocks add no folders of their own because every row was mapped onto the two added up
    // front.
    EXPECT_EQ(m.folderCount(), 2);
}

// A block appended to a list sorted by name ascending is merged in order: "a" and "b" land before
// the existing "m", and "z" after it.
TEST(ResultModel, ABlockAppendedToASortedListTakesItsSortedPlaces)
{
    ResultModel m;
    m.sortBy(ResultModel::colName, 0);
    m.appendFile(QStringLiteral("/a/m"), 1, 0, 1);
    m.appendBlock(Block({{"/a/", "b"}, {"/a/", "z"}, {"/b/", "a"}}, 1));
    m.settle();
    QStringList names;
    for (int r = 0; r < m.count(); ++r)
        names << m.name(r);
    EXPECT_EQ(names, QStringList({"a", "b", "m", "z"}));
}

// Only the current sort column shows a mark: "v " for descending, "^ " for ascending. baseCaption
// keeps the text that was set, without the mark.
TEST(ResultModel, ColumnCaptionKeepsItsBaseApartFromTheMark)
{
    ResultModel m;
    m.setColumnCaption(ResultModel::colVersion, QStringLiteral("version"));
    m.setColumnCaption(ResultModel::colName, QStringLiteral("(name)"));
    m.sortBy(ResultModel::colVersion, 1);
    EXPECT_EQ(m.caption(ResultModel::colVersion), QStringLiteral("v version"));
    m.sortBy(ResultModel::colName, 0);
    // Sorting by another column drops the version column's mark and restores its plain caption.
    EXPECT_EQ(m.caption(ResultModel::colVersion), QStringLiteral("version"));
    EXPECT_EQ(m.caption(ResultModel::colName), QStringLiteral("^ (name)"));
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("^ (name)"));
    EXPECT_EQ(m.baseCaption(ResultModel::colName), QStringLiteral("(name)"));
}

// Removing scattered rows must be a single rowsRemoved. The predicate is asked once per row, 1000
// times, and the remaining rows keep their order.
TEST(ResultModel, ScatteredRowsGoInOneRemovalAndTheSelectionStaysWithItsRows)
{
    ResultModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Fill(m, 1000);
    m.settle(); // the views know of every row
    QItemSelectionModel selection(&m);
    // Row 501 is odd and survives; row 600 is even and is removed with the rest.
    selection.select(m.index(501, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(m.index(600, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString keptSelected = m.name(501);
    QStringList kept;
    for (int r = 1; r < 1000; r += 2)
        kept << m.name(r);
    QSignalSpy removedSpy(&m, &QAbstractItemModel::rowsRemoved);
    int asked = 0;
    // Every other row goes (as after deleting all but one file of each pair).
    EXPECT_EQ(m.removeRowsIf([&](int r) {
        ++asked;
        return r % 2 == 0;
    }), 500);
    EXPECT_EQ(asked, 1000);
    EXPECT_EQ(removedSpy.count(), 1);
    QStringList left;
    for (int r = 0; r < m.count(); ++r)
        left << m.name(r);
    EXPECT_EQ(left, kept);
    const QModelIndexList rows = selection.selectedRows();
    // Only the surviving selected row remains, and it is found by the name it had before removal.
    ASSERT_EQ(rows.size(), 1); // row 600 went
    EXPECT_EQ(m.name(rows.first().row()), keptSelected);
    // One run of rows, and nothing.
    EXPECT_EQ(m.removeRowsIf([](int r) { return r >= 10 && r < 20; }), 10);
    EXPECT_EQ(m.removeRowsIf([](int) { return false; }), 0);
    // Count: 1000 - 500 - 10 leaves 490, and the view's rowCount agrees.
    EXPECT_EQ(m.count(), 490);
    EXPECT_EQ(m.rowCount(), 490);
}

TEST(ResultModel, ViewAndTesterFollowAppendsSortsMarksRemovalsAndClears)
{
    // A live tree view with extended selection, plus the tester, watches three rounds of mixed
    // operations. Each round appends 5000 rows while sorted by group, then 300 more, sorts,
    // inverts marks, removes every third row and sorts again.
    QTreeView view;
    ResultModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.setModel(&m);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.resize(400, 300);
    view.show();
    m.sortBy(ResultModel::colGroup, 0);
    for (int round = 0; round < 3; ++round) {
        // Rows in and out of order while sorted, some merged by the timer, some by settle().
        for (int i = 0; i < 5000; ++i)
            m.appendFile(QStringLiteral("/t/%1/n%2").arg(i % 7).arg(i), i, (i * 31) % 977, i);
        // Waiting 450 ms lets the timer merge some pending rows before the next appends.
        QTest::qWait(450);
        view.selectionModel()->select(m.index(3, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // A current index on the last row gives the view a persistent index that the following
        // sorts and removals must move or drop correctly.
        view.setCurrentIndex(m.index(m.rowCount() - 1, 2));
        for (int i = 0; i < 300; ++i)
            m.appendFile(QStringLiteral("/u/x%1").arg(i), 7, 977 - i, i);
        m.sortBy(ResultModel::colName, 1);
        m.invertMarks();
        ASSERT_EQ(m.rowCount(), m.count());
        // After sorting by name descending, each name compares greater than or equal to the next,
        // ignoring case.
        for (int r = 1; r < m.count(); ++r)
            ASSERT_GE(QString::compare(m.name(r - 1), m.name(r), Qt::CaseInsensitive), 0) << r;
        m.removeRowsIf([](int r) { return r % 3 == 0; });
        m.sortBy(ResultModel::colGroup, 0);
        QCoreApplication::processEvents();
        // Clearing in the middle round makes round 2 start from an empty list while the view is
        // still attached.
        if (round == 1)
            m.clear();
    }
    m.setSortingOn(false);
    m.clear();
    EXPECT_EQ(m.rowCount(), 0);
}

} // namespace

// sortByOrder takes a full permutation of the rows. A vector of repeated zeros or of the wrong
// length is refused and leaves sorting off. Given the permutation that sortedRows computes, it
// matches sortBy and sets the sort column, the mark column and the descending mark.
TEST(ResultModel, SortingByAGivenOrderEqualsSortingAndRefusesANonPermutation)
{
    ResultModel a, b;
    Fill(a, 40);
    Fill(b, 40);
    a.settle();
    b.settle();
    EXPECT_FALSE(b.sortByOrder(ResultModel::colName, 1, std::vector<std::uint32_t>(40, 0)));
    EXPECT_FALSE(b.sortByOrder(ResultModel::colName, 1, {0, 1}));
    EXPECT_FALSE(b.isSortingOn());
    a.sortBy(ResultModel::colName, 1);
    ASSERT_TRUE(b.sortByOrder(ResultModel::colName, 1, b.sortedRows(ResultModel::colName, 1)));
    for (int r = 0; r < a.count(); ++r)
        EXPECT_EQ(a.fullPath(r), b.fullPath(r));
    EXPECT_EQ(b.sortColumn(), ResultModel::colName);
    EXPECT_EQ(b.markColumn(), ResultModel::colName);
    EXPECT_FALSE(b.markAscending());
}

TEST(ResultModel, SortingAListAlreadyInOrderMovesNoRowAndChangesNoLayout)
{
    ResultModel m;
    // Equal keys in every column, names differing only in case and folders that sort apart from
    // their order of first appearance.
    for (int i = 0; i < 60; ++i) {
        // Names alternate between "name" and "Name" with only 7 stems, so many rows tie on name,
        // and the same is true of every other column.
        const QString name = (i % 2 ? QStringLiteral("Name%1") : QStringLiteral("name%1")).arg(i % 7);
        // Folders run "/o/z/" down to "/o/v/" by i%5, so their order of first appearance is the
        // reverse of their sorted order.
        m.appendFile(QStringLiteral("/o/%1/").arg(QChar(u'z' - i % 5)) + name, i % 4, i % 9,
                     1'600'000'000 + i % 3);
        if (i % 4 == 0)
            m.setVersion(i, QString(), VerSortKey(QStringLiteral("%1.0").arg(i % 6)));
    }
    m.settle();
    QSignalSpy layouts(&m, &QAbstractItemModel::layoutChanged);
    for (int column = 0; column < ResultModel::kColumnCount; ++column) {
        for (int order : {0, 1}) {
            m.sortBy(column, order);
            QStringList sorted;
            for (int r = 0; r < m.count(); ++r)
                sorted << m.fullPath(r);
            // In order now: a second sort is the identity and tells the views nothing.
            std::vector<std::uint32_t> identity(static_cast<std::size_t>(m.count()));
            std::iota(identity.begin(), identity.end(), 0u);
            // On a list already in this order, sortedRows returns 0, 1, 2, and so on, and the
            // repeated sort must send no layoutChanged.
            EXPECT_EQ(m.sortedRows(column, order), identity) << column << order;
            layouts.clear();
            m.sortBy(column, order);
            EXPECT_EQ(layouts.count(), 0) << column << order;
            QStringList again;
            for (int r = 0; r < m.count(); ++r)
                again << m.fullPath(r);
            EXPECT_EQ(again, sorted) << column << order;
            EXPECT_EQ(m.sortColumn(), column);
            EXPECT_EQ(m.markColumn(), column);
            EXPECT_EQ(m.markAscending(), order == 0);
        }
    }
    // A rename leaves its row in place: the next sort by name moves it.
    m.sortBy(ResultModel::colName, 0);
    // setName alone does not move row 0. The next sort by name must move "zzz" to the end with one
    // layoutChanged.
    m.setName(0, QStringLiteral("zzz"));
    layouts.clear();
    m.sortBy(ResultModel::colName, 0);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(m.name(m.count() - 1), QStringLiteral("zzz"));
}

TEST(ResultModel, RowsAppendedInSlicesEndInTheOrderOfOneSort)
{
    // Rows come in slices while the list is sorted, some merged by settle() between slices;
    // sorting by the same column at the end (as the search's end does) must give the order of a
    // list that took every row at once and was sorted then, ties in the order the rows came.
    struct Case {
        int column;
        int order;
        int slice;
        // settleEvery 0 means settle() is never called between slices, so merging is left to the
        // appends and the final sort.
        int settleEvery;
    };
    const Case cases[] = {{ResultModel::colGroup, 0, 1, 0},     {ResultModel::colGroup, 0, 97, 3},
                          {ResultModel::colGroup, 1, 5000, 1},  {ResultModel::colName, 0, 64, 2},
                          {ResultModel::colName, 1, 300, 0},    {ResultModel::colFolder, 0, 50, 5},
                          {ResultModel::colSize, 1, 1000, 2}};
    const int n = 9000;
    auto add = [](ResultModel& m, int i) {
        // Mostly rising groups with some out of order, repeated names in two spellings; the
        // date tells the rows apart.
        const int group = i % 10 == 3 ? (i * 7) % 400 : i / 20;
        m.appendFile(QStringLiteral("/s/d%1/%2%3").arg(i % 13).arg(i % 2 ? "N" : "n").arg(i % 50),
                     i % 17, group, i);
    };
    for (const Case& c : cases) {
        ResultModel sliced;
        sliced.sortBy(c.column, c.order);
        for (int i = 0, slices = 0; i < n; ++slices) {
            for (int k = 0; k < c.slice && i < n; ++k)
                add(sliced, i++);
            if (c.settleEvery && slices % c.settleEvery == 0)
                sliced.settle();
        }
        sliced.sortBy(c.column, c.order);
        ResultModel whole;
        for (int i = 0; i < n; ++i)
            add(whole, i);
        whole.sortBy(c.column, c.order);
        ASSERT_EQ(sliced.count(), n);
        ASSERT_EQ(sliced.rowCount(), n);
        for (int r = 0; r < n; ++r)
            ASSERT_EQ(sliced.modified(r), whole.modified(r)) // each row's own date
                << "column " << c.column << " order " << c.order << " slice " << c.slice
                << " row " << r;
    }
}

TEST(ResultModel, RowsReachAViewThatLaysOutSlowlyLessOftenButAllOfThem)
{
    ResultModel m;
    m.sortBy(ResultModel::colGroup, 0);
    for (int i = 0; i < 5000; ++i)
        m.appendFile(QStringLiteral("/v/a%1").arg(i), 1, i, 0);
    // While sorted, the view sees rows in batches as they fill: 4096 of the first 5000 so far.
    EXPECT_EQ(m.rowCount(), 4096); // a batch as it fills
    // A view that took 100 ms to lay out the rows hears of more at most every 400 ms.
    m.noteViewLayout(100);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QElapsedTimer took;
    took.start();
    m.appendFile(QStringLiteral("/v/late"), 1, 1, 0); // out of order: merged later
    for (int i = 5000; i < 20000; ++i)
        m.appendFile(QStringLiteral("/v/b%1").arg(i), 1, i, 0);
    EXPECT_EQ(m.count(), 20001);
    // One merge as the unsorted rows outgrow the sorted ones, else one batch per 400 ms (a
    // batch per 4096 rows without the pacing).
    EXPECT_LE(inserted.count(), 1 + took.elapsed() / 400);
    // Within 5 seconds the view must be told of every row, including the late one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m.rowCount() == m.count(); }, 5000));
    // Row 0 is "/v/a0" (group 0) and row 1 is "/v/a1" (group 1), so the late row, which also has
    // group 1, comes third.
    EXPECT_EQ(m.fullPath(2), QStringLiteral("/v/late")); // after the equal group 1, in place
}
