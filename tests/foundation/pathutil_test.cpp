/*
 * Checks the path and format helpers. These split paths into folder, base name and extension,
 * handle suffixes and NULs, format sizes, probe files and folders, parse dates under the default
 * locale, pump events while waiting, and expand line breaks in string-table texts. Files come from
 * a TempTree, and each test undoes any change it makes to the locale or the string table.
 */
#include <gtest/gtest.h>

#include "foundation/pathutil.h"
#include "foundation/stringtable.h"
#include "support/tempdir.h"

#include <QLocale>
#include <QTimer>

#include <chrono>
#include <memory>
#include <sys/stat.h>

using testing_support::TempTree;

TEST(PathSplit, PartsOfAPath)
{
    // The cases show the flags acting as bits: 1 base name, 2 extension, 4 folder. So 3 gives the
    // whole name, 7 the whole path, and 6 the folder plus "." and the extension.
    const struct { const char* path; int flags; const char* want; } cases[] = {
        {"/data/readme", 3, "readme"},
        {"/data/a.b.c", 3, "a.b.c"},
        {"/data/*.txt", 3, "*.txt"},
        {"/data/*.txt", 4, "/data/"},
        {"/data/a.b.c", 2, "c"},
        {"/data/a.b.c", 1, "a.b"},
        {"/data/a.b.c", 7, "/data/a.b.c"},
        {"/data/a.b.c", 6, "/data/.c"},
        {"/data/a.b.c", 5, "/data/a.b"},
        {"/old.files/readme", 2, ""},      // a "." in a folder name is no extension
        {"/old.files/readme", 3, "readme"},
        {"/data/name.", 3, "name."},       // the whole name comes back unchanged
        {"readme.txt", 4, ""},
        {"", 7, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameParts(QString::fromUtf8(c.path), c.flags), QString::fromUtf8(c.want)) << c.path << " " << c.flags;

    // Per path: name, base, folder, extension. The last "." splits even at the start of a name, as
    // in ".bashrc", and blanks inside a name are kept.
    const struct { const char* path; const char* name; const char* base; const char* folder; const char* ext; } split[] = {
        {"/data/report.final.pdf", "report.final.pdf", "report.final", "/data/", "pdf"},
        {"/x.y/file", "file", "file", "/x.y/", ""},
        {"plain", "plain", "plain", "", ""},
        {"/data/", "", "", "/data/", ""},
        {"/data/.bashrc", ".bashrc", "", "/data/", "bashrc"},
        {"/data/ trailing blank ", " trailing blank ", " trailing blank ", "/data/", ""},
    };
    for (const auto& c : split) {
        const QString p = QString::fromUtf8(c.path);
        EXPECT_EQ(GetFileName(p), QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(GetBaseName(p), QString::fromUtf8(c.base)) << c.path;
        EXPECT_EQ(GetFilePath(p), QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(GetFileExt(p), QString::fromUtf8(c.ext)) << c.path;
    }
}

TEST(PathSplit, AppendAndNulCut)
{
    // EnsureSuffix appends only when the text does not already end with the suffix; "ab" does not
    // end with "abc", so the whole suffix is added.
    const struct { const char* text; const char* suffix; const char* want; } cases[] = {
        {"/data", "/", "/data/"},
        {"/data/", "/", "/data/"},
        {"", "/", "/"},
        {"file.TXT", ".txt", "file.TXT.txt"}, // exact comparison
        {"ab", "abc", "ababc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EnsureSuffix(QString::fromUtf8(c.text), QString::fromUtf8(c.suffix)), QString::fromUtf8(c.want));
    // Only the text before the first NUL is kept: none gives the whole string, a leading one gives
    // an empty string.
    EXPECT_EQ(UpToNul(QStringLiteral("abc") + QChar(0) + QStringLiteral("def")), QStringLiteral("abc"));
    EXPECT_EQ(UpToNul(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(UpToNul(QString(QChar(0))), QString());
}

TEST(SizeText, UnitBoundaries)
{
    const QString dp = QLocale().decimalPoint();
    // Expected texts use the default locale's decimal point, so two() swaps "." for it.
    auto two = [&dp](const char* whole, const char* unit) {
        return QString::fromLatin1(whole).replace(QLatin1Char('.'), dp) + QLatin1Char(' ') + QLatin1String(unit);
    };
    const qint64 KB = 1024, MB = KB * KB, GB = MB * KB;
    // Up to 1024 the size stays in Bytes; above each 1024 step comes the next unit with two
    // decimals. So 1536 becomes 1536 / 1024 = 1.50 KB, while exactly 1 MB still reads 1024.00 KB.
    EXPECT_EQ(FormatSize(0), QStringLiteral("0 Bytes"));
    EXPECT_EQ(FormatSize(1024), QStringLiteral("1024 Bytes"));
    EXPECT_EQ(FormatSize(-1), QStringLiteral("-1 Bytes"));
    EXPECT_EQ(FormatSize(1025), two("1.00", "KB"));
    EXPECT_EQ(FormatSize(1536), two("1.50", "KB"));
    EXPECT_EQ(FormatSize(MB), two("1024.00", "KB"));
    EXPECT_EQ(FormatSize(MB + 1), two("1.00", "MB"));
    EXPECT_EQ(FormatSize(GB), two("1024.00", "MB"));
    EXPECT_EQ(FormatSize(GB + 1), two("1.00", "GB"));
    // 5 GB is 5368709120 bytes, past 32 bits, so the size is passed as a qint64.
    EXPECT_EQ(FormatSize(5 * GB), two("5.00", "GB"));      // beyond 32 bits
    EXPECT_EQ(FormatSize(1024 * GB), two("1024.00", "GB"));
    EXPECT_EQ(FormatSize(1024 * GB + 1), QString());        // above 1024 GB
}

TEST(Probes, ExistenceOfFilesAndFolders)
{
    TempTree t;
    const QString file = t.write(QStringLiteral("d/f.txt"), "abc");
    t.mkdir(QStringLiteral("d/empty/inner"));
    const QString fifo = t.abs(QStringLiteral("d/pipe"));
    // mkfifo makes a named pipe, an entry that is neither a regular file nor a folder.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    EXPECT_TRUE(FileExists(file));
    // Wildcards are accepted, and "*.TXT" finds f.txt, so the match ignores case.
    EXPECT_TRUE(FileExists(t.abs(QStringLiteral("d/*.TXT"))));
    EXPECT_FALSE(FileExists(t.abs(QStringLiteral("d"))));
    EXPECT_FALSE(FileExists(fifo)); // stands in for a system file
    EXPECT_FALSE(FileExists(QString()));
    // DirExists is true for a file path as well as for a folder with a trailing slash.
    EXPECT_TRUE(DirExists(file));
    EXPECT_TRUE(DirExists(t.abs(QStringLiteral("d/"))));
    EXPECT_FALSE(DirExists(QString()));
    EXPECT_FALSE(DirExists(fifo));
    // d/empty counts as empty although it holds the folder inner; d holds f.txt and does not.
    EXPECT_TRUE(IsEmptyDir(t.abs(QStringLiteral("d/empty"))));
    EXPECT_FALSE(IsEmptyDir(t.abs(QStringLiteral("d"))));
    EXPECT_EQ(GetFileLen(file), 3);
    // A folder and a missing path both give -1.
    EXPECT_EQ(GetFileLen(t.abs(QStringLiteral("d"))), -1);
    EXPECT_EQ(GetFileLen(t.abs(QStringLiteral("gone"))), -1);
}

TEST(Dates, WhatCountsAsADate)
{
    const QDateTime sample(QDate(2024, 3, 9), QTime(14, 5, 0));
    const QLocale locale;
    // Slashes, ISO dates with or without a time, surrounding blanks, the locale's short formats
    // and QDate values count as dates. Impossible days, words, empty strings, numbers and null
    // variants do not.
    const struct { QVariant value; bool valid; } cases[] = {
        {QStringLiteral("2024/03/09"), true},
        {QStringLiteral("2024/3/9 14:05:00"), true},
        {QStringLiteral("2024-03-09"), true},
        {QStringLiteral(" 2024-03-09T14:05:00 "), true},
        {locale.toString(sample.date(), QLocale::ShortFormat), true},
        {locale.toString(sample, QLocale::ShortFormat), true},
        {QStringLiteral("2024/13/01"), false},
        {QStringLiteral("2024/02/30"), false},
        {QStringLiteral("yesterday"), false},
        {QString(), false},
        {QVariant(5), false},
        {QVariant(QDate(2024, 1, 1)), true},
        {QVariant(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidDate(c.value), c.valid) << c.value.toString().toStdString();
    EXPECT_EQ(ParseUserDate(QStringLiteral("2024/3/9 14:05:00")), sample);
    EXPECT_EQ(ParseUserDate(locale.toString(sample.date(), QLocale::ShortFormat)).date(), sample.date());

    // The user's regional settings decide the order of day and month.
    const QLocale before;
    // ParseUserDate follows the default locale, which setDefault changes; it is restored at the
    // end so later tests see the old one.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ParseUserDate(QStringLiteral("09.03.2024")).date(), sample.date());
    // The two-digit year 24 is read as 2024.
    EXPECT_EQ(ParseUserDate(QStringLiteral("09.03.24")).date(), sample.date()); // two-digit year
    EXPECT_FALSE(IsValidDate(QStringLiteral("31.02.2024")));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ParseUserDate(QStringLiteral("3/9/2024")).date(), sample.date());
    QLocale::setDefault(before);
}

TEST(WaitTest, LetsEventsRun)
{
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    const auto start = std::chrono::steady_clock::now();
    // The argument is in seconds (60 ms here), and Wait runs pending events, so the zero-delay
    // timer fires meanwhile.
    Wait(0.06);
    EXPECT_TRUE(fired);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

TEST(StringTableText, BackslashNBecomesCrLf)
{
    // The texts hold a literal backslash followed by n; each pair becomes CR LF, and a lone
    // trailing backslash stays as it is.
    stringtable::install({{1032, QStringLiteral("a\\nb\\n\\nc")}, {1033, QStringLiteral("no breaks\\")}});
    EXPECT_EQ(LoadResStringCrLf(1032), QStringLiteral("a\r\nb\r\n\r\nc"));
    EXPECT_EQ(LoadResStringCrLf(1033), QStringLiteral("no breaks\\"));
    EXPECT_THROW(LoadResStringCrLf(99999), StringTableError);
    stringtable::install({});
    EXPECT_EQ(MyGetWinDir(), QStringLiteral("/usr"));
}
