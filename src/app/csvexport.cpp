/*
 * Turns a ResultModel into CSV bytes. CsvColumns picks the columns, CsvHeaderLine writes their
 * captions, and WriteCsv walks every row in the list's order. Fields go through AppendCsvField
 * into one buffer, which is handed to the sink each time it reaches kChunk bytes, and once more at
 * the end.
 */
#include "app/csvexport.h"

#include "app/localtimetext.h"

#include "platform/nativepath.h"

namespace {

// The buffer is checked only after a whole row, so a piece sent to the sink may run past this by
// up to one row.
constexpr qsizetype kChunk = 1 << 20;

bool needsQuotes(QStringView s)
{
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n')
            return true;
    }
    return false;
}

void appendNumber(QByteArray& out, qint64 v) { out.append(QByteArray::number(v)); }

} // namespace

std::vector<int> CsvColumns(const std::array<bool, ResultModel::kColumnCount>& visible)
{
    // Name and folder always come first; visible[0] and visible[1] are never read.
    std::vector<int> cols{ResultModel::colName, ResultModel::colFolder};
    for (int c = ResultModel::colGroup; c < ResultModel::kColumnCount; ++c)
        if (visible[std::size_t(c)])
            cols.push_back(c);
    return cols;
}

void AppendCsvField(QByteArray& out, QStringView text, bool alwaysQuote)
{
    if (!alwaysQuote && !needsQuotes(text)) {
        out.append(text.toUtf8());
        return;
    }
    out.append('"');
    // Example: a"b becomes "a""b". The text is copied for the replace only when it holds a quote.
    if (text.contains(QLatin1Char('"')))
        out.append(text.toString().replace(QLatin1String("\""), QLatin1String("\"\"")).toUtf8());
    else
        out.append(text.toUtf8());
    out.append('"');
}

QByteArray CsvHeaderLine(const ResultModel& list, const std::vector<int>& columns)
{
    QByteArray out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i)
            out.append(',');
        AppendCsvField(out, list.baseCaption(columns[i]), false);
    }
    out.append("\r\n");
    return out;
}

bool WriteCsv(const ResultModel& list, const std::vector<int>& columns, const SessionSink& sink)
{
    QByteArray buf = CsvHeaderLine(list, columns);
    buf.reserve(kChunk + 4096);
    LocalTimeText clock;
    const int n = list.count();
    for (int r = 0; r < n; ++r) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i)
                buf.append(',');
            switch (columns[i]) {
            case ResultModel::colName:
                AppendCsvField(buf, platform::escapeNonUtf8(list.nameView(r)), true);
                break;
            case ResultModel::colFolder:
                AppendCsvField(buf, platform::escapeNonUtf8(list.folder(r)), true);
                break;
            case ResultModel::colGroup:
                // -1 means the row has no group. The field stays empty, but its comma is still
                // written, so the field count holds.
                if (list.groupNo(r) != -1)
                    appendNumber(buf, list.groupNo(r));
                break;
            case ResultModel::colSize:
                appendNumber(buf, list.size(r));
                break;
            case ResultModel::colDate:
                clock.append(buf, list.modified(r));
                break;
            case ResultModel::colVersion:
                if (list.hasVersion(r))
                    AppendCsvField(buf, list.versionText(r).trimmed(), false);
                break;
            }
        }
        buf.append("\r\n");
        // A refused piece stops the export at once: later rows are never written and false is
        // returned.
        if (buf.size() >= kChunk) {
            if (!sink(QByteArrayView(buf)))
                return false;
            buf.clear();
        }
    }
    // An empty buffer means every byte was already sent. A list with no rows still sends its
    // header line here.
    return buf.isEmpty() || sink(QByteArrayView(buf));
}
