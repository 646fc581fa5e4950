#pragma once
// Marking by rules: the engine behind the Zovir Ozovuz dialog and the batch run.
//
// DoSmartMarker marks rows of one result list by folder, by name pattern and per group (newer
// or older, larger or smaller, higher or lower version), and with "keep at least one" makes sure
// that every group keeps one unmarked row whose file is still there. It changes only the marks
// and, when a per-group rule ran, the list's order (sorted by its group column, as a click on
// that column header would). It never touches a file.
//
// Groups, by the list's grouping (ListKind): on a list grouped by name (same name, 2) the rows
// whose names are equal without regard to case (extensions included); on the lists grouped by
// number (duplicates, truncated: 1, 3) the rows of one group number; on a list without groups
// (zero size, non-duplicates, read errors: 0, 4, 5) the whole list.
//
// EnsureKeepOne and FilePresence are also for the batch run and the file operations: the batch
// run checks across lists with the same probe (no file that one list keeps may be marked in
// another list of the same content), and calls EnsureKeepOne again on a list after a file of it
// vanished.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class ResultModel;

// The choice of one criterion (the item index of its drop-down list, also read from batch files).
enum MarkChoice : int {
    mcUnspecified = 0,  // applies nothing; so does any value other than 1 and 2
    mcNewerLarger = 1,  // newer, larger or higher version
    mcOlderSmaller = 2, // older, smaller or lower version
};

// The choices of one marking run, in the order the dialog and the batch file give them.
struct MarkRules {
    // Folders whose rows are marked, each normally ending with "/". Compared exactly (case
    // matters). An empty text is skipped; a missing trailing "/" is added ("/a" never covers
    // "/ab/"). An empty list skips the folder step.
    QStringList colFolders;
    bool bSubFolder = true;      // a folder also covers every folder below it
    bool LeaveAtLeast1 = false;  // keep at least one present file of each group
    int iLeaveDate = mcUnspecified; // keep choice by date (1 newest, 2 oldest)
    int iLeaveVer = mcUnspecified;  // keep choice by version (1 highest, 2 lowest)
    QString sPattern;            // ";"-separated name patterns (LikePattern), each trimmed
    int iDate = mcUnspecified;   // 1 "Newer File": mark all but the oldest; 2 all but the newest
    int iSize = mcUnspecified;   // 1 "Larger File": mark all but the smallest; 2 all but the largest
    int iVer = mcUnspecified;    // 1 "Newer Version": all but the lowest; 2 all but the highest
};

// The keep choices of the final keep pass.
struct KeepChoices {
    int date = mcUnspecified;
    int ver = mcUnspecified;
};

// Whether the file of a row is still there as the list knows it. The program's probe looks at
// the file system; tests and the benchmark give their own. present() may throw (AppError or any
// std::exception); the engine then changes nothing and fails.
class FilePresence {
public:
    virtual ~FilePresence() = default;
    // path: the row's full path; size and modified (seconds since the epoch, or kNoDate) as the
    // row holds them.
    virtual bool present(const QString& path, std::int64_t size, std::int64_t modified) const = 0;
};

// The file system probe: present when lstat finds a regular file (not a link) with the row's
// size and, when the row has a date, its modification time to the second. A row of size -1 is
// never present. A file that cannot be looked at (any lstat failure) counts as absent, so it is
// never the copy relied on. Never throws.
class LstatPresence final : public FilePresence {
public:
    bool present(const QString& path, std::int64_t size, std::int64_t modified) const override;
};

// The time each step of a run took, for the benchmark: (step name, seconds).
using MarkStepTimes = std::vector<std::pair<const char*, double>>;

// Marks the rows of lv, result list frame (0..5), by rules, in this order: folders, patterns,
// keep by date, keep by version (these two only rescue a group whose rows are all marked),
// mark by date, by size, by version (each rewrites every row of every group of two or more rows:
// all marked but the chosen one), and, with LeaveAtLeast1, the final keep pass (EnsureKeepOne).
// Marks set before stay unless a step rewrites them.
//
// The row chosen in a group is the one with the smallest or largest value (ties: the earlier
// row in the group-sorted list); rows with no date or with size -1 are chosen only when the
// group has no row with both known. A version rule leaves a group alone when one of its rows
// has no version cell.
//
// Every rule is checked before any step runs, and the new marks are computed before any is set:
// on failure (a malformed pattern piece, error 93; a probe that throws) the marks and the order
// stay as they were, the failure is reported once ("DoSmartMarker error.") and false is
// returned. On success the marks are set in one change and, when any per-group step ran (a
// criterion chosen or keep on) on a non-empty list, the list is sorted ascending by its group
// column (GroupSortColumn: "Name" on the list grouped by name, "Duplicate #" elsewhere). Lets no events run.
bool DoSmartMarker(ResultModel& lv, int frame, const MarkRules& rules,
                   const FilePresence& presence, MarkStepTimes* times = nullptr);

// The final keep pass on lv, result list frame, as the marks stand: every group (one-row groups
// included) that has no unmarked row whose file is present gets one present row unmarked: the
// one the keep choice by date picks, else (when every row of the group has a version cell) the
// one the keep choice by version picks, else the newest; rows with no date or size -1 come last.
// Rows are probed in the order of preference, and only until one is found present: a group
// whose first candidate is present costs one probe. A group with no present row stays as it is.
// Does not sort. Returns false, changing nothing and reporting nothing, when the probe throws;
// rescued (when given) receives the number of rows unmarked.
bool EnsureKeepOne(ResultModel& lv, int frame, const KeepChoices& keep,
                   const FilePresence& presence, int* rescued = nullptr);

// The folders the marking dialog offers for a list: the folder of every row and each of its
// parents down to the first level ("/home/"), each once; "/" itself is not listed (marking all
// rows is "Mark all"). Folders compare exactly (case matters); the list is sorted by path.
QStringList MarkFolderList(const ResultModel& lv);
