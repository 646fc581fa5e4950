#include <gtest/gtest.h>

#include "results/rowtext.h"
#include "app/csvexport.h"
#include "platform/nativepath.h"

namespace {

// A strict RFC 4180 reader: records of fields, CR LF after every record; a quoted field may hold
// commas, CR, LF and doubled quotes; a quote anywhere else is an error.
bool readCsv(const QByteArray& bytes, QList<QStringList>& records)
{
    records.clear();
    const QString t = QString::fromUtf8(bytes);
    qsizetype i = 0;
    const qsizetype n = t.size();
    QStringList rec;
    while (i < n) {
        QString field;
        if (t[i] == '"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return false;
                if (t[i] == '"') {
                    if (i + 1 < n && t[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += t[i++];
            }
        } else {
            while (i < n && t[i] != ',' && t[i] != '\r' && t[i] != '\n') {
                if (t[i] == '"')
                    return false;
                field += t[i++];
            }
        }
        rec << field;
        if (i < n && t[i] == ',') {
            ++i;
            continue;
        }
        if (i + 1 < n && t[i] == '\r' && t[i + 1] == '\n') {
            i += 2;
            records << rec;
            rec.clear();
            continue;
        }
        return false; // a record must end with CR LF
    }
    return rec.isEmpty();
}

QByteArray exportAll(const ResultModel& m, const std::vector<int>& cols)
{
    QByteArray out;
    EXPECT_TRUE(WriteCsv(m, cols, [&out](QByteArrayView b) {
        out.append(b);
        return true;
    }));
    return out;
}

TEST(CsvExportTest, EveryRecordHasTheHeadersFieldsAndTheRowTexts)
{
    ResultModel m;
    const QStringList names = {"plain.txt", "a,b", "say \"hi\"", "=1+1", "+x", "-x", "@x",
                               "line\nbreak", "cr\rname", "  blanks  ",
                               QString::fromUtf8("\xd0\xb6\xe6\x97\xa5")};
    qint64 i = 0;
    for (const QString& n : names) {
        ResultModel::RowData r;
        r.name = n;
        r.folder = i % 2 ? "/data/a,b \"q\"/" : "/data/";
        r.group = i % 3 == 0 ? -1 : i;
        r.size = i * 1000;
        r.modified = i == 2 ? kNoDate : 1700000000 + i * 3600;
        if (i % 2) {
            r.hasVersion = true;
            r.version = i == 3 ? "1,2" : "1.0.0.7";
            r.versionKey = VerSortKey(r.version);
        }
        ASSERT_TRUE(m.appendRow(r));
        ++i;
    }
    m.setTag("Ver");
    m.sortBy(ResultModel::colName, 0); // the caption carries the sort mark; the header does not

    // The folder column hidden, the version shown: the folder is still the second field.
    std::array<bool, ResultModel::kColumnCount> visible{true, false, true, true, true, true};
    const std::vector<int> cols = CsvColumns(visible);
    EXPECT_EQ(cols, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    QList<QStringList> recs;
    const QByteArray bytes = exportAll(m, cols);
    ASSERT_TRUE(readCsv(bytes, recs)) << bytes.constData();
    ASSERT_EQ(recs.size(), m.count() + 1);
    EXPECT_EQ(recs[0], (QStringList{"Name", "In Folder", "Duplicate #", "Size (Bytes)",
                                    "Date Modified", "File version"}));
    for (int r = 0; r < m.count(); ++r) {
        QStringList want;
        for (int c : cols)
            want << (c <= ResultModel::colFolder ? m.cellText(r, c) : m.cellText(r, c).trimmed());
        EXPECT_EQ(recs[r + 1], want) << r;
    }
    EXPECT_TRUE(bytes.startsWith("Name,In Folder,"));
    EXPECT_TRUE(bytes.contains("\"=1+1\",\"/data/a,b \"\"q\"\"/\""));

    // Hidden size and group columns leave their fields out of every line.
    visible = {true, true, false, false, true, false};
    const std::vector<int> few = CsvColumns(visible);
    ASSERT_TRUE(readCsv(exportAll(m, few), recs));
    for (const QStringList& rec : recs)
        EXPECT_EQ(rec.size(), 3);
    EXPECT_EQ(recs[0], (QStringList{"Name", "In Folder", "Date Modified"}));

    // An empty list gives the header line alone.
    ResultModel empty;
    EXPECT_EQ(exportAll(empty, few), "Name,In Folder,Date Modified\r\n");
}

} // namespace

// A name or folder that is not UTF-8 is exported in its escaped form, so the file stays UTF-8
// and the bytes can be told apart.
TEST(CsvExportTest, NamesThatAreNotUtf8AreWrittenEscaped)
{
    ResultModel m;
    ResultModel::RowData r;
    r.name = platform::fromNative("caf\xe9.txt");
    r.folder = platform::fromNative("/old/\xff/");
    r.size = 1;
    r.modified = kNoDate;
    ASSERT_TRUE(m.appendRow(r));
    const QByteArray out = exportAll(m, {ResultModel::colName, ResultModel::colFolder});
    EXPECT_TRUE(QByteArrayView(out).isValidUtf8());
    EXPECT_TRUE(out.endsWith("\"//caf\\xe9.txt\",\"///old/\\xff/\"\r\n")) << out.constData();
}
