#pragma once
// Sorting a result list by a header column, as the column click and the marking rules do.

class ResultModel;

// Sorts list lv by column iCol (1 to 6) in order iOrder (0 ascending, 1 descending), switches
// its sorting on and moves the header sort mark to that column ("^ " or "v "). The version
// column (6) sorts by the rows' version sort keys. Out-of-range arguments do nothing.
void SortListView(ResultModel& lv, int iCol, int iOrder);

// A click on header column iCol (1 to 6): the order flips on every click, on whichever column
// (the list's present order plus one, modulo two).
void ResultColumnClick(ResultModel& lv, int iCol);
