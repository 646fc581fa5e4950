/*
 * Backs the path list with a flat table model over a vector of PathRow values; rowCount and
 * columnCount are 0 for any valid parent, so views see no children. Headers start from
 * string-table texts and can be replaced all at once or per section. The two icons are held once
 * and chosen per row from the row's icon field. Every change to the rows goes through the
 * begin/end insert, remove or reset calls, so attached views stay in step.
 */
#include "shell/pathlistmodel.h"

#include "foundation/stringtable.h"

namespace {

// Indexed by Column; the array size ties the ids to colCount.
const int kHeaderIds[PathListModel::colCount] = {1311, 1375, 1376, 1377, 1313, 1365};

// Maps a column to the row field shown in it; colPath, and any column outside the enum, falls to
// the row text.
const QString& cell(const PathRow& r, int column)
{
    switch (column) {
    case PathListModel::colSubFolder: return r.SubFolder;
    case PathListModel::colMinSize: return r.MinSize;
    case PathListModel::colMaxSize: return r.MaxSize;
    case PathListModel::colDate: return r.Date;
    case PathListModel::colSrchTarget: return r.SrchTarget;
    default: return r.Text;
    }
}

} // namespace

PathListModel::PathListModel(QObject* parent) : QAbstractTableModel(parent)
{
    for (int id : kHeaderIds)
        m_headers.append(LoadResStringOr(id));
}

void PathListModel::setIcons(const QIcon& include, const QIcon& exclude)
{
    m_include = include;
    m_exclude = exclude;
    // Only column 0 shows an icon, so only that column is reported as changed; an empty model
    // emits nothing, since index(-1, 0) would be invalid.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

void PathListModel::setHeaders(const QStringList& headers)
{
    // Extra strings are ignored, and missing ones keep the old headers: a 4-item list replaces
    // columns 0 to 3 and keeps 4 and 5.
    for (int c = 0; c < colCount && c < headers.size(); ++c)
        m_headers[c] = headers.at(c);
    emit headerDataChanged(Qt::Horizontal, 0, colCount - 1);
}

void PathListModel::appendRow(const PathRow& row)
{
    // The row is appended at the end: with 3 rows, the new one becomes row 3.
    const int n = rowCount();
    beginInsertRows(QModelIndex(), n, n);
    m_rows.push_back(row);
    endInsertRows();
}

bool PathListModel::removePathRow(int index)
{
    return removeRows(index, 1);
}

void PathListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// Reset rather than row signals, because the whole vector is replaced.
void PathListModel::setRows(const PathRows& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int PathListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PathListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QVariant PathListModel::data(const QModelIndex& index, int role) const
{
    // A stale index from a view can point past the last row after a removal, so both the row and
    // the column are range-checked.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= colCount)
        return {};
    const PathRow& r = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return cell(r, index.column());
    case Qt::DecorationRole:
        // Any icon value other than Exclude shows the include image.
        if (index.column() == colPath)
            return r.icon == PathRow::Exclude ? m_exclude : m_include;
        return {};
    case IconRole:
        if (index.column() == colPath)
            return int(r.icon);
        return {};
    default:
        return {};
    }
}

QVariant PathListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles fall through to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < colCount)
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool PathListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                  int role)
{
    // Both the edit and the display role are accepted, so either way of setting writes the same
    // header.
    if (orientation != Qt::Horizontal || section < 0 || section >= colCount
        || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

bool PathListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // Rejects a block that runs past the end: with 5 rows, row 3 with count 3 fails because 6 > 5,
    // and nothing is removed.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_rows.erase(m_rows.begin() + row, m_rows.begin() + row + count);
    endRemoveRows();
    return true;
}
