#pragma once
// The path list lstPath as a model of path rows for a QTreeView: columns Path, Sub-folder,
// Min. Size, Max. Size, Date, Search Target. Column 0 shows the row text with the include or
// exclusion icon; the icon number (1 include, 2 exclusion) is column 0's IconRole. Rows keep the
// order of adding; they carry no key.

#include "search/pathrow.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>

class PathListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { colPath, colSubFolder, colMinSize, colMaxSize, colDate, colSrchTarget, colCount };
    // Column 0: the icon number of the row (int).
    static constexpr int IconRole = Qt::UserRole + 1;

    explicit PathListModel(QObject* parent = nullptr);

    // The include and exclusion images (imgPath 1 and 2).
    void setIcons(const QIcon& include, const QIcon& exclude);
    // Column captions; the string-table texts 1311, 1375, 1376, 1377, 1313, 1365 by default.
    void setHeaders(const QStringList& headers);

    const PathRows& rows() const { return m_rows; }
    const PathRow& row(int index) const { return m_rows.at(std::size_t(index)); }
    void appendRow(const PathRow& row);
    // False for an index out of range.
    bool removePathRow(int index);
    void clear();
    void setRows(const PathRows& rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    PathRows m_rows;
    QStringList m_headers;
    QIcon m_include, m_exclude;
};
