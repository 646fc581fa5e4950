// The main window's marks: the four mark commands, the deferred recount of the marked and
// selected rows into the status line, the events of the result lists (click, check, double
// click, hover, right-button release) and the enable rule of the result-file menu.

#include "shell/frmmain.h"

#include "foundation/errors.h"
#include "foundation/itemtip.h"
#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "foundation/stringtable.h"
#include "platform/ui.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "shell/frmsmartdel.h"
#include "shell/skiponfailure.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

// Watches the viewport of one result list: any button release is a click in the list, a
// right-button release opens the menu, a move shows the hover text.
class ResultListEvents : public QObject {
public:
    // Each callback is optional; one left empty is skipped.
    std::function<void()> clicked;
    std::function<void(const QPoint& global)> rightReleased;
    std::function<void(const QPoint& pos)> moved;

    explicit ResultListEvents(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Any release runs clicked first. A right-button release then also runs rightReleased, so
        // it both arms the recount and opens the menu.
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (clicked)
                clicked();
            if (me->button() == Qt::RightButton && rightReleased)
                rightReleased(me->globalPosition().toPoint());
        } else if (event->type() == QEvent::MouseMove && moved) {
            moved(static_cast<QMouseEvent*>(event)->position().toPoint());
        }
        // The base filter returns false, so every watched event still reaches the viewport.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Connects the mark commands, the timer and the menu, then wires the models and views of each
// result list. It ends with one mnuFile_Click so the menu entries start in the right state.
void frmMain::InitMarks()
{
    connect(m_statusWidgets.tmrUpdate, &QTimer::timeout, this, &frmMain::tmrUpdate_Timer);
    connect(m_menus.mnuMarkAll, &QAction::triggered, this, &frmMain::mnuMarkAll_Click);
    connect(m_menus.mnuMarkSelected, &QAction::triggered, this, &frmMain::mnuMarkSelected_Click);
    connect(m_menus.mnuInvertMarks, &QAction::triggered, this, &frmMain::mnuInvertMarks_Click);
    connect(m_menus.mnuClearMarks, &QAction::triggered, this, &frmMain::mnuClearMarks_Click);
    connect(m_menus.mnuSmartDel, &QAction::triggered, this, &frmMain::mnuSmartDel_Click);
    connect(m_menus.mnuFile, &QMenu::aboutToShow, this, &frmMain::mnuFile_Click);
    // The lists differ in row count, so switching the result tab recomputes which menu entries are
    // enabled.
    connect(m_resultWidgets.tabMain, &QTabWidget::currentChanged, this,
            [this] { mnuFile_Click(); });

    for (ResultListView* view : m_resultWidgets.lstResult) {
        const int list = view->listIndex();
        ResultModel* model = view->resultModel();
        // Checking a row only arms the timer; the recount happens on its timeout.
        connect(model, &ResultModel::rowChecked, this, [this] { ArmUpdate(); });
        // Row changes in a list that is not in front leave the menu as it is.
        const auto rowsChanged = [this, list] {
            if (list == mIntCurFrame)
                mnuFile_Click();
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
        connect(model, &QAbstractItemModel::modelReset, this, rowsChanged);
        connect(view, &QAbstractItemView::clicked, this, [this, list](const QModelIndex& index) {
            if (PreviewHook && index.isValid())
                skipOnFailure([&] { PreviewHook(list, index.row()); });
            ArmUpdate();
        });
        connect(view, &QAbstractItemView::doubleClicked, this, [this] {
            if (OpenFileHook)
                skipOnFailure([&] { OpenFileHook(); });
        });
        // The tip and the filter are both parented to the view and go with it.
        auto* tip = new ItemTip(ItemTipList::ResultList, view);
        auto* events = new ResultListEvents(view);
        events->clicked = [this] { ArmUpdate(); };
        events->rightReleased = [this](const QPoint& global) { m_menus.mnuFile->popup(global); };
        events->moved = [this, view, tip](const QPoint& pos) {
            // Hover text shows only when the tooltips option is on and MainTooltip() yields a
            // value.
            if (m_store->options().tooltips && MainTooltip())
                tip->ShowItemTip(pos, view, MainTooltip());
        };
        // Mouse tracking lets moves reach the filter without a button held down.
        view->viewport()->setMouseTracking(true);
        view->viewport()->installEventFilter(events);
    }
    mnuFile_Click();
}

// ---- Mark commands ------------------------------------------------------------------------

void frmMain::SetAllMarks(bool bChecked)
{
    // SetAllMarks does not arm the recount; its callers do.
    skipOnFailure([&] { m_results->list(mIntCurFrame).setAllMarks(bChecked); });
}

// Unlike SetAllMarks and MarkSelected, InvertMarks arms the recount itself.
void frmMain::InvertMarks()
{
    skipOnFailure([&] { m_results->list(mIntCurFrame).invertMarks(); });
    ArmUpdate();
}

// Adds the selected rows to the marks without clearing existing ones. It copies the current marks,
// sets each selected row, and writes all of them back in one setMarks call.
void frmMain::MarkSelected()
{
    skipOnFailure([&] {
        ResultModel& m = m_results->list(mIntCurFrame);
        QItemSelectionModel* sel =
            m_resultWidgets.lstResult[static_cast<std::size_t>(mIntCurFrame)]->selectionModel();
        if (!sel)
            return;
        std::vector<bool> marks(static_cast<std::size_t>(m.count()));
        for (int r = 0; r < m.count(); ++r)
            marks[static_cast<std::size_t>(r)] = m.isMarked(r);
        for (const QItemSelectionRange& range : sel->selection())
            for (int r = std::max(range.top(), 0); r <= range.bottom() && r < m.count(); ++r)
                marks[static_cast<std::size_t>(r)] = true;
        m.setMarks(marks);
    });
}

void frmMain::mnuMarkAll_Click()
{
    try {
        SetAllMarks(true);
        ArmUpdate();
        // After marking, a tip message box may follow; the DontShowTipOrgNDup setting is passed to
        // it.
        MyMsgBoxNSettings(m_store->dontShow().DontShowTipOrgNDup, LoadResString(1038), QString(), mmiTips);
    } catch (const std::exception& e) {
        ReportError(ErrNumberOf(e), LoadResStringOr(2007));
    }
}

void frmMain::mnuMarkSelected_Click()
{
    MarkSelected();
    ArmUpdate();
}

void frmMain::mnuInvertMarks_Click() { InvertMarks(); }

void frmMain::mnuClearMarks_Click()
{
    SetAllMarks(false);
    ArmUpdate();
}

// ---- Recount ------------------------------------------------------------------------------

void frmMain::ArmUpdate()
{
    // The timer starts only when idle, so it keeps its first deadline. A burst of calls yields one
    // recount when it fires.
    if (!m_statusWidgets.tmrUpdate->isActive())
        m_statusWidgets.tmrUpdate->start();
}

void frmMain::tmrUpdate_Timer()
{
    UpdateSelStatus(true, true);
    // Stopping the timer in its own handler makes each arming fire once.
    m_statusWidgets.tmrUpdate->stop();
}

// Counts the front list's marks and selection. The flags choose which halves of the stored record
// are overwritten; the other half keeps its earlier values. The status text is built from that
// record and the list's row count.
void frmMain::UpdateSelStatus(bool bMarked, bool bSelected)
{
    const int frame = mIntCurFrame;
    try {
        const ResultModel& m = m_results->list(frame);
        QItemSelectionModel* selModel =
            m_resultWidgets.lstResult[static_cast<std::size_t>(frame)]->selectionModel();
        const SelStats counted =
            CountSelStats(m, selModel ? selModel->selection() : QItemSelection());
        SelStats& record = SelStatsArr[static_cast<std::size_t>(frame)];
        if (bMarked) {
            record.MarkCount = counted.MarkCount;
            record.MarkSize = counted.MarkSize;
        }
        if (bSelected) {
            record.SelCount = counted.SelCount;
            record.SelSize = counted.SelSize;
        }
        m_statusWidgets.msgBar->setText(SelStatusText(record, m.count()));
    } catch (const std::exception& e) {
        const int number = ErrNumberOf(e);
        // A failure is shown in a message box with its error number and description instead of
        // leaving the method.
        platform::ui().messageBox(LoadResStringOr(2025) + QStringLiteral("\r\n") +
                                      LoadResStringOr(3030) + QString::number(number) +
                                      LoadResStringOr(4003) + QStringLiteral(" ") +
                                      ErrDescription(number),
                                  platform::MsgButtons::OK, platform::MsgIcon::Exclamation,
                                  QString());
    }
}

// ---- The result-file menu -----------------------------------------------------------------

void frmMain::mnuFile_Click()
{
    // Returns without change while the menu or the result lists are not set up, or the current
    // frame is out of range.
    if (!m_menus.mnuFile || !m_results || mIntCurFrame < 0
        || mIntCurFrame >= int(m_resultWidgets.lstResult.size()))
        return;
    // The entries are enabled only when the File menu itself is enabled, no search runs and the
    // front list has rows.
    const bool e = m_menus.mnuFile->menuAction()->isEnabled() && !IsSrchRunning() &&
                   m_results->list(mIntCurFrame).count() > 0;
    for (QAction* a : {m_menus.mnuOpen, m_menus.mnuOpenEditor, m_menus.mnuDelete, m_menus.mnuMove,
                       m_menus.mnuCopy, m_menus.mnuRen, m_menus.mnuExport, m_menus.mnuPropPage,
                       m_menus.mnuOpenFolder, m_menus.mnuMarkAll, m_menus.mnuClearMarks,
                       m_menus.mnuInvertMarks, m_menus.mnuMarkSelected, m_menus.mnuRemoveFiles,
                       m_menus.mnuShowVer, m_menus.mnuSmartDel}) {
        // Menu entries that are null are skipped.
        if (a)
            a->setEnabled(e);
    }
}

// ---- Zovir Ozovuz -------------------------------------------------------------------------

void frmMain::mnuSmartDel_Click()
{
    // An exception that escapes InitSmartMarker is reported under caption 2016.
    try {
        InitSmartMarker();
    } catch (const std::exception& e) {
        ReportError(ErrNumberOf(e), LoadResStringOr(2016));
    }
}

void frmMain::InitSmartMarker()
{
    skipOnFailure([&] {
        // The dialog lives on the stack and runs modally until it closes.
        frmSmartDel dlg(*this);
        dlg.exec();
    });
}
