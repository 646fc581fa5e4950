#pragma once
// Content comparison: decides which files of a run of alike candidates have the same content
// (or, for truncated files, begin with the whole content of a smaller file) and writes the
// outcome into their group codes.

#include "search/filetable.h"

#include <QByteArrayView>
#include <cstdint>
#include <functional>
#include <vector>

struct RunContext;

// Chunk length of the exact same-size comparison: Sz below 10,000,000, else 500,000.
std::int64_t GetBufferSz(std::int64_t Sz);

// Similarity of two chunks from 0 to 1: the share of up to 100 sampled segments that are
// equal. The segments are step = round-half-even(len1 / n) bytes long and start at bytes
// step, 2 step, ... (1-based), n = min(len1, 100); segments past the end are shorter or empty
// and empty ones count as equal. An empty StrIn1 scores 0.
float FuzzyMatch(QByteArrayView StrIn1, QByteArrayView StrIn2);

// Groups the records dupStart..dupEnd of the table by content. Only records that enter with
// dnNone take part; the others keep their codes. Afterwards each group's records carry the
// table index of its leader (its lowest index), a record in no group dnNone, and a file that
// failed to open or read dnReadError.
//
// Exact, SameSizeOnly true: a group is a set of equal-size files with identical content (all
// bytes). Exact, SameSizeOnly false (truncated files; the range is sorted by size ascending,
// as a head run is): each file joins the lowest-index strictly smaller file of the range whose
// every byte it begins with, whatever the smaller file's size. Files are read in step in bounded
// blocks, at most 255 open at a time, whatever the length of the range and the size of the
// files; a file leaves at its first differing block. A failed read never leaves a group behind
// a failed leader, and a group left with fewer than two readable files dissolves (see
// exactgroup.h).
//
// Fuzzy (isTolerant): chunks of 5000 bytes (S / 10 for a first file S of 50,000 bytes or less)
// match when FuzzyMatch is above 0.7; a file joins the lowest-index leader whose first chunk it
// matches and whose later chunks it mismatches at most about 30% of the time (a budget for each
// pair, see fuzzygroup.h). Same-size pairs only when SameSizeOnly, different-size pairs only
// otherwise (then only whole chunks inside the first file's size, leaving at least one byte
// after them, are compared).
//
// A failure while preparing (memory) is logged and asks Abort, Retry or Ignore (through the
// run's observer). The call stops early, leaving the undecided records in no group, when the
// run's cancel request is set; it looks at the request before every block it reads.
void CompFileCnt(const RunContext& run, FileTable& t, std::int64_t dupStart, std::int64_t dupEnd, bool isTolerant,
                 bool SameSizeOnly);

// One run for CompFileCntMany: the records dupStart..dupEnd.
struct CompRun {
    std::int64_t dupStart = 0;
    std::int64_t dupEnd = -1;
};

// Compares many disjoint runs exactly, each as CompFileCnt(t, dupStart, dupEnd, false,
// SameSizeOnly) would, several at a time on worker threads (all together never holding more
// than 255 files open) on the run's worker threads; the groups are the same as one by one.
// Meanwhile the calling thread follows the cancel request: one raised then leaves the runs not
// yet compared in no group.
// progressed(k) is called on the calling thread for each run k, in order, once it and all runs
// before it are done. A run whose comparison fails on a worker is compared again by CompFileCnt
// on the calling thread, which logs the failure and asks the user.
void CompFileCntMany(const RunContext& run, FileTable& t, const std::vector<CompRun>& runs,
                     bool SameSizeOnly, const std::function<void(std::size_t)>& progressed);
