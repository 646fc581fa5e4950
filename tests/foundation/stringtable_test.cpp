#include <gtest/gtest.h>

#include "foundation/stringtable.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

QByteArray readSource(const QString& relative)
{
    QFile f(QStringLiteral(VARNELO_SOURCE_DIR "/") + relative);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Puts the built-in table back whatever a test installed.
struct RestoreTable {
    ~RestoreTable() { stringtable::install({}); }
};

} // namespace

TEST(StringTable, BuiltInTableKeepsExactTexts)
{
    const auto& t = stringtable::builtIn();
    ASSERT_GT(t.size(), 400);
    EXPECT_EQ(t.value(10), QStringLiteral("En"));
    EXPECT_EQ(t.value(7000), QStringLiteral("128"));
    EXPECT_EQ(t.value(7001), QStringLiteral("MS Gothic"));
    // Leading and trailing blanks are part of the texts.
    EXPECT_EQ(t.value(1324), QStringLiteral("Description: "));
    EXPECT_EQ(t.value(1326),
              QStringLiteral(" by providing the above information, operating system (with screen shots). "));
    EXPECT_EQ(t.value(1212), QStringLiteral("Varnelo &Web Site - "));
    EXPECT_TRUE(t.value(1048).startsWith(u' '));
    EXPECT_TRUE(t.value(1048).endsWith(QStringLiteral("click Cancel. ")));
    // No full stop on this one caption, and "\n" stays as two characters.
    EXPECT_EQ(t.value(2009), QStringLiteral("Open file error"));
    EXPECT_TRUE(t.value(1033).contains(QStringLiteral("Varnelo. \\n\\nClick Yes")));
    EXPECT_FALSE(t.value(1033).contains(u'\n'));
    // The web addresses are opened as they are (only http and https pass), the mail address
    // behind "mailto:"; the site and forum pages carry the query that marks a visit from the program.
    for (int id : {5001, 5002, 5003})
        EXPECT_TRUE(t.value(id).startsWith(QStringLiteral("https://"))) << id;
    EXPECT_TRUE(t.value(5001).endsWith(QStringLiteral("?from=exe")));
    EXPECT_TRUE(t.value(5002).endsWith(QStringLiteral("/support.asp?from=exe")));
    EXPECT_TRUE(t.value(5004).contains(u'@'));
    EXPECT_FALSE(t.value(5004).contains(u':'));
}

TEST(StringTable, SourceFileIsSortedWithoutDuplicates)
{
    const QByteArray data = readSource(QStringLiteral("resources/strings/En.txt"));
    ASSERT_FALSE(data.isEmpty());
    int previous = -1;
    int lineNo = 0;
    for (const QByteArray& line : data.split('\n')) {
        ++lineNo;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        EXPECT_FALSE(line.endsWith('\r')) << "line " << lineNo << " ends with CR";
        const qsizetype eq = line.indexOf('=');
        ASSERT_GT(eq, 0) << "line " << lineNo << " is not an entry: " << line.constData();
        bool ok = false;
        const int id = line.left(eq).toInt(&ok);
        ASSERT_TRUE(ok) << "line " << lineNo << ": " << line.constData();
        EXPECT_GT(id, previous) << "line " << lineNo << ": entry " << id << " out of order or repeated";
        previous = id;
    }
    EXPECT_EQ(stringtable::parse(data), stringtable::builtIn());
}

TEST(StringTable, ParseKeepsEverythingAfterTheFirstEqualsSign)
{
    const auto t = stringtable::parse("# comment\r\n\r\n 5= a b \r\n6=x=y\n7=\nbad line\nz=1\n8=\\n\n");
    EXPECT_EQ(t.size(), 4);
    EXPECT_EQ(t.value(5), QStringLiteral(" a b "));
    EXPECT_EQ(t.value(6), QStringLiteral("x=y"));
    EXPECT_TRUE(t.contains(7));
    EXPECT_EQ(t.value(7), QString());
    EXPECT_EQ(t.value(8), QStringLiteral("\\n"));
}

namespace {

// Where the code names a string number, and whether it is only ever looked up with a fallback.
struct StringUse {
    QStringList where;
    bool onlyOr = true;
};

// Scans src/ for the string numbers the code names: a literal first argument of any lookup
// helper named ...ResString... (LoadResString, LoadResStringCrLf, LoadResStringOr, HasResString),
// and the numbers held by a constant or table whose name contains StrId, StringId or ResId
// (e.g. "constexpr int kCaptionStrIds[] = {1306, 1307};"). In such a table only the numbers that
// can be entries (10 and 1000 to 9999) count, so an index column beside the ids does no harm.
void scanSource(const QString& text, const QString& file, QMap<int, StringUse>& uses)
{
    static const QRegularExpression call(QStringLiteral(R"(\b(\w*ResString\w*)\s*\(\s*(\d+)\b)"));
    static const QRegularExpression table(
        QStringLiteral(R"(\b\w*(?:StrId|StringId|ResId)\w*\s*(?:\[[^\]]*\]\s*)?(?:=\s*)?(\{|\d+\b))"));
    static const QRegularExpression number(QStringLiteral(R"(\b\d+\b)"));
    const auto note = [&](int id, qsizetype at, bool viaOr) {
        const int line = int(QStringView(text).left(at).count(u'\n')) + 1;
        StringUse& u = uses[id];
        u.where << QStringLiteral("%1:%2").arg(file).arg(line);
        u.onlyOr = u.onlyOr && viaOr;
    };
    for (auto m = call.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        note(match.captured(2).toInt(), match.capturedStart(), match.captured(1) == QStringLiteral("LoadResStringOr"));
    }
    for (auto m = table.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        if (match.captured(1) != QStringLiteral("{")) {
            note(match.captured(1).toInt(), match.capturedStart(), false);
            continue;
        }
        // The braced initialiser, nested braces included.
        qsizetype end = match.capturedEnd(1);
        for (int depth = 1; end < text.size() && depth > 0; ++end)
            depth += text[end] == u'{' ? 1 : text[end] == u'}' ? -1 : 0;
        const QString body = text.mid(match.capturedEnd(1), end - match.capturedEnd(1));
        for (auto n = number.globalMatch(body); n.hasNext();) {
            const auto hit = n.next();
            const int id = hit.captured().toInt();
            if (id == 10 || (id >= 1000 && id <= 9999))
                note(id, match.capturedEnd(1) + hit.capturedStart(), false);
        }
    }
}

QMap<int, StringUse> stringUsesInSources(int* files)
{
    QMap<int, StringUse> uses;
    *files = 0;
    QDirIterator it(QStringLiteral(VARNELO_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral("/stringtable.h")) || path.endsWith(QStringLiteral("/stringtable.cpp")))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        ++*files;
        scanSource(QString::fromUtf8(f.readAll()), path.section(u'/', -2), uses);
    }
    return uses;
}

} // namespace

// Every string number that the code names must have an entry. Numbers looked up only through
// LoadResStringOr may lack one when the table deliberately has none (listed here).
TEST(StringTable, EveryNumberTheCodeUsesExists)
{
    // Caption of the size boxes' validation: the table has no entry, the code brings its own text.
    const QSet<int> deliberatelyMissing = {2022};

    int files = 0;
    const auto uses = stringUsesInSources(&files);
    ASSERT_GT(files, 0);

    const auto& table = stringtable::builtIn();
    for (auto u = uses.cbegin(); u != uses.cend(); ++u) {
        if (table.contains(u.key()))
            continue;
        const bool allowed = u->onlyOr && deliberatelyMissing.contains(u.key());
        EXPECT_TRUE(allowed) << "string " << u.key() << " has no entry; used at "
                             << u->where.join(QStringLiteral(", ")).toStdString();
    }
    // An allowed gap must stay a gap: a text added for it would never be shown.
    for (int id : deliberatelyMissing)
        EXPECT_FALSE(table.contains(id)) << id;
}

TEST(StringTable, SourceScanFindsLookupsAndIdTables)
{
    QMap<int, StringUse> uses;
    scanSource(QStringLiteral("a = LoadResString( 1306 ) + LoadResStringCrLf(1033);\n"
                              "b = LoadResStringOr(2022, u\"x\"_s); LoadResStringOr(2088);\n"
                              "constexpr int kCaptionStrIds[] = {1317, 1318};\n"
                              "const Row kRowResIds[2] = {{0, 1359}, {12, 1360}};\n"
                              "constexpr int kTitleStrId = 1007; int other[] = {1999};\n"
                              "NavigateURL(LoadResString(id));\n"),
               QStringLiteral("x.cpp"), uses);
    EXPECT_EQ(uses.keys(), (QList<int>{1007, 1033, 1306, 1317, 1318, 1359, 1360, 2022, 2088}));
    EXPECT_TRUE(uses.value(2022).onlyOr);
    EXPECT_FALSE(uses.value(1306).onlyOr);
    EXPECT_EQ(uses.value(2088).where, QStringList{QStringLiteral("x.cpp:2")});
}

TEST(StringTable, InstalledTableReplacesTheBuiltInOneUntilEmptyInstall)
{
    RestoreTable restore;
    stringtable::install(stringtable::parse("10=Jp\n1306=Zero\n"));
    EXPECT_EQ(LoadResString(10), QStringLiteral("Jp"));
    EXPECT_EQ(LoadResString(1306), QStringLiteral("Zero"));
    EXPECT_THROW(LoadResString(1307), StringTableError);
    EXPECT_FALSE(HasResString(1307));

    stringtable::install({});
    EXPECT_EQ(LoadResString(10), QStringLiteral("En"));
    EXPECT_EQ(LoadResString(1307), QStringLiteral("Duplicates"));
}

TEST(StringTable, MissingEntryThrowsButFallbackFormNeverFails)
{
    try {
        LoadResString(987654);
        FAIL() << "no exception";
    } catch (const StringTableError& e) {
        EXPECT_EQ(e.id(), 987654);
    }
    EXPECT_EQ(LoadResStringOr(987654, QStringLiteral("fallback")), QStringLiteral("fallback"));
    EXPECT_EQ(LoadResStringOr(987654), QString());
    EXPECT_EQ(LoadResStringOr(10, QStringLiteral("fallback")), QStringLiteral("En"));
}
