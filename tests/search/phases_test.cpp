// The search phases on one small tree: their order, each list's content, group codes, status
// texts, hidden lists and cancel.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "search/eventlog.h"
#include "search/filesort.h"
#include "search/phases.h"
#include "search/progress.h"
#include "searchfakes.h"
#include "support/tempdir.h"
#include "support/testoptions.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <map>
#include <set>

using testing_support::TempTree;
using testing_support::TestRun;
using testing_support::resetTestOptions;
using testing_support::testOptions;

namespace {

// One row the sink received: the list it went to, the file as its parent folder's name plus its
// own name, and the record's DupNo at that moment.
struct Row {
    int list;
    QString name; // folder/name
    std::int32_t code;
};

// Keeps every row in arrival order, so tests can read both each list's content and the order in
// which the phases filled the lists.
class RecordingSink : public ResultSink {
public:
    void AddResultItem(int target, const FileRec& rec, const QString& path,
                       const FileId*) override
    {
        const QFileInfo fi(path);
        // Only the last folder is kept, so names do not depend on where the temporary tree lives.
        rows.push_back({target, fi.dir().dirName() + QLatin1Char('/') + fi.fileName(), rec.DupNo});
    }
    // Sums the announcements per list, so the total can be compared with the rows actually
    // delivered.
    void ExpectRows(int target, std::int64_t count) override { expected[target] += count; }
    QStringList names(int list) const
    {
        QStringList out;
        for (const Row& r : rows)
            if (r.list == list)
                out << r.name;
        return out;
    }
    std::vector<Row> rows;
    std::map<int, std::int64_t> expected; // rows announced per list
};

class Phases : public ::testing::Test {
protected:
    // Builds ten files in all. There are two empty files, only one a target, and an equal
    // 3000-byte pair in d and e. Two more 3000-byte files follow, b.bin with other bytes and one
    // removed from disk. Then come a 5000-byte file, a 600000-byte prefix of a 900000-byte file,
    // and u/A.TXT, which differs from a.txt only in case.
    void SetUp() override
    {
        resetLib();
        resetTestOptions();
        testOptions().duplicatesByContent = true;
        testOptions().sameNameWithExtension = true;
        add("z/empty1", QByteArray(), true);
        add("z/empty2", QByteArray(), false);
        const QByteArray dup = pattern(3000, 'd');
        add("d/a.txt", dup, true);
        add("e/a.txt", dup, false);
        add("d/b.bin", pattern(3000, 'b'), true);
        // Same bytes as the a.txt pair, but removed below, so comparing its content fails and it
        // lands among the read errors.
        add("d/gone", pattern(3000, 'd'), true);
        add("d/c.txt", pattern(5000, 'c'), true);
        const QByteArray big = pattern(900000, 't');
        add("t/small", big.left(600000), true);
        add("t/big", big, true);
        add("u/A.TXT", pattern(100, 'x'), false); // same name as a.txt only without case
        // Removed after the table has recorded it, so the table still lists a file that no longer
        // exists.
        QFile::remove(tree.abs("d/gone"));
    }

    // Repeatable pseudo-random bytes from shift-and-xor steps seeded by the char, so equal seeds
    // give equal content and left() of a longer pattern is a true prefix.
    static QByteArray pattern(int size, char seed)
    {
        QByteArray b(size, '\0');
        quint32 x = quint32(seed) * 2654435761u + 1;
        for (char& c : b) {
            x ^= x << 13; x ^= x >> 17; x ^= x << 5;
            c = char(x);
        }
        return b;
    }

    void add(const QString& rel, const QByteArray& content, bool target)
    {
        // The table gets the written file's path and the content length, so its sizes match the
        // disk.
        table.Add(tree.write(rel, content), content.size(), target);
    }

    // The phases in the run's order, for the selected search types.
    void runAll(std::initializer_list<int> types)
    {
        auto selected = [&](int k) { return std::find(types.begin(), types.end(), k) != types.end(); };
        TestRun testRun;
        // Cancelled before any phase starts, so each phase sees the request from its first check.
        if (cancelled)
            testRun.observer.cancel.cancel();
        // The environment shares the fixture's table and sink, so tests read the phases' results
        // straight from them.
        SrchEnv env{testRun.ctx, table, sink, std::int64_t(table.size()), false, {}, {}, 0};
        env.showStatus = [&](const QString& s) { statuses << s; };
        env.showList = [&](int list, bool visible) { shown.push_back({list, visible}); };
        const std::int64_t n = std::int64_t(table.size());
        // Same-name search runs before the table is sorted by size.
        if (selected(stSameFileName))
            SrchSameName(env);
        // The size-based phases need the table sorted by size; QuickSort takes inclusive bounds,
        // hence n - 1.
        QuickSort(table, 0, n - 1, cfpSize);
        // Returns where the non-empty files start, and the duplicate phases begin there; the flag
        // decides whether empty files are listed.
        const std::int64_t start = SrchZeroSize(env, selected(stZeroSize));
        // Grouping runs whenever either type is wanted, because non-duplicates are the files left
        // ungrouped; the flag decides whether the groups are listed.
        if (selected(stDuplicates) || selected(stNonDuplicates))
            SrchDupFiles(env, start, selected(stDuplicates));
        if (selected(stNonDuplicates))
            SrchNonDupFiles(env, start);
        if (selected(stTruncated)) {
            // Group codes from the duplicate phase are cleared so the portions phase groups from
            // scratch.
            for (FileRec& r : table)
                r.DupNo = dnNone;
            SrchFilePortions(env);
        }
    }

    TempTree tree;
    FileTable table;
    RecordingSink sink;
    bool cancelled = false; // the runs of runAll start cancelled
    QStringList statuses;
    std::vector<std::pair<int, bool>> shown;
};

} // namespace

TEST_F(Phases, EveryListOnOneTree)
{
    // Every search type on one run, so the checks below see each list, its counts, codes, status
    // texts and show/hide calls together.
    runAll({stZeroSize, stDuplicates, stSameFileName, stTruncated, stNonDuplicates});

    // Phase order: same name, zero size, duplicates (with read errors), non-duplicates,
    // truncated files.
    std::vector<int> order;
    // Consecutive rows of one list collapse into one entry; read errors are skipped because they
    // arrive in the middle of the duplicate phase.
    for (const Row& r : sink.rows)
        if (r.list != rfReadErrors && (order.empty() || order.back() != r.list))
            order.push_back(r.list);
    EXPECT_EQ(order, (std::vector<int>{rfSameName, rfZeroSize, rfDuplicates, rfNonDuplicates, rfTruncated}));

    QStringList same = sink.names(rfSameName);
    std::sort(same.begin(), same.end());
    EXPECT_EQ(same, (QStringList{"d/a.txt", "e/a.txt", "u/A.TXT"}));
    // Only the empty file marked as a target is listed.
    EXPECT_EQ(sink.names(rfZeroSize), (QStringList{"z/empty1"}));
    QStringList dups = sink.names(rfDuplicates);
    std::sort(dups.begin(), dups.end());
    EXPECT_EQ(dups, (QStringList{"d/a.txt", "e/a.txt"}));
    EXPECT_EQ(sink.names(rfReadErrors), (QStringList{"d/gone"}));
    QStringList non = sink.names(rfNonDuplicates);
    std::sort(non.begin(), non.end());
    // The unreadable d/gone also counts as a non-duplicate, as do both truncated files.
    EXPECT_EQ(non, (QStringList{"d/b.bin", "d/c.txt", "d/gone", "t/big", "t/small", "u/A.TXT"}));
    // small, whose bytes are big's first 600000, comes before big.
    EXPECT_EQ(sink.names(rfTruncated), (QStringList{"t/small", "t/big"}));
    // The lists that take many rows are told their number first.
    for (int list : {rfDuplicates, rfReadErrors, rfNonDuplicates, rfTruncated})
        EXPECT_EQ(sink.expected[list], sink.names(list).size()) << list;

    // Group codes: the same-name rows carry none; each group's rows carry its leader's index.
    std::set<std::int32_t> dupCodes, truncCodes;
    for (const Row& r : sink.rows) {
        if (r.list == rfSameName || r.list == rfZeroSize || r.list == rfNonDuplicates) {
            // A negative code means the row belongs to no group.
            EXPECT_LT(r.code, 0) << qPrintable(r.name);
        }
        if (r.list == rfDuplicates)
            dupCodes.insert(r.code);
        if (r.list == rfTruncated)
            truncCodes.insert(r.code);
    }
    // a.txt and e/a.txt form the only duplicate group.
    ASSERT_EQ(dupCodes.size(), 1u);
    // After the size sort, small and big are the last two of the ten records, so the portions
    // group carries small's index, eight.
    EXPECT_EQ(truncCodes, (std::set<std::int32_t>{std::int32_t(table.size()) - 2})); // small, then big

    EXPECT_EQ(statuses, (QStringList{"Searching same file name  ...", "Searching file portions ..."}));
    const std::vector<std::pair<int, bool>> expectedShown{
        {rfSameName, false}, {rfSameName, true}, {rfDuplicates, false}, {rfDuplicates, true},
        {rfNonDuplicates, false}, {rfNonDuplicates, true}, {rfTruncated, false}, {rfTruncated, true}};
    // Each of these lists is hidden before it is filled and shown again afterwards.
    EXPECT_EQ(shown, expectedShown);
    // The last phase's progress template names all ten files.
    EXPECT_EQ(progress().ProgressMsg.get(), "Showing search result - file portions... [value] of 10 files...");
}

// Content is never read in this mode, so the removed file raises no read error.
TEST_F(Phases, OptionsChangeTheGroups)
{
    testOptions().duplicatesByContent = false;    // equal size is enough: b.bin and the vanished file join a.txt
    runAll({stDuplicates, stSameFileName});
    QStringList dups = sink.names(rfDuplicates);
    std::sort(dups.begin(), dups.end());
    EXPECT_EQ(dups, (QStringList{"d/a.txt", "d/b.bin", "d/gone", "e/a.txt"}));
    EXPECT_TRUE(sink.names(rfReadErrors).isEmpty());
}

// Grouping still runs so that the ungrouped files can be found, but no group is listed.
TEST_F(Phases, OnlyNonDuplicatesStillGroupsButListsNoDuplicates)
{
    runAll({stNonDuplicates});
    EXPECT_TRUE(sink.names(rfDuplicates).isEmpty());
    EXPECT_TRUE(sink.names(rfReadErrors).isEmpty());
    // The same six files as in the full run.
    EXPECT_EQ(sink.names(rfNonDuplicates).size(), 6);
}

// No file is opened when the run starts cancelled, so no record is marked as a read error and
// neither the duplicate nor the truncated list gets a row; the test allows at most one
// non-duplicate row.
TEST_F(Phases, CancelStopsComparingAndListing)
{
    cancelled = true;
    runAll({stDuplicates, stNonDuplicates, stTruncated});
    for (const FileRec& r : table)
        EXPECT_NE(r.DupNo, dnReadError); // nothing was read
    EXPECT_TRUE(sink.names(rfDuplicates).isEmpty());
    EXPECT_TRUE(sink.names(rfTruncated).isEmpty());
    EXPECT_LE(sink.names(rfNonDuplicates).size(), 1);
}

TEST(EventLogFile, AppendsFlushedLines)
{
    TempTree tree;
    EventLog log;
    const QString path = tree.abs("sub/Varnelo.log");
    ASSERT_TRUE(log.Open(path));
    log.Write("first line");
    log.Write("two\r\nparts");
    QFile f(path);
    // Opened while the log is still open, which works only because every Write is flushed.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)); // readable while still open: flushed per line
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Two lines, each ending in a newline, plus the empty part after the last one.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("\tfirst line"));
    // The CR and the LF inside the message each become a space, and a tab separates the text from
    // what precedes it on the line.
    EXPECT_TRUE(lines[1].endsWith("\ttwo  parts"));
    log.Close();
    log.Write("ignored when closed");
    // The program's folder of the user's data folder, named once.
    EXPECT_EQ(EventLog::DefaultPath(), QFile::decodeName(qgetenv("XDG_DATA_HOME"))
                                           + "/VarneloTest/Varnelo.log");
}

TEST(PhasesMany, ManyRunsKeepOnlyGroupsWithATarget)
{
    resetLib();
    resetTestOptions();
    testOptions().duplicatesByContent = true;
    TempTree tree;
    FileTable t;
    // 40 sizes, each with a pair of copies and a different file; a pair counts only when one of
    // its files lies under a search target.
    for (int k = 0; k < 40; ++k) {
        const qint64 size = 2000 + k;
        for (int copy = 0; copy < 3; ++copy) {
            // c0 and c1 share the seed k, while c2 has its own seed and matches nothing. c2 is
            // always a target and c1 only for even k, so only even sizes give a pair with a
            // target.
            t.Add(tree.writePattern(QStringLiteral("s%1/c%2").arg(k).arg(copy), size, copy == 2 ? 999u : quint32(k)),
                  size, copy == 2 || (copy == 1 && k % 2 == 0));
        }
    }
    RecordingSink sink;
    TestRun testRun;
        SrchEnv env{testRun.ctx, t, sink, std::int64_t(t.size()), false, {}, {}, 0};
    QuickSort(t, 0, std::int64_t(t.size()) - 1, cfpSize);
    // Empty files are not listed; grouping starts where SrchZeroSize says the non-empty files
    // begin.
    SrchDupFiles(env, SrchZeroSize(env, false), true);
    QStringList dups = sink.names(rfDuplicates);
    EXPECT_EQ(dups.size(), 40); // 20 pairs
    for (const Row& r : sink.rows) {
        // Names are s<k>/c<n>, so k is the folder name after its s.
        const int k = r.name.section(QLatin1Char('/'), 0, 0).mid(1).toInt();
        EXPECT_EQ(k % 2, 0) << qPrintable(r.name);
        EXPECT_FALSE(r.name.endsWith("c2"));
        // Each row's code is the index of a record whose own DupNo is that code, so the group's
        // leader points to itself.
        EXPECT_EQ(t[std::size_t(r.code)].DupNo, r.code);
    }
}
