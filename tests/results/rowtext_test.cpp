/*
 * Checks the text forms of result-list cells and the name identity used for grouping. Group
 * numbers, sizes and dates must be written and parsed back without loss. Version strings become
 * sort keys. SameFileName must agree with CompFileName, the comparison the search itself uses.
 */
#include <gtest/gtest.h>

#include "results/rowtext.h"
#include "search/filesort.h"

#include <QDateTime>

namespace {

// One number with the exact group-number and size texts it must produce; each value must also
// parse back to itself from those texts.
struct NumberCase {
    std::int64_t value;
    const char* group;
    const char* size;
};

TEST(RowText, NumbersAreRightAlignedInTenCharacters)
{
    // -1 gives a lone space as group text instead of a padded number, yet the round trip still has
    // to return -1; values wider than ten characters grow rather than being truncated.
    const NumberCase cases[] = {
        {-1, " ", "        -1"},          // no group; a vanished file's size
        {-3, "        -3", "        -3"}, // read error
        {42, "        42", "        42"},
        {0, "         0", "         0"},
        {2147483647, "2147483647", "2147483647"},
        {12345678901LL, "12345678901", "12345678901"}, // longer than ten digits: not cut
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(GroupNoText(c.value), QString::fromLatin1(c.group)) << c.value;
        EXPECT_EQ(SizeText(c.value), QString::fromLatin1(c.size)) << c.value;
        std::int64_t back = 0;
        // ASSERT ends the test on a failed parse, so back is never compared after a parse that did
        // not set it.
        ASSERT_TRUE(ParseGroupNoText(GroupNoText(c.value), back));
        EXPECT_EQ(back, c.value);
        ASSERT_TRUE(ParseSizeText(SizeText(c.value), back));
        EXPECT_EQ(back, c.value);
    }
}

TEST(RowText, DateIsWrittenFromTheYearDownAndEmptyWhenUnknown)
{
    // The date is built in local time, so the expected text holds in whatever time zone the test
    // runs.
    const QDateTime local(QDate(2023, 4, 5), QTime(6, 7, 8));
    EXPECT_EQ(DateText(local.toSecsSinceEpoch()), QStringLiteral("2023/04/05 06:07:08"));
    EXPECT_EQ(DateText(kNoDate), QString());
    std::int64_t back = 0;
    ASSERT_TRUE(ParseDateText(QStringLiteral("2023/04/05 06:07:08"), back));
    EXPECT_EQ(back, local.toSecsSinceEpoch());
    // An empty text parses successfully to kNoDate, the reverse of DateText for an unknown date,
    // while free words are rejected.
    ASSERT_TRUE(ParseDateText(QString(), back));
    EXPECT_EQ(back, kNoDate);
    EXPECT_FALSE(ParseDateText(QStringLiteral("yesterday"), back));
}

TEST(RowText, VerSortKey)
{
    // Each numeric piece is left-padded to four digits and the dots are dropped, e.g. 9.00.0000
    // becomes 0009|0000|0000, which sorts as a string below 0010|0000|0000.
    const std::pair<const char*, const char*> cases[] = {
        {"3.02.00.49", "0003000200000049"},
        {"", ""},
        {"10.00.0000", "001000000000"},
        {"9.00.0000", "000900000000"},
        {"1.23456", "000123456"},   // a longer piece is not cut
        {"2.0 beta", "00020 beta"}, // a piece that is not a number stays as it is
    };
    for (const auto& [ver, key] : cases)
        EXPECT_EQ(VerSortKey(QString::fromLatin1(ver)), QString::fromLatin1(key)) << ver;
    EXPECT_LT(VerSortKey(QStringLiteral("9.00.0000")), VerSortKey(QStringLiteral("10.00.0000")));
}

TEST(RowText, SameFileNameWithAndWithoutExtension)
{
    // The flag says whether extensions take part; case never matters, so without extensions
    // archive equals archive.zip, and with them Report.DOC equals only report.doc.
    EXPECT_TRUE(SameFileName(u"Report.DOC", u"report.txt", false));
    EXPECT_FALSE(SameFileName(u"Report.DOC", u"report.txt", true));
    EXPECT_TRUE(SameFileName(u"Report.DOC", u"report.doc", true));
    EXPECT_TRUE(SameFileName(u"archive", u"archive.zip", false));
    EXPECT_FALSE(SameFileName(u"archive", u"archive.zip", true));
}

} // namespace

// The result lists start a same-name group exactly where the search's identity of names
// changes.
TEST(RowText, SameFileNameIsTheSearchsIdentity)
{
    const QString names[] = {QString::fromUtf16(u"\u00e9.txt"), QString::fromUtf16(u"E\u0301.doc"),
                             QString::fromUtf16(u"Stra\u00dfe.txt"), QStringLiteral("strasse.txt"),
                             QString::fromUtf16(u"a\u00adb.txt"), QStringLiteral("ab.txt"),
                             QStringLiteral("AB.doc")};
    // For every ordered pair and both extension modes, SameFileName must hold exactly when
    // CompFileName returns 0; the leading slash turns each name into a path for CompFileName.
    for (const bool withExt : {true, false})
        for (const QString& a : names)
            for (const QString& b : names)
                EXPECT_EQ(SameFileName(a, b, withExt), CompFileName("/" + a, "/" + b, withExt) == 0)
                    << a.toStdString() << " / " << b.toStdString() << " " << withExt;
}
