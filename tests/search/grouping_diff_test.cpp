// Randomized differential check of the grouping: many small seeded trees whose files differ at
// the first, a middle or the last byte, grouped by the duplicate and truncated-file phases and
// checked against a byte-by-byte comparison of every pair.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "search/compare.h"
#include "search/filesort.h"
#include "search/phases.h"
#include "search/rawfile.h"
#include "searchfakes.h"
#include "support/tempdir.h"
#include "support/testoptions.h"

#include <cmath>
#include <map>
#include <random>

using testing_support::TempTree;
using testing_support::TestRun;
using testing_support::resetTestOptions;
using testing_support::testOptions;

namespace {

class NullSink : public ResultSink {
public:
    void AddResultItem(int, const FileRec&, const QString&, const FileId*) override {}
};

QByteArray randomBytes(std::mt19937& rng, qint64 size)
{
    QByteArray b(size, '\0');
    for (char& c : b)
        c = char(rng());
    return b;
}

// A copy of base with one byte changed at the start, the middle or the end (or none).
QByteArray variant(std::mt19937& rng, const QByteArray& base)
{
    QByteArray b = base;
    if (b.isEmpty())
        return b;
    switch (rng() % 4) {
    case 0: break;
    case 1: b[0] = char(b[0] ^ 0x01); break;
    case 2: b[b.size() / 2] = char(b[b.size() / 2] ^ 0x80); break;
    default: b[b.size() - 1] = char(b[b.size() - 1] ^ 0x10); break;
    }
    return b;
}

struct Tree {
    TempTree dir;
    FileTable table;
    std::map<QString, QByteArray> content;

    void add(const QString& rel, const QByteArray& bytes)
    {
        const QString path = dir.write(rel, bytes);
        content[path] = bytes;
        table.Add(path, bytes.size(), true);
    }
    const QByteArray& bytes(std::size_t k) const { return content.at(table.Path(k)); }

    void sortBySize()
    {
        QuickSort(table, 0, std::int64_t(table.size()) - 1, cfpSize);
    }
};

// Checks the duplicate groups of a size-sorted, grouped table: two files share a group exactly
// when their bytes are equal, and each group is led by its lowest index.
void expectExactGroups(const Tree& tr, std::int64_t start, const std::string& where)
{
    const FileTable& t = tr.table;
    for (std::size_t i = std::size_t(start); i < t.size(); ++i) {
        SCOPED_TRACE(where + " record " + std::to_string(i));
        const std::int32_t c = t[i].DupNo;
        ASSERT_NE(c, dnReadError);
        std::size_t lowestEqual = i;
        bool anyEqual = false;
        for (std::size_t j = std::size_t(start); j < t.size(); ++j) {
            if (j != i && tr.bytes(j) == tr.bytes(i)) {
                anyEqual = true;
                lowestEqual = std::min(lowestEqual, j);
            }
        }
        const std::int32_t expected = anyEqual ? std::int32_t(lowestEqual) : std::int32_t(dnNone);
        EXPECT_EQ(c, expected) << t.Path(i).toStdString();
    }
}

// Checks the truncated-file pairs: a member's leader is a strictly smaller file whose every byte
// the member begins with, and leads itself.
int expectSoundPortions(const Tree& tr, const std::string& where)
{
    int pairs = 0;
    const FileTable& t = tr.table;
    std::map<std::int32_t, int> members;
    for (std::size_t i = 0; i < t.size(); ++i) {
        SCOPED_TRACE(where + " record " + std::to_string(i));
        const std::int32_t c = t[i].DupNo;
        if (c < 0 || c == std::int32_t(i)) {
            continue;
        }
        ++members[c];
        ++pairs;
        if (std::size_t(c) >= t.size()) {
            ADD_FAILURE() << "leader out of range";
            continue;
        }
        EXPECT_EQ(t[std::size_t(c)].DupNo, c);
        EXPECT_LT(t[std::size_t(c)].Size, t[i].Size);
        EXPECT_TRUE(tr.bytes(i).startsWith(tr.bytes(std::size_t(c)))) << t.Path(i).toStdString();
    }
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].DupNo == std::int32_t(i)) {
            EXPECT_GT(members[std::int32_t(i)], 0) << where << " leader without members " << i;
        }
    }
    // Completeness: each file joins the lowest-index strictly smaller file it begins with,
    // whatever the smaller file's size.
    for (std::size_t i = 0; i < t.size(); ++i) {
        std::int32_t expected = dnNone;
        for (std::size_t j = 0; j < t.size() && expected == dnNone; ++j)
            if (t[j].Size < t[i].Size && tr.bytes(i).startsWith(tr.bytes(j)))
                expected = std::int32_t(j);
        for (std::size_t j = 0; j < t.size() && expected == dnNone; ++j)
            if (t[j].Size > t[i].Size && tr.bytes(j).startsWith(tr.bytes(i)))
                expected = std::int32_t(i);
        EXPECT_EQ(t[i].DupNo, expected) << where << " record " << i;
    }
    return pairs;
}

} // namespace

TEST(GroupingDiff, ExactGroupsMatchByteComparison)
{
    resetLib();
    resetTestOptions();
    testOptions().duplicatesByContent = true;
    std::mt19937 rng(20261216);
    const qint64 sizes[] = {1, 2, 399, 400, 401, 4095, 4096, 4097, 5000, 70000};
    for (int tree = 0; tree < 200; ++tree) {
        Tree tr;
        std::vector<QByteArray> bases;
        for (int b = 0; b < 4; ++b)
            bases.push_back(randomBytes(rng, sizes[rng() % std::size(sizes)]));
        const int files = 2 + int(rng() % 39);
        for (int f = 0; f < files; ++f)
            tr.add(QStringLiteral("f%1").arg(f), variant(rng, bases[rng() % bases.size()]));
        tr.sortBySize();
        NullSink sink;
        TestRun testRun;
        SrchEnv env{testRun.ctx, tr.table, sink, std::int64_t(tr.table.size()), true, {}, {}, 0};
        const std::int64_t start = SrchZeroSize(env, false);
        SrchDupFiles(env, start, false);
        expectExactGroups(tr, start, "tree " + std::to_string(tree));
        if (testing::Test::HasFailure())
            return;
    }
}

// Runs of 255 or more equal-size files go through the head runs and the comparison of classes
// too large to keep open.
TEST(GroupingDiff, LongRunsMatchByteComparison)
{
    resetLib();
    resetTestOptions();
    testOptions().duplicatesByContent = true;
    std::mt19937 rng(7);
    const qint64 sizes[] = {300, 4096, 5000, 9000};
    for (int tree = 0; tree < 4; ++tree) {
        Tree tr;
        const qint64 size = sizes[tree];
        std::vector<QByteArray> bases;
        for (int b = 0; b < 3; ++b)
            bases.push_back(randomBytes(rng, size));
        const int files = tree % 2 ? 600 : 300;
        for (int f = 0; f < files; ++f)
            tr.add(QStringLiteral("f%1").arg(f), variant(rng, bases[rng() % bases.size()]));
        tr.sortBySize();
        NullSink sink;
        TestRun testRun;
        SrchEnv env{testRun.ctx, tr.table, sink, std::int64_t(tr.table.size()), true, {}, {}, 0};
        SrchDupFiles(env, SrchZeroSize(env, false), false);
        expectExactGroups(tr, 0, "long tree " + std::to_string(tree));
    }
}

// Many runs of 255 or more equal-size files, small ones kept whole and larger ones split by
// their sieve, are grouped side by side on the workers; the same again with every file read as
// from a disk flagged rotating (reads that wait for it go a few at a time).
TEST(GroupingDiff, ManyLongRunsSideBySideMatchByteComparison)
{
    resetLib();
    resetTestOptions();
    testOptions().duplicatesByContent = true;
    std::mt19937 rng(11);
    for (const bool rotating : {false, true}) {
        SCOPED_TRACE(rotating ? "flagged rotating" : "not flagged");
        rawfile::SetRotatingProbe(rotating ? [](std::uint64_t) { return true; } : rawfile::RotatingProbe(nullptr));
        Tree tr;
        for (int k = 0; k < 18; ++k) {
            const qint64 size = (k % 3 == 0 ? 9000 : k % 3 == 1 ? 5000 : 300) + k;
            std::vector<QByteArray> bases;
            for (int b = 0; b < 3; ++b)
                bases.push_back(randomBytes(rng, size));
            for (int f = 0; f < 256; ++f)
                tr.add(QStringLiteral("s%1/f%2").arg(k).arg(f), variant(rng, bases[rng() % bases.size()]));
        }
        tr.sortBySize();
        NullSink sink;
        TestRun testRun;
        SrchEnv env{testRun.ctx, tr.table, sink, std::int64_t(tr.table.size()), true, {}, {}, 0};
        SrchDupFiles(env, SrchZeroSize(env, false), false);
        rawfile::SetRotatingProbe(nullptr);
        // Each file's group is led by the lowest index of the files with its bytes, or none.
        const FileTable& t = tr.table;
        std::map<QByteArray, std::pair<std::size_t, int>> byBytes; // lowest index, files
        for (std::size_t i = 0; i < t.size(); ++i) {
            auto [it, added] = byBytes.try_emplace(tr.bytes(i), i, 0);
            ++it->second.second;
        }
        int wrong = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const auto& [lowest, files] = byBytes.at(tr.bytes(i));
            const std::int32_t expected = files >= 2 ? std::int32_t(lowest) : std::int32_t(dnNone);
            if (t[i].DupNo != expected && ++wrong <= 5)
                ADD_FAILURE() << t.Path(i).toStdString() << ": " << t[i].DupNo << ", expected " << expected;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(GroupingDiff, TruncatedPairsArePrefixes)
{
    resetLib();
    resetTestOptions();
    std::mt19937 rng(99);
    int pairs = 0;
    for (int tree = 0; tree < 30; ++tree) {
        Tree tr;
        const QByteArray big = randomBytes(rng, 700000);
        const QByteArray other = randomBytes(rng, 700000);
        const int files = 2 + int(rng() % 11);
        for (int f = 0; f < files; ++f) {
            const qint64 cut = (rng() % 8 == 0) ? 20480 + qint64(rng() % 480000) : 500000 + qint64(rng() % 200001);
            QByteArray b = (rng() % 5 == 0 ? other : big).left(cut);
            if (rng() % 3 == 0)
                b = variant(rng, b);
            tr.add(QStringLiteral("p%1").arg(f), b);
        }
        tr.sortBySize();
        NullSink sink;
        TestRun testRun;
        SrchEnv env{testRun.ctx, tr.table, sink, std::int64_t(tr.table.size()), true, {}, {}, 0};
        SrchFilePortions(env);
        pairs += expectSoundPortions(tr, "portion tree " + std::to_string(tree));
        if (testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(pairs, 20); // the trees do hold truncated files
}

// Fuzzy grouping of files that are copies of a few random contents with at most one byte changed:
// the groups are the sets of copies of one content, led by the lowest index.
TEST(GroupingDiff, FuzzyGroupsOfNearCopies)
{
    resetLib();
    resetTestOptions();
    std::mt19937 rng(31);
    for (int tree = 0; tree < 20; ++tree) {
        Tree tr;
        const qint64 size = tree % 2 ? 12000 : 60000;
        std::vector<QByteArray> bases;
        for (int b = 0; b < 6; ++b)
            bases.push_back(randomBytes(rng, size));
        std::vector<int> baseOf;
        const int files = 2 + int(rng() % 39);
        for (int f = 0; f < files; ++f) {
            baseOf.push_back(int(rng() % bases.size()));
            tr.add(QStringLiteral("f%1").arg(f), variant(rng, bases[std::size_t(baseOf.back())]));
        }
        CompFileCnt(TestRun().ctx, tr.table, 0, std::int64_t(files) - 1, true, true);
        for (int i = 0; i < files; ++i) {
            std::int32_t expected = dnNone;
            for (int j = 0; j < files && expected == dnNone; ++j)
                if (j != i && baseOf[std::size_t(j)] == baseOf[std::size_t(i)])
                    expected = std::min(i, j);
            EXPECT_EQ(tr.table[std::size_t(i)].DupNo, expected) << "tree " << tree << " record " << i;
        }
        if (testing::Test::HasFailure())
            return;
    }
}

namespace {

// The fuzzy rule on bytes in memory, one pair at a time: each file, in index order, joins the
// lowest-index earlier leader whose first chunk it matches and whose later chunks it mismatches
// at most the budget's number of times; otherwise it leads. A leader left alone is in no group.
std::vector<std::int32_t> fuzzyByRule(const std::vector<QByteArray>& files)
{
    const std::size_t m = files.size();
    const qint64 S = files[0].size();
    const qint64 L = S > 50000 ? 5000 : std::max<qint64>(1, qint64(std::nearbyint(double(S) / 10.0)));
    const qint64 B = qint64(std::nearbyint(double(S) / double(L) * 0.3));
    std::vector<std::int32_t> code(m, dnNone);
    std::vector<bool> leads(m, false);
    std::vector<int> members(m, 0);
    auto chunk = [&](std::size_t k, qint64 i) {
        QByteArray c = files[k].mid(i * L, L);
        c.append(QByteArray(L - c.size(), '\0'));
        return c;
    };
    auto matches = [&](std::size_t f, std::size_t g) {
        if (!(FuzzyMatch(chunk(f, 0), chunk(g, 0)) > 0.7f))
            return false;
        qint64 mismatches = 0;
        for (qint64 i = 1; i * L + 1 <= S; ++i)
            if (!(FuzzyMatch(chunk(f, i), chunk(g, i)) > 0.7f))
                ++mismatches;
        return mismatches <= B;
    };
    for (std::size_t g = 0; g < m; ++g) {
        for (std::size_t f = 0; f < g && code[g] == dnNone; ++f) {
            if (leads[f] && matches(f, g)) {
                code[g] = code[f] = std::int32_t(f);
                ++members[f];
            }
        }
        leads[g] = code[g] == dnNone;
    }
    return code;
}

} // namespace

// Files whose chunks are partly alike, so that many pairs match at the first chunk and part of
// them spend more than their budget later: the grouping is the rule's.
TEST(GroupingDiff, FuzzyGroupsFollowTheRuleChunkByChunk)
{
    resetLib();
    resetTestOptions();
    std::mt19937 rng(57);
    for (int tree = 0; tree < 16; ++tree) {
        Tree tr;
        const qint64 size = 30000; // chunks of 3,000 bytes, 30-byte segments, a budget of 3
        const std::vector<QByteArray> bases{randomBytes(rng, size), randomBytes(rng, size)};
        std::vector<QByteArray> files;
        const int count = 3 + int(rng() % 10);
        for (int f = 0; f < count; ++f) {
            QByteArray b = bases[rng() % 2];
            for (qint64 c = 0; c < 10; ++c) {
                if (rng() % 12 != 0)
                    continue;
                // Change some of the chunk's sampled segments: up to half of them.
                const int changed = int(rng() % 45);
                for (int s = 0; s < changed; ++s) {
                    const qint64 seg = qint64(rng() % 100) + 1;
                    b[c * 3000 + seg * 30 - 1] = char(rng());
                }
            }
            files.push_back(b);
            tr.add(QStringLiteral("f%1").arg(f, 2, 10, QLatin1Char('0')), b);
        }
        const std::vector<std::int32_t> expected = fuzzyByRule(files);
        CompFileCnt(TestRun().ctx, tr.table, 0, std::int64_t(count) - 1, true, true);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(tr.table[std::size_t(i)].DupNo, expected[std::size_t(i)]) << "tree " << tree << " record " << i;
        if (testing::Test::HasFailure())
            return;
    }
}
