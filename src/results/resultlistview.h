#pragma once
// The view of one result list: a report-style list with a check box per row (the mark), several
// rows selectable, six columns and a clickable header. A click on a header column sorts the list
// by it, the order flipping on every click. The view owns its model.
//
// Keys in the list mean what they mean in a desktop list: Ctrl+C copies the full paths of the
// selected rows (one a line), Ctrl+A selects every row, Space sets or clears the mark of the
// current row as a click on its box does, and typed letters go to the next row whose name begins
// with them. The list takes these keys before any menu shortcut of the window.
//
// Width the list has to spare goes to the names, then to the folders: each gets what its rows in
// view need (as a double click on its divider would give), the folders whatever is left. The
// other columns keep their widths, a column the user sized keeps that width as its own, and a
// narrower list takes back only what was given. What still does not fit is cut in the middle.

#include "results/resultmodelcolors.h"

#include <QTreeView>

#include <array>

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

    ColoredResultModel* resultModel() const { return m_model; }
    int listIndex() const { return m_list; }

    // Width of a column in pixels; 0 when it is hidden (the export leaves such columns out).
    int visibleColumnWidth(int column) const;

    // The full paths of the selected rows in the list's order, one a line ("" when none).
    QString selectedPathsText() const;

    // Typed text goes to the next row whose name begins with it, whichever column is current.
    void keyboardSearch(const QString& search) override;

    // Hands the width the list has to spare to the names and folders (see above), at once.
    void fitSpareWidth();

    // Lays out all rows, and tells the model how long that took (it paces new rows by it).
    void doItemsLayout() override;

protected:
    // A change to more rows than the list can show repaints the whole list at once: the tree
    // view would otherwise find the area to repaint row by row, which on a million rows holds
    // the window for a noticeable moment (marking all, the group colours after a search).
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void headerClicked(int logicalIndex);
    void sectionResized(int logicalIndex);
    // fitSpareWidth soon, once for a burst of new rows or resizes.
    void scheduleFit();

    ColoredResultModel* m_model;
    int m_list;
    std::array<int, 6> m_given{}; // width added to each column by fitSpareWidth
    bool m_fitting = false;
    bool m_fitScheduled = false;
};
