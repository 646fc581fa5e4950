#pragma once
// The steps of the head runs (headruns.h) on one range of the file table: reading a file's head
// (and the sieve hash of a file of one size), ordering the range by head, finding its runs of
// equal heads, and grouping the runs of small files kept whole. None of them reaches the user:
// they run on the calling thread or on a worker alike.

#include "search/compare.h"
#include "search/filetable.h"

#include <cstdint>
#include <vector>

namespace headparts {

// Files of one size that fit whole in the kept bytes (at most kWholeFileMax bytes, all of a
// range's files within kWholeFileBudget) are grouped from those bytes.
constexpr std::int64_t kWholeFileMax = 4096;
constexpr std::int64_t kWholeFileBudget = std::int64_t(64) << 20;
// The sieve: beside its head, a hash of a file's bytes (all of them, read at once, for files
// of up to kSieveWhole bytes, else its first 4 KiB and its last 4 to 8 KiB), read in the same
// open. Files of one size whose hashes differ differ in content; equal hashes prove nothing.
constexpr std::int64_t kSieveLen = 8;
constexpr std::int64_t kSieveWhole = std::int64_t(32) << 10;

// What became of one head read.
enum Outcome : char {
    kRead = 0,        // read
    kOpenFailed = 1,  // the file could not be opened (and so not read)
    kReadFailed = 2,  // opened, but the bytes could not be read (or were never read)
    kNotRead = 3,     // not tried: the run was cancelled
};

// Reads the first heads.width() bytes of record i (zero bytes after a shorter file), or with
// sieve its head and the sieve hash after it, into heads. A file that holds fewer bytes than
// its measured size (up to the width) changed since it was measured: kReadFailed.
Outcome ReadHead(const FileTable& t, std::int64_t i, HeadBuffer& heads, bool sieve);

// Sorts from..to by cfpHead (the head's bytes, then the size) and, with sieve, the records of
// equal head and size by their sieve hashes; records equal in all of these keep their order.
// Their heads move with them.
void SortByHead(FileTable& t, HeadBuffer& heads, std::int64_t from, std::int64_t to, bool sieve);

// A run of equal heads, and the index that closed it (for the progress).
struct Run {
    CompRun range;
    std::int64_t closing;
};
// The runs of from..to whose first keyLen head bytes are equal; a record whose head could not
// be read never joins one, and does not split a run of others either.
std::vector<Run> EqualHeadRuns(const FileTable& t, const HeadBuffer& heads, std::int64_t from, std::int64_t to,
                               std::int64_t keyLen);

// Groups the records of dupStart..dupEnd in no group whose size bytes, kept whole in kept, are
// identical: each set is one group led by its lowest index.
void GroupKept(FileTable& t, const HeadBuffer& kept, std::int64_t dupStart, std::int64_t dupEnd,
               std::int64_t size);

} // namespace headparts
