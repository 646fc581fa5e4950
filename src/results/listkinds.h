#pragma once
// The result lists by kind: one row per list, indexed by ResultFrame, saying what fills the list,
// how its rows form groups, how it is shown, what a removal from it must keep and which parts of
// the program take part in it. The lists, the marking, the file operations, the dialogs, the
// batch run and the sessions read this table instead of comparing list numbers.
//
// A new kind of finding is a ResultFrame and a SrchType (search/resultsink.h), a row here, its
// texts in the string table (resources/strings/En.txt) and the search phase that fills it
// (search/phases.h/.cpp, called from search/srchrun.cpp). A list saved in sessions goes before
// the read errors (the session's lists lead the table); one the batch run marks needs its
// keyword in the batch settings file (app/batchsettings.cpp).

#include "results/resultmodel.h"
#include "search/resultsink.h"

#include <QString>
#include <array>
#include <cstdint>

// How the rows of a list form groups: the group count in the tab caption, the colours, the
// marking per group, and the groups of one row that leave the list after an action.
enum class ListGrouping : std::uint8_t {
    None,      // no groups: not counted or coloured; the marking takes the whole list as one group
    ByGroupNo, // the rows of one "Duplicate #"
    ByName,    // the rows of one name, as the same-name search compares names
};

// Which rows a marked file's group holds for the last-copy question of a delete.
enum class LastCopyRule : std::uint8_t {
    None,         // never asked
    ByGroupNo,    // the rows of its "Duplicate #"
    ByName,       // the rows of its name, as the recount groups them
    EachRowAlone, // no other row: every marked file is a last copy
};

// What the groups of a list say of their files' content. A removal of a file loaded from a
// session is confirmed against a kept file of the group that holds its content.
enum class ContentClaim : std::uint8_t {
    None,
    Equal,  // the same bytes (duplicates)
    Prefix, // the smallest file is the beginning of each larger one (truncated files)
};

// The per-group choices the Zovir Ozovuz dialog offers for a list (bits). Versions are offered
// only once the list's version column was filled.
enum SmartChoice : std::uint8_t {
    scDate = 1,
    scSize = 2,
    scVersion = 4,
};

// A text of the string table with the text used when the table lacks it.
struct ListText {
    int id = 0;
    const char* text = nullptr;
};

// The text in the user's language.
QString ListTextOf(const ListText& text);

inline constexpr int kNoSrchType = -1;
inline constexpr int kKeepOrder = -1; // sortAfterSearch: the rows keep the order they came in

struct ListKind {
    ResultFrame frame;
    int srchType;           // the SrchType whose phase fills the list, or kNoSrchType
    ListText caption;       // the tab caption (a count follows it)
    // Its line in the search summary, before its count (and its group count when it has
    // groups); nullptr: not in the summary.
    const char* summaryLine;
    ListText srchTypeItem;  // the search type's item in the search-type list ({} without one)
    ListGrouping grouping;
    bool coloured;          // groups coloured after a search and after an action on files
    int sortAfterSearch;    // the column (ResultModel::Column) a search's end sorts by, ascending
    // Design widths of the six columns (ResultModel::Column order) in twips; 0 hides the column.
    std::array<int, ResultModel::kColumnCount> columnTwips;
    LastCopyRule lastCopy;
    ContentClaim content;
    bool inSession;         // saved to and loaded from a search session
    bool batchMarks;        // the batch run marks it by its rules
    bool batchRemoves;      // the batch run acts on its marked files
    std::uint8_t smartChoices; // SmartChoice bits
};

namespace listkinds_detail {
inline constexpr std::array<int, ResultModel::kColumnCount> kNarrow = {1440, 3000, 0, 0, 1440, 0};
inline constexpr std::array<int, ResultModel::kColumnCount> kPlain = {1440, 3000, 0, 1000, 1440, 1440};
inline constexpr std::array<int, ResultModel::kColumnCount> kGrouped = {1440, 3000, 1200, 1000, 1440, 1440};
} // namespace listkinds_detail

// The table, one row per ResultFrame in its order. The columns "Name" and "Date Modified" sort a
// list by name and date; lists grouped by number sort by "Duplicate #", lists grouped by name by
// "Name".
inline constexpr std::array<ListKind, 6> kListKinds = {{
    {rfZeroSize, stZeroSize, {1306, "Zero Size"}, "No. of zero-size files: ", {1306, "Zero Size"}, ListGrouping::None, false,
     ResultModel::colName, listkinds_detail::kNarrow, LastCopyRule::None, ContentClaim::None,
     true, true, true, scDate | scVersion},
    {rfDuplicates, stDuplicates, {1307, "Duplicates"}, "No. of duplicate(same-content) files: ",
     {1307, "Duplicates"},
     ListGrouping::ByGroupNo, true, ResultModel::colGroup, listkinds_detail::kGrouped,
     LastCopyRule::ByGroupNo, ContentClaim::Equal, true, true, true, scDate | scVersion},
    {rfSameName, stSameFileName, {1315, "Same Name"}, "No. of same-name files: ",
     {1308, "Same File Name"},
     ListGrouping::ByName, true, ResultModel::colName, listkinds_detail::kPlain,
     LastCopyRule::ByName, ContentClaim::None, true, true, true, scDate | scSize | scVersion},
    {rfTruncated, stTruncated, {1309, "Truncated"}, "No. of truncated files(file portions): ",
     {1309, "Truncated"}, ListGrouping::ByGroupNo, true, ResultModel::colGroup, listkinds_detail::kGrouped, LastCopyRule::ByGroupNo,
     ContentClaim::Prefix, true, true, true, scDate | scSize | scVersion},
    {rfNonDuplicates, stNonDuplicates, {1310, "Non-duplicates"}, nullptr, {1310, "Non-duplicates"},
     ListGrouping::None, false, kKeepOrder, listkinds_detail::kPlain, LastCopyRule::EachRowAlone,
     ContentClaim::None, true, false, true, scDate | scVersion},
    {rfReadErrors, kNoSrchType, {1316, "Report - read errors"}, "No. of files with reading error: ",
     {}, ListGrouping::None, false,
     kKeepOrder, listkinds_detail::kPlain, LastCopyRule::EachRowAlone, ContentClaim::None, false,
     false, false, scDate | scVersion},
}};

inline constexpr int kResultListCount = int(kListKinds.size());

// The kind of list frame; a frame outside 0..kResultListCount-1 gets a kind that takes part in
// nothing (no search type, no groups, never saved, marked or acted on by the batch run).
const ListKind& ListKindOf(int frame);

// Whether the list counts groups in its tab caption (any grouping).
constexpr bool CountsGroups(const ListKind& k) { return k.grouping != ListGrouping::None; }

// The column the list's groups are sorted by: "Name" for groups by name, else "Duplicate #" (a
// list without groups sorts by it too when the marking asks: every row is in no group).
constexpr int GroupSortColumn(const ListKind& k)
{
    return k.grouping == ListGrouping::ByName ? ResultModel::colName : ResultModel::colGroup;
}

// The number of lists a session holds. They lead the table (checked where it is defined), so
// a session's block i holds list i.
constexpr int SessionListCount()
{
    int n = 0;
    for (const ListKind& k : kListKinds)
        n += k.inSession ? 1 : 0;
    return n;
}

// The kind of list that the search type fills, or nullptr.
const ListKind* ListKindFilledBy(int srchType);

// The number of search types (each fills one list).
constexpr int SrchTypeCount()
{
    int n = 0;
    for (const ListKind& k : kListKinds)
        n += k.srchType != kNoSrchType ? 1 : 0;
    return n;
}
