#pragma once
// Checking the result rows of a session against the disk before they are shown: a row is a
// promise that its file was found as listed, and files change between saving and loading.
//
// Each row's file is looked up without following a final symbolic link:
//   - gone (no such file, or its folder is gone or no folder): the row is left out;
//   - not a regular file any more, another size or date text, or not checkable (no permission,
//     an unreadable disk): the row moves, unmarked, to the read-error rows (group -3) with the
//     size and date found now where they could be read (a file changed in several lists is
//     one read-error row);
//   - unchanged: the row stays, with its mark and the (device, inode) found now.
// Rows are looked up per folder, on the search's worker threads.

#include "app/sessionfile.h"

#include <functional>
#include <vector>

struct SessionRecheck {
    qint64 gone = 0;
    qint64 changed = 0;                          // moved to readErrors
    std::vector<ResultModel::RowData> readErrors;
};

// Checks and thins the result rows of data. waitStep runs on the calling thread about every
// 20 ms while the workers look, with the rows looked at so far and the number of all rows; it
// returns false to cancel. Returns false (data may then hold fewer rows than before, and must
// not be used) when cancelled.
bool RecheckSessionRows(SessionData& data, SessionRecheck& out,
                        const std::function<bool(qint64 done, qint64 total)>& waitStep = {});
