/*
 * Tests the saving and loading of sessions: WriteSession turns a SessionScope and the result lists
 * into bytes handed out chunk by chunk to a sink, and ParseSession turns bytes back into a
 * SessionParse holding a status, the data and, on failure, a fault with its line and reason.
 * Helpers here build ResultModel lists, collect the written bytes and rebuild lists from parsed
 * row blocks, so a round trip is judged by what the lists show. Other tests damage a valid session
 * line by line or at random, check bounded time on huge counts and on large lists read in parts,
 * cancel through the step callback, and compare the fast local time texts with DateText.
 */
#include <gtest/gtest.h>

#include "results/rowtext.h"
#include "app/localtimetext.h"
#include "app/sessionfile.h"
#include "platform/nativepath.h"
#include "support/searchfixture.h"
#include "support/slowdown.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

using testing_support::exclusionRow;

using Lists = std::array<std::unique_ptr<ResultModel>, kSessionLists>;

// Only the fields the tests vary are set; the rest, such as the version fields, dev and ino, keep
// their RowData defaults.
ResultModel::RowData rowData(const QString& name, const QString& folder, qint64 group,
                             qint64 size, qint64 modified, bool marked = false)
{
    ResultModel::RowData r;
    r.name = name;
    r.folder = folder;
    r.group = group;
    r.size = size;
    r.modified = modified;
    r.marked = marked;
    return r;
}

// The rows of a block one by one, as a list would hand them out.
std::vector<ResultModel::RowData> rowsOf(const ResultRowBlock& b)
{
    // A block keeps names and folders apart from its fixed-size records, so each row is put
    // together from the block's accessors and its record; the stored mark is a number and becomes
    // a bool here.
    std::vector<ResultModel::RowData> out(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        const ResultRowRec& r = b.rows[i];
        ResultModel::RowData& d = out[i];
        d.name = b.name(i).toString();
        d.folder = b.folder(i);
        d.group = r.group;
        d.size = r.size;
        d.modified = r.modified;
        d.hasVersion = b.hasVersion(i);
        d.version = b.versionText(i);
        d.versionKey = b.versionKey(i);
        d.dev = r.dev;
        d.ino = r.ino;
        d.marked = r.marked != 0;
    }
    return out;
}

// Each slot gets its own empty model, so a test can fill any list and leave the others empty.
Lists emptyLists()
{
    Lists l;
    for (auto& m : l)
        m = std::make_unique<ResultModel>();
    return l;
}

// WriteSession takes plain const pointers; ownership stays with the Lists array, which must
// outlive the call.
std::array<const ResultModel*, kSessionLists> views(const Lists& l)
{
    std::array<const ResultModel*, kSessionLists> v{};
    for (int k = 0; k < kSessionLists; ++k)
        v[std::size_t(k)] = l[std::size_t(k)].get();
    return v;
}

// The sink appends every chunk and returns true, so the writer never stops early; the report is
// copied out only when a pointer is given.
QByteArray write(const SessionScope& scope, const Lists& lists, SessionWriteReport* rep = nullptr)
{
    QByteArray out;
    const SessionWriteReport r = WriteSession(scope, views(lists), [&out](QByteArrayView b) {
        out.append(b);
        return true;
    });
    if (rep)
        *rep = r;
    return out;
}

PathRow includeRow(const QString& text)
{
    PathRow r;
    r.Text = text;
    r.SubFolder = QStringLiteral("Yes");
    r.MinSize = QStringLiteral("10");
    r.MaxSize = QString();
    r.Date = QString();
    r.SrchTarget = QStringLiteral("No");
    return r;
}

// In the file, exactMatch -1, hidden 0 and protectWinDir 1 appear as the lines "-1 ", " 0 " and "
// 1 ", followed by " 2 ", the count of the two path rows.
SessionScope smallScope()
{
    SessionScope s;
    s.srchTypes = {true, true, false, false, true};
    s.exactMatch = -1;
    s.hidden = 0;
    s.protectWinDir = 1;
    s.pathRows = {includeRow(QStringLiteral("/data/*.*")),
                  exclusionRow(QStringLiteral("/data/tmp/"))};
    s.includeResult = true;
    return s;
}

const qint64 kWhen = 1700000000; // a moment well away from any daylight-saving switch

// Pins the whole layout: the version line, the search types as True/False lines, the three numbers
// and the path row count, the path rows joined by "|-", the includeResult line, the count of
// lists, then for each list its row count, its tag line and its rows. Group and size are
// right-aligned in ten characters; group -1 is written as a single blank, and kNoDate leaves the
// date field empty.
TEST(SessionFileTest, WritesTheExactBytes)
{
    Lists lists = emptyLists();
    lists[1]->appendRow(rowData("a.txt", "/data/", 0, 5, kWhen, true));
    ResultModel::RowData v = rowData("b.exe", "/data/sub/", 12, 2147483647, kNoDate);
    v.hasVersion = true;
    v.version = "1.2.3";
    v.versionKey = VerSortKey(v.version);
    lists[1]->appendRow(v);
    lists[1]->setTag("Ver");
    lists[4]->appendRow(rowData("c", "/", -1, 0, kWhen));

    // The date text comes from DateText itself, so the expected bytes hold in any time zone.
    const QByteArray date = DateText(kWhen).toUtf8();
    const QByteArray expected = "3.0.0\r\nTrue\r\nTrue\r\nFalse\r\nFalse\r\nTrue\r\n"
                                "-1 \r\n 0 \r\n 1 \r\n 2 \r\n"
                                "/data/*.*|-Yes|-10|-|-|-No|-True\r\n"
                                "/data/tmp/|-Yes|-False\r\n"
                                "True\r\n 5 \r\n"
                                " 0 \r\n\r\n"
                                " 2 \r\nVer\r\n"
                                "a.txt|-/data/|-         0|-         5|-" + date + "|-|-True\r\n"
                                "b.exe|-/data/sub/|-        12|-2147483647|-|-1.2.3|-"
                                "000100020003|-False\r\n"
                                " 0 \r\n\r\n 0 \r\n\r\n"
                                " 1 \r\n\r\n"
                                "c|-/|- |-         0|-" + date + "|-|-False\r\n";
    EXPECT_EQ(write(smallScope(), lists).toStdString(), expected.toStdString());

    // Without results, every list is still written with its count line and its tag, but each count
    // is 0 and no rows follow; list 1 keeps its "Ver" tag.
    SessionScope noResults = smallScope();
    noResults.includeResult = false;
    const QByteArray bare = write(noResults, lists);
    EXPECT_TRUE(
        bare.endsWith("False\r\n 5 \r\n 0 \r\n\r\n 0 \r\nVer\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n"))
        << bare.constData();
}

// Every text of every row, the marks, tags and keys of the lists.
QStringList listTexts(const ResultModel& m)
{
    // The tag comes first, then each row's cell texts, version key, sub-item count and mark,
    // joined by tabs, so two lists compare equal only when they show the same things.
    QStringList out{m.tag()};
    for (int r = 0; r < m.count(); ++r) {
        QStringList cells;
        for (int c = 0; c < ResultModel::kColumnCount; ++c)
            cells << m.cellText(r, c);
        cells << m.versionKey(r) << QString::number(m.subItemCount(r))
              << (m.isMarked(r) ? "marked" : "");
        out << cells.join(QLatin1Char('\t'));
    }
    return out;
}

// An ASSERT inside this void helper ends only the helper; the calling test goes on after a failed
// append.
void fill(ResultModel& m, const SessionList& l)
{
    m.setTag(l.tag);
    for (const ResultModel::RowData& r : rowsOf(l.rows))
        ASSERT_TRUE(m.appendRow(r));
}

TEST(SessionFileTest, RoundTripKeepsRowsOrderTextsMarksTagsAndKeys)
{
    // Names hold pieces of the "|-" separator alone, quotes, a leading '=', blanks at both ends,
    // multi-byte characters and a name of 255 characters; each must come back unchanged.
    const QString longName = QString(255, QLatin1Char('n'));
    const QStringList names = {"a|b", "x|", "-x", "a,b", "say \"hi\"", "=1+1", "  blanks  ",
                               QString::fromUtf8("\xd0\xb6\xe6\x97\xa5\xf0\x9f\x98\x80"),
                               longName, "plain.txt"};
    Lists lists = emptyLists();
    qint64 when = kWhen;
    int i = 0;
    for (const QString& n : names) {
        // Rows alternate between two folders, one with a blank; the group is i / 2, the size i *
        // 1000, row 3 has no date, dates lie 40 days apart, and every third row is marked. Lists
        // are chosen by i % 4, so list 4 gets only the row added below.
        ResultModel::RowData r = rowData(n, i % 2 ? "/data/x y/" : "/data/", i / 2, i * 1000,
                                         i == 3 ? kNoDate : when + i * 86400 * 40, i % 3 == 0);
        lists[std::size_t(i % 4)]->appendRow(r);
        ++i;
    }
    ResultModel::RowData v = rowData("v.dll", "/w/", 3, 7, when);
    v.hasVersion = true;
    v.version = "10.0.1";
    v.versionKey = VerSortKey(v.version);
    lists[2]->appendRow(v);
    lists[2]->appendRow(rowData("nover.dll", "/w/", 3, 7, when)); // a "Ver" list, no version
    lists[2]->setTag("Ver");
    // A group of -1 and a size of -1 with no date: the blank group field and the smallest size a
    // loaded row may have.
    lists[4]->appendRow(rowData("gone", "/", -1, -1, kNoDate));

    SessionWriteReport rep;
    const QByteArray bytes = write(smallScope(), lists, &rep);
    // The write report must be free of faults and must show that no row was left out.
    ASSERT_TRUE(rep.ok());
    EXPECT_EQ(rep.rowsLeftOut, 0);
    const SessionParse p = ParseSession(bytes);
    ASSERT_EQ(p.status, SessionParse::Status::Ok) << SessionFaultText(p.fault).toStdString();
    EXPECT_EQ(p.data.srchTypes, smallScope().srchTypes);
    EXPECT_EQ(p.data.exactMatch, -1);
    EXPECT_EQ(p.data.protectWinDir, 1);
    EXPECT_TRUE(p.data.includeResult);
    ASSERT_EQ(p.data.pathRows.size(), 2u);
    EXPECT_EQ(p.data.pathRows[0].Text, "/data/*.*");
    EXPECT_EQ(p.data.pathRows[0].MinSize, "10");
    EXPECT_EQ(p.data.pathRows[0].SrchTarget, "No");
    EXPECT_TRUE(p.data.pathRows[1].isExclusion());
    EXPECT_EQ(p.data.pathRows[1].SubFolder, "Yes");
    for (int k = 0; k < kSessionLists; ++k) {
        ResultModel back;
        fill(back, p.data.lists[std::size_t(k)]);
        EXPECT_EQ(listTexts(back), listTexts(*lists[std::size_t(k)])) << "list " << k;
    }
    // The same session written again gives the same bytes.
    Lists again = emptyLists();
    for (int k = 0; k < kSessionLists; ++k)
        fill(*again[std::size_t(k)], p.data.lists[std::size_t(k)]);
    SessionScope scope = p.data;
    // Writing the parsed data again yields the very same bytes, so on this input reading and
    // writing undo each other.
    EXPECT_EQ(write(scope, again), bytes);
}

// A name or folder holding "|-", LF or CR cannot stand in one line; such rows are skipped and
// counted, the first one kept as folder plus name, and the write as a whole still succeeds.
TEST(SessionFileTest, RowsThatCannotBeWrittenAreLeftOutAndCounted)
{
    Lists lists = emptyLists();
    lists[1]->appendRow(rowData("ok", "/d/", 0, 1, kWhen));
    lists[1]->appendRow(rowData("bad|-name", "/d/", 0, 1, kWhen));
    lists[1]->appendRow(rowData("line\nbreak", "/d/", 0, 1, kWhen));
    lists[3]->appendRow(rowData("cr\r", "/e|-f/", 0, 1, kWhen));
    SessionWriteReport rep;
    const QByteArray bytes = write(smallScope(), lists, &rep);
    // Three of the four rows are refused: the two bad names in list 1 and the row of list 3, whose
    // name and folder are both bad.
    EXPECT_TRUE(rep.ok());
    EXPECT_EQ(rep.rowsLeftOut, 3);
    EXPECT_EQ(rep.firstLeftOut, "/d/bad|-name");
    const SessionParse p = ParseSession(bytes);
    ASSERT_EQ(p.status, SessionParse::Status::Ok) << SessionFaultText(p.fault).toStdString();
    ASSERT_EQ(p.data.lists[1].rows.size(), 1u);
    EXPECT_EQ(rowsOf(p.data.lists[1].rows)[0].name, "ok");
    EXPECT_TRUE(p.data.lists[3].rows.empty());

    // A path row with such a text stops the writing before anything is written.
    for (const QString& text : {QStringLiteral("/a|-b/*.*"), QStringLiteral("/a\rb/*.*"),
                                QStringLiteral("/ab/*.*\n")}) {
        SessionScope scope = smallScope();
        scope.pathRows.push_back(includeRow(text));
        int calls = 0;
        const SessionWriteReport r = WriteSession(scope, views(lists), [&calls](QByteArrayView) {
            ++calls;
            return true;
        });
        EXPECT_EQ(r.badPathRow, 2);
        EXPECT_EQ(calls, 0);
    }
}

// A 1.2.0 session has no includeResult line and shorter path rows; it loads with includeResult
// true and exactMatch 0. A path row of text alone gets sub folders "Yes", and an empty date field
// gives kNoDate.
TEST(SessionFileTest, ReadsAnOldSessionAndTheLinuxReadingRules)
{
    const QByteArray old =
        "1.2.0\r\nFalse\r\nTrue\r\nFalse\r\nFalse\r\nFalse\r\n 0 \r\n 1 \r\n 0 \r\n"
        " 2 \r\n/data/*.doc|-No|-|-|-|-Yes\r\n/srv/*.*\r\n"
        " 5 \r\n 1 \r\n\r\n"
        "x.doc|-/data/|-         0|-        10|-|-|-False\r\n"
        " 0 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n";
    const SessionParse p = ParseSession(old);
    ASSERT_EQ(p.status, SessionParse::Status::Ok) << SessionFaultText(p.fault).toStdString();
    EXPECT_EQ(p.data.version, "1.2.0");
    EXPECT_TRUE(p.data.includeResult);
    EXPECT_EQ(p.data.exactMatch, 0);
    ASSERT_EQ(p.data.pathRows.size(), 2u);
    EXPECT_FALSE(p.data.pathRows[0].isExclusion());
    EXPECT_EQ(p.data.pathRows[0].SubFolder, "No");
    EXPECT_FALSE(p.data.pathRows[1].isExclusion());
    EXPECT_EQ(p.data.pathRows[1].SubFolder, "Yes");
    ASSERT_EQ(p.data.lists[0].rows.size(), 1u);
    EXPECT_EQ(rowsOf(p.data.lists[0].rows)[0].modified, kNoDate);

    // A byte-order mark, LF line ends and "true" in any case are read; so is Latin-1.
    QByteArray lf = old;
    lf.replace("\r\n", "\n");
    lf.replace("False", "fALSE");
    EXPECT_EQ(ParseSession("\xEF\xBB\xBF" + lf).status, SessionParse::Status::Ok);
    QByteArray latin = old;
    latin.replace("x.doc", "caf\xe9.doc");
    const SessionParse l = ParseSession(latin);
    ASSERT_EQ(l.status, SessionParse::Status::Ok);
    EXPECT_EQ(rowsOf(l.data.lists[0].rows)[0].name, QString::fromUtf8("caf\xc3\xa9.doc"));

    // Another version, and an empty file, give the version as read.
    const SessionParse v = ParseSession("2.0.0\r\nTrue\r\n");
    EXPECT_EQ(v.status, SessionParse::Status::WrongVersion);
    EXPECT_EQ(v.versionLine, "2.0.0");
    EXPECT_EQ(ParseSession("").status, SessionParse::Status::WrongVersion);
    EXPECT_EQ(ParseSession(" 3.0.0\r\n").versionLine, " 3.0.0");
}

// A valid session of a few lines, to damage one line at a time.
QByteArray validSession()
{
    Lists lists = emptyLists();
    lists[1]->appendRow(rowData("a", "/d/", 0, 5, kWhen, true));
    lists[1]->appendRow(rowData("b", "/d/", 0, 5, kWhen));
    return write(smallScope(), lists);
}

// The line number counts from 1. Splitting on LF leaves the CR at the end of each piece, so the
// new text gets its "\r" back before the lines are joined again.
QByteArray replaceLine(const QByteArray& bytes, int line, const QByteArray& with)
{
    QList<QByteArray> lines = bytes.split('\n');
    lines[line - 1] = with + "\r";
    return lines.join('\n');
}

// Each case replaces one line of a valid session and expects a fault at that line with a reason
// that contains the given words; a failed parse leaves no path rows behind.
TEST(SessionFileTest, FaultsNameTheirLineAndReason)
{
    const QByteArray good = validSession();
    ASSERT_EQ(ParseSession(good).status, SessionParse::Status::Ok);
    struct Case {
        int line;
        QByteArray text;
        int faultLine;
        const char* reason;
    };
    // The first row of list 1 up to its date field, so that cases can append other endings to it.
    const QByteArray row = "a|-/d/|-         0|-         5|-" + DateText(kWhen).toUtf8();
    const Case cases[] = {
        {2, "Yes", 2, "\"True\" or \"False\""},
        {7, "1.5", 7, "a number"},
        {7, "- 1", 7, "a number"},
        {8, "99999999999", 8, "too large"},
        {10, " 99 ", 10, "larger than the lines left"},
        {10, "-1 ", 10, "negative"},
        {11, "data/*.*|-Yes|-10|-|-|-No|-True", 11, "absolute"},
        {11, "/data/*.*|-Yes|-10|-|-|-No|-False", 11, "7 fields"},
        {11, "/data/../*.*|-Yes|-10|-|-|-No|-True", 11, "absolute"},
        {11, "/data/*.*|-Yes|-x|-|-|-No|-True", 11, "minimum size"},
        {11, "/data/*.*|-Yes|-10|-5|-|-No|-True", 11, "below its minimum"},
        {11, "/data/*.*|-yes|-10|-|-|-No|-True", 11, "\"Yes\" or \"No\""},
        {11, "/data/|-Yes|-10|-|-|-No|-True", 11, "no file type"},
        {12, "/data/*.*|-Yes|-10|-|-|-No|-True", 12, "twice"},
        {12, "/data/tmp/|-No|-False", 12, "exclusion row"},
        {14, " 6 ", 14, "0 to 5"},
        {17, " 2147483648 ", 17, "too large"},
        {18, "VER", 18, "tag"},
        {19, row + "|-|-maybe", 19, "\"True\" or \"False\""},
        {19, row + "|-True", 19, "6 fields"},
        {20, row + "|-|-False", 20, "holds this file already, in line 19"},
        {19, "|-/d/|-         0|-         5|-|-|-True", 19, "not a file name"},
        {19, "..|-/d/|-         0|-         5|-|-|-True", 19, "not a file name"},
        {19,
         QByteArray(128, 'n') + QByteArray(128, 'm') + "|-/d/|-         0|-         5|-|-|-True",
         19, "longer than a file name"},
        {19, "a/b|-/d/|-         0|-         5|-|-|-True", 19, "not a file name"},
        {19, "a|-/d|-         0|-         5|-|-|-True", 19, "absolute folder"},
        {19, "a|-/d/./|-         0|-         5|-|-|-True", 19, "absolute folder"},
        {19, "a|-/d//e/|-         0|-         5|-|-|-True", 19, "absolute folder"},
        {19, "a|-/d/|-0|-         5|-|-|-True", 19, "group number"},
        {19, "a|-/d/|-         -1|-         5|-|-|-True", 19, "group number"},
        {19, "a|-/d/|-        -2|-         5|-|-|-True", 19, "out of range"},
        {19, "a|-/d/|-2147483648|-         5|-|-|-True", 19, "out of range"},
        {19, "a|-/d/|-         0|-        05|-|-|-True", 19, "size"},
        {19, "a|-/d/|-         0|-        -2|-|-|-True", 19, "size"},
        {19, "a|-/d/|-         0|-99999999999999999999|-|-|-True", 19, "size"},
        {19, "a|-/d/|-        -0|-         5|-|-|-True", 19, "group number"},
        {19, "a|-/d/|-         0|-         5|-2023/02/30 10:00:00|-|-True", 19, "date"},
        {19, "a|-/d/|-         0|-         5|-2023/1/30 10:00:00|-|-True", 19, "date"},
        {19, "a|-/d/|-         0|-         5|-|-key|-True", 19, "version key"},
    };
    for (const Case& c : cases) {
        const SessionParse p = ParseSession(replaceLine(good, c.line, c.text));
        ASSERT_EQ(p.status, SessionParse::Status::Fault) << c.text.constData();
        EXPECT_EQ(p.fault.line, c.faultLine) << c.text.constData();
        EXPECT_TRUE(p.fault.reason.contains(QLatin1String(c.reason)))
            << c.text.constData() << " -> " << p.fault.reason.toStdString();
        EXPECT_EQ(p.fault.number, 13);
        EXPECT_TRUE(p.data.pathRows.empty());
    }
    // A file that ends early, one that ends without its last line end, and text after the end.
    const SessionParse cut = ParseSession(good.left(good.indexOf("\r\n 5 \r\n") + 2));
    EXPECT_EQ(cut.status, SessionParse::Status::Fault);
    EXPECT_EQ(cut.fault.line, 14);
    EXPECT_EQ(cut.fault.number, 62);
    EXPECT_EQ(ParseSession(good.chopped(2)).fault.line, 26);
    const SessionParse more = ParseSession(good + "\r\n");
    EXPECT_EQ(more.status, SessionParse::Status::Fault);
    EXPECT_EQ(more.fault.line, 27);
    EXPECT_TRUE(more.fault.reason.contains("follows the end"));
    EXPECT_EQ(SessionFaultText(more.fault), "line 27: text follows the end of the session");
}

// An unreadable path date is kept as text and its row index is listed; a missing folder is listed
// too; neither stops the loading.
TEST(SessionFileTest, AnUnreadablePathDateAndAMissingFolderAreKeptAndNoted)
{
    QByteArray s = validSession();
    s.replace("/data/*.*|-Yes|-10|-|-|-No|-True", "/nowhere/*.*|-Yes|-10|-|-31.31.2020|-No|-True");
    SessionParseOptions opt;
    // The callback replaces the check of the file system and receives the folder part of the path
    // row with its trailing slash.
    opt.dirExists = [](const QString& f) { return f != "/nowhere/"; };
    const SessionParse p = ParseSession(s, opt);
    ASSERT_EQ(p.status, SessionParse::Status::Ok) << SessionFaultText(p.fault).toStdString();
    EXPECT_EQ(p.data.pathRows[0].Date, "31.31.2020");
    EXPECT_EQ(p.data.unreadableDates, std::vector<int>{0});
    EXPECT_EQ(p.data.missingFolders, std::vector<int>{0});
}

// What a loaded session may hold: rows the writer could have written.
void expectValidRows(const SessionData& d)
{
    for (const SessionList& l : d.lists) {
        for (const ResultModel::RowData& r : rowsOf(l.rows)) {
            ASSERT_FALSE(r.name.isEmpty());
            ASSERT_FALSE(r.name.contains('/'));
            ASSERT_TRUE(r.folder.startsWith('/') && r.folder.endsWith('/'));
            ASSERT_TRUE(SessionFieldOk(r.name) && SessionFieldOk(r.folder));
            ASSERT_GE(r.size, -1);
        }
    }
}

// Every damaged input must either load with only valid rows or fail with its path rows and list 1
// left empty; nothing half-loaded may come back.
TEST(SessionFileTest, DamagedFilesLoadOnlyValidRowsOrFail)
{
    Lists lists = emptyLists();
    for (int i = 0; i < 40; ++i)
        lists[std::size_t(i % 5)]->appendRow(
            rowData(QStringLiteral("f%1").arg(i), QStringLiteral("/d%1/").arg(i % 3), i % 4, i,
                    kWhen + i, i % 2));
    const QByteArray good = write(smallScope(), lists);
    const QList<QByteArray> goodLines = good.split('\n');

    const auto start = std::chrono::steady_clock::now();
    auto check = [](const QByteArray& b) {
        const SessionParse p = ParseSession(b);
        if (p.status == SessionParse::Status::Ok)
            expectValidRows(p.data);
        else
            EXPECT_TRUE(p.data.pathRows.empty() && p.data.lists[1].rows.empty());
    };
    // Cut at every line and at random bytes.
    for (qsizetype at = good.indexOf('\n'); at >= 0; at = good.indexOf('\n', at + 1))
        check(good.left(at));
    // VARNELO_FUZZ_SEED and VARNELO_FUZZ_ROUNDS give a longer run (under the sanitizers).
    const quint32 seed = qEnvironmentVariableIsSet("VARNELO_FUZZ_SEED")
                             ? quint32(qEnvironmentVariableIntValue("VARNELO_FUZZ_SEED"))
                             : 20261216u;
    const int rounds = qEnvironmentVariableIsSet("VARNELO_FUZZ_ROUNDS")
                           ? qEnvironmentVariableIntValue("VARNELO_FUZZ_ROUNDS")
                           : 2000;
    QRandomGenerator rng(seed);
    for (int i = 0; i < 300; ++i)
        check(good.left(rng.bounded(int(good.size()))));
    // Counts that lie, invalid UTF-8, separators and line breaks put anywhere.
    const QByteArray counts[] = {"-1 ", " 0 ", " 2147483648 ", " 100000000000000000000 ", " 9 "};
    for (int line = 10; line < goodLines.size(); ++line)
        for (const QByteArray& c : counts)
            check(replaceLine(good, line, c));
    const QByteArray inserts[] = {"|-", "\r", "\n", "\xff\xfe", "\xc3", "|", "-", "\r\n"};
    // Each round inserts one to three pieces of separators, broken UTF-8 or line ends at random
    // places.
    for (int i = 0; i < rounds; ++i) {
        QByteArray b = good;
        const int n = 1 + int(rng.bounded(3));
        for (int j = 0; j < n; ++j)
            b.insert(rng.bounded(int(b.size())), inserts[rng.bounded(int(std::size(inserts)))]);
        check(b);
    }
    // The time limit grows by 5 ms for each round and is scaled by kSlowdown.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              (std::chrono::seconds(20) + rounds * std::chrono::milliseconds(5)) * testing_support::kSlowdown)
        << "seed " << seed;
}

TEST(SessionFileTest, HugeCountsAndListsReadInBoundedTime)
{
    // 200,000 path rows: equal rows are found without comparing each with all before it.
    QByteArray b =
        "3.0.0\r\nTrue\r\nTrue\r\nTrue\r\nTrue\r\nTrue\r\n 1 \r\n 0 \r\n 0 \r\n 200000 \r\n";
    // Each row is an exclusion row with its own pattern, so no two are equal and all 200,000 must
    // load.
    for (int i = 0; i < 200000; ++i)
        b += "/d/*." + QByteArray::number(i) + "|-Yes|-False\r\n";
    const QByteArray tail = "False\r\n 5 \r\n" + QByteArray(" 0 \r\n\r\n").repeated(5);
    const auto start = std::chrono::steady_clock::now();
    const SessionParse p = ParseSession(b + tail);
    ASSERT_EQ(p.status, SessionParse::Status::Ok) << SessionFaultText(p.fault).toStdString();
    EXPECT_EQ(p.data.pathRows.size(), 200000u);
    // A count far above the lines that follow is refused before anything is read for it.
    const SessionParse big = ParseSession(b.left(b.indexOf(" 200000 ")) + " 2147483647 \r\n");
    EXPECT_EQ(big.status, SessionParse::Status::Fault);
    EXPECT_EQ(big.fault.line, 10);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10) * testing_support::kSlowdown);
}

// The step callback receives the list index, the number of lists, the rows done so far and the
// list's row count; returning false cancels. The first call returns true (1 < 2) and the second
// false, so reading stops and list 1 keeps no rows.
TEST(SessionFileTest, ReadingCanBeCancelled)
{
    Lists lists = emptyLists();
    for (int i = 0; i < 10000; ++i)
        lists[1]->appendRow(rowData(QStringLiteral("f%1").arg(i), "/d/", i / 2, 1, kWhen));
    const QByteArray bytes = write(smallScope(), lists);
    int steps = 0;
    SessionParseOptions opt;
    opt.step = [&steps](int block, int blocks, qint64 done, qint64 count) {
        EXPECT_EQ(blocks, 5);
        EXPECT_EQ(block, 1);
        EXPECT_EQ(count, 10000);
        EXPECT_LT(done, count);
        return ++steps < 2;
    };
    const SessionParse p = ParseSession(bytes, opt);
    EXPECT_EQ(p.status, SessionParse::Status::Cancelled);
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(p.data.lists[1].rows.empty());
}

TEST(SessionFileTest, LinesAreCutByPosition)
{
    // Both CRLF and LF end a line. Position 7 is just past "a\r\n" (3 bytes), "\r\n" (2) and "b\n"
    // (2); the "c" without a line end is never returned.
    const QByteArray text = "a\r\n\r\nb\nc";
    qsizetype pos = 0;
    QByteArrayView l;
    QList<QByteArray> got;
    while (GetNextLine(text, pos, l))
        got << l.toByteArray();
    EXPECT_EQ(got, (QList<QByteArray>{"a", "", "b"}));
    EXPECT_EQ(pos, 7); // the last line has no line end and is not returned
}

// The fast texts of local times equal DateText, also around daylight-saving switches.
TEST(SessionFileTest, LocalTimeTextsEqualTheListsTexts)
{
    // TZ is saved first and restored or unset at the end, so later tests see the zone they started
    // with; tzset makes the C library read the changed variable.
    const QByteArray oldTz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    for (const char* zone : {"UTC", "Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe"}) {
        qputenv("TZ", zone);
        tzset();
        // A new LocalTimeText is made in each zone, after tzset.
        LocalTimeText clock;
        for (qint64 base : {qint64(1679792400), qint64(1698541200), qint64(1711846800),
                            qint64(0), qint64(-86400 * 365 * 30), qint64(253402000000)}) {
            // Steps of 599 seconds over two hours on each side of each base give 25 times that
            // fall at uneven offsets.
            for (qint64 d = -7200; d <= 7200; d += 599) {
                const qint64 t = base + d;
                QByteArray got;
                clock.append(got, t);
                ASSERT_EQ(QString::fromUtf8(got), DateText(t)) << zone << " " << t;
                std::int64_t local = 0;
                // The text must parse back to the same local seconds; going back from local
                // seconds is compared through DateText rather than as seconds, so either instant
                // of a local time that occurs twice passes.
                ASSERT_TRUE(LocalTimeText::parseLocalSecs(got, local));
                ASSERT_EQ(local, clock.localSecs(t));
                EXPECT_EQ(DateText(clock.fromLocalSecs(local)), DateText(t)) << zone << " " << t;
            }
        }
    }
    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    tzset();
}

} // namespace

// Names and folders that are not UTF-8 (old backup trees) are saved in their escaped form and
// come back as the very same bytes; the file stays UTF-8 and a name without such bytes is
// written as it stands.
TEST(SessionFileTest, NamesThatAreNotUtf8ComeBackByteForByte)
{
    // fromNative turns raw bytes that are not UTF-8 into a QString that toNative turns back into
    // the same bytes.
    const QString latin = platform::fromNative("caf\xe9.txt");
    const QString stray = platform::fromNative("x\\y\xff.bin");
    const QString folder = platform::fromNative("/data/\xe9t\xe9/");
    Lists lists = emptyLists();
    lists[1]->appendRow(rowData(latin, folder, 0, 5, kWhen, true));
    lists[1]->appendRow(rowData(stray, "/data/", 0, 5, kWhen));
    lists[1]->appendRow(rowData("plain.txt", "/data/", 0, 5, kWhen));
    SessionScope scope = smallScope();
    scope.pathRows[0].Text = folder + QStringLiteral("*.*");
    const QByteArray bytes = write(scope, lists);
    EXPECT_TRUE(QByteArrayView(bytes).isValidUtf8());
    // An escaped name or folder is written with a leading "//", each byte that is not UTF-8 as \x
    // and two hex digits, and a backslash doubled; a name without such bytes stays as it is.
    EXPECT_TRUE(bytes.contains("//caf\\xe9.txt|-///data/\\xe9t\\xe9/|-"));
    EXPECT_TRUE(bytes.contains("//x\\\\y\\xff.bin|-/data/|-"));
    EXPECT_TRUE(bytes.contains("plain.txt|-/data/|-"));
    const SessionParse p = ParseSession(bytes);
    ASSERT_EQ(p.status, SessionParse::Status::Ok) << SessionFaultText(p.fault).toStdString();
    const auto rows = rowsOf(p.data.lists[1].rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(platform::toNative(rows[0].folder + rows[0].name), QByteArray("/data/\xe9t\xe9/caf\xe9.txt"));
    EXPECT_EQ(platform::toNative(rows[1].name), QByteArray("x\\y\xff.bin"));
    EXPECT_EQ(rows[2].name, "plain.txt");
    EXPECT_EQ(p.data.pathRows[0].Text, folder + QStringLiteral("*.*"));
    // A damaged escape is a fault of its line, never a name with other bytes.
    QByteArray bad = bytes;
    // An escape with a digit that is not hex must fail its line, not give a name with other bytes.
    bad.replace("//caf\\xe9.txt", "//caf\\xZ9.txt");
    const SessionParse b = ParseSession(bad);
    ASSERT_EQ(b.status, SessionParse::Status::Fault);
    EXPECT_TRUE(b.fault.reason.contains("escape")) << b.fault.reason.toStdString();
}

// A file that is no session at all is refused with a line and a reason, never "line 0: ".
TEST(SessionFileTest, FilesWithoutLineEndsNameTheirLineAndReason)
{
    QByteArray crOnly = validSession();
    crOnly.replace("\r\n", "\r");
    const QByteArray noEnd(200 * 1024, 'x');
    for (const QByteArray& bytes : {crOnly, noEnd}) {
        const SessionParse p = ParseSession(bytes);
        ASSERT_EQ(p.status, SessionParse::Status::Fault);
        EXPECT_EQ(p.fault.line, 1);
        EXPECT_FALSE(p.fault.reason.isEmpty());
        EXPECT_TRUE(SessionFaultText(p.fault).startsWith("line 1: "));
    }
    // A long first line of another version is shown cut, not whole.
    const SessionParse v = ParseSession(QByteArray(100000, 'v') + "\r\n");
    ASSERT_EQ(v.status, SessionParse::Status::WrongVersion);
    EXPECT_LE(v.versionLine.size(), 70);
}

// A large list is read on several threads, each a part of the lines: the rows come back in
// their order, and a fault or a repeated file anywhere is reported with the line a reading line
// by line would name.
TEST(SessionFileTest, LargeListsReadInPartsAsLineByLine)
{
    // 240,000 rows make the list large enough to be read in several parts; the rows checked below
    // are spread over the list, two of them side by side.
    constexpr int kRows = 240000;
    Lists lists = emptyLists();
    for (int i = 0; i < kRows; ++i)
        lists[1]->appendRow(rowData(QStringLiteral("f%1").arg(i), QStringLiteral("/d%1/").arg(i / 1000),
                                    i / 2, 5, kWhen, i % 3 == 0));
    const QByteArray good = write(smallScope(), lists);
    const SessionParse p = ParseSession(good);
    ASSERT_EQ(p.status, SessionParse::Status::Ok) << SessionFaultText(p.fault).toStdString();
    const auto rows = rowsOf(p.data.lists[1].rows);
    ASSERT_EQ(rows.size(), std::size_t(kRows));
    for (int i : {0, 1, 59999, 60000, 123457, kRows - 1}) {
        EXPECT_EQ(rows[std::size_t(i)].name, QStringLiteral("f%1").arg(i));
        EXPECT_EQ(rows[std::size_t(i)].folder, QStringLiteral("/d%1/").arg(i / 1000));
        EXPECT_EQ(rows[std::size_t(i)].marked, i % 3 == 0);
    }
    // Row i stands on line 19 + i (line 18 is the list's tag).
    const int firstRowLine = 19;
    struct Case {
        int row;
        QByteArray text;
        int faultLine;
        const char* reason;
    };
    const QByteArray date = DateText(kWhen).toUtf8();
    // The cases build on each other in bytes: a bad group at row 200001, then an earlier bad
    // folder at row 150000, which must be the one reported; the third starts again from the good
    // file, so its only fault is the repeated file.
    const Case cases[] = {
        {200001, "x|-/d200/|-     bad|-         5|-" + date + "|-|-True", firstRowLine + 200001, "group number"},
        // Two faults: the earlier one is told.
        {150000, "y|-relative/|-         0|-         5|-" + date + "|-|-True", firstRowLine + 150000, "absolute folder"},
        // The same file as row 10, far away in another part.
        {230000, "f10|-/d0/|-         5|-         5|-" + date + "|-|-True", firstRowLine + 230000, "holds this file already"},
    };
    QByteArray bytes = good;
    // Two files listed twice, their copies in other parts than their first rows: the file whose
    // second row comes first is told; with that row put back, the other.
    {
        QByteArray twice = replaceLine(good, firstRowLine + 230000,
                                       "f10|-/d0/|-         5|-         5|-" + date + "|-|-True");
        twice = replaceLine(twice, firstRowLine + 100000,
                            "f20|-/d0/|-        10|-         5|-" + date + "|-|-True");
        twice = replaceLine(twice, firstRowLine + 170000,
                            "f70|-/d0/|-        35|-         5|-" + date + "|-|-True");
        const SessionParse f = ParseSession(twice);
        ASSERT_EQ(f.status, SessionParse::Status::Fault);
        EXPECT_EQ(f.fault.line, firstRowLine + 100000);
        EXPECT_TRUE(f.fault.reason.contains(QStringLiteral("in line %1").arg(firstRowLine + 20)))
            << f.fault.reason.toStdString();
        twice = replaceLine(twice, firstRowLine + 100000,
                            "f100000|-/d100/|-     50000|-         5|-" + date + "|-|-False");
        const SessionParse g = ParseSession(twice);
        ASSERT_EQ(g.status, SessionParse::Status::Fault);
        EXPECT_EQ(g.fault.line, firstRowLine + 170000);
        EXPECT_TRUE(g.fault.reason.contains(QStringLiteral("in line %1").arg(firstRowLine + 70)))
            << g.fault.reason.toStdString();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Only the duplicate case starts from the good file; the other two keep the faults already
        // put in.
        bytes = replaceLine(c.row == 230000 ? good : bytes, firstRowLine + c.row, c.text);
        const SessionParse f = ParseSession(bytes);
        ASSERT_EQ(f.status, SessionParse::Status::Fault);
        EXPECT_EQ(f.fault.line, c.faultLine);
        EXPECT_TRUE(f.fault.reason.contains(QLatin1String(c.reason))) << f.fault.reason.toStdString();
    }
}

// A large file is looked at for UTF-8 in parts too: one byte that is not UTF-8 far into the
// file makes the whole file Latin-1, so a UTF-8 name near its start reads as its Latin-1 bytes.
TEST(SessionFileTest, OneByteThatIsNotUtf8MakesALargeFileLatin1)
{
    constexpr int kRows = 240000;
    Lists lists = emptyLists();
    for (int i = 0; i < kRows; ++i)
        lists[1]->appendRow(rowData(QStringLiteral("f%1").arg(i), QStringLiteral("/d%1/").arg(i / 1000),
                                    i / 2, 5, kWhen, false));
    // More than 8 MiB, so the file is looked at for UTF-8 in several parts.
    const QByteArray good = write(smallScope(), lists);
    ASSERT_GT(good.size(), 8 << 20); // several parts
    const int firstRowLine = 19;
    const QByteArray date = DateText(kWhen).toUtf8();
    // Row 5 gets a name with a two-byte UTF-8 sequence; the group 2 is 5 / 2, as the other rows
    // have, so the row stays valid.
    const QByteArray early = replaceLine(good, firstRowLine + 5, "caf\xC3\xA9|-/d0/|-         2|-         5|-" + date + "|-|-False");
    const SessionParse utf8 = ParseSession(early);
    ASSERT_EQ(utf8.status, SessionParse::Status::Ok) << SessionFaultText(utf8.fault).toStdString();
    EXPECT_EQ(rowsOf(utf8.data.lists[1].rows)[5].name, QStringLiteral("caf\u00e9"));

    // One byte that is not UTF-8 at row 230000 makes the whole file Latin-1, so row 5 comes back
    // as two characters, one for each of its bytes.
    const QByteArray both = replaceLine(early, firstRowLine + 230000,
                                        "na\xEFve|-/d230/|-    115000|-         5|-" + date + "|-|-False");
    const SessionParse latin1 = ParseSession(both);
    ASSERT_EQ(latin1.status, SessionParse::Status::Ok) << SessionFaultText(latin1.fault).toStdString();
    EXPECT_EQ(rowsOf(latin1.data.lists[1].rows)[5].name, QStringLiteral("caf\u00c3\u00a9"));
    EXPECT_EQ(rowsOf(latin1.data.lists[1].rows)[230000].name, QStringLiteral("na\u00efve"));
}
