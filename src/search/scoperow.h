#pragma once
// The search scope in typed form. The path list, the session file and the batch file keep a
// row as the texts the list shows (PathRow); a search reads each row once, through
// ParseScopeRow, into a ScopeRow, and never looks at those texts again.

#include "search/pathrow.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <limits>
#include <vector>

// A text of the row that did not read. The search reports it where it meets the row: a size
// that is no number ends the loading pass ("LoadPathList Error"), a date that is no date takes
// no file from the row ("LoadFiles Error."). Rows added through CheckPathRow never carry one.
enum class ScopeRowFault { None, Size, Date };

struct ScopeRow {
    static constexpr std::int64_t kNoMaxBytes = std::numeric_limits<std::int64_t>::max();

    QString folder;          // the folder with its trailing "/", as the row names it
    QStringList patterns;    // the file patterns, each trimmed; an empty one matches nothing;
                             // none at all when the row names no pattern
    bool recursive = true;   // sub-folders are searched
    // A file is taken when minBytes <= its length <= maxBytes.
    std::int64_t minBytes = 0;
    std::int64_t maxBytes = kNoMaxBytes;
    QDateTime since;         // files modified at or after it (whole seconds); invalid: no limit
    bool target = false;     // a search-target row (never an exclusion row)
    bool exclude = false;    // an exclusion row: only folder and patterns count
    ScopeRowFault fault = ScopeRowFault::None;

    // The folder followed by the patterns joined with ";": the row as exclusion keys see it.
    QString Spec() const { return folder + patterns.join(QLatin1Char(';')); }
};

using ScopeRows = std::vector<ScopeRow>;

// Reads one row of the path list. yes is the list's word for a ticked column (string 3000,
// "Yes"); a sub-folder or search-target column reads as ticked exactly when it equals yes.
// The row text is split at its last "/" into the folder and the ";"-separated patterns. The
// size columns hold KB as typed ("" = no limit; a fraction goes to the nearest whole number, a
// half to the even one; the user's number format or the C one) and become the byte range of
// the files whose length in whole KB (FolderWalk::SizeInKB) lies within those limits; a
// negative minimum is no limit, a negative maximum other than -1 takes no file. The date
// column reads as FolderWalk::ParseModDate does ("" or blanks = no limit). An exclusion row
// reads its folder and patterns only. Never fails: a text that does not read sets fault.
ScopeRow ParseScopeRow(const PathRow& row, const QString& yes);

// Every row of the list in list order, read by ParseScopeRow.
ScopeRows ParseScopeRows(const PathRows& rows, const QString& yes);

// The byte range of a KB limit pair as the size columns give it (-1 = no limit).
std::int64_t MinBytesOfKB(std::int64_t minKB);
std::int64_t MaxBytesOfKB(std::int64_t maxKB);
