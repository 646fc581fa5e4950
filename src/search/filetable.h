#pragma once
// The file table: one compact record per candidate file of a search run. Filled by the run,
// sorted in place by the phases, grouped by the content comparison and read by the listing.
// Heads (the first bytes of a file) are not kept here: the head-run comparison reads them into
// a side buffer for the range that needs them and frees it afterwards.

#include <QString>
#include <cstdint>
#include <vector>

// Values of FileRec::DupNo. 0 or more is the file-table index of the group's leader.
enum DupNoCode : std::int32_t {
    dnNone = -1,      // in no group
    dnDropped = -2,   // set aside during one comparison chunk; never survives the chunk
    dnReadError = -3, // could not be opened or read
};

struct FileRec {
    QString Path;             // full path; the key under which the file collection held it
    std::int64_t Size = -1;   // bytes; -1 when the file had vanished when it was measured
    std::int32_t DupNo = dnNone;
    bool SrchTarget = false;  // found under a path-list row that is a search target
};

using FileTable = std::vector<FileRec>;

// The program-wide file table of the running search (empty outside a search).
FileTable& FileArr();
