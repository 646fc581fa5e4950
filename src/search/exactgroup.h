#pragma once
// The exact content comparison: groups candidate files by identical content, or by "begins with
// every byte of a smaller file" (truncated files), reading them in step, block by block.

#include "foundation/canceltoken.h"
#include "search/filetable.h"

#include <cstdint>
#include <vector>

namespace exactgroup {

// Bytes of blocks one comparison holds at once.
constexpr std::int64_t kRetainBudget = std::int64_t(32) << 20;

// Groups the records indexes (table indexes, ascending) of t and writes their codes: each set
// of identical files (same-size mode), or each smallest file with the strictly larger files that
// begin with all of its bytes (prefixMode), is one group led by its lowest index; a file in no
// group gets dnNone, a file that failed to open or read dnReadError. Every byte is compared,
// the smaller file's whole content included. At most 255 compared files are open at a time on
// all threads together.
//
// The cancel request is looked at before every block read (blocks of at most 256 KiB): once it
// is set, the files not yet decided get dnNone and the call returns; groups already decided
// stay. pump: let window events run between blocks (the user-interface thread only).
void Group(FileTable& t, const std::vector<std::int64_t>& indexes, bool prefixMode,
           const CancelToken& cancel, bool pump, std::int64_t retainBudget = kRetainBudget);

} // namespace exactgroup
