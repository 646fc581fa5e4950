#pragma once
// The search phases: same file name, zero size, duplicates, non-duplicates and truncated
// files. Each walks the file table, forms runs of alike records, has them compared where
// needed, and hands the records it lists to the sink: its own result list, and unreadable files
// to rfReadErrors. They reach the user only through the run's observer (progress, boxes, log)
// and the status callback, and follow the run's cancel request.

#include "search/filetable.h"
#include "search/resultsink.h"

#include <QString>
#include <cstdint>
#include <functional>

struct RunContext;

// What the phases of one run work on.
struct SrchEnv {
    const RunContext& run;          // observer, options and worker threads of the run
    FileTable& table;               // the run's file table
    ResultSink& sink;               // where listed records go
    std::int64_t n = 0;             // number of collected files, for the progress texts
    bool isAllSrchTarget = false;   // every path-list row is a search target: no filtering
    // Shows a text in the status panel (msgBar); may be empty.
    std::function<void(const QString&)> showStatus;
    // Hides (false) a result list while a phase adds its rows and shows it again (true); may
    // be empty.
    std::function<void(int list, bool visible)> showList;
    // Records the phases handed on to a comparison or listed as runs (stage figures).
    std::int64_t candidates = 0;
};

// Same-file-name phase (call only when "Same File Name" is selected and n >= 2): sorts the
// whole table by file name and lists every run of equal names (with extensions when
// the options say so) that holds a search target into rfSameName, codes left dnNone.
void SrchSameName(SrchEnv& env);

// Zero-size phase, on the size-sorted table: lists the search-target records of size 0 or less
// into rfZeroSize when listZeroSize; returns StartIdx, the index of the first record larger
// than 0 (the table size when there is none). Does not follow the cancel request.
std::int64_t SrchZeroSize(SrchEnv& env, bool listZeroSize);

// Duplicate phase, on the table sorted by cfpSize (cfpSizeName when duplicates need the same
// name):
// groups runs of equal key from StartIdx on by content (by size alone when the options do not
// compare content), runs of 255 or more through SrchPortion; then, when listDuplicates, lists grouped
// records into rfDuplicates and read errors into rfReadErrors. Exact comparisons of the shorter
// runs run several at a time on worker threads (CompFileCntMany); everything that reaches the
// user stays on the calling thread.
void SrchDupFiles(SrchEnv& env, std::int64_t StartIdx, bool listDuplicates);

// Non-duplicate phase (after the duplicate phase): lists every record from StartIdx on that
// is in no group (dnNone or dnReadError) into rfNonDuplicates.
void SrchNonDupFiles(SrchEnv& env, std::int64_t StartIdx);

// Truncated-file phase, on the size-sorted table whose codes are all dnNone: groups the files
// of 20480 bytes or more by head and by content (a smaller file with the larger files that
// begin with all of it), lists them into rfTruncated and read errors into rfReadErrors.
void SrchFilePortions(SrchEnv& env);
