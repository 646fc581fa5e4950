#pragma once
// Where the search hands each file it lists: the result lists in the program, a recording sink
// in tests and the benchmark.

#include "search/filetable.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The result lists, numbered as their tabs.
enum ResultFrame : int {
    rfZeroSize = 0,
    rfDuplicates = 1,
    rfSameName = 2,
    rfTruncated = 3,
    rfNonDuplicates = 4,
    rfReadErrors = 5,
};

// Search types, numbered as the search-type list; search type k fills result list k.
enum SrchType : int {
    stZeroSize = 0,
    stDuplicates = 1,
    stSameFileName = 2,
    stTruncated = 3,
    stNonDuplicates = 4,
};
inline constexpr int kSrchTypeCount = stNonDuplicates + 1; // the number of search types

// What stat() of a listed file's path told when it was measured for its row (or what the
// comparison's reads found when they opened the file).
struct ListedStat {
    bool found = false;         // the stat succeeded; the fields below are valid
    std::int64_t modified = 0;  // modification time, seconds since the epoch
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
};

// Rows made on the search's worker threads in the form the sink keeps them, then handed to the
// sink whole (ResultSink::NewMeasuredRows).
class MeasuredRows {
public:
    virtual ~MeasuredRows() = default;
    // Adds the row of record rec of table t to list target (a ResultFrame), with what stat() of
    // its file told when it was measured. Called on one worker thread at a time; the rows keep
    // the order they are added in.
    virtual void Add(int target, const FileTable& t, const FileRec& rec, const ListedStat& st) = 0;
    // The rows added.
    virtual std::size_t Count() const = 0;
};

class ResultSink {
public:
    virtual ~ResultSink() = default;
    // Appends one row for the record, whose full path is path, to result list target (a
    // ResultFrame). folderId: the (device, inode) of the file's folder as the walk opened it,
    // nullptr when unknown. All are only valid during the call.
    virtual void AddResultItem(int target, const FileRec& rec, const QString& path,
                               const FileId* folderId) = 0;
    // Whether the sink takes rows measured beforehand (AddMeasuredItem): then a search measures
    // many rows at once on its worker threads instead of the sink measuring each in turn.
    virtual bool TakesMeasured() const { return false; }
    // AddResultItem for a row whose path the search has already given to stat(), just before;
    // st is what it told. A sink that measures rows itself ignores st.
    virtual void AddMeasuredItem(int target, const FileRec& rec, const QString& path,
                                 const FileId* folderId, const ListedStat& st)
    {
        (void)st;
        AddResultItem(target, rec, path, folderId);
    }
    // An empty batch for rows made on a worker thread (MeasuredRows), or nullptr when the sink
    // takes measured rows one by one only (AddMeasuredItem). listing names the listing the rows
    // come from (one table: rows of one listing with the same folder of the table share their
    // folder). Safe from any thread.
    virtual std::unique_ptr<MeasuredRows> NewMeasuredRows(std::uint64_t listing)
    {
        (void)listing;
        return nullptr;
    }
    // Takes a batch from NewMeasuredRows: its rows follow every row handed before.
    virtual void AddMeasuredRows(std::unique_ptr<MeasuredRows> rows) { (void)rows; }
    // Tells that about count rows are coming to list target, so that the list can make room
    // for them at once (a hint; any number of rows may follow).
    virtual void ExpectRows(int target, std::int64_t count)
    {
        (void)target;
        (void)count;
    }
    // Tells, before any row, whether this run compares names with their extensions in the
    // same-name list, so that the list keeps its groups as the run made them.
    virtual void SameNameWithExtension(bool withExt) { (void)withExt; }
};
