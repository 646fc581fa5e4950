#pragma once
// The CSV export of a result list: a header line of column captions, then one line per row in
// the list's present order. UTF-8 without byte-order mark, CR LF after every line.
//
// Header and rows share one set of columns: "Name" and "In Folder" always, then every further
// column that is visible, in column order; a row that lacks a cell (a version on a row without
// one) gives an empty field, so every line has the header's number of fields. Fields follow
// RFC 4180: the name and the folder are always quoted; any other field only when it holds a
// comma, a double quote, CR or LF; a double quote inside a quoted field is doubled. Numbers,
// dates and versions lose their aligning blanks. Names are written as they are, also those that
// begin with "=", "+", "-" or "@": the export promises the real names.

#include "results/resultmodel.h"
#include "app/sessionfile.h"

#include <QByteArray>
#include <array>
#include <vector>

// The exported columns: 0 and 1, then each column c from 2 to 5 with visible[c].
std::vector<int> CsvColumns(const std::array<bool, ResultModel::kColumnCount>& visible);

// Appends one field to out, quoted when always or when it needs quotes.
void AppendCsvField(QByteArray& out, QStringView text, bool alwaysQuote);

// The header line (with its CR LF) from the list's captions without sort marks.
QByteArray CsvHeaderLine(const ResultModel& list, const std::vector<int>& columns);

// Writes the header and every row of list to sink, in pieces of about a megabyte. False when
// the sink refused bytes.
bool WriteCsv(const ResultModel& list, const std::vector<int>& columns, const SessionSink& sink);
