// The fuzzy comparison decides each pair on its own: two near copies are grouped whatever else
// of their size and beginning the run holds.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "search/compare.h"
#include "searchfakes.h"
#include "support/tempdir.h"

#include <random>

using testing_support::TempTree;
using testing_support::TestRun;

namespace {

constexpr qint64 kSize = 16384;

QByteArray randomBytes(std::mt19937& rng, qint64 size)
{
    QByteArray b(size, '\0');
    for (char& c : b)
        c = char(rng());
    return b;
}

// A file of kSize bytes that begins with shared and is random after it.
QByteArray withBeginning(std::mt19937& rng, const QByteArray& shared)
{
    return shared + randomBytes(rng, kSize - shared.size());
}

// A near copy: count bytes changed after the shared beginning.
QByteArray nearCopy(std::mt19937& rng, QByteArray b, qint64 sharedLen, int count)
{
    for (int k = 0; k < count; ++k) {
        const qint64 at = sharedLen + qint64(rng() % quint32(kSize - sharedLen));
        b[at] = char(b[at] ^ 0x5a);
    }
    return b;
}

} // namespace

// A pair with 10 bytes changed, alone and among unrelated files of its size that share its
// first 400 bytes or its first 8 KB, before, between and after the two.
TEST(FuzzyPairs, NearCopiesGroupWhateverElseTheRunHolds)
{
    struct Case {
        qint64 sharedLen;
        int before, between, after; // unrelated files
    };
    const Case cases[] = {
        {400, 0, 0, 0},  {400, 1, 0, 0},  {400, 3, 2, 4},
        {8192, 0, 0, 0}, {8192, 1, 0, 0}, {8192, 0, 1, 0}, {8192, 0, 0, 1}, {8192, 5, 5, 5},
    };
    std::mt19937 rng(4242);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sharedLen) + " shared, unrelated " + std::to_string(c.before) + "/"
                     + std::to_string(c.between) + "/" + std::to_string(c.after));
        TempTree tree;
        const QByteArray shared = randomBytes(rng, c.sharedLen);
        FileTable t;
        int name = 0;
        auto add = [&](const QByteArray& bytes) {
            t.Add(tree.write(QStringLiteral("f%1").arg(name++), bytes), kSize, true);
            return std::int32_t(t.size() - 1);
        };
        for (int k = 0; k < c.before; ++k)
            add(withBeginning(rng, shared));
        const QByteArray original = withBeginning(rng, shared);
        const std::int32_t x = add(original);
        for (int k = 0; k < c.between; ++k)
            add(withBeginning(rng, shared));
        const std::int32_t y = add(nearCopy(rng, original, c.sharedLen, 10));
        for (int k = 0; k < c.after; ++k)
            add(withBeginning(rng, shared));
        CompFileCnt(TestRun().ctx, t, 0, std::int64_t(t.size()) - 1, true, true);
        for (std::int32_t k = 0; k < std::int32_t(t.size()); ++k)
            EXPECT_EQ(t[std::size_t(k)].DupNo, (k == x || k == y) ? x : std::int32_t(dnNone)) << "record " << k;
    }
}

// Many files of one size sharing their first half, every tenth a near copy of an earlier file:
// each near copy is grouped with its original and nothing else is grouped.
TEST(FuzzyPairs, EveryNearCopyAmongManyFilesSharingHalfTheirBytes)
{
    std::mt19937 rng(77);
    TempTree tree;
    const qint64 sharedLen = kSize / 2;
    const QByteArray shared = randomBytes(rng, sharedLen);
    const int files = 1000;
    std::vector<QByteArray> contents;
    std::vector<std::int32_t> expected(files, dnNone);
    FileTable t;
    for (int k = 0; k < files; ++k) {
        if (k % 10 == 9) {
            const int original = k - 9; // a different original for each copy
            contents.push_back(nearCopy(rng, contents[std::size_t(original)], sharedLen, 4));
            expected[std::size_t(k)] = expected[std::size_t(original)] = original;
        } else {
            contents.push_back(withBeginning(rng, shared));
        }
        t.Add(tree.write(QStringLiteral("h%1/s%2").arg(k / 100).arg(k), contents.back()), kSize, true);
    }
    CompFileCnt(TestRun().ctx, t, 0, files - 1, true, true);
    int pairs = 0;
    for (int k = 0; k < files; ++k) {
        EXPECT_EQ(t[std::size_t(k)].DupNo, expected[std::size_t(k)]) << "record " << k;
        pairs += t[std::size_t(k)].DupNo >= 0 && t[std::size_t(k)].DupNo != k;
    }
    EXPECT_EQ(pairs, files / 10);
}
