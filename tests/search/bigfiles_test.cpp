// Large files: the tail probe lets files that differ near their end go after two small reads,
// a run of more files than can be open at once is split without reading every file from the
// front, and classes of large files compared side by side on the worker threads group exactly
// as one by one.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "search/compare.h"
#include "search/headruns.h"
#include "search/rawfile.h"
#include "searchfakes.h"
#include "support/tempdir.h"
#include "support/testoptions.h"

#include <QFile>

#include <atomic>
#include <random>

using testing_support::TempTree;
using testing_support::TestRun;
using testing_support::resetTestOptions;
using testing_support::testOptions;

namespace {

QByteArray randomBytes(std::mt19937& rng, qint64 size)
{
    QByteArray b(size, '\0');
    for (char& c : b)
        c = char(rng());
    return b;
}

QByteArray flipped(QByteArray b, qint64 at)
{
    b[at] = char(b[at] ^ 0x10);
    return b;
}

std::vector<std::int32_t> codes(const FileTable& t)
{
    std::vector<std::int32_t> out;
    for (const FileRec& r : t)
        out.push_back(r.DupNo);
    return out;
}

std::atomic<int> g_reads{0};
void countRead(std::int64_t) { ++g_reads; }

} // namespace

// Two equal-size files of 8 MB: identical, differing in the last byte, in the middle, or in
// the first byte after the first block. The groups are exact; the pair that differs at its
// end is told apart after a few kilobytes.
TEST(BigFiles, TailProbeTellsFilesApartNearTheirEnd)
{
    struct Case {
        const char* what;
        qint64 differAt; // -1: identical
        bool grouped;
        qint64 maxBytesRead;
    };
    const qint64 size = qint64(8) << 20;
    const Case cases[] = {
        {"identical", -1, true, 2 * size},
        {"last byte", size - 1, false, 64 * 1024},
        {"a byte 3 KB before the end", size - 3000, false, 64 * 1024},
        {"middle", size / 2, false, 2 * size},
        {"byte 5000", 5000, false, 2 * size},
    };
    std::mt19937 rng(5);
    const QByteArray body = randomBytes(rng, size);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        FileTable t;
        t.Add(tree.write("a", body), size, true);
        t.Add(tree.write("b", c.differAt < 0 ? body : flipped(body, c.differAt)), size, true);
        const std::int64_t before = rawfile::BytesRead();
        CompFileCnt(TestRun().ctx, t, 0, 1, false, true);
        const std::int64_t read = rawfile::BytesRead() - before;
        EXPECT_EQ(codes(t), (std::vector<std::int32_t>(2, c.grouped ? 0 : std::int32_t(dnNone))));
        EXPECT_LE(read, c.maxBytesRead);
    }
}

// A run of 300 equal-size files sharing their first 300 KB and differing in their last 4 KB,
// every twentieth a copy of an earlier one: the groups are the copies, and no file is read from
// the front beyond its first block (the head, one open for the first and last blocks, and the
// copies compared whole).
TEST(BigFiles, LongRunOfFilesSharingTheirBeginningIsNotReadWhole)
{
    resetLib();
    resetTestOptions();
    testOptions().duplicatesByContent = true;
    std::mt19937 rng(11);
    const qint64 sharedLen = 300 * 1024, size = sharedLen + 4096;
    const QByteArray shared = randomBytes(rng, sharedLen);
    TempTree tree;
    FileTable t;
    std::vector<QByteArray> tails;
    std::vector<std::int32_t> expected;
    const int files = 300;
    for (int k = 0; k < files; ++k) {
        QByteArray tail;
        if (k % 20 == 19) {
            tail = tails[std::size_t(k / 20)];
            expected.push_back(std::int32_t(k / 20));
            expected[std::size_t(k / 20)] = std::int32_t(k / 20);
        } else {
            tail = randomBytes(rng, 4096);
            expected.push_back(dnNone);
        }
        tails.push_back(tail);
        t.Add(tree.write(QStringLiteral("s/%1").arg(k), shared + tail), size, true);
    }
    // Copies of files 0..14 at 19, 39, ...: tails[k / 20] is file k / 20's own tail only while
    // k / 20 is not itself a copy, which holds for k / 20 < 19.
    const std::int64_t before = rawfile::BytesRead();
    SrchPortion(TestRun().ctx, t, 0, files - 1, files, true, true);
    const std::int64_t read = rawfile::BytesRead() - before;
    std::map<QString, std::int32_t> byName;
    for (const FileRec& r : t)
        byName[t.Path(r)] = r.DupNo;
    for (int k = 0; k < files; ++k) {
        const std::int32_t code = byName[tree.abs(QStringLiteral("s/%1").arg(k))];
        if (expected[std::size_t(k)] == dnNone)
            EXPECT_EQ(code, dnNone) << "file " << k;
        else
            EXPECT_EQ(code, byName[tree.abs(QStringLiteral("s/%1").arg(expected[std::size_t(k)]))]) << "file " << k;
    }
    const int copies = files / 20;
    EXPECT_LE(read, qint64(files) * (400 + 4096 + 8192) + qint64(2 * copies) * size * 2);
    resetLib();
    resetTestOptions();
}

// Classes of large files followed side by side on the worker threads: twelve files of 3 MB in
// groups that differ at their start, middle and end, and two unreadable ones.
TEST(BigFiles, ClassesComparedSideBySideGroupExactly)
{
    std::mt19937 rng(23);
    const qint64 size = qint64(3) << 20;
    const QByteArray a = randomBytes(rng, size), b = randomBytes(rng, size);
    TempTree tree;
    FileTable t;
    const std::vector<QByteArray> contents{a, b, a, flipped(a, size / 2), b, flipped(a, size / 2),
                                           flipped(b, size - 1), a, flipped(b, 0), b, flipped(b, size - 1), a};
    for (std::size_t k = 0; k < contents.size(); ++k)
        t.Add(tree.write(QStringLiteral("f%1").arg(k), contents[k]), size, true);
    t.Add(tree.write("gone", a), size, true);
    QFile::remove(t.Path(12));
    g_reads = 0;
    rawfile::SetReadHook(&countRead);
    CompFileCnt(TestRun().ctx, t, 0, std::int64_t(t.size()) - 1, false, true);
    rawfile::SetReadHook(nullptr);
    EXPECT_EQ(codes(t), (std::vector<std::int32_t>{0, 1, 0, 3, 1, 3, 6, 0, dnNone, 1, 6, 0, dnReadError}));
    EXPECT_GT(g_reads.load(), 0);
}
