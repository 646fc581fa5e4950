#pragma once
// Loading the path list into the run's file collection: one walk per include row of the
// requested kind (search target or not), all patterns of a row in one pass.

#include "search/pathrow.h"

#include <functional>

class colFiles;
class ExclusionSet;

struct PathListLoad {
    const PathRows* rows = nullptr;  // the path list, in list order
    bool hidden = true;              // "Hidden Folders and Files" is ticked
    // Called with the row index (0-based) before a row is walked, so the list can show it as
    // the selected row. Optional.
    std::function<void(int)> selectRow;
};

// Walks the include rows whose Search Target column reads "Yes" (IsSrchTarget true) or does not
// (false) into SrchFile, skipping what ProtectDir excludes. A row whose text matches an
// exclusion key, or whose folder lies in a protected folder, is not walked. After each row of
// the pass (walked or not) the progress bar goes to the share of rows handled. Does not test
// StopFlag itself: after a cancel every remaining row still starts a walk, which stops at its
// first entry. A failure (a size text that is no number) is reported with the caption
// "LoadPathList Error" and ends the pass; rows already walked stay in the collection.
void LoadPathList(colFiles& SrchFile, const ExclusionSet& ProtectDir, bool IsSrchTarget,
                  const PathListLoad& list);

// True when any row of the list is an exclusion row.
bool AnyExclusionRow(const PathRows& rows);

// The exclusion keys of the exclusion rows, in list order: the row's folder followed by each of
// its ";"-separated patterns, trimmed; empty parts are skipped, and a row with no pattern at all
// gives the folder followed by "*", which excludes the whole folder.
QStringList ExclusionKeys(const PathRows& rows);
