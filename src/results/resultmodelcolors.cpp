/*
 * Gives each row a foreground brush from a table of group colours, chosen by the row's colour
 * index, and passes every other role to ResultModel unchanged. Replacing the table announces a
 * foreground change for all rows, so views repaint with the new colours.
 */
#include "results/resultmodelcolors.h"

#include <QBrush>

ColoredResultModel::ColoredResultModel(QObject* parent)
    : ResultModel(parent)
    , m_colors(defaultGroupColors())
{
}

const ColoredResultModel::GroupColors& ColoredResultModel::defaultGroupColors()
{
    static const GroupColors colors = {
        QColor(51, 153, 0),  QColor(204, 51, 0),   QColor(0, 153, 255),
        QColor(0, 0, 204),   QColor(255, 51, 153), QColor(0, 0, 0),
    };
    return colors;
}

QVariant ColoredResultModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::ForegroundRole)
        return ResultModel::data(index, role);
    // Only a valid top-level index gets a colour, since the list is flat.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int ci = colorIndex(index.row());
    // The default index -1, or any index outside the table, gives no brush, and the view then uses
    // its own text colour.
    if (ci < 0 || ci >= kGroupColorCount)
        return QVariant();
    return QBrush(m_colors[static_cast<std::size_t>(ci)]);
}

void ColoredResultModel::setGroupColors(const GroupColors& colors)
{
    m_colors = colors;
    allRowsChanged(Qt::ForegroundRole);
}
