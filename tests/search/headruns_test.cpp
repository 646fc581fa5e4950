// The search-target filter and the head runs: long runs of identical files, the open-file
// bound, unreadable heads and the event log.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "search/eventlog.h"
#include "search/headruns.h"
#include "searchfakes.h"
#include "support/tempdir.h"
#include "support/testoptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <map>
#include <set>
#include <sys/resource.h>

using testing_support::TempTree;
using testing_support::TestRun;
using testing_support::resetTestOptions;
using testing_support::testOptions;

namespace {

struct Rec {
    std::int32_t code;
    bool target;
};

Rec rec(std::int32_t code, bool target) { return Rec{code, target}; }

// Records of 10 bytes with the given codes and target flags.
FileTable tableOf(std::initializer_list<Rec> recs)
{
    FileTable t;
    for (const Rec& r : recs)
        t.Add(QStringLiteral("/f"), 10, r.target).DupNo = r.code;
    return t;
}

std::vector<std::int32_t> codes(const FileTable& t)
{
    std::vector<std::int32_t> out;
    for (const FileRec& r : t)
        out.push_back(r.DupNo);
    return out;
}

// Keeps the process below "open now + extra" file handles while alive.
class FileLimit {
public:
    explicit FileLimit(rlim_t extra)
    {
        getrlimit(RLIMIT_NOFILE, &m_old);
        const rlim_t open = rlim_t(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
        rlimit lim = m_old;
        lim.rlim_cur = open + extra;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    ~FileLimit() { setrlimit(RLIMIT_NOFILE, &m_old); }
private:
    rlimit m_old{};
};

class HeadRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLib();
        resetTestOptions();
        testOptions().duplicatesByContent = true;
        eventLog().Open(tree.abs(QStringLiteral("log/Varnelo.log")));
    }
    void TearDown() override { eventLog().Close(); }

    QStringList logLines()
    {
        QFile f(tree.abs(QStringLiteral("log/Varnelo.log")));
        f.open(QIODevice::ReadOnly);
        QStringList out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty())
                out << QString::fromUtf8(line.mid(line.indexOf('\t') + 1));
        return out;
    }

    // count files of size bytes; file k has content seed seedOf(k) (equal heads: the first 400
    // bytes are shared by all seeds).
    FileTable files(int count, qint64 size, const std::function<int(int)>& seedOf)
    {
        QByteArray head(400, 'H');
        FileTable t;
        for (int k = 0; k < count; ++k) {
            const QString p = tree.abs(QStringLiteral("f%1_%2").arg(count).arg(k));
            QFile f(p);
            f.open(QIODevice::WriteOnly);
            f.write(head);
            f.write(QByteArray(int(size - 400), char('a' + seedOf(k))));
            f.close();
            t.Add(p, size, true);
        }
        return t;
    }

    TempTree tree;
};

} // namespace

TEST_F(HeadRuns, TargetCheckAndFilter)
{
    FileTable t = tableOf({rec(dnNone, false), rec(dnNone, true), rec(dnNone, false)});
    EXPECT_FALSE(ChkSrchTarget(t, 0, 0, false));
    EXPECT_TRUE(ChkSrchTarget(t, 0, 1, false));
    EXPECT_TRUE(ChkSrchTarget(t, 0, 0, true));

    // Groups 0 (a target inside) and 2 (no target); read errors of a target and a non-target.
    FileTable g = tableOf({rec(0, false), rec(0, true), rec(2, false), rec(2, false),
                           rec(dnReadError, true), rec(dnReadError, false), rec(dnNone, false)});
    ReChkSrchTarget(g, 0, 6);
    EXPECT_EQ(codes(g), (std::vector<std::int32_t>{0, 0, dnNone, dnNone, dnReadError, dnNone, dnNone}));
    FileTable none = tableOf({rec(1, false), rec(1, false), rec(dnReadError, true)});
    ReChkSrchTarget(none, 0, 2);
    EXPECT_EQ(codes(none), (std::vector<std::int32_t>{dnNone, dnNone, dnReadError}));
}

TEST_F(HeadRuns, LongRunsOfIdenticalFilesEndAsOneGroup)
{
    FileLimit limit(270); // more than 255 open files at once would fail to open
    for (int count : {254, 255, 509, 510, 511, 600}) {
        FileTable t = files(count, 1000, [](int) { return 0; });
        SrchPortion(TestRun().ctx, t, 0, count - 1, count, true, true);
        for (int k = 0; k < count; ++k)
            ASSERT_EQ(t[std::size_t(k)].DupNo, 0) << count << " record " << k;
    }
    // Fuzzy comparison carries the leaders found so far into its next window of files.
    testOptions().comparison = ContentComparison::Fuzzy;
    FileTable fuzzy = files(300, 1000, [](int) { return 0; });
    SrchPortion(TestRun().ctx, fuzzy, 0, 299, 300, true, true);
    for (const FileRec& r : fuzzy)
        ASSERT_EQ(r.DupNo, 0);
}

TEST_F(HeadRuns, EqualHeadsSplitByContent)
{
    FileLimit limit(270);
    // 600 files with one head: even ones hold content a, odd ones b, every 7th its own. Too
    // large to be kept whole with their heads: compared by reading, more than 255 at once.
    FileTable t = files(600, 5000, [](int k) { return k % 7 == 3 ? 2 + k % 20 : k % 2; });
    SrchPortion(TestRun().ctx, t, 0, 599, 600, true, true);
    std::map<std::int32_t, std::set<QString>> groups;
    for (const FileRec& r : t) {
        if (r.DupNo >= 0)
            groups[r.DupNo].insert(QFileInfo(t.Path(r)).fileName());
    }
    // Contents 'a', 'b' and each seed 2..21 shared by several 7th files: every set of equal
    // files is one group led by its lowest index.
    for (const auto& [leader, members] : groups) {
        EXPECT_EQ(t[std::size_t(leader)].DupNo, leader);
        EXPECT_GE(members.size(), 2u);
    }
    std::map<char, int> contentsSeen;
    for (const FileRec& r : t) {
        QFile f(t.Path(r));
        f.open(QIODevice::ReadOnly);
        f.seek(500);
        char c = 0;
        f.getChar(&c);
        ASSERT_GE(r.DupNo, 0);
        const auto it = contentsSeen.find(c);
        if (it == contentsSeen.end())
            contentsSeen[c] = r.DupNo;
        else
            EXPECT_EQ(it->second, r.DupNo);
    }
    EXPECT_EQ(groups.size(), contentsSeen.size());
    EXPECT_EQ(logLines().value(0), QStringLiteral("SrchPortion 0-599(5000): ")
                                       + tree.abs(QStringLiteral("f600_0")));
}

TEST_F(HeadRuns, UnreadableHeadsAreLoggedAndJoinNoRun)
{
    // Three blank-headed files of one size and one that vanished: its blank head must not
    // make it a duplicate of them.
    FileTable t;
    for (const char* name : {"b1", "b2", "gone", "b3"}) {
        const QString p = tree.write(QString::fromLatin1(name), QByteArray(1000, ' '));
        t.Add(p, 1000, true);
    }
    const QString gone = t.Path(2);
    QFile::remove(gone);
    SrchPortion(TestRun().ctx, t, 0, 3, 4, false, true);
    int readErrors = 0, grouped = 0;
    for (const FileRec& r : t) {
        if (t.Path(r) == gone) {
            EXPECT_EQ(r.DupNo, dnReadError);
        }
        readErrors += r.DupNo == dnReadError;
        grouped += r.DupNo >= 0;
    }
    EXPECT_EQ(readErrors, 1);
    EXPECT_EQ(grouped, 3);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("SrchPortion 0-3(1000): ")));
    EXPECT_EQ(lines[1], QStringLiteral("Error reading file head: ") + gone);
    EXPECT_EQ(lines[2], lines[1]);
}

TEST_F(HeadRuns, FilteredRunsAndCancel)
{
    FileTable t = files(4, 1000, [](int) { return 0; });
    for (FileRec& r : t)
        r.SrchTarget = false;
    SrchPortion(TestRun().ctx, t, 0, 3, 4, false, true); // no target: not compared
    EXPECT_EQ(codes(t), (std::vector<std::int32_t>{dnNone, dnNone, dnNone, dnNone}));
    t[2].SrchTarget = true;
    TestRun cancelled;
    cancelled.observer.cancel.cancel(); // nothing compared
    SrchPortion(cancelled.ctx, t, 0, 3, 4, false, true);
    EXPECT_EQ(codes(t), (std::vector<std::int32_t>{dnNone, dnNone, dnNone, dnNone}));
    SrchPortion(TestRun().ctx, t, 0, 3, 4, false, true);
    for (const FileRec& r : t)
        EXPECT_GE(r.DupNo, 0);
}

TEST_F(HeadRuns, TruncatedFilesByHead)
{
    const QString small = tree.writePattern("small", 600000, 9);
    const QString big = tree.writePattern("big", 900000, 9);
    const QString other = tree.writePattern("other", 700000, 10);
    FileTable t;
    for (const QString& p : {big, other, small})
        t.Add(p, QFileInfo(p).size(), true);
    SrchPortion(TestRun().ctx, t, 0, 2, 3, true, false);
    std::map<QString, std::int32_t> byName;
    for (std::size_t k = 0; k < t.size(); ++k)
        byName[QFileInfo(t.Path(k)).fileName()] = t[k].DupNo;
    const std::int32_t smallIdx = std::int32_t(std::find_if(t.begin(), t.end(), [&](const FileRec& r) { return t.Path(r) == small; }) - t.begin());
    EXPECT_EQ(byName["small"], smallIdx);
    EXPECT_EQ(byName["big"], smallIdx);
    EXPECT_EQ(byName["other"], dnNone);
}

TEST_F(HeadRuns, ManyHeadsReadTogetherStillLogEachFailure)
{
    FileTable t = files(520, 1000, [](int) { return 0; });
    const QString gone = t.Path(300);
    QFile::remove(gone);
    SrchPortion(TestRun().ctx, t, 0, 519, 520, true, true);
    int readErrors = 0;
    for (const FileRec& r : t) {
        readErrors += r.DupNo == dnReadError;
        EXPECT_EQ(r.DupNo == dnReadError, t.Path(r) == gone);
    }
    EXPECT_EQ(readErrors, 1);
    EXPECT_EQ(logLines().count(QStringLiteral("Error reading file head: ") + gone), 2);
}

TEST_F(HeadRuns, SmallFilesKeptWholeStillDifferInTheirLastByte)
{
    FileTable t;
    for (int k = 0; k < 70; ++k) {
        QByteArray body(2000, 'z');
        body[1999] = char('0' + k % 2);
        t.Add(tree.write(QStringLiteral("small/%1").arg(k), body), body.size(), true);
    }
    SrchPortion(TestRun().ctx, t, 0, 69, 70, true, true);
    std::set<std::int32_t> leaders;
    for (const FileRec& r : t) {
        ASSERT_GE(r.DupNo, 0);
        leaders.insert(r.DupNo);
        QFile f(t.Path(r));
        f.open(QIODevice::ReadOnly);
        const char last = f.readAll().back();
        // Every file shares its group with the files of its last byte only.
        EXPECT_EQ(last, [&] { QFile g(t.Path(std::size_t(r.DupNo))); g.open(QIODevice::ReadOnly); return g.readAll().back(); }());
    }
    EXPECT_EQ(leaders.size(), 2u);
}

// The head buffer is not blanked before the reads: every head must end up as its file's bytes
// or as blanks (a file that could not be read, or a run cancelled before its reads), never as
// what the memory held before, whichever thread read it.
TEST_F(HeadRuns, EveryHeadIsReadOrBlankWhateverTheMemoryHeld)
{
    const int n = 300;
    FileTable t = files(n, 1000, [](int) { return 0; });
    const QString gone = t.Path(123);
    QFile::remove(gone);
    for (bool cancelled : {false, true}) {
        { // memory of the same size, left full of another byte, for the buffer to reuse
            std::vector<char> stale(std::size_t(n) * (HeadBuffer::kHeadLen + 8), 'Z');
            ASSERT_EQ(stale[7], 'Z');
        }
        TestRun run;
        if (cancelled)
            run.observer.cancel.cancel();
        HeadBuffer heads;
        ReadFileHeads(run.ctx, t, 0, n - 1, heads, HeadBuffer::kHeadLen, true);
        ASSERT_EQ(heads.count(), n);
        for (int i = 0; i < n; ++i) {
            const bool blank = cancelled || t.Path(std::size_t(i)) == gone;
            const QByteArray want(HeadBuffer::kHeadLen, blank ? ' ' : 'H');
            ASSERT_EQ(QByteArray(heads.head(i), HeadBuffer::kHeadLen), want) << "file " << i;
            if (blank) {
                EXPECT_EQ(QByteArray(heads.head(i) + HeadBuffer::kHeadLen, 8), QByteArray(8, ' ')) << "file " << i;
            }
        }
    }
}
