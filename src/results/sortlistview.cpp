/*
 * Column numbers are one-based here, while the model's sortBy takes them zero-based.
 */
#include "results/sortlistview.h"

#include "results/resultmodel.h"

void SortListView(ResultModel& lv, int iCol, int iOrder)
{
    lv.sortBy(iCol - 1, iOrder);
}

void ResultColumnClick(ResultModel& lv, int iCol)
{
    SortListView(lv, iCol, (lv.sortOrder() + 1) % 2);
}
