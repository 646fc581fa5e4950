#pragma once
// Listing many rows: the stat() that gives each row its modification time and identity, and
// the full path it is made from, are done on the search's worker threads a slice at a time,
// while the calling thread hands the measured rows to the result lists in table order.

#include "search/filetable.h"
#include "search/resultsink.h"

#include <cstdint>
#include <functional>
#include <memory>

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
// The same for a record of t: what the reads found when they opened its file
// (FileTable::ReadModified, with the walk's identity), else stat() relative to its folder's
// handle when the table holds one (FileTable::FolderHandle), else by its full path (path, when
// the caller has made it already).
ListedStat MeasureRecord(const FileTable& t, const FileRec& r, const QString* path = nullptr);

// Hands every wanted record of t to take, in table order, each measured (MeasureRecord) on the
// workers of pool beforehand. A slice whose measuring failed on its worker (out of memory) is
// measured on the calling thread instead. With fewer than two workers everything is measured
// on the calling thread.
void MeasureInOrder(WorkerPool& pool, const FileTable& t, const Wanted& wanted, const Take& take);

// A number for a new listing (ResultSink::NewMeasuredRows), never given before in this process.
std::uint64_t NewListingNumber();

// The list a listed record goes to (a ResultFrame).
using TargetOf = std::function<int(const FileRec&)>;
// An empty batch of rows (ResultSink::NewMeasuredRows); called on the workers.
using NewRows = std::function<std::unique_ptr<MeasuredRows>()>;
// Takes the rows made of the wanted records of table indexes from..to on the calling thread;
// false stops the listing.
using TakeRows = std::function<bool(std::int64_t from, std::int64_t to, std::unique_ptr<MeasuredRows> rows)>;

// As MeasureInOrder, but the workers also make the rows (a batch per slice, each record to
// list targetOf(record)), so that the calling thread only hands whole batches on. A slice whose
// rows could not be made on its worker is made again on the calling thread (a failure there is
// thrown).
void MeasureRowsInOrder(WorkerPool& pool, const FileTable& t, const Wanted& wanted,
                        const TargetOf& targetOf, const NewRows& newRows, const TakeRows& take);

} // namespace listing
