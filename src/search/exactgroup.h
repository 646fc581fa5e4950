#pragma once
// The exact content comparison: groups candidate files by identical content, or by "begins with
// every byte of a smaller file" (truncated files), reading them in step, block by block.

#include "foundation/canceltoken.h"
#include "search/filetable.h"

#include <cstdint>
#include <vector>

class WorkerPool;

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
// Equal-size files of more than 64 KiB compare their last block right after their first one
// (files that differ near their end leave after two small reads), then the rest from the
// front. A run of more files than can be open at once is first split by a hash of those two
// blocks (of all their bytes for files of up to 256 KiB), each file opened once; the bytes of
// the files of equal hashes are then compared.
//
// With workers (at least two threads; call from a thread that is not one of them), a comparison
// of 16 MiB or more reads on them: each class of files equal so far is followed on one worker,
// several classes side by side, and a large run's first blocks are read on all of them. Each
// thread then holds blocks of at most 64 KiB per file (256 KiB alone), within retainBudget.
//
// The cancel request is looked at before every block read (blocks of at most 256 KiB): once it
// is set, the files not yet decided get dnNone and the call returns; groups already decided
// stay. A failure of a worker (memory) leaves the files it was comparing undecided and is
// thrown again at the end.
void Group(FileTable& t, const std::vector<std::int64_t>& indexes, bool prefixMode,
           const CancelToken& cancel, std::int64_t retainBudget = kRetainBudget,
           WorkerPool* workers = nullptr);

} // namespace exactgroup
