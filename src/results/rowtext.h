#pragma once
// The texts of a result row. Numbers are right-aligned in 10 characters and dates are written
// from the year down, so that the texts read well in a column; the lists themselves sort by the
// raw values, not by these texts.

#include <QString>
#include <cstdint>
#include <limits>

class ResultModel;

// The modification time of a file whose date could not be read.
inline constexpr std::int64_t kNoDate = std::numeric_limits<std::int64_t>::min();

// "Duplicate #" text: " " for a file in no group (-1); any other value in decimal, right-aligned
// by leading spaces to 10 characters (a longer number is simply longer): -3 gives 8 spaces + "-3".
QString GroupNoText(std::int64_t dupNo);

// "Size (Bytes)" text: decimal, right-aligned to 10 characters (-1 for a vanished file).
QString SizeText(std::int64_t size);

// "Date Modified" text of a time in seconds since the epoch, in local time, as
// "yyyy/MM/dd hh:mm:ss"; "" for kNoDate.
QString DateText(std::int64_t secsSinceEpoch);

// Parses the three texts above back. Each returns false (and leaves out unchanged) for a text
// that none of the formatters could have written. GroupNoText " " (or "") reads as -1, a
// DateText "" as kNoDate.
bool ParseGroupNoText(const QString& text, std::int64_t& out);
bool ParseSizeText(const QString& text, std::int64_t& out);
bool ParseDateText(const QString& text, std::int64_t& out);

// The sort key of a version text: the text split at every "."; each piece that is a number
// written with at least four digits (zero-padded on the left, a longer one not cut), any other
// piece kept as it is; the pieces joined without separator. "3.02.00.49" gives
// "0003000200000049"; "" gives "". Compared as text, keys of versions with up to four digits per
// part order like the versions.
QString VerSortKey(const QString& sVer);

// File name of a path: the part after its last "/" (the whole text when there is none).
QString ResultFileName(const QString& path);
// Folder of a path: the part up to and including its last "/" ("" when there is none).
QString ResultFolder(const QString& path);

// A name or folder as a list shows it: each control character (line feed, carriage return, tab,
// escape, delete...) becomes its visible picture (U+2400 to U+2421), so that "a\rb" neither reads
// as "ab" nor breaks the row, and each byte of a name that is not UTF-8 reads "\xHH"
// (platform::visibleText). The text itself, as the file system holds it, is unchanged.
QString VisibleNameText(const QString& text);

// Whether two file names are the same name for the same-name search (equal SameNameKey), with
// their extensions when withExt is true, otherwise without them (the part from the last "." on;
// a name without "." is its own base name). Exactly when CompFileName finds them equal.
bool SameFileName(QStringView name1, QStringView name2, bool withExt);

// Whether the same-name groups of list m compare names with their extensions: as the search
// or the session that filled the list did (each run and each session load says so), or with
// them for a list that does not say.
bool NamesWithExtension(const ResultModel& m);
