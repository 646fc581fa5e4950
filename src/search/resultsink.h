#pragma once
// Where the search hands each file it lists: the result lists in the program, a recording sink
// in tests and the benchmark.

#include "search/filetable.h"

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

class ResultSink {
public:
    virtual ~ResultSink() = default;
    // Appends one row for the record, whose full path is path, to result list target (a
    // ResultFrame). folderId: the (device, inode) of the file's folder as the walk opened it,
    // nullptr when unknown. All are only valid during the call.
    virtual void AddResultItem(int target, const FileRec& rec, const QString& path,
                               const FileId* folderId) = 0;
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
