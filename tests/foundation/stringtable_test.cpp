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

// Every literal string number that the code looks up must have an entry. Numbers looked up only
// through LoadResStringOr may lack one when the table deliberately has none (listed here).
TEST(StringTable, EveryNumberTheCodeUsesExists)
{
    // Caption of the size boxes' validation: the table has no entry, the code brings its own text.
    const QSet<int> deliberatelyMissing = {2022};

    // Any lookup helper named ...ResString... (LoadResString, LoadResStringCrLf, LoadResStringOr,
    // HasResString) called with a literal number as its first argument.
    static const QRegularExpression call(QStringLiteral(R"(\b(\w*ResString\w*)\s*\(\s*(\d+)\b)"));
    struct Use {
        QStringList where;
        bool onlyOr = true;
    };
    QMap<int, Use> uses;
    QDirIterator it(QStringLiteral(VARNELO_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral("/stringtable.h")) || path.endsWith(QStringLiteral("/stringtable.cpp")))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = call.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            const int id = match.captured(2).toInt();
            const int line = int(QStringView(text).left(match.capturedStart()).count(u'\n')) + 1;
            Use& u = uses[id];
            u.where << QStringLiteral("%1:%2").arg(path.section(u'/', -2)).arg(line);
            if (match.captured(1) != QStringLiteral("LoadResStringOr"))
                u.onlyOr = false;
        }
    }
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
