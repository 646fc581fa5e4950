#pragma once
// Listing many rows: the stat() that gives each row its modification time and identity, and
// the full path it is made from, are done on the search's worker threads a slice at a time,
// while the calling thread hands the measured rows to the result lists in table order.

#include "search/filetable.h"
#include "search/resultsink.h"

#include <cstdint>
#include <functional>

class WorkerPool;

namespace listing {

// A slice of the table measured at once, and how many slices may be measured ahead of the one
// being handed over (so that a slow list never makes the measured rows pile up).
constexpr std::int64_t kSliceRecords = 2048;
constexpr int kSlicesAhead = 16;

// Which records of the table are listed.
using Wanted = std::function<bool(const FileRec&)>;
// Takes one listed record (its table index, full path and what stat() of the path told) on the
// calling thread; false stops the listing (no further record is taken).
using Take = std::function<bool(std::int64_t index, const QString& path, const ListedStat& st)>;

// What stat() of path tells, as a row of a result list measures its file.
ListedStat MeasurePath(const QString& path);
// The same for a record of t whose full path is path, relative to its folder's handle when the
// table holds one (FileTable::FolderHandle).
ListedStat MeasureRecord(const FileTable& t, const FileRec& r, const QString& path);

// Hands every wanted record of t to take, in table order, each measured (MeasureRecord) on the
// workers of pool beforehand. A slice whose measuring failed on its worker (out of memory) is
// measured on the calling thread instead. With fewer than two workers everything is measured
// on the calling thread.
void MeasureInOrder(WorkerPool& pool, const FileTable& t, const Wanted& wanted, const Take& take);

} // namespace listing
