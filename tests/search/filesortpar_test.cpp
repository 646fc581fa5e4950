// The sort of large tables, which runs on several threads: its order, equal records included,
// must be exactly the one of the partition sort on one thread, also where a part's budget of
// partitions runs out and the part is sorted stably instead.

#include <gtest/gtest.h>

#include "search/filesort.h"

#include <QStringList>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

// (l + r) / 2 rounded to the nearest whole number, halves to the even one.
std::int64_t middle(std::int64_t l, std::int64_t r) { return std::llrint(double(l + r) / 2.0); }

// The documented sort, written out plainly on one thread over the original positions of the
// records: lessOrder(x, y) compares two original positions (-1, 0, 1).
void referenceSort(std::vector<std::int32_t>& a, std::int64_t l, std::int64_t r,
                   const std::function<int(std::int32_t, std::int32_t)>& cmp, int budget)
{
    if (l >= r)
        return;
    if (budget <= 0) {
        std::stable_sort(a.begin() + l, a.begin() + r + 1,
                         [&](std::int32_t x, std::int32_t y) { return cmp(x, y) < 0; });
        return;
    }
    std::int64_t i = l, j = r;
    const std::int32_t pivot = a[std::size_t(middle(l, r))];
    do {
        while (cmp(a[std::size_t(i)], pivot) == -1 && i < r)
            ++i;
        while (cmp(pivot, a[std::size_t(j)]) == -1 && j > l)
            --j;
        if (i <= j) {
            std::swap(a[std::size_t(i)], a[std::size_t(j)]);
            ++i;
            --j;
        }
    } while (i <= j);
    referenceSort(a, l, j, cmp, budget - 1);
    referenceSort(a, i, r, cmp, budget - 1);
}

std::vector<std::int32_t> referenceOrder(std::int64_t n,
                                         const std::function<int(std::int32_t, std::int32_t)>& cmp)
{
    std::vector<std::int32_t> a(static_cast<std::size_t>(n), 0);
    for (std::int64_t k = 0; k < n; ++k)
        a[std::size_t(k)] = std::int32_t(k);
    referenceSort(a, 0, n - 1, cmp, 6 * int(std::bit_width(std::uint64_t(n))) + 64);
    return a;
}

// A table whose record k has the given size and name, tagged with k as its inode number.
FileTable tableOf(const std::vector<std::int64_t>& sizes, const QStringList& names = {})
{
    FileTable t;
    const std::uint32_t folder = t.AddFolder(QStringLiteral("/d/"));
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const QByteArray name = names.isEmpty() ? QByteArray("f") : names[qsizetype(k)].toUtf8();
        const FileId id{1, k + 1};
        t.Add(folder, name.constData(), std::size_t(name.size()), sizes[k], false, &id);
    }
    return t;
}

// Where each record of the sorted table stood before the sort.
std::vector<std::int32_t> originsOf(const FileTable& t)
{
    std::vector<std::int32_t> out;
    out.reserve(t.size());
    for (const FileRec& r : t) {
        FileId id;
        EXPECT_TRUE(t.Identity(r, id));
        out.push_back(std::int32_t(id.ino - 1));
    }
    return out;
}

int compareSizes(const std::vector<std::int64_t>& sizes, std::int32_t x, std::int32_t y)
{
    const std::int64_t a = sizes[std::size_t(x)], b = sizes[std::size_t(y)];
    return a < b ? -1 : (a > b ? 1 : 0);
}

// An order of distinct sizes for which every partition of the sort degenerates (the middle
// record is the largest of its range), so that the budget of partitions runs out after about
// 190 of them; the records the crafted part leaves take sizes from 0 to ties - 1, so the part
// sorted stably holds many equal records.
std::vector<std::int64_t> degeneratingSizes(std::int64_t n, std::int64_t crafted, std::int64_t ties)
{
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(n), -1);
    std::vector<std::int32_t> at(static_cast<std::size_t>(n), 0); // which original record stands where
    for (std::int64_t k = 0; k < n; ++k)
        at[std::size_t(k)] = std::int32_t(k);
    for (std::int64_t r = n - 1; r >= n - crafted; --r) {
        const std::int64_t mid = middle(0, r);
        sizes[std::size_t(at[std::size_t(mid)])] = ties + r; // the largest left
        std::swap(at[std::size_t(mid)], at[std::size_t(r)]);
    }
    std::mt19937 rng(5);
    for (std::int64_t& s : sizes) {
        if (s < 0)
            s = std::int64_t(rng() % std::uint32_t(ties));
    }
    return sizes;
}

} // namespace

TEST(QuickSortSideBySide, LargeTablesBySizeKeepTheOneThreadOrder)
{
    struct Case {
        const char* what;
        std::vector<std::int64_t> sizes;
    };
    std::mt19937 rng(3);
    std::vector<std::int64_t> few(2'000'000), tiny(2'000'000), equal(300'000, 42);
    for (std::int64_t& s : few)
        s = 1 + std::int64_t(rng() % 2048);
    for (std::int64_t& s : tiny)
        s = std::int64_t(rng() % 5) - 1; // vanished files (-1) among them
    const Case cases[] = {
        {"sizes within 2,048 values", few},
        {"sizes within 5 values", tiny},
        {"every size equal", equal},
        {"budget spent on a crafted order, ties left", degeneratingSizes(400'000, 1000, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t n = std::int64_t(c.sizes.size());
        FileTable t = tableOf(c.sizes);
        QuickSort(t, 0, n - 1, cfpSize);
        const std::vector<std::int32_t> expected = referenceOrder(n, [&](std::int32_t x, std::int32_t y) {
            return compareSizes(c.sizes, x, y);
        });
        const std::vector<std::int32_t> got = originsOf(t);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t k = 0; k < got.size(); ++k)
            ASSERT_EQ(got[k], expected[k]) << "position " << k;
    }
}

// A range inside the table is sorted as a table of its own (its middle index counted from its
// first record); the records around it stay.
TEST(QuickSortSideBySide, ARangeInsideTheTable)
{
    std::mt19937 rng(9);
    const std::int64_t n = 400'001, l = 77'777, r = 377'778; // l odd: the rounding of the middle differs
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(n));
    for (std::int64_t& s : sizes)
        s = std::int64_t(rng() % 300);
    FileTable t = tableOf(sizes);
    QuickSort(t, l, r, cfpSize);
    const std::vector<std::int32_t> inRange = referenceOrder(r - l + 1, [&](std::int32_t x, std::int32_t y) {
        return compareSizes(sizes, std::int32_t(l + x), std::int32_t(l + y));
    });
    const std::vector<std::int32_t> got = originsOf(t);
    for (std::int64_t k = 0; k < n; ++k) {
        const std::int32_t expected = (k < l || k > r) ? std::int32_t(k) : std::int32_t(l + inRange[std::size_t(k - l)]);
        ASSERT_EQ(got[std::size_t(k)], expected) << "position " << k;
    }
}

// By name the keys are made on several threads, each with a collator of its own: the order of
// names that are one name (case, normal form) and of equal sizes stays the one-thread order.
TEST(QuickSortSideBySide, LargeTablesByNameKeepTheOneThreadOrder)
{
    const QStringList stems = {QStringLiteral("report"), QStringLiteral("Report"),
                               QStringLiteral("REPORT"), QString::fromUtf16(u"\u00e9t\u00e9"),
                               QString::fromUtf16(u"e\u0301te\u0301"), QStringLiteral("Stra\u00dfe"),
                               QStringLiteral("strasse"), QStringLiteral("a b"), QStringLiteral("_x"),
                               QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("zeta")};
    const QStringList exts = {QStringLiteral(".txt"), QStringLiteral(".TXT"), QStringLiteral(".doc"),
                              QString()};
    std::mt19937 rng(13);
    const std::int64_t n = 300'000;
    QStringList names;
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < n; ++k) {
        names << stems[qsizetype(rng() % std::uint32_t(stems.size()))]
                     + exts[qsizetype(rng() % std::uint32_t(exts.size()))];
        sizes[std::size_t(k)] = std::int64_t(rng() % 4);
    }
    // The rank of each distinct name under the program's comparison of names, made on a few
    // names only.
    auto ranks = [&](bool withExt) {
        QStringList distinct = names;
        distinct.removeDuplicates();
        std::sort(distinct.begin(), distinct.end(), [&](const QString& a, const QString& b) {
            return CompFileName("/d/" + a, "/d/" + b, withExt) < 0;
        });
        std::map<QString, int> rank;
        int next = 0;
        for (qsizetype k = 0; k < distinct.size(); ++k) {
            if (k > 0 && CompFileName("/d/" + distinct[k - 1], "/d/" + distinct[k], withExt) != 0)
                ++next;
            rank[distinct[k]] = next;
        }
        std::vector<int> out(static_cast<std::size_t>(n));
        for (std::int64_t k = 0; k < n; ++k)
            out[std::size_t(k)] = rank[names[qsizetype(k)]];
        return out;
    };
    const std::vector<int> withExt = ranks(true), baseOnly = ranks(false);
    auto byRank = [](const std::vector<int>& rank, std::int32_t x, std::int32_t y) {
        const int a = rank[std::size_t(x)], b = rank[std::size_t(y)];
        return a < b ? -1 : (a > b ? 1 : 0);
    };
    struct Case {
        int key;
        std::function<int(std::int32_t, std::int32_t)> cmp;
    };
    const Case cases[] = {
        {cfpName, [&](std::int32_t x, std::int32_t y) { return byRank(withExt, x, y); }},
        {cfpBaseName, [&](std::int32_t x, std::int32_t y) { return byRank(baseOnly, x, y); }},
        {cfpSizeName, [&](std::int32_t x, std::int32_t y) {
             const int c = compareSizes(sizes, x, y);
             return c != 0 ? c : byRank(withExt, x, y);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        FileTable t = tableOf(sizes, names);
        QuickSort(t, 0, n - 1, c.key);
        const std::vector<std::int32_t> expected = referenceOrder(n, c.cmp);
        const std::vector<std::int32_t> got = originsOf(t);
        for (std::int64_t k = 0; k < n; ++k)
            ASSERT_EQ(got[std::size_t(k)], expected[std::size_t(k)]) << "position " << k;
    }
}

// A head run large enough to be sorted on several threads: its heads move with their records.
TEST(QuickSortSideBySide, LargeRunOfHeadsKeepsTheOneThreadOrder)
{
    std::mt19937 rng(17);
    const std::int64_t n = 120'000;
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(n));
    std::vector<char> first(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < n; ++k) {
        sizes[std::size_t(k)] = std::int64_t(rng() % 3);
        first[std::size_t(k)] = char('a' + rng() % 4);
    }
    FileTable t = tableOf(sizes);
    // Each head carries whose head it is past the compared bytes, so that equal heads abound.
    HeadBuffer heads(0, n, HeadBuffer::kHeadLen + 8);
    for (std::int64_t k = 0; k < n; ++k) {
        heads.head(k)[0] = first[std::size_t(k)];
        std::memcpy(heads.head(k) + HeadBuffer::kHeadLen, &k, sizeof k);
    }
    QuickSort(t, 0, n - 1, cfpHead, &heads);
    const std::vector<std::int32_t> expected = referenceOrder(n, [&](std::int32_t x, std::int32_t y) {
        const char a = first[std::size_t(x)], b = first[std::size_t(y)];
        return a != b ? (a < b ? -1 : 1) : compareSizes(sizes, x, y);
    });
    const std::vector<std::int32_t> got = originsOf(t);
    for (std::int64_t k = 0; k < n; ++k) {
        ASSERT_EQ(got[std::size_t(k)], expected[std::size_t(k)]) << "position " << k;
        std::int64_t owner = -1;
        std::memcpy(&owner, heads.head(k) + HeadBuffer::kHeadLen, sizeof owner);
        ASSERT_EQ(owner, expected[std::size_t(k)]) << "head at " << k;
    }
}
