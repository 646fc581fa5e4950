/*
 * Implements PathPageView over the main window's widgets and turns their signals and events into
 * PathPage calls. The constructor creates the list model and the page, makes lstPath select one
 * whole row at a time, and connects the buttons, the exclusion box and the date list to the
 * matching page methods. Any widget left null in PathPageWidgets is skipped: its connection is
 * never made, and the view methods then do nothing or return an empty value. An event filter adds
 * what signals do not give: removal on double click, hover tips, select-all on date focus, and
 * size checks when a size box loses the focus.
 */
#include "shell/pathpagewiring.h"

#include "foundation/itemtip.h"
#include "foundation/lib.h"
#include "foundation/pathutil.h"
#include "foundation/widgetutil.h"
#include "foundation/shellwrap.h"
#include "shell/histories.h"
#include "shell/pathlistmodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

PathPageWiring::PathPageWiring(const PathPageWidgets& widgets, PathRowProbes probes,
                               DontShowFlags& dontShow, std::function<cTooltip*()> tip,
                               QObject* parent)
    : QObject(parent), m_w(widgets), m_tip(std::move(tip))
{
    // The model is a child QObject, so QObject's destructor deletes it after the members, m_page
    // included, are already destroyed.
    m_model = new PathListModel(this);
    // The page keeps references to *this and *m_model, so the model must exist before this line.
    m_page = std::make_unique<PathPage>(*this, *m_model, std::move(probes), dontShow);
    if (m_w.lstPath) {
        m_w.lstPath->setModel(m_model);
        m_w.lstPath->setSelectionMode(QAbstractItemView::SingleSelection);
        m_w.lstPath->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_itemTip = new ItemTip(ItemTipList::PathList, this);
        m_itemTip->setIconRole(PathListModel::IconRole);
        // Without mouse tracking, MouseMove reaches the filter only while a button is held, and no
        // hover tip would show.
        m_w.lstPath->viewport()->setMouseTracking(true);
        m_w.lstPath->viewport()->installEventFilter(this);
    }
    if (m_w.cmdAdd)
        connect(m_w.cmdAdd, &QPushButton::clicked, this, [this] { m_page->cmdAdd_Click(); });
    if (m_w.cmdRemove)
        connect(m_w.cmdRemove, &QPushButton::clicked, this, [this] { m_page->cmdRemove_Click(); });
    if (m_w.cmdBrowseFolder)
        connect(m_w.cmdBrowseFolder, &QPushButton::clicked, this,
                [this] { m_page->cmdBrowseFolder_Click(); });
    if (m_w.chkExclude)
        connect(m_w.chkExclude, &QCheckBox::toggled, this,
                [this](bool ticked) { m_page->chkExclude_Click(ticked); });
    if (m_w.cmbDate)
        connect(m_w.cmbDate, &QComboBox::currentIndexChanged, this,
                [this](int index) { m_page->cmbDate_Click(index); });
    // These boxes are filtered for focus events only; their other events pass through to the base
    // class.
    for (QWidget* w : {static_cast<QWidget*>(m_w.txtMinSz), static_cast<QWidget*>(m_w.txtMaxSz),
                       static_cast<QWidget*>(m_w.txtDate)})
        if (w)
            w->installEventFilter(this);
}

PathPageWiring::~PathPageWiring() = default;

QWidget* PathPageWiring::widget(PathCtrl ctrl) const
{
    switch (ctrl) {
    case PathCtrl::txtPath: return m_w.txtPath;
    case PathCtrl::txtExt: return m_w.txtExt;
    case PathCtrl::chkSubDir: return m_w.chkSubDir;
    case PathCtrl::chkExclude: return m_w.chkExclude;
    case PathCtrl::txtMinSz: return m_w.txtMinSz;
    case PathCtrl::txtMaxSz: return m_w.txtMaxSz;
    case PathCtrl::cmbDate: return m_w.cmbDate;
    case PathCtrl::txtDate: return m_w.txtDate;
    case PathCtrl::cmbSrchArea: return m_w.cmbSrchArea;
    }
    // Reached only for a value outside the enumerators; callers treat null as "no such widget" and
    // do nothing.
    return nullptr;
}

PathRowInput PathPageWiring::Editors() const
{
    PathRowInput in;
    if (m_w.txtPath) in.path = m_w.txtPath->currentText();
    if (m_w.txtExt) in.ext = m_w.txtExt->currentText();
    if (m_w.chkExclude) in.exclude = m_w.chkExclude->isChecked();
    if (m_w.chkSubDir) in.subDir = m_w.chkSubDir->isChecked();
    if (m_w.txtMinSz) in.minSz = m_w.txtMinSz->text();
    if (m_w.txtMaxSz) in.maxSz = m_w.txtMaxSz->text();
    if (m_w.txtDate) in.date = m_w.txtDate->text();
    // True only when the first scope item is chosen; an empty box (index -1) gives false.
    if (m_w.cmbSrchArea) in.srchTarget = m_w.cmbSrchArea->currentIndex() == 0;
    return in;
}

void PathPageWiring::Flash(PathCtrl ctrl)
{
    if (QWidget* w = widget(ctrl))
        FlashCtrl(w);
}

void PathPageWiring::SetFocusTo(PathCtrl ctrl)
{
    if (QWidget* w = widget(ctrl))
        w->setFocus(Qt::OtherFocusReason);
}

void PathPageWiring::SetCtrlEnabled(PathCtrl ctrl, bool enabled)
{
    if (QWidget* w = widget(ctrl))
        w->setEnabled(enabled);
}

QString PathPageWiring::DateText() const
{
    return m_w.txtDate ? m_w.txtDate->text() : QString();
}

void PathPageWiring::SetDateText(const QString& text)
{
    if (m_w.txtDate)
        m_w.txtDate->setText(text);
}

void PathPageWiring::SetDateVisible(bool visible)
{
    if (m_w.txtDate)
        m_w.txtDate->setVisible(visible);
}

void PathPageWiring::SetPathText(const QString& text)
{
    if (m_w.txtPath)
        m_w.txtPath->setEditText(text);
}

void PathPageWiring::SetFileTypeText(const QString& text)
{
    if (m_w.txtExt)
        m_w.txtExt->setEditText(text);
}

void PathPageWiring::AddHistories()
{
    if (m_w.txtPath)
        AddHistory(*m_w.txtPath);
    if (m_w.txtExt)
        AddHistory(*m_w.txtExt);
}

int PathPageWiring::SelectedPathRow() const
{
    if (!m_w.lstPath || !m_w.lstPath->selectionModel())
        return -1;
    // With single selection, selectedRows() holds at most one row, so the first is the only one.
    const QModelIndexList rows = m_w.lstPath->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString PathPageWiring::BrowseForFolder(const QString& title, const QString& startFolder)
{
    // m_w.owner may be null when the main window was not given.
    return BrowseForFolderByPath(m_w.owner, title, startFolder);
}

bool PathPageWiring::eventFilter(QObject* watched, QEvent* event)
{
    if (m_w.lstPath && watched == m_w.lstPath->viewport()
        && event->type() == QEvent::MouseButtonDblClick) {
        // A double click anywhere on the list removes the selected row, like Remove.
        m_page->cmdRemove_Click();
        // Returning false lets the view still handle the double click after the row is removed.
        return false;
    }
    if (m_w.lstPath && watched == m_w.lstPath->viewport() && event->type() == QEvent::MouseMove) {
        if (m_itemTip) {
            // A null m_tip, or a null result from it, means hover tips are off, and the move is
            // ignored.
            if (cTooltip* tip = m_tip ? m_tip() : nullptr)
                m_itemTip->ShowItemTip(static_cast<QMouseEvent*>(event)->position().toPoint(),
                                       m_w.lstPath, tip);
        }
        return false;
    }
    if (watched == m_w.txtDate && event->type() == QEvent::FocusIn) {
        // Select the whole text once the focus has settled (a mouse click would undo it).
        QTimer::singleShot(0, m_w.txtDate, [d = QPointer<QLineEdit>(m_w.txtDate)] {
            if (d)
                d->selectAll();
        });
        return false;
    }
    if ((watched == m_w.txtMinSz || watched == m_w.txtMaxSz) && event->type() == QEvent::FocusOut
        && !m_inSizeCheck) {
        // Only a move to another control of the window counts (not a switch to another window
        // or a context menu). The Add button checks both boxes itself: leaving for it would
        // tell the same twice.
        const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
        // ActiveWindowFocusReason and PopupFocusReason mean the focus left the window or went to a
        // popup, not to another control.
        if (why == Qt::ActiveWindowFocusReason || why == Qt::PopupFocusReason)
            return false;
        if (m_w.cmdAdd && QApplication::focusWidget() == m_w.cmdAdd)
            return false;
        // A box showing a message loses the focus to the box: check only once per leave.
        m_inSizeCheck = true;
        m_page->SizeBoxLeaving(watched == m_w.txtMinSz ? PathCtrl::txtMinSz : PathCtrl::txtMaxSz);
        m_inSizeCheck = false;
        return false;
    }
    // Events not handled above go to the base filter unchanged.
    return QObject::eventFilter(watched, event);
}
