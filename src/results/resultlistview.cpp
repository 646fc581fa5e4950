#include "results/resultlistview.h"

#include "results/resultmodel.h"
#include "results/sortlistview.h"

#include <QHeaderView>

namespace {
// Design-time widths in twips (15 to a pixel); 0 hides the column.
int DesignWidthTwips(int list, int column)
{
    switch (column) {
    case ResultModel::colName:
        return 1440;
    case ResultModel::colFolder:
        return 3000;
    case ResultModel::colGroup:
        return (list == 1 || list == 3) ? 1200 : 0;
    case ResultModel::colSize:
        return list == 0 ? 0 : 1000;
    case ResultModel::colDate:
        return 1440;
    case ResultModel::colVersion:
        return list == 0 ? 0 : 1440;
    default:
        return 0;
    }
}
} // namespace

ResultListView::ResultListView(int list, QWidget* parent)
    : QTreeView(parent)
    , m_model(new ResultModel(this))
    , m_list(list)
{
    setObjectName(QStringLiteral("lstResult%1").arg(list));
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false); // the header click below sorts, with its own order rule
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(false);
    for (int c = 0; c < ResultModel::kColumnCount; ++c) {
        const int twips = DesignWidthTwips(list, c);
        if (twips == 0)
            setColumnHidden(c, true);
        else
            setColumnWidth(c, twips / 15);
    }
    connect(header(), &QHeaderView::sectionClicked, this, &ResultListView::headerClicked);
}

int ResultListView::visibleColumnWidth(int column) const
{
    return isColumnHidden(column) ? 0 : columnWidth(column);
}

void ResultListView::headerClicked(int logicalIndex)
{
    ResultColumnClick(*m_model, logicalIndex + 1);
}
