// Content comparison on real files: exact grouping, chunk rules, truncated files, fuzzy budget,
// read failures.

#include <gtest/gtest.h>

#include "search/compare.h"
#include "searchfakes.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using testing_support::TempTree;
using testing_support::TestRun;

namespace {

FileTable tableOf(const QStringList& paths)
{
    FileTable t;
    for (const QString& p : paths)
        t.Add(p, QFileInfo(p).size());
    return t;
}

std::vector<std::int32_t> codes(const FileTable& t)
{
    std::vector<std::int32_t> out;
    for (const FileRec& r : t)
        out.push_back(r.DupNo);
    return out;
}

// A sparse file of size bytes, zero but for the given byte at offset (when offset >= 0).
QString sparse(TempTree& tree, const QString& name, qint64 size, qint64 offset = -1, char byte = 1)
{
    const QString p = tree.abs(name);
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_TRUE(f.resize(size));
    if (offset >= 0) {
        f.seek(offset);
        f.write(&byte, 1);
    }
    return p;
}

// Copy of file src with the byte at offset changed.
QString changed(TempTree& tree, const QString& name, const QString& src, qint64 offset)
{
    const QString p = tree.abs(name);
    QFile::copy(src, p);
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(offset);
    char c = 0;
    f.getChar(&c);
    f.seek(offset);
    f.putChar(char(c ^ 0x5a));
    return p;
}

} // namespace

TEST(GetBufferSz, WholeFileBelowTenMillion)
{
    EXPECT_EQ(GetBufferSz(1), 1);
    EXPECT_EQ(GetBufferSz(9999999), 9999999);
    EXPECT_EQ(GetBufferSz(10000000), 500000);
    EXPECT_EQ(GetBufferSz(std::int64_t(5) << 32), 500000);
}

TEST(FuzzyMatch, SampledSegments)
{
    struct Case { QByteArray a, b; float expected; };
    const Case cases[] = {
        {"same text here", "same text here", 1.0f},
        {"", "anything", 0.0f},
        {"abc", "abd", 2.0f / 3.0f},
        // 150 characters: step 2, segments from position 152 on are empty in both.
        {QByteArray(150, 'a'), QByteArray(150, 'b'), 0.25f},
        // 200 characters: step 2, the first character is never sampled.
        {"x" + QByteArray(199, 'a'), "y" + QByteArray(199, 'a'), 1.0f},
        // A shorter second text: its missing segments are empty and differ.
        {QByteArray(10, 'a'), QByteArray(5, 'a'), 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(FuzzyMatch(c.a, c.b), c.expected) << c.a.left(20).constData();
}

TEST(CompFileCnt, GroupsIdenticalFilesUnderTheLowestIndex)
{
    TempTree tree;
    const QString x = tree.writePattern("x", 70000, 1);
    const QString y = tree.writePattern("y", 70000, 2);
    const QString z = tree.writePattern("z", 70000, 1);
    const QString lastByte = changed(tree, "w", x, 69999);
    FileTable t = tableOf({x, y, z, lastByte});
    CompFileCnt(TestRun().ctx, t, 0, 3, false, true);
    EXPECT_EQ(codes(t), (std::vector<std::int32_t>{0, dnNone, 0, dnNone}));
}

TEST(CompFileCnt, SeveralGroupsAndRegroupingWithinAGroup)
{
    TempTree tree;
    // a, c, e begin alike; a and e are identical, c differs late; b and d are another pair.
    const QString a = tree.writePattern("a", 900000, 1);
    const QString b = tree.writePattern("b", 900000, 2);
    const QString c = changed(tree, "c", a, 800000);
    const QString d = tree.writePattern("d", 900000, 2);
    const QString e = tree.writePattern("e", 900000, 1);
    const QString f = changed(tree, "f", a, 800000); // identical to c
    FileTable t = tableOf({a, b, c, d, e, f});
    CompFileCnt(TestRun().ctx, t, 0, 5, false, true);
    EXPECT_EQ(codes(t), (std::vector<std::int32_t>{0, 1, 2, 1, 0, 2}));
}

TEST(CompFileCnt, ChunkBoundaryAtTenMillionBytes)
{
    TempTree tree;
    for (qint64 size : {qint64(9999999), qint64(10000000)}) {
        const QString s = QString::number(size);
        FileTable t = tableOf({sparse(tree, s + "a", size, size / 2), sparse(tree, s + "b", size, size / 2),
                               sparse(tree, s + "c", size, size - 1)});
        CompFileCnt(TestRun().ctx, t, 0, 2, false, true);
        EXPECT_EQ(codes(t), (std::vector<std::int32_t>{0, 0, dnNone})) << size;
    }
}

TEST(CompFileCnt, TruncatedFilesNeedAllOfTheSmallerFile)
{
    TempTree tree;
    // A smallest file of 500,000 bytes is compared whole, like any other.
    {
        FileTable t = tableOf({tree.writePattern("s500", 500000, 3), tree.writePattern("l500", 800000, 3)});
        CompFileCnt(TestRun().ctx, t, 0, 1, false, false);
        EXPECT_EQ(codes(t), (std::vector<std::int32_t>{0, 0}));
    }
    // Smallest of 1,000,001 bytes: the larger file begins with all of it.
    const QString small = tree.writePattern("small", 1000001, 4);
    const QString same = tree.writePattern("same", 1000001, 4);   // equal size: never paired
    const QString big = tree.writePattern("big", 2000000, 4);
    const QString tail = changed(tree, "tail", tree.writePattern("tail0", 3000000, 4), 1000000);
    FileTable t = tableOf({small, same, big, tail});
    CompFileCnt(TestRun().ctx, t, 0, 3, false, false);
    // tail differs from small only in small's last byte: not a truncated copy of it, but it
    // does not begin with big either.
    EXPECT_EQ(codes(t), (std::vector<std::int32_t>{0, dnNone, 0, dnNone}));
}

TEST(CompFileCnt, TruncatedChainJoinsTheSmallestPrefix)
{
    TempTree tree;
    const QString a = tree.writePattern("a", 600000, 5);
    const QString other = tree.writePattern("o", 700000, 6);
    const QString b = tree.writePattern("b", 800000, 5);
    const QString c = tree.writePattern("c", 900000, 5);
    FileTable t = tableOf({a, other, b, c});
    CompFileCnt(TestRun().ctx, t, 0, 3, false, false);
    EXPECT_EQ(codes(t), (std::vector<std::int32_t>{0, dnNone, 0, 0}));
}

TEST(CompFileCnt, FuzzyBudgetOfSixChunksAtHundredThousandBytes)
{
    TempTree tree;
    const QString lead = tree.writePattern("lead", 100000, 7);
    auto withChunksChanged = [&](const QString& name, int chunks) {
        const QString p = tree.abs(name);
        QFile::copy(lead, p);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        for (int k = 1; k <= chunks; ++k) {
            f.seek(qint64(k) * 5000);
            f.write(QByteArray(5000, char(k)));
        }
        return p;
    };
    for (int chunks : {6, 7}) {
        FileTable t = tableOf({lead, withChunksChanged(QString("m%1").arg(chunks), chunks)});
        CompFileCnt(TestRun().ctx, t, 0, 1, true, true);
        const std::int32_t expected = chunks == 6 ? 0 : dnNone;
        EXPECT_EQ(codes(t), (std::vector<std::int32_t>{expected, expected})) << chunks;
    }
    // Five-byte files use chunks of one byte; a mismatch of all five is beyond the budget.
    FileTable small = tableOf({tree.write("s1", "abcde"), tree.write("s2", "abcde"), tree.write("s3", "vwxyz")});
    CompFileCnt(TestRun().ctx, small, 0, 2, true, true);
    EXPECT_EQ(codes(small), (std::vector<std::int32_t>{0, 0, dnNone}));
}

TEST(CompFileCnt, UnreadableFileIsMarkedAndTheOthersGroup)
{
    TempTree tree;
    const QString a = tree.writePattern("a", 5000, 1);
    const QString gone = tree.writePattern("gone", 5000, 1);
    const QString b = tree.writePattern("b", 5000, 1);
    const QString folder = tree.writePattern("folder", 5000, 1);
    FileTable t = tableOf({gone, a, folder, b});
    QFile::remove(gone);
    QFile::remove(folder);
    QDir().mkpath(folder); // a folder where the file was
    CompFileCnt(TestRun().ctx, t, 0, 3, false, true);
    EXPECT_EQ(codes(t), (std::vector<std::int32_t>{dnReadError, 1, dnReadError, 1}));
}

TEST(CompFileCnt, LeaderThatFailsLaterLeavesNoGroupBehind)
{
    TempTree tree;
    // The leader was measured at 1,000,000 bytes but holds only its first 300,000 now (the
    // same bytes as its copies so far). It is a read error, never the leader of its copies,
    // which must still form a group of their own.
    const QString y = tree.writePattern("y", 1000000, 8);
    const QString z = tree.writePattern("z", 1000000, 8);
    const QString x = tree.writePattern("x", 300000, 8);
    for (bool fuzzy : {false, true}) {
        FileTable t = tableOf({x, y, z});
        t[0].Size = 1000000;
        CompFileCnt(TestRun().ctx, t, 0, 2, fuzzy, true);
        EXPECT_EQ(codes(t), (std::vector<std::int32_t>{dnReadError, 1, 1}));
    }
    // A pair whose member fails later dissolves.
    FileTable pair = tableOf({y, x});
    pair[1].Size = 1000000;
    CompFileCnt(TestRun().ctx, pair, 0, 1, false, true);
    EXPECT_EQ(codes(pair), (std::vector<std::int32_t>{dnNone, dnReadError}));
}

TEST(CompFileCnt, OnlyRecordsInNoGroupTakePart)
{
    TempTree tree;
    const QString a = tree.writePattern("a", 1000, 1);
    FileTable t = tableOf({a, tree.writePattern("b", 1000, 1), tree.writePattern("c", 1000, 1)});
    t[1].DupNo = dnReadError;
    CompFileCnt(TestRun().ctx, t, 0, 2, false, true);
    EXPECT_EQ(codes(t), (std::vector<std::int32_t>{0, dnReadError, 0}));
}

TEST(CompFileCntMany, SameGroupsAsOneByOne)
{
    TempTree tree;
    // 60 runs of equal-size files: in each, copies of two or three contents and unique files,
    // some differing only late, one run with a vanished file.
    FileTable t;
    std::vector<CompRun> runs;
    for (int r = 0; r < 60; ++r) {
        const qint64 size = 1000 + r * 7919 % 300000;
        const std::int64_t start = std::int64_t(t.size());
        for (int k = 0; k < 2 + r % 9; ++k) {
            const QString name = QStringLiteral("r%1/f%2").arg(r).arg(k);
            QString p = tree.writePattern(name, size, quint32(r * 100 + k % 3));
            if (k == 4)
                p = changed(tree, name + "late", p, size - 1);
            t.Add(p, size);
        }
        runs.push_back({start, std::int64_t(t.size()) - 1});
    }
    QFile::remove(t.Path(3));
    FileTable oneByOne = t;
    for (const CompRun& run : runs)
        CompFileCnt(TestRun().ctx, oneByOne, run.dupStart, run.dupEnd, false, true);
    std::vector<std::size_t> seen;
    CompFileCntMany(TestRun().ctx, t, runs, true, [&](std::size_t k) { seen.push_back(k); });
    EXPECT_EQ(codes(t), codes(oneByOne));
    ASSERT_EQ(seen.size(), runs.size());
    for (std::size_t k = 0; k < seen.size(); ++k)
        EXPECT_EQ(seen[k], k);
    EXPECT_EQ(oneByOne[3].DupNo, dnReadError);
}

// A fuzzy run of many interleaved groups: every file is compared with every earlier group's
// leader and joins the one of its content.
TEST(CompFileCnt, FuzzyComparesEveryLeader)
{
    TempTree tree;
    QStringList paths;
    const int kinds = 14;
    for (int f = 0; f < 3 * kinds; ++f)
        paths << tree.writePattern(QStringLiteral("f%1").arg(f), 60000, quint32(1 + (f * 5) % kinds));
    FileTable t = tableOf(paths);
    CompFileCnt(TestRun().ctx, t, 0, std::int64_t(t.size()) - 1, true, true);
    for (std::size_t i = 0; i < t.size(); ++i) {
        std::int32_t expected = -1;
        for (std::size_t j = 0; j < t.size() && expected < 0; ++j)
            if ((j * 5) % kinds == (i * 5) % kinds)
                expected = std::int32_t(j);
        EXPECT_EQ(t[i].DupNo, expected) << "record " << i;
    }
}

TEST(CompFileCnt, FileThatGrewSinceItWasMeasuredIsNoDuplicate)
{
    // b is measured as a copy of a, then grows: its first 30000 bytes still equal a, but the
    // two files are no longer the same. Exact and fuzzy comparisons both leave it out.
    for (const bool fuzzy : {false, true}) {
        TempTree tree;
        const QString a = tree.writePattern("a", 30000, 1);
        const QString b = tree.writePattern("b", 30000, 1);
        const QString c = tree.writePattern("c", 30000, 1);
        FileTable t = tableOf({a, b, c});
        QFile f(b);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("more");
        f.close();
        CompFileCnt(TestRun().ctx, t, 0, 2, fuzzy, true);
        SCOPED_TRACE(fuzzy ? "fuzzy" : "exact");
        EXPECT_EQ(t[1].DupNo, dnReadError);
        EXPECT_NE(t[0].DupNo, t[1].DupNo);
    }
}
