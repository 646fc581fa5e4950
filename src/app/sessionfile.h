#pragma once
// Search session files ("*.Varnelo"): the format, its writer and its strict reader. No widget
// here: the main window hands the writer its scope and result lists and fills itself from what
// the reader returns (frmmainsession.cpp).
//
// The format. UTF-8 text without byte-order mark; every line, the last one included, ends with
// CR LF. One value per line:
//   line 1        the version: "3.0.0" (written; "1.2.0" is read too)
//   lines 2-6     whether each search type is chosen (Zero Size, Duplicates, Same File Name,
//                 Truncated, Non-duplicates): "True" / "False"
//   line 7        SameDupExactMatch as a number: not 0 = exact comparison
//   lines 8, 9    "Hidden Folders and Files" and "Protect System Folder" as numbers (0 clear)
//   line 10       P, the number of path-list rows, then P rows:
//                   include row:   text|-Sub-folder|-Min. Size|-Max. Size|-Date|-Search Target|-True
//                   exclusion row: text|-Sub-folder|-False
//   next          IncludeResult: "True" when the result rows follow ("1.2.0": no such line)
//   next          the number of result blocks (5), then per block (lists 0 to 4):
//                   the count of rows (0 when IncludeResult is false), the list's tag ("Ver" or
//                   ""), and the rows:  name|-folder|-group|-size|-date[|-version]|-key|-mark
//                   (texts exactly as the list shows them; key: the version sort key in a list
//                   tagged "Ver", else empty; mark "True" / "False").
// Numbers are written " 5 " and "-1 " (blank or minus, digits, blank); texts as they are, with
// no quoting. A "1.2.0" path row is its text with up to five sub-items, always an include row.
//
// Since nothing is quoted, a text holding "|-", CR or LF cannot be written: a result row with
// one is left out (and counted), a path row with one stops the writing before any byte.
//
// Reading is strict: the first thing that does not fit the format is a fault of its line, and
// the reader returns that fault instead of any data. It accepts a byte-order mark, LF line
// ends, and reads a file that is not valid UTF-8 as Latin-1.

#include "app/filereadall.h"
#include "results/listkinds.h"
#include "results/resultmodel.h"
#include "search/pathrow.h"
#include "search/pathrowcheck.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// The result lists that go into a session (ListKind::inSession: lists 0 to 4), block i holding
// list i.
inline constexpr int kSessionLists = SessionListCount();

// What a session holds besides the result rows.
struct SessionScope {
    std::array<bool, kSrchTypeCount> srchTypes{}; // items of the search-type list, in list order
    int exactMatch = 1;     // SameDupExactMatch when saved (not 0: exact comparison)
    int hidden = 0;         // chkHidden (0 clear, anything else ticked)
    int protectWinDir = 0;  // chkProtectWinDir
    PathRows pathRows;
    bool includeResult = false;
};

struct SessionList {
    QString tag; // "Ver" or ""
    // The rows as a list keeps them (ResultModel::appendBlock takes them over): ids and colours
    // are not given yet, dev and ino are 0 until the re-check finds the files.
    ResultRowBlock rows;
};

// A session as read.
struct SessionData : SessionScope {
    QString version;                // "3.0.0" or "1.2.0"
    int blockCount = 0;             // result blocks in the file (0 to 5)
    std::array<SessionList, kSessionLists> lists;
    // Path rows (indexes into pathRows) whose folder did not exist when read, and whose date
    // this locale could not read; both are kept as they stand.
    std::vector<int> missingFolders;
    std::vector<int> unreadableDates;
};

// ---- Writing ------------------------------------------------------------------------------

// Receives the bytes of the file in order; returns false to stop the writing.
using SessionSink = std::function<bool(QByteArrayView bytes)>;

struct SessionWriteReport {
    bool sinkFailed = false;   // the sink refused bytes
    int badPathRow = -1;       // the first path row that cannot be written (nothing was written)
    qint64 rowsLeftOut = 0;    // result rows left out for "|-", CR or LF in a text
    QString firstLeftOut;      // the full path of the first of them
    bool ok() const { return !sinkFailed && badPathRow < 0; }
};

// Writes a "3.0.0" session of scope and the lists (null entries count as empty lists; rows only
// when scope.includeResult) to sink, in pieces of about a megabyte.
SessionWriteReport WriteSession(const SessionScope& scope,
                                const std::array<const ResultModel*, kSessionLists>& lists,
                                const SessionSink& sink);

// True when text can stand in a field of a session line (no "|-", CR or LF).
bool SessionFieldOk(QStringView text);

// ---- Reading ------------------------------------------------------------------------------

// GetNextLine: the next line of text from pos (a byte offset, 0 at the start; moved past the
// line and its end). A line ends at LF; a CR before it is not part of the line. False, pos
// unchanged, when no complete line is left: a last line without its line end is never returned.
bool GetNextLine(QByteArrayView text, qsizetype& pos, QByteArrayView& line);

struct SessionFault {
    int line = 0;      // 1-based line of the file
    QString reason;    // what is wrong there
    int number = 0;    // error number: 62 when the file ends early, 13 otherwise
};

struct SessionParse {
    enum class Status { Ok, WrongVersion, Fault, Cancelled };
    Status status = Status::Fault;
    QString versionLine;  // the first line as read (for the version box)
    SessionFault fault;   // Status::Fault
    SessionData data;     // Status::Ok only; otherwise empty
};

struct SessionParseOptions {
    // Checks of the path rows; dirExists is asked only to note missing folders (a missing
    // folder is kept: its disk may be unmounted). Defaults: nothing is missing.
    std::function<bool(const QString& folder)> dirExists;
    // Called every few thousand result rows with the block (0-based), the number of blocks, the
    // rows read of it and its count; returns false to cancel the reading.
    std::function<bool(int block, int blocks, qint64 done, qint64 count)> step;
    // What the file's reader found of its text (FileReadAll); looked at here when empty.
    std::optional<TextFacts> text;
};

// Reads a whole session file's bytes.
SessionParse ParseSession(QByteArrayView bytes, const SessionParseOptions& options = {});

// The description of a fault for the failure box: "line 12: <reason>".
QString SessionFaultText(const SessionFault& fault);
