#pragma once
// The view of one result list: a report-style list with a check box per row (the mark), several
// rows selectable, six columns and a clickable header. A click on a header column sorts the list
// by it, the order flipping on every click. The view owns its model.

#include <QTreeView>

class ResultModel;

class ResultListView : public QTreeView {
    Q_OBJECT
public:
    // list is the result list's index (0..5, ResultFrame): it sets the object name
    // "lstResult<list>" and the design-time column widths of its kind (ListKind::columnTwips:
    // the group column shows only on the duplicate and truncated lists; size and version are
    // hidden on the zero-size list).
    explicit ResultListView(int list, QWidget* parent = nullptr);

    // Sets the start widths of the columns from their design widths at twipsPerPixel twips to
    // a pixel (the window's scale; 15 until set), each at least as wide as its caption with a
    // sort mark and the widest text its cells usually hold.
    void setStartWidths(double twipsPerPixel);

    ResultModel* resultModel() const { return m_model; }
    int listIndex() const { return m_list; }

    // Width of a column in pixels; 0 when it is hidden (the export leaves such columns out).
    int visibleColumnWidth(int column) const;

private:
    void headerClicked(int logicalIndex);

    ResultModel* m_model;
    int m_list;
};
