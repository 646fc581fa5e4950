/*
 * Turns the row under the pointer in a list view into a hover text and hands it to a cTooltip.
 * watch puts an event filter on the list's viewport so that each mouse move reaches ShowItemTip,
 * which reads headers and cells from the model and formats them with BuildItemTipText. The
 * persistent index of the last row keeps the text from being rebuilt while the pointer stays on
 * one row.
 */
#include "foundation/itemtip.h"

#include "foundation/tooltip.h"

#include <QAbstractItemView>
#include <QMouseEvent>

QString WithoutSortMarks(const QString& header)
{
    QString h = header;
    // Each mark is removed wherever it occurs in the text, not only at its start.
    h.remove(QStringLiteral("^ "));
    h.remove(QStringLiteral("v "));
    return h;
}

QString BuildItemTipText(ItemTipList kind, const QStringList& headers, const QString& rowText,
                         const QStringList& subItems, int pathIcon)
{
    const QString crlf = QStringLiteral("\r\n");
    const QString sep = QStringLiteral(": ");
    // header(n) is 1-based; QStringList::value gives "" past the end of the list.
    auto header = [&](int n) { return WithoutSortMarks(headers.value(n - 1)); };
    QString text;
    switch (kind) {
    case ItemTipList::PathList:
        text = header(1) + sep + rowText + crlf + QStringLiteral("Exclude: ") +
               (pathIcon == 2 ? QStringLiteral("Yes") : QStringLiteral("No"));
        break;
    case ItemTipList::FolderList: text = rowText; break;
    case ItemTipList::ResultList: text = header(1) + sep + rowText; break;
    case ItemTipList::Other: break;
    }
    // Sub-item i uses header i + 1, since header 1 belongs to column 0: headers Name, Size, Date
    // with sub-items "12" and "" add only "Size: 12".
    for (int i = 1; i <= subItems.size(); ++i) {
        const QString& sub = subItems[i - 1];
        if (!sub.trimmed().isEmpty())
            text += crlf + header(i + 1) + sep + sub;
    }
    return text;
}

ItemTip::ItemTip(ItemTipList kind, QObject* parent) : QObject(parent), m_kind(kind), m_iconRole(Qt::UserRole) {}

void ItemTip::watch(QAbstractItemView* list, cTooltip* tip)
{
    // Detaches from the previous list first so its moves stop arriving here.
    if (m_list && m_list->viewport())
        m_list->viewport()->removeEventFilter(this);
    m_list = list;
    m_tip = tip;
    // Forgetting the row makes the first move over the new list build a text.
    forget();
    if (list && list->viewport()) {
        list->viewport()->setMouseTracking(true);
        list->viewport()->installEventFilter(this);
    }
}

void ItemTip::setTooltip(cTooltip* tip)
{
    m_tip = tip;
    forget();
}

bool ItemTip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && m_list && m_tip && watched == m_list->viewport())
        ShowItemTip(static_cast<QMouseEvent*>(event)->position().toPoint(), m_list, m_tip);
    // Always false, so the viewport still gets every mouse move.
    return false;
}

bool ItemTip::ShowItemTip(const QPoint& pos, QAbstractItemView* list, cTooltip* tip)
{
    if (!list || !tip || !list->model())
        return false;
    const QModelIndex hit = list->indexAt(pos);
    if (!hit.isValid()) {
        tip->ToolText(list, QString());
        forget();
        return false;
    }
    // Cells are compared by their column-0 index, so moving across one row's cells does not
    // rebuild its text.
    const QModelIndex row = hit.siblingAtColumn(0);
    if (m_row.isValid() && QModelIndex(m_row) == row)
        return false;

    const QAbstractItemModel* model = list->model();
    // Columns are counted under the row's parent, which also fits rows of a tree model.
    const int columns = model->columnCount(row.parent());
    QStringList headers;
    QStringList subItems;
    for (int c = 0; c < columns; ++c) {
        headers << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // Column 0 becomes the row text, not a sub-item.
        if (c > 0)
            subItems << row.siblingAtColumn(c).data(Qt::DisplayRole).toString();
    }
    const QString text = BuildItemTipText(m_kind, headers, row.data(Qt::DisplayRole).toString(), subItems,
                                          row.data(m_iconRole).toInt());
    tip->ToolText(list, text);
    m_row = row;
    return true;
}
