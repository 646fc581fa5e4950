#pragma once
// The search-target filter and the head runs, shared by the search phases.

#include "search/compare.h"
#include "search/filetable.h"

#include <cstdint>
#include <functional>
#include <vector>

struct RunContext;

// True when isAllSrchTarget is true or a record of dupStart..dupEnd is a search target.
bool ChkSrchTarget(const FileTable& t, std::int64_t dupStart, std::int64_t dupEnd,
                   bool isAllSrchTarget);

// Dissolves every group of dupStart..dupEnd that holds no search-target record (its records
// get dnNone). A read error of a non-target file becomes dnNone too (the filtered run is not
// listed); a search-target file's read error stays dnReadError.
void ReChkSrchTarget(FileTable& t, std::int64_t dupStart, std::int64_t dupEnd);

// Reads the first HeadBuffer::kHeadLen bytes of each file of SrchStart..SrchEnd into heads
// (made to cover that range). A file that cannot be opened or read is marked dnReadError, keeps
// a blank head and is logged ("Error reading file head: " and its path; twice when it cannot be
// opened) through the run's observer. Reads on the run's worker threads. Sets the progress
// index to each record's index. The run's cancel request is looked
// at before each file: once it is set, the heads not read yet stay blank, unmarked, unlogged.
// With a width above HeadBuffer::kHeadLen, that many first bytes are kept per file. A file that
// holds fewer bytes than its measured size (up to the width) changed since it was measured and
// counts as a read error.
// With sieve (files of one size), the width is HeadBuffer::kHeadLen + 8 and the 8 bytes after
// each head hold a hash of the file's bytes read in the same open: all of them for a file of up
// to 32 KiB, else its first 4 KiB and its last 4 to 8 KiB. Equal-size files whose hashes differ
// differ in content.
void ReadFileHeads(const RunContext& run, FileTable& t, std::int64_t SrchStart, std::int64_t SrchEnd, HeadBuffer& heads,
                   std::int64_t width = HeadBuffer::kHeadLen, bool sieve = false);

// Groups SrchStart..SrchEnd by head and content: logs the range, reads the heads, sorts the
// range by cfpHead (files of one size compared exactly: and each run of equal heads by the
// sieve hash of ReadFileHeads, read in the same open), and hands every run of equal heads
// (and hashes) (read errors never join one) that holds
// a search target to CompFileCnt (fuzzy when the run's options say so), then filters it by
// target unless isAllSrchTarget. A run of any length is compared as a whole. n is the number of
// collected files for the progress text. The run's cancel request stops the head reads and
// further comparisons; the heads are freed at the end.
void SrchPortion(const RunContext& run, FileTable& t, std::int64_t SrchStart, std::int64_t SrchEnd, std::int64_t n,
                 bool isAllSrchTarget, bool SameSizeOnly);

// Groups many ranges of one size each, exact comparison (not fuzzy), as
// SrchPortion(run, t, dupStart, dupEnd, n, isAllSrchTarget, true) would one by one: when there
// are many small ones (up to 2,048 files, their kept bytes within a worker's share), each is
// read, sorted and compared on one worker thread, several side by side, while this thread
// writes each range's log lines in order. progressed(k) is called
// on this thread for each range done, in order. Returns for each range whether it was done
// here; the others (large ones, a range whose worker failed, every range of a fuzzy run or
// without workers) are left in no group for SrchPortion. A cancel request leaves the ranges
// not begun untouched and unlogged.
std::vector<char> SrchPortionMany(const RunContext& run, FileTable& t, const std::vector<CompRun>& ranges,
                                  bool isAllSrchTarget, const std::function<void(std::size_t)>& progressed);
