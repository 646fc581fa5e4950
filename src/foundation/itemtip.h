#pragma once
// Hover texts for the rows of a list: the row under the pointer told column by column.
//
// BuildItemTipText makes the text from plain values; ItemTip reads them from a list view's
// model and hands the text to the list's tool in the form's cTooltip, rebuilding it only when
// the row under the pointer changes.

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAbstractItemView;
class cTooltip;

// Which list a hover text is for: the path list, the folder list of the marking dialog, one of
// the result lists, or another list.
enum class ItemTipList { PathList, FolderList, ResultList, Other };

// A column-header text without the sort marks: every "^ " and "v " is removed.
QString WithoutSortMarks(const QString& header);

// The hover text of one row.
// - path list: "<header 1>: <row text>", CR LF, "Exclude: " and "Yes" when pathIcon is 2 (an
//   excluded path), else "No";
// - folder list: the row text alone; result list: "<header 1>: <row text>"; other lists: "".
// Then for each sub-item i (1-based) whose text is not empty once trimmed: CR LF, header i + 1,
// ": " and the sub-item text as it is. headers[0] is header 1; a missing header reads as "".
// Headers are used without their sort marks.
QString BuildItemTipText(ItemTipList kind, const QStringList& headers, const QString& rowText,
                         const QStringList& subItems, int pathIcon = 0);

// The hover texts of the rows of one list view. Row text is column 0 of the model, sub-items
// are the columns after it, headers the model's horizontal header texts, and the path-list icon
// (1 include, 2 exclusion) is the integer of column 0 under iconRole.
//
// The last row given a text is remembered as a persistent index (it follows the row through
// sorting, and a removed row simply stops matching), never as a pointer.
class ItemTip : public QObject {
public:
    explicit ItemTip(ItemTipList kind, QObject* parent = nullptr);

    // Role of column 0 that holds the path-list icon number.
    void setIconRole(int role) { m_iconRole = role; }

    // Gives the list hover texts from now on: turns on mouse tracking of its viewport and calls
    // ShowItemTip on each move over it, with the tooltip object tip (which must have the list as
    // a tool). A null tip, or a tip released later, gives no hover texts; setTooltip changes it.
    void watch(QAbstractItemView* list, cTooltip* tip);
    void setTooltip(cTooltip* tip);

    // One pointer move at pos (viewport coordinates) over list. Over no row: the list's text
    // becomes "" and the remembered row is forgotten. Over the remembered row: nothing changes.
    // Over another row: its text is built and set, and the row remembered. Returns true when
    // the text was rebuilt. Never reports a failure.
    bool ShowItemTip(const QPoint& pos, QAbstractItemView* list, cTooltip* tip);

    QPersistentModelIndex rememberedRow() const { return m_row; }
    void forget() { m_row = QPersistentModelIndex(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ItemTipList m_kind;
    int m_iconRole;
    QPersistentModelIndex m_row;
    QPointer<QAbstractItemView> m_list;
    QPointer<cTooltip> m_tip;
};
