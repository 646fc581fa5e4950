#pragma once
// Checking a path-list row before it goes into the list. The Add button, the session file and
// batch mode all add rows through CheckPathRow, so a row in the list has always passed the same
// checks: a file type for an include row, an existing folder, no equal row, size limits that
// are empty or whole numbers from 0 to 2147483647 with the maximum not below the minimum, and a
// date that reads back as the same date.

#include "search/pathrow.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class ProtectedFolders;

// What the editors of the path page hold (or what a session or batch file gives for a row).
struct PathRowInput {
    QString path;           // the folder as typed; "/" is added unless it ends with one
    QString ext;            // the file types as typed: patterns separated by ";"
    bool exclude = false;   // an exclusion row (only folder and file types count)
    bool subDir = true;     // sub-folders are searched
    QString minSz;          // KB as typed; "" = no minimum
    QString maxSz;          // KB as typed; "" = no maximum
    QString date;           // "" or a date as typed
    bool srchTarget = true; // the row is a search target ("Search Target" chosen)
};

// Which message applies. Every outcome but Ok stops the adding.
enum class PathRowOutcome {
    Ok,            // add check.row (see the advice flags)
    NoFileType,    // "Please input file type." (include row with empty file types)
    SlashInFileType, // the file types hold "/", which no file name can contain
    FolderMissing, // "Path '<path>' does not exist and is not added."
    Duplicate,     // an equal row is in the list already: no message
    MinNegative,   // "Min. file size cannot be negative."
    MaxNegative,   // "Max. file size cannot be negative."
    MinInvalid,    // "Invalid file size." for the minimum box
    MaxInvalid,    // "Invalid file size." for the maximum box
    WrongSize,     // "Max File Size(<max>) must be greater than Min File Size(<min>)."
    BadDate,       // "Please input a valid date. e.g. 2 Jul 2003"
};

struct PathRowCheck {
    PathRowOutcome outcome = PathRowOutcome::Ok;
    PathRow row;                  // the row to append when outcome is Ok
    QString folder;               // the absolute folder with its trailing "/"
    bool wholeDrive = false;      // Ok include row whose folder is the mount root of a local disk
    bool protectedFolder = false; // Ok include row whose folder is a protected system folder
};

// What the check asks of the file system. Tests give their own.
struct PathRowProbes {
    std::function<bool(const QString&)> dirExists;   // folder exists
    std::function<bool(const QString&)> isHardDrive; // folder is the mount root of a local disk
    // The protected folders, made on first need (asked only for an include row that passed).
    std::function<const ProtectedFolders&()> protectedFolders;
    // Folder against which a relative folder is made absolute; "" = the current folder.
    QString currentDir;
};

// The probes over the real file system and mount table.
PathRowProbes SystemPathRowProbes(std::function<const ProtectedFolders&()> protectedFolders);

// Checks input against the rows already in the list, in this order: file type (include rows),
// no "/" in the file types (any row), folder exists, no equal row (exact row text, include or exclusion), then for include rows
// the two size boxes, the size order and the date. A relative folder is made absolute against
// probes.currentDir. An Ok include row carries the date written back by RowDateText, "Yes"/"No"
// for sub-folders and search target, and the advice flags. Never shows anything.
PathRowCheck CheckPathRow(const PathRowInput& input, const PathRows& existing,
                          const PathRowProbes& probes);

// The message of SlashInFileType.
QString SlashInFileTypeText();

// Shows the message box of a stopping outcome through platform::ui() (texts from the string
// table); nothing for Ok and Duplicate.
void ShowPathRowMessage(PathRowOutcome outcome, const PathRowInput& input);

// The folder of a typed path: a trailing "/" added unless present, a relative folder made
// absolute against currentDir ("" = the current folder) and cleaned of "." and "..".
QString RowFolder(const QString& typed, const QString& currentDir = QString());

// A size box's text as the checks read it.
enum class SizeTextCheck { Ok, Negative, Invalid };
// "" or a number that converts to a signed 32-bit whole number (a fraction rounds to the
// nearest, a half to the even one) and is not negative. Negative: the number the text starts
// with (leading blanks skipped) is below 0. Invalid: no number, or too large.
SizeTextCheck CheckSizeText(const QString& text);
// The value of a size text as a signed 32-bit whole number; nullopt for "" and for a text that
// does not convert.
std::optional<qint32> SizeTextValue(const QString& text);
// The number a text starts with (leading blanks skipped), 0 when it starts with none.
double LeadingNumber(const QString& text);

// Reads a row's date text the way the folder walk does; invalid when it is no date.
QDateTime ReadRowDate(const QString& text);
// A date (and a time other than midnight) as row text: the regional short form with a
// four-digit year, so that reading it back never moves it into another century. When that text
// would not read back as the same moment, the form "yyyy-MM-dd" ("yyyy-MM-dd hh:mm:ss").
QString RowDateText(const QDateTime& when);
QString RowDateText(const QDate& day);
