/*
 * Exercises the profile reader. GetPrivateProfileString looks up a key in a section of a file and
 * reports the text, whether the key was found and whether the text was cut. profileStringFromData
 * does the same over bytes with a given buffer size. profileLayoutFromData lists every section and
 * key with its line number. The tests cover case and blank rules, quoting, duplicate names, text
 * encodings and paths that are not regular files.
 */
#include <gtest/gtest.h>

#include "platform/profilestring.h"
#include "support/tempdir.h"

#include <QFile>

#include <sys/stat.h>

using namespace platform;

namespace {

// Mixes LF and CRLF endings. It holds a key before any section, a second section whose name
// differs only in case, a bracketed name with blanks, a line without "=", a duplicate key and a
// 300-character value.
QByteArray fixture()
{
    QByteArray ini;
    ini += "; batch settings\n";
    ini += "orphan=before any section\n";
    ini += "[Search Options]\r\n";
    ini += "Zero Size = 1 \r\n";
    ini += "Empty=\r\n";
    ini += "Quoted=\"  spaced  \"\r\n";
    ini += "Single='x'\r\n";
    ini += "Lone=\"abc\r\n";
    ini += "Semi=a;b ; c\r\n";
    ini += "Formula=a=b\r\n";
    ini += "Path=C:\\dir\\a,b\\\r\n";
    ini += "zero size=second\r\n";
    ini += "a line without equals\r\n";
    ini += "Long=" + QByteArray(300, 'x') + "\r\n";
    ini += "[search options]\n";
    ini += "Later=in the second section of that name\n";
    ini += "[ Removal ]\n";
    ini += "Mode=Recycle\n";
    ini += "Utf=Gr\xC3\xB6\xC3\x9F" "e\n";
    return ini;
}

} // namespace

TEST(ProfileString, WindowsRulesOverAFile)
{
    testing_support::TempTree t;
    const QString path = t.write(QStringLiteral("batch.ini"), fixture());
    // The 300-character Long value comes back as its first 254 characters, with cut set.
    const QString longValue(254, QLatin1Char('x'));
    // Whenever the default is returned, found is false. A matching pair of quotes is removed while
    // the blanks inside stay, and "[ Removal ]" answers to "removal".
    const struct { const char* section; const char* key; const char* def; QString want; bool found; bool cut; } cases[] = {
        {"SEARCH OPTIONS", "zero size", "No", QStringLiteral("1"), true, false}, // names without case, blanks dropped
        {"Search Options", "Empty", "No", QString(), true, false},               // present but empty
        {"Search Options", "Missing", "No", QStringLiteral("No"), false, false},
        {"No Such Section", "Mode", "No", QStringLiteral("No"), false, false},
        {"Search Options", "Quoted", "", QStringLiteral("  spaced  "), true, false},
        {"Search Options", "Single", "", QStringLiteral("x"), true, false},
        {"Search Options", "Lone", "", QStringLiteral("\"abc"), true, false},    // no closing quote: kept
        {"Search Options", "Semi", "", QStringLiteral("a;b ; c"), true, false},
        {"Search Options", "Formula", "", QStringLiteral("a=b"), true, false},  // split at the first "="
        {"Search Options", "Path", "", QStringLiteral("C:\\dir\\a,b\\"), true, false},
        {"Search Options", "Long", "", longValue, true, true},
        {"Search Options", "Later", "No", QStringLiteral("No"), false, false},   // first section of a name wins
        {"Search Options", "orphan", "No", QStringLiteral("No"), false, false},
        {"removal", "MODE", "", QStringLiteral("Recycle"), true, false},
        {"Removal", "Utf", "", QStringLiteral("Gr\u00f6\u00dfe"), true, false},
        {"Removal", "", "No", QStringLiteral("No"), false, false},
    };
    for (const auto& c : cases) {
        const ProfileString r = GetPrivateProfileString(QString::fromLatin1(c.section), QString::fromLatin1(c.key),
                                                        QString::fromLatin1(c.def), path);
        EXPECT_EQ(r.text, c.want) << c.section << " / " << c.key;
        EXPECT_EQ(r.found, c.found) << c.key;
        EXPECT_EQ(r.cut, c.cut) << c.key;
    }
    // The first of two equal keys wins.
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("Search Options"), QStringLiteral("ZERO SIZE"), {}, path).text,
              QStringLiteral("1"));
}

TEST(ProfileString, MissingFileAndEncodings)
{
    testing_support::TempTree t;
    const ProfileString missing = GetPrivateProfileString(QStringLiteral("Id"), QStringLiteral("Version"),
                                                          QStringLiteral("No"), t.abs(QStringLiteral("none.ini")));
    EXPECT_EQ(missing.text, QStringLiteral("No"));
    EXPECT_FALSE(missing.found);

    // Bytes 0xF6 0xDF are not valid UTF-8, and the expected text shows them read as Latin-1.
    const QString latin1 = t.write(QStringLiteral("latin1.ini"), "[Id]\nName=Gr\xF6\xDF" "e\n");
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("Id"), QStringLiteral("Name"), {}, latin1).text,
              QStringLiteral("Gr\u00f6\u00dfe"));
    // A UTF-8 byte-order mark before the first section does not hide that section.
    const QString bom = t.write(QStringLiteral("bom.ini"), "\xEF\xBB\xBF[Id]\r\nName=\xC3\xA9t\xC3\xA9\r\n");
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("id"), QStringLiteral("name"), {}, bom).text,
              QStringLiteral("\u00e9t\u00e9"));
    // A file saved as "Unicode" on Windows: UTF-16 with its byte-order mark.
    const QString text = QStringLiteral("[Id]\r\nName=Gr\u00f6\u00dfe\r\n");
    // Builds UTF-16 little-endian: the FF FE mark, then each code unit as its low byte followed by
    // its high byte.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : text) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    const QString wide = t.write(QStringLiteral("utf16.ini"), utf16);
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("Id"), QStringLiteral("Name"), {}, wide).text,
              QStringLiteral("Gr\u00f6\u00dfe"));
}

TEST(ProfileString, OnlyRegularFilesAreRead)
{
    // A batch file named on the command line may be anything: a FIFO with no writer or a
    // device must read as missing at once instead of blocking or reading without end.
    testing_support::TempTree t;
    const QString fifo = t.abs(QStringLiteral("batch.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The temporary folder itself is tried as well, and every path gives the default with found
    // false.
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), t.path()}) {
        const ProfileString r = GetPrivateProfileString(QStringLiteral("Id"), QStringLiteral("Version"),
                                                        QStringLiteral("No"), path);
        EXPECT_EQ(r.text, QStringLiteral("No")) << path.toStdString();
        EXPECT_FALSE(r.found);
    }
}

TEST(ProfileString, BufferSizeCutsValueAndDefault)
{
    // A buffer of size n leaves at most n - 1 characters. Size 4 gives "abc" with cut set, size 7
    // holds all six of "abcdef" uncut, and size 3 cuts the default "long" to "lo".
    const QByteArray ini = "[S]\nK=abcdef\n";
    const ProfileString v = profileStringFromData(ini, QStringLiteral("S"), QStringLiteral("K"), {}, 4);
    EXPECT_EQ(v.text, QStringLiteral("abc"));
    EXPECT_TRUE(v.cut);
    const ProfileString exact = profileStringFromData(ini, QStringLiteral("S"), QStringLiteral("K"), {}, 7);
    EXPECT_EQ(exact.text, QStringLiteral("abcdef"));
    EXPECT_FALSE(exact.cut);
    const ProfileString d = profileStringFromData(ini, QStringLiteral("S"), QStringLiteral("X"), QStringLiteral("long"), 3);
    EXPECT_EQ(d.text, QStringLiteral("lo"));
    EXPECT_TRUE(d.cut);
}

TEST(ProfileString, LayoutListsEverySectionAndKeyInFileOrder)
{
    const ProfileLayout l = profileLayoutFromData(fixture());
    ASSERT_EQ(l.outside.size(), 1u);
    EXPECT_EQ(l.outside[0].key, QStringLiteral("orphan"));
    EXPECT_EQ(l.outside[0].line, 2);
    // Both "Search Options" sections are listed, in file order, and "[ Removal ]" is listed by its
    // name without the blanks.
    ASSERT_EQ(l.sections.size(), 3u);
    EXPECT_EQ(l.sections[0].name, QStringLiteral("Search Options"));
    EXPECT_EQ(l.sections[1].name, QStringLiteral("search options")); // listed again
    EXPECT_EQ(l.sections[2].name, QStringLiteral("Removal"));
    QStringList keys;
    // A line without "=" is kept as a key with hasEquals false, marked here by "!". Keys keep
    // their case but lose surrounding blanks.
    for (const ProfileLine& k : l.sections[0].lines)
        keys << (k.hasEquals ? k.key : QStringLiteral("!") + k.key);
    EXPECT_EQ(keys, (QStringList{"Zero Size", "Empty", "Quoted", "Single", "Lone", "Semi", "Formula",
                                 "Path", "zero size", "!a line without equals", "Long"}));
    EXPECT_EQ(l.sections[2].lines.at(1).line, 19);
    EXPECT_TRUE(profileLayoutFromData(QByteArray()).sections.empty());
}
