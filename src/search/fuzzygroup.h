#pragma once
// The fuzzy content comparison: groups candidate files whose chunks are alike (FuzzyMatch above
// 0.7), tolerating some chunks that are not.

#include "foundation/canceltoken.h"
#include "search/filetable.h"

#include <cstdint>
#include <vector>

namespace fuzzygroup {

// Groups the records recs (table indexes, ascending) of t and writes their codes. S is the size
// of the range's first record: it sets the chunk length L (5000 bytes, or S / 10 rounded half
// to even and at least 1 for S of 50,000 bytes or less), the chunks compared (chunk i while
// i * L + 1 + O <= S, with O = 0 in same-size mode and L otherwise) and the budget
// B = round-half-even(S / L * 0.3).
//
// A pair of files (a file and a group's leader) matches when their first chunks match and at
// most B of their later chunks do not: the budget belongs to each pair, so what else the run
// holds never changes whether two files are grouped. Each record, in index order, joins the
// lowest-index earlier leader it matches (only equal sizes when sameSizeOnly, only different
// sizes otherwise); a record that matches none leads from then on. Chunks past the end of a
// file read as zero bytes. A leader left without a member is written as a leader all the same:
// the caller dissolves groups of one.
//
// The work grows about linearly with the run: a record is checked only against the leaders
// that share a whole band of sampled segments with it in their first chunks. A band that many
// leaders share (a beginning common to many files) is not followed itself: for files of up to
// 16 chunks its leaders are indexed by the bands of their later chunks too, and the record looks
// there in the B + 1 later chunks whose bands the fewest leaders share (a matching pair agrees
// on one of any B + 1 of them). The bytes of each candidate pair then decide.
//
// A file that fails to open or read is dnReadError; a leader that fails later leaves its
// members in no group. The cancel request is looked at before every read (at most 320 KB):
// once it is set the call returns, the records not yet decided in no group.
void Group(FileTable& t, const std::vector<std::int64_t>& recs, std::int64_t S, bool sameSizeOnly,
           const CancelToken& cancel);

} // namespace fuzzygroup
