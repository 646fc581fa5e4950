#include "results/resultlistview.h"

#include "results/listkinds.h"
#include "results/resultmodel.h"
#include "results/sortlistview.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>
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

// The columns that take spare width, in the order they get it.
constexpr int kGrowing[] = {ResultModel::colName, ResultModel::colFolder};
// A change to more rows than this repaints the whole list (more than a screen holds).
constexpr int kRowByRowRepaint = 512;
// How soon a burst of new rows or resizes refits the columns.
constexpr int kFitDelayMs = 150;

// The keys the list handles itself, ahead of the window's shortcuts.
bool IsListKey(const QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll))
        return true;
    return e->key() == Qt::Key_Space && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

ResultListView::ResultListView(int list, QWidget* parent)
    : QTreeView(parent)
    , m_model(new ColoredResultModel(this))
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
    // The spare width goes to the names and folders (fitSpareWidth), not to the last column.
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(false);
    setStartWidths(15.0);
    connect(header(), &QHeaderView::sectionClicked, this, &ResultListView::headerClicked);
    connect(header(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int) { sectionResized(logical); });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, &ResultListView::scheduleFit);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ResultListView::scheduleFit);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &ResultListView::scheduleFit);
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
        m_fitting = true;
        setColumnWidth(c, std::max({designWidth, captionWidth, sampleWidth}));
        m_fitting = false;
    }
    m_given.fill(0);
    scheduleFit();
}

void ResultListView::fitSpareWidth()
{
    m_fitScheduled = false;
    if (m_fitting)
        return;
    m_fitting = true;
    // Start from the widths without what was given before.
    int used = 0;
    for (int c = 0; c < ResultModel::kColumnCount; ++c) {
        if (isColumnHidden(c))
            continue;
        const std::size_t i = std::size_t(c);
        if (m_given[i] > 0) {
            setColumnWidth(c, std::max(0, columnWidth(c) - m_given[i]));
            m_given[i] = 0;
        }
        used += columnWidth(c);
    }
    int spare = viewport()->width() - used;
    int last = -1;
    for (int c : kGrowing) {
        if (isColumnHidden(c) || spare <= 0)
            continue;
        const int give = std::min(spare, std::max(0, sizeHintForColumn(c) - columnWidth(c)));
        m_given[std::size_t(c)] = give;
        spare -= give;
        last = c;
    }
    // The list ends at its edge: what is left goes to the last column that grows.
    if (last >= 0 && spare > 0)
        m_given[std::size_t(last)] += spare;
    for (int c : kGrowing)
        if (m_given[std::size_t(c)] > 0)
            setColumnWidth(c, columnWidth(c) + m_given[std::size_t(c)]);
    m_fitting = false;
}

void ResultListView::doItemsLayout()
{
    QElapsedTimer took;
    took.start();
    QTreeView::doItemsLayout();
    m_model->noteViewLayout(took.elapsed());
}

void ResultListView::scheduleFit()
{
    if (m_fitScheduled)
        return;
    m_fitScheduled = true;
    QTimer::singleShot(kFitDelayMs, this, &ResultListView::fitSpareWidth);
}

void ResultListView::sectionResized(int logicalIndex)
{
    if (m_fitting || logicalIndex < 0 || logicalIndex >= ResultModel::kColumnCount)
        return;
    // Sized by the user (a drag, a double click on the divider): that width is the column's own.
    m_given[std::size_t(logicalIndex)] = 0;
    scheduleFit();
}

bool ResultListView::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::Resize)
        scheduleFit();
    return QTreeView::viewportEvent(e);
}

int ResultListView::visibleColumnWidth(int column) const
{
    return isColumnHidden(column) ? 0 : columnWidth(column);
}

QString ResultListView::selectedPathsText() const
{
    if (!selectionModel())
        return QString();
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex& r : rows)
        if (r.row() < m_model->count())
            paths << m_model->fullPath(r.row());
    return paths.join(QLatin1Char('\n'));
}

void ResultListView::keyboardSearch(const QString& search)
{
    // The names are what a user types: search them, not the column that happens to be current.
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cur.column() != ResultModel::colName && selectionModel())
        selectionModel()->setCurrentIndex(cur.siblingAtColumn(ResultModel::colName),
                                          QItemSelectionModel::NoUpdate);
    QTreeView::keyboardSearch(search);
}

void ResultListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles)
{
    const int rows = bottomRight.row() - topLeft.row() + 1;
    if (!topLeft.isValid() || !bottomRight.isValid() || rows <= kRowByRowRepaint) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // Every row has one height here, and no row is edited in place: a repaint is all it takes.
    viewport()->update();
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent change(this, QAccessibleTableModelChangeEvent::DataChanged);
        change.setFirstRow(topLeft.row());
        change.setFirstColumn(topLeft.column());
        change.setLastRow(bottomRight.row());
        change.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&change);
    }
#endif
}

bool ResultListView::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride && IsListKey(static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return QTreeView::event(e);
}

void ResultListView::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy)) {
        if (const QString text = selectedPathsText(); !text.isEmpty())
            QApplication::clipboard()->setText(text);
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Space && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const QModelIndex cur = currentIndex();
        if (cur.isValid()) {
            const QModelIndex box = cur.siblingAtColumn(ResultModel::colName);
            const bool marked = box.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
            m_model->setData(box, marked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        e->accept();
        return;
    }
    QTreeView::keyPressEvent(e);
}

void ResultListView::headerClicked(int logicalIndex)
{
    ResultColumnClick(*m_model, logicalIndex + 1);
}
