#pragma once
// Small helpers to take paths apart, probe the file system, write sizes as text, wait while
// events run and read multi-line texts from the string table (QtCore alone; the helpers on
// controls are in widgetutil.h). Paths use "/" as separator; the splitters look only at the
// last "/" and the last ".", and a "." starts an extension only when it comes after the last
// "/". Nothing here checks that a path exists unless its name says so.

#include <QString>
#include <QDateTime>
#include <QVariant>
#include <exception>

// Reports an exception that reached a routine's failure path through ReportError, with the
// string-table caption captionId (fallback when the table lacks it) and the exception's number
// (AppError's own, 7 for memory exhaustion, else 75). Never throws.
void ReportFailure(const std::exception& e, int captionId, const QString& fallbackCaption);

// Parts selected by FileNameParts, added together.
enum FileNamePart : int {
    fnBaseName = 1,
    fnExtension = 2,
    fnFolder = 4,
};

// The parts of path selected by flags, joined in the order folder, base name, extension. The
// folder part keeps its trailing "/"; the extension comes with its "." when flag 1 or 4 is
// given too. Flags 1 + 2 give the name after the last "/" unchanged; 4 alone the folder part;
// 2 alone the extension without ".". A name without "." has no extension.
QString FileNameParts(const QString& path, int flags);

// The text after the last "/"; the whole text when it holds none.
QString GetFileName(const QString& path);
// The file name without its extension (see above for where an extension starts).
QString GetBaseName(const QString& path);
// The text up to and including the last "/"; "" when it holds none.
QString GetFilePath(const QString& path);
// The extension without its "."; "" when the name has none.
QString GetFileExt(const QString& path);

// text followed by suffix, unless text already ends with it (exact comparison). An empty text
// gives the suffix alone.
QString EnsureSuffix(const QString& text, const QString& suffix);

// The text before the first NUL character; the whole text when it holds none.
QString UpToNul(const QString& text);

// The length in bytes of the regular file at path (64-bit), or -1 on any failure (missing,
// not a regular file, no access). Never 0 for a failure. Reports nothing.
qint64 GetFileLen(const QString& path);

// True when path is an existing regular file, or, with "*" / "?" in its last component, when a
// regular file there matches. False for folders, FIFOs, sockets, devices and "".
bool FileExists(const QString& path);

// True when path is an existing regular file or folder (wildcards allowed as above); false
// for "" and for FIFOs, sockets and devices.
bool DirExists(const QString& path);

// True when no regular file lies directly in folder; sub-folders are not looked at, so a folder
// holding only sub-folders is empty. A missing or unlistable folder also counts as empty.
bool IsEmptyDir(const QString& folder);

// True when value converts to a date (text in the user's date format, ISO or "yyyy/mm/dd"
// forms, with or without a time; or a date value). Numbers are not dates.
bool IsValidDate(const QVariant& value);
// The date and time of value as IsValidDate reads it; an invalid QDateTime when it is none.
QDateTime ParseUserDate(const QString& text);

// A byte count as text: up to 1024 "<n> Bytes" (also for negative counts); then "0.00 KB",
// "MB" or "GB" with two decimals and the user's decimal separator, one step per factor 1024 (a
// step is taken only above 1024, so 1048576 is "1024.00 KB"); "" above 1024 GB.
QString FormatSize(qint64 byteCount);

// Waits for seconds while pending window events run. Measured on a steady clock, so a change
// of the time of day (midnight, clock adjustment) neither ends nor stretches it.
void Wait(double seconds);

// Stand-in for the Windows folder on Linux (see platform::systemFolder): "/usr", no trailing
// "/".
QString MyGetWinDir();

// The string-table text number id with every backslash-n replaced by CR LF. Throws
// StringTableError for a missing entry, like LoadResString.
QString LoadResStringCrLf(int id);
