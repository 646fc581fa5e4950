/*
 * Exercises the smart marker on small result models built by Fill. The tests cover the grouping of
 * each list and the folder and pattern steps. They also cover per-group criteria on date, size and
 * version, and the keep-at-least-one rescue with its presence probe. A failing run must leave
 * marks and order untouched and report once. FakePresence answers presence from a set, so each
 * test decides which files exist; the last test checks LstatPresence against a real temporary
 * file.
 */
#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "platform/scriptedui.h"
#include "results/resultmodel.h"
#include "results/rowtext.h"
#include "results/smartmarker.h"
#include "support/tempdir.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <random>

namespace {

// One fixture row; ver null means the row has no version cell.
struct R {
    const char* name;
    const char* folder;
    std::int64_t group;
    std::int64_t size;
    // Seconds since the epoch, or kNoDate for a row with no known date.
    std::int64_t modified;
    const char* ver = nullptr;
    bool marked = false;
};

// A row with a version cell also gets its VerSortKey, which the version criteria compare. ASSERT
// inside this helper returns only from Fill, and settle runs once after all rows are in.
void Fill(ResultModel& m, std::initializer_list<R> rows)
{
    for (const R& r : rows) {
        ResultModel::RowData d;
        d.name = QString::fromUtf8(r.name);
        d.folder = QString::fromUtf8(r.folder);
        d.group = r.group;
        d.size = r.size;
        d.modified = r.modified;
        d.hasVersion = r.ver != nullptr;
        if (r.ver) {
            d.version = QString::fromLatin1(r.ver);
            d.versionKey = VerSortKey(d.version);
        }
        d.marked = r.marked;
        ASSERT_TRUE(m.appendRow(d));
    }
    m.settle();
}

// Sorted, so the result does not depend on row order, which marking may change.
QStringList Marked(const ResultModel& m)
{
    QStringList out;
    for (int r = 0; r < m.count(); ++r)
        if (m.isMarked(r))
            out << m.name(r);
    out.sort();
    return out;
}

// Kept in row order, so a test can tell whether marking re-sorted the list.
QStringList Order(const ResultModel& m)
{
    QStringList out;
    for (int r = 0; r < m.count(); ++r)
        out << m.name(r);
    return out;
}

// A probe that finds every file present except the absent ones, and counts its calls.
class FakePresence : public FilePresence {
public:
    QSet<QString> absent;
    bool fail = false;
    // Mutable because present is const; probes counts every call, probedPaths counts calls per
    // path.
    mutable int probes = 0;
    mutable QHash<QString, int> probedPaths;
    bool ignoreSize = false; // a row of size -1 counts as present too
    // With fail set, every call throws AppError, which the failing-run test relies on. Otherwise a
    // negative size counts as absent unless ignoreSize is set, like LstatPresence refusing size
    // -1.
    bool present(const QString& path, std::int64_t size, std::int64_t) const override
    {
        ++probes;
        ++probedPaths[path];
        if (fail)
            throw AppError(errDeviceIO, path);
        return (ignoreSize || size >= 0) && !absent.contains(path);
    }
};

// Every listed path is present; rows of size -1 still count as absent.
const FakePresence kAllThere;

// Builds rules in one expression so that test tables can hold them; fields not set keep their
// MarkRules defaults.
MarkRules Rules(std::function<void(MarkRules&)> set)
{
    MarkRules r;
    set(r);
    return r;
}

TEST(SmartMarker, FolderStepMatchesEachFolderExactlyOrWithItsSubFolders)
{
    struct Case {
        QStringList folders;
        bool sub;
        QStringList marked;
    };
    // A folder without its trailing slash still stops at the separator, so /a never reaches /ab/.
    // An empty folder matches nothing, two folders mark the union of their rows, and / with
    // sub-folders marks every row.
    const Case cases[] = {
        {{"/a/"}, false, {"in_a"}},
        {{"/a/"}, true, {"in_a", "in_ab_sub"}},
        {{"/a"}, true, {"in_a", "in_ab_sub"}}, // "/a" never covers "/ab/"
        {{"/a"}, false, {"in_a"}},
        {{""}, true, {}},
        {{"/A/"}, true, {"in_A"}},            // folders compare with case
        {{"/a/b/", "/ab/"}, false, {"in_ab", "in_ab_sub"}},
        {{"/"}, true, {"in_A", "in_a", "in_ab", "in_ab_sub"}},
    };
    for (const Case& c : cases) {
        ResultModel m;
        Fill(m, {{"in_a", "/a/", 1, 1, 1}, {"in_ab_sub", "/a/b/", 1, 1, 1},
                 {"in_ab", "/ab/", 2, 1, 1}, {"in_A", "/A/", 2, 1, 1}});
        const QStringList before = Order(m);
        // Only a folder rule is set, so no per-group criterion runs and the row order must
        // survive.
        EXPECT_TRUE(DoSmartMarker(m, 1, Rules([&](MarkRules& r) {
                                      r.colFolders = c.folders;
                                      r.bSubFolder = c.sub;
                                  }),
                                  kAllThere));
        EXPECT_EQ(Marked(m), c.marked) << c.folders.join(u',').toStdString() << " sub " << c.sub;
        EXPECT_EQ(Order(m), before) << "no per-group rule: the order stays";
    }
}

TEST(SmartMarker, PatternStepMarksMatchingNamesAndKeepsEarlierMarks)
{
    ResultModel m;
    // held.doc starts marked, to show that the pattern step only adds marks.
    Fill(m, {{"x.JPG", "/p/", -1, 1, 1}, {"Anim.gif", "/p/", -1, 1, 1},
             {"b.gif", "/p/", -1, 1, 1}, {"1st.txt", "/p/", -1, 1, 1},
             {"held.doc", "/p/", -1, 1, 1, nullptr, true}, {"IMG_13.png", "/p/", -1, 1, 1}});
    EXPECT_TRUE(DoSmartMarker(m, 4, Rules([](MarkRules& r) {
                                  // Pieces are split on semicolons, with surrounding spaces and
                                  // the empty piece ignored. Matching ignores case, as x.JPG
                                  // shows, and b.gif and 1st.txt match no piece.
                                  r.sPattern = QStringLiteral(" *.jpg; a*.gif;;IMG_#[0-4]* ");
                              }),
                              kAllThere));
    EXPECT_EQ(Marked(m), QStringList({"Anim.gif", "IMG_13.png", "held.doc", "x.JPG"}));
}

// Duplicates list: a group of three dates, one of three equal dates, one with a row of no date
// and a vanished row, a single row.
void FillDuplicates(ResultModel& m, bool allMarked)
{
    Fill(m, {{"a1", "/d/", 1, 10, 100, nullptr, allMarked},
             {"a2", "/d/", 1, 10, 300, nullptr, allMarked},
             {"a3", "/d/", 1, 10, 200, nullptr, allMarked},
             {"b1", "/d/", 2, 10, 50, nullptr, allMarked},
             {"b2", "/d/", 2, 10, 50, nullptr, allMarked},
             {"b3", "/d/", 2, 10, 50, nullptr, allMarked},
             {"c1", "/d/", 3, 10, kNoDate, nullptr, allMarked},
             {"c2", "/d/", 3, 10, 10, nullptr, allMarked},
             {"c3", "/d/", 3, -1, 500, nullptr, allMarked},
             {"d1", "/d/", 4, 10, 70, nullptr, allMarked}});
}

TEST(SmartMarker, PerGroupCriteriaOnTheDuplicatesList)
{
    struct Case {
        const char* what;
        bool allMarked;
        MarkRules rules;
        QStringList marked;
    };
    // Group 3 can keep only c2, because c1 has no date and c3 has size -1; both are marked in
    // either direction. Group 2's equal dates keep b1, and the single row d1 is never marked.
    const Case cases[] = {
        {"Newer File: all but the oldest; equal dates keep the first; unknowns never kept", false,
         Rules([](MarkRules& r) { r.iDate = mcNewerLarger; }),
         {"a2", "a3", "b2", "b3", "c1", "c3"}},
        {"Older File: all but the newest known", false,
         Rules([](MarkRules& r) { r.iDate = mcOlderSmaller; }),
         {"a1", "a3", "b2", "b3", "c1", "c3"}},
        {"keep newest on unmarked rows changes nothing", false,
         Rules([](MarkRules& r) {
             r.LeaveAtLeast1 = true;
             r.iLeaveDate = mcNewerLarger;
         }),
         {}},
        {"keep newest on a fully marked list rescues one per group, the single row too", true,
         Rules([](MarkRules& r) {
             r.LeaveAtLeast1 = true;
             r.iLeaveDate = mcNewerLarger;
         }),
         {"a1", "a3", "b2", "b3", "c1", "c3"}},
        {"keep with both choices unspecified still keeps the newest present row", true,
         Rules([](MarkRules& r) { r.LeaveAtLeast1 = true; }),
         {"a1", "a3", "b2", "b3", "c1", "c3"}},
        {"keep oldest", true,
         Rules([](MarkRules& r) {
             r.LeaveAtLeast1 = true;
             r.iLeaveDate = mcOlderSmaller;
         }),
         {"a2", "a3", "b2", "b3", "c1", "c3"}},
    };
    for (const Case& c : cases) {
        ResultModel m;
        FillDuplicates(m, c.allMarked);
        EXPECT_TRUE(DoSmartMarker(m, 1, c.rules, kAllThere)) << c.what;
        EXPECT_EQ(Marked(m), c.marked) << c.what;
        // Per-group rules leave the list sorted and marked by the group column.
        EXPECT_EQ(m.sortColumn(), ResultModel::colGroup) << c.what;
        EXPECT_EQ(m.markColumn(), ResultModel::colGroup) << c.what;
    }
}

TEST(SmartMarker, SizesDatesAndVersionsCompareByValueAndTheLastCriterionWins)
{
    struct Case {
        const char* what;
        int frame;
        MarkRules rules;
        QStringList marked;
    };
    const auto fill = [](ResultModel& m) {
        // Sizes beyond 32 bits in group 7. Group 8's e3 has no version cell, which matters to the
        // version criterion.
        Fill(m, {{"big", "/s/", 7, 10'000'000'000, 5, "9.0"},
                 {"small", "/s/", 7, 9'999'999'999, 9, "10.0"},
                 {"e1", "/s/", 8, 5, 5, "1.2"},
                 {"e2", "/s/", 8, 6, 6, "1.10"},
                 {"e3", "/s/", 8, 7, 7}});
    };
    const Case cases[] = {
        {"Smaller File keeps the larger 11-digit size", 3,
         Rules([](MarkRules& r) { r.iSize = mcOlderSmaller; }), {"e1", "e2", "small"}},
        {"Older Version keeps 10.0 over 9.0; a group with a row without version cell stays", 3,
         Rules([](MarkRules& r) { r.iVer = mcOlderSmaller; }), {"big"}},
        {"date then size: size decides", 3, Rules([](MarkRules& r) {
             r.iDate = mcNewerLarger;  // keeps big (older)
             r.iSize = mcNewerLarger;  // keeps small (smaller)
         }),
         {"big", "e2", "e3"}},
        {"size then version: version decides", 3, Rules([](MarkRules& r) {
             r.iSize = mcNewerLarger;
             r.iVer = mcNewerLarger;   // keeps the lowest version: big
         }),
         {"e2", "e3", "small"}},
    };
    for (const Case& c : cases) {
        ResultModel m;
        fill(m);
        EXPECT_TRUE(DoSmartMarker(m, c.frame, c.rules, kAllThere)) << c.what;
        EXPECT_EQ(Marked(m), c.marked) << c.what;
    }
}

TEST(SmartMarker, GroupsOfTheOtherLists)
{
    // Zero-size, non-duplicate and read-error lists are one group each.
    for (int frame : {0, 4, 5}) {
        ResultModel m;
        // The read-error list uses group -3; the other two use -1.
        const std::int64_t g = frame == 5 ? -3 : -1;
        // One group, so Newer File keeps only z2, the oldest at 10.
        Fill(m, {{"z1", "/z/", g, 0, 30}, {"z2", "/z/", g, 0, 10}, {"z3", "/z/", g, 0, 20}});
        EXPECT_TRUE(DoSmartMarker(m, frame, Rules([](MarkRules& r) { r.iDate = mcNewerLarger; }),
                                  kAllThere));
        EXPECT_EQ(Marked(m), QStringList({"z1", "z3"})) << frame;
    }
    // Same-name list: names equal without regard to case, extensions apart; sorted by name.
    ResultModel m;
    // Groups by case-folded name with its extension: the .txt pair and the .doc pair. Older File
    // keeps report.txt (9) and REPORT.doc (2).
    Fill(m, {{"report.txt", "/n/", -1, 1, 9}, {"Report.doc", "/n/1/", -1, 1, 1},
             {"REPORT.doc", "/n/2/", -1, 1, 2}, {"report.TXT", "/n/3/", -1, 1, 3}});
    EXPECT_TRUE(
        DoSmartMarker(m, 2, Rules([](MarkRules& r) { r.iDate = mcOlderSmaller; }), kAllThere));
    EXPECT_EQ(Marked(m), QStringList({"Report.doc", "report.TXT"}));
    EXPECT_EQ(m.sortColumn(), ResultModel::colName);
    EXPECT_EQ(m.markColumn(), ResultModel::colName);
}

TEST(SmartMarker, KeepAtLeastOneLeavesAPresentUnmarkedRowInEveryGroup)
{
    // A fixed seed makes every round repeat identically.
    std::mt19937 rng(20261216);
    for (int round = 0; round < 200; ++round) {
        const int frame = std::array{0, 1, 2, 3}[rng() % 4];
        ResultModel m;
        ResultModel twin; // the same rows, sorted by the group column before marking
        FakePresence probe;
        const int rows = 1 + int(rng() % 30);
        for (int i = 0; i < rows; ++i) {
            ResultModel::RowData d;
            const int g = int(rng() % 6);
            // In the same-name list the names come from six letters, so equal names form groups,
            // and random upper case tests case folding. Other lists get a unique name per row.
            d.name = QStringLiteral("%1.dat").arg(frame == 2 ? QString(QChar(u'a' + g))
                                                             : QString::number(i));
            if (frame == 2 && rng() % 2)
                d.name = d.name.toUpper();
            d.folder = QStringLiteral("/r/%1/%2/").arg(rng() % 4).arg(i);
            d.group = frame == 0 ? -1 : g;
            // About one row in eight has size -1 and one in eight has no date.
            d.size = rng() % 8 == 0 ? -1 : std::int64_t(rng() % 3);
            d.modified = rng() % 8 == 0 ? kNoDate : std::int64_t(rng() % 5);
            d.hasVersion = rng() % 3 != 0;
            if (d.hasVersion)
                d.versionKey = VerSortKey(d.version = QStringLiteral("1.%1").arg(rng() % 3));
            d.marked = rng() % 2;
            ASSERT_TRUE(m.appendRow(d));
            ASSERT_TRUE(twin.appendRow(d));
            // About one row in five is missing for the probe, even when its size is valid.
            if (rng() % 5 == 0)
                probe.absent.insert(d.folder + d.name);
        }
        m.settle();
        // Lists sorted by their group column (as a search leaves them) and in other orders.
        const int sortBy = int(rng() % 4);
        // The value 0 leaves m in append order, so marking also starts from an unsorted list.
        if (sortBy == 1)
            m.sortBy(frame == 2 ? ResultModel::colName : ResultModel::colGroup, 0);
        else if (sortBy == 2)
            m.sortBy(ResultModel::colFolder, 1);
        // The twin repeats m's folder sort before its group sort, so both lists start from the
        // same relative order within groups.
        twin.settle();
        if (sortBy == 2)
            twin.sortBy(ResultModel::colFolder, 1);
        twin.sortBy(frame == 2 ? ResultModel::colName : ResultModel::colGroup, 0);
        MarkRules r;
        r.LeaveAtLeast1 = true;
        // Each criterion is drawn from three choices, so unspecified and both directions all
        // occur.
        r.iLeaveDate = int(rng() % 3);
        r.iLeaveVer = int(rng() % 3);
        r.iDate = int(rng() % 3);
        r.iSize = int(rng() % 3);
        r.iVer = int(rng() % 3);
        if (rng() % 2)
            r.sPattern = QStringLiteral("*.dat");
        if (rng() % 2)
            r.colFolders = {QStringLiteral("/r/1/")};
        ASSERT_TRUE(DoSmartMarker(m, frame, r, probe));
        // Marking a list that is sorted already gives the same marks and the same order.
        ASSERT_TRUE(DoSmartMarker(twin, frame, r, probe));
        // Marking must leave m in the same row order and with the same marks as the pre-sorted
        // twin.
        for (int i = 0; i < m.count(); ++i) {
            ASSERT_EQ(twin.fullPath(i), m.fullPath(i)) << "round " << round;
            EXPECT_EQ(twin.isMarked(i), m.isMarked(i)) << "round " << round;
        }

        // The invariant: a group keeps a present unmarked row exactly when it has a present row. A
        // group with none present has both flags false.
        QHash<QString, std::pair<bool, bool>> groups; // key: (any present, any kept)
        for (int i = 0; i < m.count(); ++i) {
            // The key mirrors the grouping: one group for list 0, the case-folded name for the
            // same-name list, and otherwise the group number.
            const QString key = frame == 0   ? QString()
                                : frame == 2 ? m.name(i).toCaseFolded()
                                             : QString::number(m.groupNo(i));
            const bool present = m.size(i) >= 0 && !probe.absent.contains(m.fullPath(i));
            auto& [anyPresent, anyKept] = groups[key];
            anyPresent = anyPresent || present;
            anyKept = anyKept || (present && !m.isMarked(i));
        }
        for (auto it = groups.cbegin(); it != groups.cend(); ++it)
            EXPECT_EQ(it.value().second, it.value().first) << "round " << round << " group "
                                                           << it.key().toStdString();

        // With every file present, each group costs exactly one probe.
        FakePresence allThere;
        // ignoreSize makes even size -1 rows present, so the first row probed in each group
        // already satisfies it.
        allThere.ignoreSize = true;
        ASSERT_TRUE(EnsureKeepOne(m, frame, {r.iLeaveDate, r.iLeaveVer}, allThere));
        EXPECT_EQ(allThere.probes, groups.size()) << "round " << round;
    }
}

TEST(SmartMarker, AFailingRunChangesNothingAndReportsOnce)
{
    struct Case {
        const char* what;
        MarkRules rules;
        bool probeFails;
        const char* reportHolds;
    };
    const Case cases[] = {
        {"bad pattern after folders", Rules([](MarkRules& r) {
             // The folder step runs before the broken pattern, so any marks it made must be
             // undone.
             r.colFolders = {QStringLiteral("/d/")};
             r.sPattern = QStringLiteral("*.jpg;a[");
             r.iDate = mcNewerLarger;
         }),
         false, "Invalid pattern string"},
        {"descending range", Rules([](MarkRules& r) { r.sPattern = QStringLiteral("[z-a]"); }),
         false, "93"},
        {"probe throws", Rules([](MarkRules& r) {
             r.sPattern = QStringLiteral("*");
             r.LeaveAtLeast1 = true;
             r.iLeaveDate = mcNewerLarger;
             // Pattern and criteria succeed, so the failure comes only from the probe during the
             // rescue.
             r.iDate = mcOlderSmaller;
         }),
         true, "Device I/O error"},
    };
    for (const Case& c : cases) {
        ResultModel m;
        FillDuplicates(m, false);
        // A pre-marked row and a date sort give the run state that it must leave as it found it.
        m.setMarked(3, true);
        m.sortBy(ResultModel::colDate, 1);
        const QStringList order = Order(m);
        const QStringList marked = Marked(m);
        platform::ScriptedUi ui;
        // The guard installs ui for this scope, so the single report can be counted and read.
        platform::UiGuard guard(&ui);
        FakePresence probe;
        probe.fail = c.probeFails;
        EXPECT_FALSE(DoSmartMarker(m, 1, c.rules, probe)) << c.what;
        EXPECT_EQ(Order(m), order) << c.what;
        EXPECT_EQ(Marked(m), marked) << c.what;
        EXPECT_EQ(m.sortColumn(), ResultModel::colDate) << c.what;
        ASSERT_EQ(ui.count(), 1) << c.what;
        EXPECT_TRUE(ui.prompts().first().text.contains(QLatin1String("DoSmartMarker error.")));
        EXPECT_TRUE(ui.prompts().first().text.contains(QLatin1String(c.reportHolds))) << c.what;
    }
}

TEST(SmartMarker, AFileKeptInOneListIsRescuedInTheOtherOnceItsCopyIsGone)
{
    // A (newer) and B (older) are the same content with the same name, in both lists.
    ResultModel dup, same;
    Fill(dup, {{"pic.jpg", "/x/A/", 5, 100, 2000}, {"pic.jpg", "/x/B/", 5, 100, 1000}});
    Fill(same, {{"pic.jpg", "/x/A/", -1, 100, 2000}, {"pic.jpg", "/x/B/", -1, 100, 1000}});
    FakePresence probe;
    // Each copy ends up marked in one list. Older File in the duplicates list keeps A and marks B,
    // while Newer File in the same-name list keeps B and marks A.
    ASSERT_TRUE(DoSmartMarker(dup, 1, Rules([](MarkRules& r) {
                                  r.LeaveAtLeast1 = true;
                                  r.iDate = mcOlderSmaller; // keeps A
                              }),
                              probe));
    ASSERT_TRUE(DoSmartMarker(same, 2, Rules([](MarkRules& r) {
                                  r.LeaveAtLeast1 = true;
                                  r.iDate = mcNewerLarger; // keeps B
                              }),
                              probe));
    EXPECT_EQ(dup.fullPath(1), QStringLiteral("/x/B/pic.jpg"));
    EXPECT_TRUE(dup.isMarked(1));
    EXPECT_TRUE(same.isMarked(0));
    // With B gone, the same-name group has no present unmarked row, so EnsureKeepOne must unmark
    // A. rescued reports one row changed.
    probe.absent.insert(QStringLiteral("/x/B/pic.jpg")); // removed through the duplicates list
    int rescued = -1;
    ASSERT_TRUE(EnsureKeepOne(same, 2, {mcOlderSmaller, 0}, probe, &rescued));
    EXPECT_EQ(rescued, 1);
    EXPECT_FALSE(same.isMarked(0)) << "A is the last copy";
}

TEST(SmartMarker, NothingChosenChangesNothing)
{
    ResultModel m;
    FillDuplicates(m, false);
    m.sortBy(ResultModel::colSize, 1);
    const QStringList order = Order(m);
    // Default rules choose nothing, so the run succeeds with no marks and no re-sort.
    EXPECT_TRUE(DoSmartMarker(m, 1, MarkRules{}, kAllThere));
    EXPECT_EQ(Order(m), order);
    EXPECT_TRUE(Marked(m).isEmpty());
    ResultModel empty;
    // A criterion on an empty model still succeeds and does not switch sorting on.
    EXPECT_TRUE(DoSmartMarker(empty, 1, Rules([](MarkRules& r) { r.iDate = 1; }), kAllThere));
    EXPECT_FALSE(empty.isSortingOn());
}

TEST(SmartMarker, TheFileSystemProbeWantsTheRowsRegularFileSizeAndTime)
{
    testing_support::TempTree dir;
    // The file holds five bytes, so a size of 5 matches.
    const QString file = dir.write(QStringLiteral("f.bin"), "12345");
    const std::int64_t mtime = QFileInfo(file).lastModified().toSecsSinceEpoch();
    ASSERT_TRUE(QFile::link(file, dir.path() + QStringLiteral("/link")));
    const LstatPresence probe;
    EXPECT_TRUE(probe.present(file, 5, mtime));
    // kNoDate skips the time check. A size off by one, a time one second later or a size of -1
    // each fail.
    EXPECT_TRUE(probe.present(file, 5, kNoDate));
    EXPECT_FALSE(probe.present(file, 6, mtime));
    EXPECT_FALSE(probe.present(file, 5, mtime + 1));
    EXPECT_FALSE(probe.present(file, -1, mtime));
    // The link points at the same file yet is refused, as are a missing path and a directory.
    EXPECT_FALSE(probe.present(dir.path() + QStringLiteral("/link"), 5, mtime));
    EXPECT_FALSE(probe.present(dir.path() + QStringLiteral("/none"), 5, mtime));
    EXPECT_FALSE(probe.present(dir.path(), 5, mtime));
}

} // namespace
