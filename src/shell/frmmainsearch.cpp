/*
 * Adapts the main window for the search routine. It reads the search settings from the window's
 * widgets and forwards status text, progress, the busy pointer and the enabling of controls to
 * frmMain. It also reports the result lists' row and group counts. Run starts InitSrch with this
 * object and m_tuning, and RunSearch hands the work to ExecSrchOffThread through a WorkRunner.
 */
#include "shell/frmmainsearch.h"

#include "foundation/errors.h"
#include "foundation/pathutil.h"
#include "foundation/widgetutil.h"
#include "foundation/stringtable.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "shell/frmmain.h"
#include "shell/pathlistmodel.h"
#include "shell/searchbridge.h"
#include "platform/workrunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>

#include <new>

// Each failure is reported under the same caption. AppError keeps its own number, bad_alloc
// becomes errOutOfMemory, and any other std::exception becomes errInvalidCall.
void FrmMainSearch::Run()
{
    const QString caption = LoadResStringOr(2004, QStringLiteral("Search Error."));
    try {
        InitSrch(*this, m_tuning);
    } catch (const AppError& e) {
        ReportError(e.number(), caption);
    } catch (const std::bad_alloc&) {
        ReportError(errOutOfMemory, caption);
    } catch (const std::exception&) {
        ReportError(errInvalidCall, caption);
    }
}

const PathRows& FrmMainSearch::PathList() const { return m_w.PathList().rows(); }

bool FrmMainSearch::SrchTypeSelected(int srchType) const
{
    // The search type is used as a row of the list. A row that does not exist gives no item and
    // counts as not selected.
    const QListWidgetItem* item = m_w.SearchWidgets().lstSrchType->item(srchType);
    return item && item->checkState() == Qt::Checked;
}

bool FrmMainSearch::ProtectSystemFolders() const
{
    return m_w.SearchWidgets().chkProtectWinDir->isChecked();
}
bool FrmMainSearch::HiddenFiles() const { return m_w.SearchWidgets().chkHidden->isChecked(); }
const ProtectedFolders& FrmMainSearch::SystemFolders() { return m_w.SystemFolders(); }
DontShowFlags& FrmMainSearch::DontShow() { return m_w.Store().dontShow(); }

bool FrmMainSearch::IsSearching() const { return m_w.IsSrchRunning(); }
void FrmMainSearch::CancelSrch() { m_w.CancelSrch(); }
RunningCancel& FrmMainSearch::RunCancel() { return m_w.RunCancel(); }
bool FrmMainSearch::SessionOpen() const { return m_w.SessionOpen(); }
void FrmMainSearch::SetSessionOpen(bool open) { m_w.setSessionOpen(open); }

void FrmMainSearch::flash(QWidget* ctrl)
{
    // A zero m_flashWait leaves the wait to FlashCtrl's default.
    if (m_flashWait)
        FlashCtrl(ctrl, m_flashWait);
    else
        FlashCtrl(ctrl);
}

void FrmMainSearch::FlashAddButton()
{
    flash(m_w.PathWidgets().cmdAdd);
    // Moving the focus may fail (a hidden or disabled box); that is of no consequence.
    if (m_w.PathWidgets().txtPath->isEnabled())
        m_w.PathWidgets().txtPath->setFocus(Qt::OtherFocusReason);
}

void FrmMainSearch::FlashSrchTypeList() { flash(m_w.SearchWidgets().lstSrchType); }

// The cursor is saved on the first busy call only, so repeated calls keep the original. Turning
// the pointer off restores the saved cursor if the window had set one of its own, and otherwise
// unsets it so the inherited cursor returns.
void FrmMainSearch::SetBusyPointer(bool on)
{
    if (on) {
        if (!m_savedCursor) {
            m_hadCursor = m_w.testAttribute(Qt::WA_SetCursor);
            m_savedCursor = m_w.cursor();
        }
        m_w.setCursor(Qt::BusyCursor);
        return;
    }
    if (m_savedCursor && m_hadCursor)
        m_w.setCursor(*m_savedCursor);
    else
        m_w.unsetCursor();
    m_savedCursor.reset();
}

void FrmMainSearch::SetStatus(const QString& text) { m_w.setStatusText(text); }
void FrmMainSearch::SetProgressTimer(bool on) { m_w.setProgressTimer(on); }

void FrmMainSearch::SetProgressBar(int value) { m_w.setProgressBar(value); }

// An out-of-range index does nothing. Otherwise the whole row is selected and made current, then
// scrolled into view.
void FrmMainSearch::SelectPathRow(int index)
{
    QAbstractItemModel* model = m_w.PathWidgets().lstPath->model();
    if (!model || index < 0 || index >= model->rowCount())
        return;
    const QModelIndex at = model->index(index, 0);
    if (QItemSelectionModel* sel = m_w.PathWidgets().lstPath->selectionModel())
        sel->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_w.PathWidgets().lstPath->scrollTo(at);
}

void FrmMainSearch::ShowResultList(int list, bool visible)
{
    if (list >= 0 && list < int(m_w.ResultWidgets().lstResult.size()))
        m_w.ResultWidgets().lstResult[std::size_t(list)]->setVisible(visible);
}

void FrmMainSearch::DisableSrchCtrls() { m_w.DisableSrchCtrls(); }
void FrmMainSearch::EnableSrchCtrls() { m_w.EnableSrchCtrls(); }
void FrmMainSearch::ShowSrchResult() { m_w.Results().ShowSrchResult(); }

int FrmMainSearch::ResultRowCount(int list) const
{
    // A list index out of range counts as no rows.
    if (list < 0 || list >= ResultLists::kListCount)
        return 0;
    return m_w.Results().list(list).count();
}

int FrmMainSearch::ResultGroupCount(int list) const
{
    // As with the row count, a list out of range gives 0.
    if (list < 0 || list >= ResultLists::kListCount)
        return 0;
    return m_w.Results().StatsArr()[std::size_t(list)];
}

ResultSink& FrmMainSearch::Results() { return m_w.Results(); }

void FrmMainSearch::StageEnded(const StageFigures& figures)
{
    if (m_stageHook)
        m_stageHook(figures);
}

SearchOutcome FrmMainSearch::RunSearch(const SearchRequest& request, SearchObserver& observer,
                                       ResultSink& sink)
{
    // The runner exists only for the length of this call.
    platform::WorkRunner runner;
    return ExecSrchOffThread(runner, request, observer, sink);
}
