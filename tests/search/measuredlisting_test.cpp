// Listing many rows measured on the workers: every wanted record reaches the list once, in table
// order, with what stat() of its path tells, however the slices finish; a stop or a failing list
// ends the listing without a hang; and the search lists the same rows with the same stats whether
// the list measures them itself or takes them measured.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "search/filesort.h"
#include "search/measuredlisting.h"
#include "search/phases.h"
#include "search/rawfile.h"
#include "search/workerpool.h"
#include "searchfakes.h"
#include "support/tempdir.h"
#include "support/testoptions.h"

#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testing_support::TempTree;
using testing_support::TestRun;
using testing_support::resetTestOptions;
using testing_support::testOptions;

namespace {

// A table of count records in 7 folders of tree, every tenth one a real file (the rest never
// exist), every third one wanted (DupNo 0, the others dnNone).
void fillTable(FileTable& t, TempTree& tree, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString rel = QStringLiteral("f%1/n%2").arg(i % 7).arg(i);
        const QString path = i % 10 == 0 ? tree.write(rel, QByteArray(i % 50, 'x')) : tree.abs(rel);
        t.Add(path, i % 50, true).DupNo = i % 3 == 0 ? 0 : dnNone;
    }
}

bool wanted(const FileRec& r) { return r.DupNo >= 0; }

struct Taken {
    std::int64_t index;
    QString path;
    ListedStat st;
};

// What the listing should give for t: the wanted indexes in order, with their stats.
void expectAllInOrder(const FileTable& t, const std::vector<Taken>& got)
{
    std::size_t k = 0;
    for (std::int64_t i = 0; i < std::int64_t(t.size()); ++i) {
        if (!wanted(t[std::size_t(i)]))
            continue;
        ASSERT_LT(k, got.size());
        const Taken& g = got[k++];
        ASSERT_EQ(g.index, i);
        EXPECT_EQ(g.path, t.Path(std::size_t(i)));
        struct stat st;
        const bool exists = ::stat(QFile::encodeName(g.path).constData(), &st) == 0;
        ASSERT_EQ(g.st.found, exists) << g.path.toStdString();
        if (exists) {
            EXPECT_EQ(g.st.modified, std::int64_t(st.st_mtim.tv_sec));
            EXPECT_EQ(g.st.dev, std::uint64_t(st.st_dev));
            EXPECT_EQ(g.st.ino, std::uint64_t(st.st_ino));
        }
    }
    EXPECT_EQ(k, got.size());
}

} // namespace

// Enough slices that the workers run ahead and wait for the list, which is slow now and then;
// the same with a pool of one worker (measured on the calling thread).
TEST(MeasuredListing, EveryWantedRecordOnceInTableOrderWithItsStat)
{
    TempTree tree;
    FileTable t;
    const int count = int(listing::kSliceRecords) * (listing::kSlicesAhead + 4) + 17;
    fillTable(t, tree, count);
    for (unsigned workers : {8u, 1u}) {
        WorkerPool pool(workers);
        std::vector<Taken> got;
        listing::MeasureInOrder(pool, t, wanted, [&](std::int64_t i, const QString& path, const ListedStat& st) {
            if (got.size() % 3000 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            got.push_back({i, path, st});
            return true;
        });
        SCOPED_TRACE(workers);
        expectAllInOrder(t, got);
    }
}

// A list that says stop takes nothing more; one that throws passes its exception on. Neither
// leaves a worker waiting (the pool runs again at once).
TEST(MeasuredListing, StopAndFailureEndTheListing)
{
    TempTree tree;
    FileTable t;
    fillTable(t, tree, int(listing::kSliceRecords) * (listing::kSlicesAhead * 2));
    WorkerPool pool(8);
    std::size_t taken = 0;
    listing::MeasureInOrder(pool, t, wanted, [&](std::int64_t, const QString&, const ListedStat&) {
        return ++taken < 5000;
    });
    EXPECT_EQ(taken, 5000u);

    taken = 0;
    EXPECT_THROW(listing::MeasureInOrder(pool, t, wanted,
                                         [&](std::int64_t, const QString&, const ListedStat&) -> bool {
                                             if (++taken == 4000)
                                                 throw std::runtime_error("list full");
                                             return true;
                                         }),
                 std::runtime_error);
    EXPECT_EQ(taken, 4000u);

    std::vector<Taken> got;
    listing::MeasureInOrder(pool, t, wanted, [&](std::int64_t i, const QString& path, const ListedStat& st) {
        got.push_back({i, path, st});
        return true;
    });
    expectAllInOrder(t, got);
}

namespace {

struct SinkRow {
    int list;
    QString path;
    std::int32_t dupNo;
    bool found;
    std::int64_t modified;
    std::uint64_t dev, ino;
    bool operator==(const SinkRow&) const = default;
};

// Measures each row itself (as a list that takes no measured rows) or takes them measured.
class StatSink : public ResultSink {
public:
    explicit StatSink(bool measured) : m_measured(measured) {}
    void AddResultItem(int target, const FileRec& rec, const QString& path, const FileId*) override
    {
        add(target, rec, path, listing::MeasurePath(path));
    }
    bool TakesMeasured() const override { return m_measured; }
    void AddMeasuredItem(int target, const FileRec& rec, const QString& path, const FileId*,
                         const ListedStat& st) override
    {
        ++measuredRows;
        add(target, rec, path, st);
    }
    std::vector<SinkRow> rows;
    int measuredRows = 0;

private:
    void add(int target, const FileRec& rec, const QString& path, const ListedStat& st)
    {
        rows.push_back({target, path, rec.DupNo, st.found, st.modified, st.dev, st.ino});
    }
    bool m_measured;
};

} // namespace

// The duplicate phase on 6,000 files in pairs, one of them gone before the comparison (a read
// error, told in the log as changed): the rows, their order, codes and stats are the same both
// ways.
TEST(MeasuredListing, SearchListsTheSameRowsEitherWay)
{
    resetLib();
    resetTestOptions();
    testOptions().duplicatesByContent = true;
    TempTree tree;
    std::vector<std::pair<QString, qint64>> files;
    for (int i = 0; i < 6000; ++i) {
        const QByteArray content = QByteArray::number(i / 2).repeated(1 + (i / 2) % 5);
        files.push_back({tree.write(QStringLiteral("d%1/f%2").arg(i % 13).arg(i), content), content.size()});
    }
    const QString gone = files[77].first;
    ASSERT_TRUE(QFile::remove(gone));
    std::vector<SinkRow> rows[2];
    QStringList logs[2];
    for (int measured : {0, 1}) {
        FileTable t;
        for (const auto& [path, size] : files)
            t.Add(path, size, true);
        StatSink sink(measured == 1);
        TestRun run;
        SrchEnv env{run.ctx, t, sink, std::int64_t(t.size()), false, {}, {}, 0};
        QuickSort(t, 0, std::int64_t(t.size()) - 1, cfpSize);
        SrchDupFiles(env, SrchZeroSize(env, false), true);
        EXPECT_EQ(sink.measuredRows, measured ? int(sink.rows.size()) : 0);
        rows[measured] = sink.rows;
        logs[measured] = run.observer.logged;
    }
    ASSERT_EQ(rows[0].size(), 5999u); // the gone file's partner is in no group
    EXPECT_TRUE(rows[0] == rows[1]);
    int errors = 0;
    for (const SinkRow& r : rows[1])
        if (r.list == rfReadErrors) {
            ++errors;
            EXPECT_EQ(r.path, gone);
            EXPECT_FALSE(r.found);
        }
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(logs[0], logs[1]);
}

namespace {

// Sets a file's modification time (seconds since the epoch).
bool setModified(const QString& path, std::int64_t secs)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(secs), 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

// A file the comparison opened is listed as the read found it, that very file with that date,
// however it changes afterwards; a file the read found replaced, or whose date the table cannot
// keep, is measured where it lies now.
TEST(MeasuredListing, AFileTheReadsOpenedIsListedAsTheyFoundIt)
{
    TempTree tree;
    const QString kept = tree.write(QStringLiteral("kept"), "abc");
    const QString replaced = tree.write(QStringLiteral("replaced"), "abc");
    const QString future = tree.write(QStringLiteral("future"), "abc");
    constexpr std::int64_t kRead = 1'000'000'000, kLater = 2'000'000'000;
    constexpr std::int64_t kBeyond = 5'000'000'000; // after 2106
    ASSERT_TRUE(setModified(kept, kRead));
    ASSERT_TRUE(setModified(future, kBeyond));
    FileTable t;
    const std::uint32_t folder = t.AddFolder(tree.path() + QLatin1Char('/'));
    auto add = [&](const QString& path) -> FileRec& {
        struct stat st;
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        const FileId id{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
        const QByteArray name = QFile::encodeName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
        return t.Add(folder, name.constData(), std::size_t(name.size()), 3, true, &id);
    };
    add(kept);
    add(replaced);
    add(future);
    auto measure = [&](std::size_t i) { return listing::MeasureRecord(t, t[i]); };
    auto statOf = [](const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st;
    };

    const struct stat was = statOf(kept);
    EXPECT_EQ(measure(0).modified, kRead); // before any read: measured
    // Another file takes the second one's place after the walk.
    const QString other = tree.write(QStringLiteral("other"), "abc");
    ASSERT_TRUE(setModified(other, kBeyond));
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(replaced).constData()), 0);
    const struct stat beyond = statOf(future);
    for (std::size_t i = 0; i < t.size(); ++i) {
        const int fd = rawfile::OpenRecord(t, t[i]);
        EXPECT_EQ(fd >= 0, i != 1) << i;
        if (fd >= 0)
            rawfile::Close(fd);
    }
    ASSERT_TRUE(setModified(kept, kLater));

    const ListedStat k = measure(0);
    EXPECT_TRUE(k.found);
    EXPECT_EQ(k.modified, kRead);
    EXPECT_EQ(k.dev, std::uint64_t(was.st_dev));
    EXPECT_EQ(k.ino, std::uint64_t(was.st_ino));
    const struct stat now = statOf(replaced);
    const ListedStat r = measure(1);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.ino, std::uint64_t(now.st_ino));
    EXPECT_EQ(r.modified, kBeyond);
    const ListedStat f = measure(2);
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.modified, kBeyond);
    EXPECT_EQ(f.ino, std::uint64_t(beyond.st_ino));
}
