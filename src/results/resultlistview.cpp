#include "results/resultlistview.h"

#include "results/listkinds.h"
#include "results/resultmodel.h"
#include "results/sortlistview.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>

namespace {
// Design-time widths in twips; 0 hides the column.
int DesignWidthTwips(int list, int column)
{
    if (column < 0 || column >= ResultModel::kColumnCount)
        return 0;
    return ListKindOf(list).columnTwips[std::size_t(column)];
}
// The widest text a cell of the column usually shows (none for the free-length columns).
QString SampleText(int column)
{
    switch (column) {
    case ResultModel::colGroup:
    case ResultModel::colSize:
        return QStringLiteral("2147483647");
    case ResultModel::colDate:
        return QStringLiteral("2000/00/00 00:00:00");
    case ResultModel::colVersion:
        return QStringLiteral("00.00.0000.00000");
    default:
        return QString();
    }
}

// Room for the cell margins and the header's frame.
constexpr int kPadding = 16;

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
    // Long names and folders keep both ends: the end of a folder is what tells copies apart.
    setTextElideMode(Qt::ElideMiddle);
    setSortingEnabled(false); // the header click below sorts, with its own order rule
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(true);
    header()->setSortIndicatorShown(false);
    setStartWidths(15.0);
    connect(header(), &QHeaderView::sectionClicked, this, &ResultListView::headerClicked);
}

void ResultListView::setStartWidths(double twipsPerPixel)
{
    if (!(twipsPerPixel > 0))
        return;
    // The design widths were chosen for a small system font; a column is made wide enough for
    // its caption with a sort mark and for the widest text its cells usually hold.
    const QFontMetrics body(font());
    const QFontMetrics head(header()->font());
    for (int c = 0; c < ResultModel::kColumnCount; ++c) {
        const int twips = DesignWidthTwips(m_list, c);
        if (twips == 0) {
            setColumnHidden(c, true);
            continue;
        }
        const int captionWidth =
            head.horizontalAdvance(QStringLiteral("^ ") + m_model->baseCaption(c)) + kPadding;
        const int sampleWidth = body.horizontalAdvance(SampleText(c)) + kPadding;
        const int designWidth = static_cast<int>(twips / twipsPerPixel + 0.5);
        setColumnWidth(c, std::max({designWidth, captionWidth, sampleWidth}));
    }
}

int ResultListView::visibleColumnWidth(int column) const
{
    return isColumnHidden(column) ? 0 : columnWidth(column);
}

void ResultListView::headerClicked(int logicalIndex)
{
    ResultColumnClick(*m_model, logicalIndex + 1);
}
