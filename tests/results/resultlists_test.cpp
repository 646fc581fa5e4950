#include <gtest/gtest.h>

#include "fakehost.h"

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "platform/scriptedui.h"
#include "results/resultlists.h"
#include "results/resultmodelcolors.h"
#include "results/rowtext.h"
#include "results/sortlistview.h"
#include "support/tempdir.h"

#include <QBrush>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>

#include <functional>

namespace {

// Runs f as a command of the window would: on the window's thread, while a reader on another
// thread waits for it.
void onWindow(const std::function<void()>& f)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

class ResultListsTest : public ::testing::Test {
protected:
    void SetUp() override { resetLib(); }

    ResultModel& m(int i) { return models[static_cast<std::size_t>(i)]; }
    // Appends a row for /data/<folder>/<name> without asking the file system.
    void add(int list, const QString& path, std::int64_t group, std::int64_t size = 10)
    {
        m(list).appendFile(path, size, group, 1'600'000'000);
    }
    QStringList names(int list)
    {
        QStringList out;
        for (int r = 0; r < m(list).count(); ++r)
            out << m(list).name(r);
        return out;
    }
    QStringList headers(int list)
    {
        QStringList out;
        for (int c = 0; c < ResultModel::kColumnCount; ++c)
            out << m(list).caption(c);
        return out;
    }

    // The window's lists, whose rows show their group colours.
    std::array<ColoredResultModel, 6> models;
    FakeResultHost host;
    ResultLists lists{{&models[0], &models[1], &models[2], &models[3], &models[4], &models[5]},
                      host};
};

// --- Rows as the search lists them ----------------------------------------------------------

TEST_F(ResultListsTest, RowTextsOfListedFiles)
{
    testing_support::TempTree tree;
    const QString a = tree.write(QStringLiteral("sub dir/a.txt"), "abc");
    const QString gone = tree.abs(QStringLiteral("sub dir/vanished.bin"));
    struct Case {
        QString path;
        std::int64_t size;
        std::int32_t group;
        const char* groupText;
        const char* sizeText;
        bool dated;
    };
    const Case cases[] = {
        {a, 3, -1, " ", "         3", true},
        {a, 3, -3, "        -3", "         3", true},
        {a, 0, 42, "        42", "         0", true},
        {a, 2147483647, 2147483647, "2147483647", "2147483647", true},
        {a, 12345678901LL, 0, "         0", "12345678901", true},
        {gone, -1, 7, "         7", "        -1", false},
    };
    for (const Case& c : cases) {
        FileRec rec;
        rec.Size = c.size;
        rec.DupNo = c.group;
        lists.AddResultItem(rfNonDuplicates, rec, c.path);
    }
    const QString folder = tree.path() + QStringLiteral("/sub dir/");
    const QDateTime mtime = QFileInfo(a).lastModified();
    ASSERT_EQ(m(rfNonDuplicates).count(), 6);
    for (int r = 0; r < 6; ++r) {
        const Case& c = cases[r];
        SCOPED_TRACE(r);
        const ResultModel& list = m(rfNonDuplicates);
        EXPECT_EQ(list.cellText(r, 0), QFileInfo(c.path).fileName());
        EXPECT_EQ(list.cellText(r, 1), folder);
        EXPECT_EQ(list.fullPath(r), c.path);
        EXPECT_EQ(list.cellText(r, 2), QString::fromLatin1(c.groupText));
        EXPECT_EQ(list.cellText(r, 3), QString::fromLatin1(c.sizeText));
        EXPECT_EQ(list.cellText(r, 4),
                  c.dated ? mtime.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) : QString());
        EXPECT_EQ(list.cellText(r, 5), QString());
        EXPECT_EQ(list.subItemCount(r), 4);
        EXPECT_EQ(list.groupNo(r), c.group);
        EXPECT_EQ(list.size(r), c.size);
        EXPECT_FALSE(list.isMarked(r));
        EXPECT_EQ(list.colorIndex(r), -1);
    }
    EXPECT_EQ(m(rfNonDuplicates).tag(), QString());
    // Lists that are not asked stay empty; an unknown target is ignored.
    const FileRec rec;
    lists.AddResultItem(6, rec, a);
    lists.AddResultItem(-1, rec, a);
    lists.ExpectRows(6, 10);
    lists.ExpectRows(-1, 10);
    lists.ExpectRows(rfNonDuplicates, -5); // room for none: nothing changes
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(m(k).count(), k == rfNonDuplicates ? 6 : 0);
}

TEST_F(ResultListsTest, SearchWithVersionsFillsTheVersionCellAndTagsTheList)
{
    host.showVersions = true;
    lists.setVersionReader([](const QString& path) {
        if (path.endsWith(QLatin1String("bad.exe")))
            throw AppError(errFileNotFound);
        return path.endsWith(QLatin1String(".exe")) ? QStringLiteral("3.02.00.49") : QString();
    });
    for (const char* p : {"/x/a.exe", "/x/b.txt", "/x/bad.exe"}) {
        lists.AddResultItem(rfDuplicates, FileRec(), QString::fromLatin1(p));
    }
    const ResultModel& list = m(rfDuplicates);
    EXPECT_EQ(list.tag(), QStringLiteral("Ver"));
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(list.subItemCount(r), 5);
    EXPECT_EQ(list.cellText(0, 5), QStringLiteral("3.02.00.49"));
    EXPECT_EQ(list.versionKey(0), QStringLiteral("0003000200000049"));
    EXPECT_EQ(list.cellText(1, 5), QString());
    EXPECT_EQ(list.cellText(2, 5), QString()); // unreadable version: shown as none
}

// --- Counts -------------------------------------------------------------------------------

TEST_F(ResultListsTest, UpdateCountWritesCaptionsAndStats)
{
    lists.UpdateCount(-1);
    EXPECT_EQ(host.captions[0], QStringLiteral("Zero Size(0)"));
    EXPECT_EQ(host.captions[1], QStringLiteral("Duplicates(0/0)"));
    EXPECT_EQ(host.captions[2], QStringLiteral("Same Name(0/0)"));
    EXPECT_EQ(host.captions[3], QStringLiteral("Truncated(0/0)"));
    EXPECT_EQ(host.captions[4], QStringLiteral("Non-duplicates(0)"));
    EXPECT_EQ(host.captions[5], QStringLiteral("Report - read errors(0)"));

    add(rfDuplicates, QStringLiteral("/d/c"), 9);
    add(rfDuplicates, QStringLiteral("/d/a"), 5);
    add(rfDuplicates, QStringLiteral("/d/b"), 5);
    add(rfTruncated, QStringLiteral("/d/t"), 4);
    for (const char* n : {"/z/1", "/z/2", "/z/3"})
        add(rfZeroSize, QString::fromLatin1(n), -1, 0);
    lists.UpdateCount(-1);
    EXPECT_EQ(host.captions[0], QStringLiteral("Zero Size(3)"));
    EXPECT_EQ(host.captions[1], QStringLiteral("Duplicates(3/2)"));
    EXPECT_EQ(host.captions[3], QStringLiteral("Truncated(1/0)"));
    EXPECT_EQ(names(rfDuplicates), (QStringList{"a", "b", "c"})); // sorted by group
    EXPECT_EQ(lists.StatsArr(), (std::array<std::int32_t, 6>{0, 2, 0, 0, 0, 0}));

    // A recount rewrites the caption; a base caption that begins with "v" or holds "(" is kept.
    lists.setBaseTabCaption(rfDuplicates, QStringLiteral("v(dup)"));
    lists.UpdateCount(rfDuplicates);
    lists.UpdateCount(rfDuplicates);
    EXPECT_EQ(host.captions[1], QStringLiteral("v(dup)(3/2)"));
}

TEST_F(ResultListsTest, SameNameGroupsWithAndWithoutExtensions)
{
    add(rfSameName, QStringLiteral("/a/REPORT.txt"), 0);
    add(rfSameName, QStringLiteral("/b/Report.doc"), 0);
    add(rfSameName, QStringLiteral("/c/zeta"), 2);
    add(rfSameName, QStringLiteral("/d/Zeta"), 2);

    m(rfSameName).setNamesWithExtension(false);
    lists.UpdateCount(rfSameName);
    EXPECT_EQ(host.captions[2], QStringLiteral("Same Name(4/2)"));
    lists.ColorGroups(rfSameName);
    EXPECT_EQ(m(rfSameName).colorIndex(0), m(rfSameName).colorIndex(1));

    m(rfSameName).setNamesWithExtension(true);
    lists.UpdateCount(rfSameName);
    EXPECT_EQ(host.captions[2], QStringLiteral("Same Name(4/3)"));
    EXPECT_EQ(lists.StatsArr()[2], 3);
    lists.ColorGroups(rfSameName);
    EXPECT_NE(m(rfSameName).colorIndex(0), m(rfSameName).colorIndex(1));
    // Sorting by name put the list's sort mark on "Name" and took it off "Duplicate #".
    EXPECT_EQ(m(rfSameName).caption(0), QStringLiteral("^ Name"));
    EXPECT_EQ(m(rfSameName).caption(2), QStringLiteral("Duplicate #"));

    // A list made by a search keeps the search's way of comparing names, whatever the option
    // says later.
    lists.SameNameWithExtension(false);
    lists.UpdateCount(rfSameName);
    EXPECT_EQ(host.captions[2], QStringLiteral("Same Name(4/2)"));
}

// --- Sorting ------------------------------------------------------------------------------

TEST_F(ResultListsTest, HeaderMarksOverThreeClicksAndAcrossColumns)
{
    ResultModel& list = m(rfDuplicates);
    EXPECT_EQ(headers(rfDuplicates),
              (QStringList{"Name", "In Folder", "^ Duplicate #", "Size (Bytes)", "Date Modified",
                           "File version"}));
    add(rfDuplicates, QStringLiteral("/d/small"), 1, 5);
    add(rfDuplicates, QStringLiteral("/d/big"), 1, 500);
    add(rfDuplicates, QStringLiteral("/d/mid"), 2, 50);
    lists.ShowSrchResult();
    EXPECT_EQ(list.sortColumn(), 2);
    EXPECT_EQ(list.sortOrder(), 0);

    const char* expected[] = {"v Size (Bytes)", "^ Size (Bytes)", "v Size (Bytes)"};
    const QStringList order[] = {{"big", "mid", "small"}, {"small", "mid", "big"},
                                 {"big", "mid", "small"}};
    for (int click = 0; click < 3; ++click) {
        ResultColumnClick(list, 4);
        EXPECT_EQ(list.caption(3), QString::fromLatin1(expected[click])) << click;
        EXPECT_EQ(list.caption(2), QStringLiteral("Duplicate #"));
        EXPECT_EQ(names(rfDuplicates), order[click]) << click;
    }
    // Descending now: a click on another column sorts it ascending, the mark moves there alone.
    ResultColumnClick(list, 1);
    EXPECT_EQ(headers(rfDuplicates),
              (QStringList{"^ Name", "In Folder", "Duplicate #", "Size (Bytes)", "Date Modified",
                           "File version"}));
    EXPECT_EQ(names(rfDuplicates), (QStringList{"big", "mid", "small"}));
}

TEST_F(ResultListsTest, SortsNamesWithoutCaseStablyAndVersionsByKey)
{
    ResultModel& list = m(rfNonDuplicates);
    const std::pair<const char*, const char*> rows[] = {
        {"/v/b", "9.00.0000"}, {"/v/A", "10.00.0000"}, {"/v/a", nullptr}, {"/v/B", "1.0"}};
    for (const auto& [path, ver] : rows) {
        ResultModel::RowData d;
        d.name = ResultFileName(QString::fromLatin1(path));
        d.folder = ResultFolder(QString::fromLatin1(path));
        d.modified = kNoDate;
        d.hasVersion = ver != nullptr;
        d.version = QString::fromLatin1(ver);
        d.versionKey = VerSortKey(d.version);
        ASSERT_TRUE(list.appendRow(d));
    }
    SortListView(list, 1, 0);
    EXPECT_EQ(names(rfNonDuplicates), (QStringList{"A", "a", "b", "B"})); // ties keep order
    SortListView(list, 6, 0);
    EXPECT_EQ(names(rfNonDuplicates), (QStringList{"a", "B", "b", "A"})); // no version first
    EXPECT_EQ(list.caption(5), QStringLiteral("^ File version"));
    SortListView(list, 6, 1);
    EXPECT_EQ(names(rfNonDuplicates), (QStringList{"A", "b", "B", "a"}));
}

TEST_F(ResultListsTest, RowsAppendedToASortedListTakeTheirPlace)
{
    ResultModel& list = m(rfSameName);
    list.sortBy(0, 0);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy layouts(&list, &QAbstractItemModel::layoutChanged);
    for (int i = 0; i < 10000; ++i)
        add(rfSameName, QStringLiteral("/f/n%1").arg((i * 7919) % 10000, 5, 10, QLatin1Char('0')),
            0);
    list.settle();
    ASSERT_EQ(list.count(), 10000);
    ASSERT_EQ(list.rowCount(), 10000);
    for (int r = 1; r < list.count(); ++r)
        ASSERT_LT(list.name(r - 1), list.name(r)) << r;
    // Rows were only ever added at the end, in a few batches, and merged in a few layout changes.
    int expectedFirst = 0;
    for (const QList<QVariant>& args : inserted) {
        EXPECT_EQ(args.at(1).toInt(), expectedFirst);
        expectedFirst = args.at(2).toInt() + 1;
    }
    EXPECT_LT(inserted.count(), 10);
    EXPECT_LT(layouts.count(), 10);
}

// --- Colours --------------------------------------------------------------------------------

TEST_F(ResultListsTest, SevenGroupsCycleTheColoursAndColoursMoveWithTheirRows)
{
    for (int g = 0; g < 7; ++g)
        add(rfDuplicates, QStringLiteral("/c/g%1").arg(g), g * 10, 100 - g);
    add(rfSameName, QStringLiteral("/c/lonely"), 0);
    lists.ShowSrchResult();
    std::vector<int> colors;
    for (int r = 0; r < 7; ++r)
        colors.push_back(m(rfDuplicates).colorIndex(r));
    EXPECT_EQ(colors, (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(m(rfSameName).colorIndex(0), -1); // a list of one row keeps the default colour
    EXPECT_EQ(m(rfDuplicates).data(m(rfDuplicates).index(1, 3), Qt::ForegroundRole)
                  .value<QBrush>().color(),
              QColor(204, 51, 0));

    SortListView(m(rfDuplicates), 4, 0); // by size ascending: g6 first
    for (int r = 0; r < 7; ++r) {
        const int g = m(rfDuplicates).name(r).mid(1).toInt();
        EXPECT_EQ(m(rfDuplicates).colorIndex(r), g % 6) << r;
    }
}

// --- The display after a search -------------------------------------------------------------

TEST_F(ResultListsTest, ShowSrchResultBringsTheLastNonEmptyListToTheFront)
{
    host.menusEnabled = false;
    add(rfDuplicates, QStringLiteral("/x/a"), 1);
    add(rfTruncated, QStringLiteral("/x/b"), 1);
    lists.ShowSrchResult();
    EXPECT_EQ(host.tabsChosen, (std::vector<int>{1, 3}));
    EXPECT_EQ(host.current, rfTruncated);
    EXPECT_TRUE(host.menusEnabled);

    // The list in front has rows: the tab stays.
    host.tabsChosen.clear();
    lists.ShowSrchResult();
    EXPECT_TRUE(host.tabsChosen.empty());
}

TEST_F(ResultListsTest, ShowSrchResultWithOnlyReadErrorsKeepsTheEmptyListInFront)
{
    add(rfReadErrors, QStringLiteral("/x/unreadable"), -3);
    lists.ShowSrchResult();
    EXPECT_TRUE(host.tabsChosen.empty());
    EXPECT_EQ(host.current, rfZeroSize);
    EXPECT_EQ(host.captions[5], QStringLiteral("Report - read errors(1)"));
}

TEST(PlaceWindowAfterSearch, EnlargesALowWindowAndMovesBackOntoTheWorkArea)
{
    const QRect work(0, 0, 1024, 600);
    EXPECT_EQ(PlaceWindowAfterSearch(QRect(40, 30, 700, 400), work, 15), QRect(40, 30, 700, 533));
    EXPECT_EQ(PlaceWindowAfterSearch(QRect(40, 100, 700, 400), work, 15), QRect(40, 20, 700, 533));
    EXPECT_EQ(PlaceWindowAfterSearch(QRect(500, 30, 700, 400), work, 15), QRect(20, 30, 700, 533));
    // A taller window keeps its height; only its place follows the work area.
    EXPECT_EQ(PlaceWindowAfterSearch(QRect(40, 0, 700, 560), work, 15), QRect(40, 0, 700, 560));
    EXPECT_EQ(PlaceWindowAfterSearch(QRect(40, 30, 700, 900), work, 15), QRect(40, 20, 700, 900));
    // A wider font: the same twips, more pixels.
    EXPECT_EQ(PlaceWindowAfterSearch(QRect(40, 30, 700, 400), QRect(0, 0, 1024, 900), 12.15),
              QRect(40, 30, 700, 658));
    EXPECT_EQ(PlaceWindowAfterSearch(QRect(40, 300, 700, 400), QRect(0, 0, 1024, 900), 12.15),
              QRect(40, 25, 700, 658));
}

// --- The version fill -------------------------------------------------------------------------

TEST_F(ResultListsTest, VersionFillTagsTheListAndReleasesEverything)
{
    host.current = rfDuplicates;
    add(rfDuplicates, QStringLiteral("/v/a.exe"), 1);
    add(rfDuplicates, QStringLiteral("/v/b.txt"), 1);
    lists.setVersionReader([](const QString& path) {
        return path.endsWith(QLatin1String(".exe")) ? QStringLiteral("1.2") : QString();
    });
    ASSERT_TRUE(lists.ShowFileVersions());
    EXPECT_EQ(m(rfDuplicates).tag(), QStringLiteral("Ver"));
    EXPECT_EQ(m(rfDuplicates).cellText(0, 5), QStringLiteral("1.2"));
    EXPECT_EQ(m(rfDuplicates).versionKey(0), QStringLiteral("00010002"));
    EXPECT_TRUE(m(rfDuplicates).hasVersion(1));
    EXPECT_EQ(host.events.first(), QStringLiteral("menus off"));
    EXPECT_TRUE(host.menusEnabled);
    EXPECT_FALSE(host.redrawLocked[rfDuplicates]);
    EXPECT_FALSE(host.timerOn);
    EXPECT_EQ(host.bar, 0);
    EXPECT_EQ(host.status, QStringLiteral("Varnelo is ready."));
}

TEST_F(ResultListsTest, VersionFillSkipsRowsThatVanishAndStopsWhenTheListIsEmptied)
{
    host.current = rfDuplicates;
    for (const char* p : {"/v/a.exe", "/v/b.exe", "/v/c.exe"})
        add(rfDuplicates, QString::fromLatin1(p), 1);
    ResultModel& list = m(rfDuplicates);
    // While the first row is read, another command drops row "b" and re-sorts the list.
    lists.setVersionReader([&](const QString& path) {
        if (path.endsWith(QLatin1String("a.exe")))
            onWindow([&] {
                list.removeRowsIf([&](int r) { return list.name(r) == QLatin1String("b.exe"); });
                SortListView(list, 1, 1);
            });
        return QStringLiteral("1.0");
    });
    ASSERT_TRUE(lists.ShowFileVersions());
    EXPECT_EQ(names(rfDuplicates), (QStringList{"c.exe", "a.exe"}));
    EXPECT_TRUE(list.hasVersion(0));
    EXPECT_TRUE(list.hasVersion(1));
    EXPECT_EQ(list.tag(), QStringLiteral("Ver"));

    // A new search empties the list meanwhile: the fill stops without tagging the new rows.
    list.clear();
    EXPECT_EQ(list.tag(), QString());
    add(rfDuplicates, QStringLiteral("/v/a.exe"), 1);
    add(rfDuplicates, QStringLiteral("/v/b.exe"), 1);
    lists.setVersionReader([&](const QString&) {
        onWindow([&] {
            list.clear();
            add(rfDuplicates, QStringLiteral("/w/new.exe"), 2);
        });
        return QStringLiteral("1.0");
    });
    EXPECT_FALSE(lists.ShowFileVersions());
    EXPECT_EQ(list.tag(), QString());
    EXPECT_FALSE(list.hasVersion(0));
    EXPECT_TRUE(host.menusEnabled);
    EXPECT_FALSE(host.redrawLocked[rfDuplicates]);
    EXPECT_FALSE(host.timerOn);
}

TEST_F(ResultListsTest, VersionFillFailureReportsAndStillReleasesEverything)
{
    platform::ScriptedUi ui;
    platform::UiGuard guard(&ui);
    host.current = rfDuplicates;
    add(rfDuplicates, QStringLiteral("/v/a.exe"), 1);
    add(rfDuplicates, QStringLiteral("/v/b.exe"), 1);
    lists.setVersionReader([](const QString& path) {
        if (path.endsWith(QLatin1String("b.exe")))
            throw AppError(errPermissionDenied);
        return QStringLiteral("2.0");
    });
    EXPECT_FALSE(lists.ShowFileVersions());
    ASSERT_EQ(ui.count(), 1);
    EXPECT_TRUE(ui.prompts().first().text.contains(QLatin1String("Show version error.")));
    EXPECT_EQ(m(rfDuplicates).tag(), QString());
    EXPECT_EQ(m(rfDuplicates).cellText(0, 5), QStringLiteral("2.0")); // filled before the failure
    EXPECT_FALSE(m(rfDuplicates).hasVersion(1));
    EXPECT_TRUE(host.menusEnabled);
    EXPECT_FALSE(host.redrawLocked[rfDuplicates]);
    EXPECT_FALSE(host.timerOn);
}

} // namespace

// --- After an action on files ------------------------------------------------------------------

// The rows of removed files leave every list, renamed files take their new name everywhere, and
// a group left with one row is dropped from the lists that group files, with the captions
// recounted.
TEST_F(ResultListsTest, AnActionUpdatesEveryListAndDropsGroupsOfOne)
{
    const QString a = QStringLiteral("/data/x/a.jpg"), b = QStringLiteral("/data/y/a.jpg"),
                  c = QStringLiteral("/data/z/a.jpg"), d = QStringLiteral("/data/x/d.txt"),
                  e = QStringLiteral("/data/y/d.txt"), f = QStringLiteral("/data/y/f.txt");
    for (const QString& p : {a, b})
        add(rfDuplicates, p, 1);
    for (const QString& p : {d, e, f})
        add(rfDuplicates, p, 2);
    for (const QString& p : {a, b, c, d, e})
        add(rfSameName, p, -1);
    add(rfNonDuplicates, c, -1);
    lists.UpdateCount(-1);

    struct Case {
        const char* name;
        QStringList removed;
        std::vector<ResultLists::Renamed> renamed;
        QStringList dups, same, nonDups;
        const char* dupCaption;
        const char* sameCaption;
    };
    const std::vector<Case> cases = {
        // a leaves: b is left alone in group 1 and leaves the duplicates list; the same-name
        // group a.jpg keeps b and c.
        {"remove a", {a}, {}, {d, e, f}, {b, c, d, e}, {c}, "Duplicates(3/1)", "Same Name(4/2)"},
        // d and e leave: f is alone; the same-name group of d.txt is gone as a whole.
        {"remove d e", {d, e}, {}, {}, {b, c}, {c}, "Duplicates(0/0)", "Same Name(2/1)"},
        // A rename changes the row in every list; a renamed same-name row left alone leaves.
        {"rename c", {}, {{c, QStringLiteral("/data/z/other.jpg")}}, {}, {}, {QStringLiteral("/data/z/other.jpg")},
         "Duplicates(0/0)", "Same Name(0/0)"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        lists.AfterFileAction(cs.removed, cs.renamed);
        auto paths = [&](int k) {
            QStringList out;
            for (int r = 0; r < m(k).count(); ++r)
                out << m(k).fullPath(r);
            out.sort();
            return out;
        };
        auto sorted = [](QStringList l) {
            l.sort();
            return l;
        };
        EXPECT_EQ(paths(rfDuplicates), sorted(cs.dups));
        EXPECT_EQ(paths(rfSameName), sorted(cs.same));
        EXPECT_EQ(paths(rfNonDuplicates), sorted(cs.nonDups));
        EXPECT_EQ(host.captions[rfDuplicates], QString::fromLatin1(cs.dupCaption));
        EXPECT_EQ(host.captions[rfSameName], QString::fromLatin1(cs.sameCaption));
    }
}

// A list of a million rows takes a removal of 300,000 files, also listed in a second list, in
// one pass per list (a quadratic removal would take minutes here).
TEST_F(ResultListsTest, ManyRemovedFilesLeaveLargeListsAtOnce)
{
    constexpr int kFolders = 1000, kPerFolder = 300;
    QStringList removed;
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = QStringLiteral("/data/f%1/").arg(f);
        for (int i = 0; i < kPerFolder; ++i) {
            const QString p = folder + QStringLiteral("n%1.bin").arg(i);
            add(rfDuplicates, p, f * kPerFolder + i / 2);
            add(rfSameName, p, -1);
            if (i % 2 == 0)
                removed << p;
        }
    }
    lists.AfterFileAction(removed);
    // Each pair lost one member: every group is a group of one now. The same-name groups keep
    // their odd names, 1,000 rows each.
    EXPECT_EQ(m(rfDuplicates).count(), 0);
    EXPECT_EQ(m(rfSameName).count(), kFolders * kPerFolder / 2);
}
