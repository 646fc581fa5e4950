// Ordering of the file table: the comparator, the file-name comparison and the exact order
// (ties included) that the partition sort gives.

#include <gtest/gtest.h>

#include "foundation/pathutil.h"
#include "search/filesort.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

struct Rec {
    QString path;
    std::int64_t size;
};

Rec rec(const QString& path, std::int64_t size) { return Rec{path, size}; }

FileTable tableOf(std::initializer_list<Rec> recs)
{
    FileTable t;
    for (const Rec& r : recs)
        t.Add(r.path, r.size);
    return t;
}

QStringList names(const FileTable& t)
{
    QStringList out;
    for (const FileRec& r : t)
        out << GetFileName(t.Path(r));
    return out;
}

// The partition sort written out directly on whole records, as the reference for the order.
void referenceSort(FileTable& t, std::int64_t l, std::int64_t r, int key)
{
    std::int64_t i = l, j = r;
    const FileRec pivot = t[std::size_t(std::llrint((l + r) / 2.0))];
    do {
        while (CompFileProp(t, t[std::size_t(i)], pivot, key) == -1 && i < r)
            ++i;
        while (CompFileProp(t, pivot, t[std::size_t(j)], key) == -1 && j > l)
            --j;
        if (i <= j) {
            std::swap(t[std::size_t(i)], t[std::size_t(j)]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (l < j)
        referenceSort(t, l, j, key);
    if (i < r)
        referenceSort(t, i, r, key);
}

} // namespace

TEST(QuickSort, GivesTheHandWorkedPermutation)
{
    // Sizes 3 1 2 1 3: pivot c; a and d swap; then the two pairs of equal sizes swap again.
    FileTable t = tableOf({rec("/a", 3), rec("/b", 1), rec("/c", 2), rec("/d", 1), rec("/e", 3)});
    QuickSort(t, 0, 4, cfpSize);
    EXPECT_EQ(names(t), (QStringList{"b", "d", "c", "e", "a"}));

    // Four equal records: 0..3 takes pivot 2, 0..1 pivot 0, 2..3 pivot 2.
    FileTable eq = tableOf({rec("/a", 7), rec("/b", 7), rec("/c", 7), rec("/d", 7)});
    QuickSort(eq, 0, 3, cfpSize);
    EXPECT_EQ(names(eq), (QStringList{"c", "d", "a", "b"}));
}

TEST(QuickSort, SmallRangesAndSubranges)
{
    FileTable t = tableOf({rec("/a", 5), rec("/b", 4), rec("/c", 3), rec("/d", 2)});
    QuickSort(t, 2, 2, cfpSize); // one record
    QuickSort(t, 3, 2, cfpSize); // empty
    EXPECT_EQ(names(t), (QStringList{"a", "b", "c", "d"}));
    QuickSort(t, 2, 3, cfpSize); // two records, out of order: swapped
    EXPECT_EQ(names(t), (QStringList{"a", "b", "d", "c"}));
    QuickSort(t, 0, 1, cfpSize);
    EXPECT_EQ(names(t), (QStringList{"b", "a", "d", "c"}));
    FileTable inOrder = tableOf({rec("/a", 1), rec("/b", 2)});
    QuickSort(inOrder, 0, 1, cfpSize);
    EXPECT_EQ(names(inOrder), (QStringList{"a", "b"}));
}

TEST(QuickSort, MatchesTheRecordSortOnRandomTablesWithTies)
{
    std::mt19937 rng(7);
    for (int key : {int(cfpSize), int(cfpName), int(cfpSizeName)}) {
        for (int round = 0; round < 20; ++round) {
            const int n = 1 + int(rng() % 400);
            FileTable t;
            for (int k = 0; k < n; ++k) {
                const QString name = QStringLiteral("/d%1/%2.TxT").arg(k).arg(QChar(u'a' + int(rng() % 5)));
                t.Add(k % 3 ? name.toLower() : name, std::int64_t(rng() % 6));
            }
            FileTable expected = t;
            referenceSort(expected, 0, n - 1, key);
            QuickSort(t, 0, n - 1, key);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(t.Path(std::size_t(k)), expected.Path(std::size_t(k))) << "key " << key << " n " << n;
        }
    }
}

TEST(QuickSort, HeadsMoveWithTheirRecords)
{
    FileTable t = tableOf({rec("/big", 30), rec("/b", 20), rec("/a", 10), rec("/small", 5)});
    HeadBuffer heads(0, 4);
    heads.head(0)[0] = 'x';
    heads.head(1)[0] = 'b';
    heads.head(2)[0] = 'a';
    heads.head(3)[0] = 'x';
    QuickSort(t, 0, 3, cfpHead, &heads);
    EXPECT_EQ(names(t), (QStringList{"a", "b", "small", "big"})); // equal heads: smaller first
    EXPECT_EQ(heads.head(0)[0], 'a');
    EXPECT_EQ(heads.head(3)[0], 'x');
}

// The sorted order is applied cycle by cycle in place: every record keeps its own head (the
// whole width, past the compared bytes too) in long cycles, in a range that starts inside the
// table, and the records outside the range stay where they were.
TEST(QuickSort, HeadsStayWithTheirRecordsInAPartOfTheTable)
{
    std::mt19937 rng(11);
    const int n = 3000, l = 700, r = 2400;
    const std::int64_t width = HeadBuffer::kHeadLen + 8;
    FileTable t;
    for (int k = 0; k < n; ++k)
        t.Add(QStringLiteral("/d/%1").arg(k), std::int64_t(rng() % 3));
    HeadBuffer heads(l, r - l + 1, width);
    for (int k = l; k <= r; ++k) {
        heads.head(k)[0] = char('a' + rng() % 4); // many ties: long runs of equal heads
        std::memcpy(heads.head(k) + HeadBuffer::kHeadLen, &k, sizeof k); // whose head it is
    }
    QuickSort(t, l, r, cfpHead, &heads);
    std::vector<char> seen(std::size_t(n), 0);
    for (int k = l; k <= r; ++k) {
        int owner = -1;
        std::memcpy(&owner, heads.head(k) + HeadBuffer::kHeadLen, sizeof owner);
        ASSERT_EQ(t.Path(std::size_t(k)), QStringLiteral("/d/%1").arg(owner)) << "position " << k;
        seen[std::size_t(owner)] = 1;
        if (k > l) {
            ASSERT_LE(CompFileProp(t, t[std::size_t(k - 1)], t[std::size_t(k)], cfpHead, heads.head(k - 1), heads.head(k)), 0);
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), r - l + 1);
    for (int k : {0, l - 1, r + 1, n - 1})
        EXPECT_EQ(t.Path(std::size_t(k)), QStringLiteral("/d/%1").arg(k));
}

TEST(QuickSort, SortedAndReversedLargeInputsStayFast)
{
    FileTable t;
    const int n = 200000;
    for (int k = 0; k < n; ++k)
        t.Add(QString(), n - k);
    QuickSort(t, 0, n - 1, cfpSize);
    for (int k = 1; k < n; ++k)
        ASSERT_LE(t[std::size_t(k - 1)].Size, t[std::size_t(k)].Size);
}

TEST(CompFileProp, KeysOrderAsTheTableNeeds)
{
    struct Case { Rec a, b; int key; int expected; };
    const Case cases[] = {
        {rec("/x/b.txt", 10), rec("/y/A.TXT", 10), cfpSizeName, 1},
        {rec("/x/a.txt", 10), rec("/y/A.TXT", 10), cfpSizeName, 0},
        {rec("/x/z", 9), rec("/y/a", 10), cfpSizeName, -1},
        {rec("/x/z", 9), rec("/y/a", 10), cfpSize, -1},
        {rec("/x/z", 9), rec("/y/a", 10), cfpName, 1},
        {rec("/x/a", 11), rec("/y/b", 11), cfpSize, 0},
        {rec("/x/a", 11), rec("/y/b", 11), 9, 0},
    };
    for (const Case& c : cases) {
        const FileTable t = tableOf({c.a, c.b});
        EXPECT_EQ(CompFileProp(t, t[0], t[1], c.key), c.expected) << qPrintable(c.a.path) << " " << c.key;
    }

    char h1[HeadBuffer::kHeadLen], h2[HeadBuffer::kHeadLen];
    std::fill(std::begin(h1), std::end(h1), 'q');
    std::fill(std::begin(h2), std::end(h2), 'q');
    const FileTable t = tableOf({rec("/a", 50), rec("/b", 40)});
    EXPECT_EQ(CompFileProp(t, t[0], t[1], cfpHead, h1, h2), 1); // equal heads: size
    h2[399] = char(0xE9);                                       // bytes unsigned
    EXPECT_EQ(CompFileProp(t, t[0], t[1], cfpHead, h1, h2), -1);
}

TEST(CompFileName, NamesWithAndWithoutExtensions)
{
    EXPECT_EQ(CompFileName("/x/Report.DOC", "/y/report.txt", false), 0);
    EXPECT_NE(CompFileName("/x/Report.DOC", "/y/report.txt", true), 0);
    EXPECT_EQ(CompFileName("/x/archive", "/y/archive.zip", false), 0);
    EXPECT_EQ(CompFileName("/x/a.txt", "/y/A.TXT", true), 0);
    EXPECT_EQ(CompFileName("/x/a.txt", "/y/b.txt", true), -1);
    EXPECT_EQ(CompFileName("/x.d/name", "/y/name", true), 0); // a dot in a folder is no extension
    EXPECT_EQ(GetBaseName("/x.d/name"), "name");
}

// The same-name identity is one for every locale: normal form C, then full case folding; every
// other character counts. A sort by name keeps each identity's names together.
TEST(CompFileName, SameNameIdentityIsTheSameUnderEveryLocale)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool same;
    };
    const Case cases[] = {
        {u"\u00e9.txt", u"e\u0301.txt", true},     // composed and decomposed
        {u"\u00c9T\u00c9.txt", u"e\u0301te\u0301.TXT", true},
        {u"Stra\u00dfe", u"STRASSE", true},        // full folding: one letter, two letters
        {u"\ufb01le", u"FILE", true},
        {u"\u212a", u"k", true},                   // Kelvin sign
        {u"\u03a3\u0391\u03a3", u"\u03c3\u03b1\u03c2", true},
        {u"ab", u"a\u00adb", false},               // soft hyphen
        {u"ab", u"a\u200bb", false},               // zero-width space
        {u"ab", u"a\u0001b", false},               // control character
        {u"e", u"\u00e9", false},
        {u"i", u"\u0131", false},                  // dotless i stays a letter of its own
    };
    const QLocale before;
    for (const char* locale : {"C", "en_US", "de_DE", "tr_TR", "sv_SE", "ja_JP"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const Case& c : cases) {
            const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
            SCOPED_TRACE(std::string(locale) + ": " + a.toStdString() + " / " + b.toStdString());
            EXPECT_EQ(CompFileName("/x/" + a, "/y/" + b, true) == 0, c.same);
            EXPECT_EQ(SameNameKey(a, true) == SameNameKey(b, true), c.same);
        }
    }
    QLocale::setDefault(before);

    FileTable t;
    for (const QString& n : {QString::fromUtf16(u"ab"), QString::fromUtf16(u"a\u00adb"),
                             QStringLiteral("AB"), QString::fromUtf16(u"a\u200bb"),
                             QStringLiteral("aB")})
        t.Add("/d/" + n, 1);
    QuickSort(t, 0, 4, cfpName);
    QStringList keys;
    for (const FileRec& r : t)
        keys << SameNameKey(t.Name(r), true);
    for (int k = 1; k < keys.size(); ++k) {
        for (int j = 0; j + 1 < k; ++j) {
            if (keys[j] == keys[k]) {
                EXPECT_EQ(keys[k - 1], keys[k]) << "equal names apart in the sort";
            }
        }
    }
}
