#pragma once
// Loading the path list into the run's file collection: one walk per include row of the
// requested kind (search target or not), all patterns of a row in one pass.

#include "search/scoperow.h"

#include <functional>

class CancelToken;
class colFiles;
class ExclusionSet;
struct ProgressState;

struct PathListLoad {
    const ScopeRows* rows = nullptr; // the path list, in list order
    bool hidden = true;              // "Hidden Folders and Files" is ticked
    // Called with the row index (0-based) before a row is walked, so the list can show it as
    // the selected row. Optional.
    std::function<void(int)> selectRow;
    // Where the walk writes its progress text and the pass its bar. Required.
    ProgressState* progress = nullptr;
    // The run's cancel request; none: never cancelled.
    const CancelToken* cancel = nullptr;
    // Tells of a failure (an error number and a caption); optional.
    std::function<void(int number, const QString& caption)> report;
    // Tells of a folder that could not be opened or listed (its path and the error number);
    // optional.
    std::function<void(const QString& folder, int err)> unreadableFolder;
    // Tells of a folder passed over on purpose (a pseudo file system, a layer of an overlay
    // whose merged folder the run reaches): its path and why; optional.
    std::function<void(const QString& folder, const QString& why)> folderSkipped;
};

// Walks the include rows that are search targets (IsSrchTarget true) or are not (false) into
// SrchFile, skipping what ProtectDir excludes and the layer folders of every overlay whose
// merged folder an include row of the list (of either kind) reaches (overlaylayers.h, read from
// the mount table at each call). A row whose text matches an exclusion key, or
// whose folder lies in a protected folder, is not walked. After each row of the pass (walked or
// not) the progress bar goes to the share of rows handled. Does not test the cancel request
// itself: after a cancel every remaining row still starts a walk, which stops at its first
// entry. A row whose size text did not read (ScopeRowFault::Size) is reported with the caption
// "LoadPathList Error" and ends the pass; rows already walked stay in the collection.
void LoadPathList(colFiles& SrchFile, const ExclusionSet& ProtectDir, bool IsSrchTarget,
                  const PathListLoad& list);

// True when any row of the list is an exclusion row.
bool AnyExclusionRow(const ScopeRows& rows);

// The exclusion keys of the exclusion rows, in list order: the row's folder followed by each of
// its patterns; empty patterns are skipped, and a row with no pattern at all gives the folder
// followed by "*", which excludes the whole folder. A folder reached through a symbolic link is
// excluded under its real path as well.
QStringList ExclusionKeys(const ScopeRows& rows);
