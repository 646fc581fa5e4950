/*
 * Implements the SrchLockHost callbacks for the main window, each forwarding to the frmMain
 * widgets, result lists, menus or status bar that it stands for. It keeps no state besides the
 * window reference and the optional preview-clearing callback.
 */
#include "shell/mainsrchlock.h"

#include "foundation/stringtable.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "shell/frmmain.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

void MainSrchLock::ClearResultList(int k)
{
    // Out-of-range indices and empty list slots are ignored, so a caller may pass any list number.
    if (k >= 0 && k < int(m_w.ResultWidgets().lstResult.size()) && m_w.ResultWidgets().lstResult[k])
        m_w.ResultWidgets().lstResult[k]->resultModel()->clear(); // also switches its sorting off
}

void MainSrchLock::UpdateCount(int list)
{
    m_w.Results().UpdateCount(list);
}

void MainSrchLock::ClrPreview()
{
    if (m_clrPreview)
        m_clrPreview();
}

void MainSrchLock::SetSrchCaption(const QString& caption)
{
    // The running state follows the caption: a search runs while it is not "&Search".
    m_w.SetSrchRunning(caption != LoadResStringOr(1071, QStringLiteral("&Search")));
    // The comparison uses the string-table text, falling back to the literal when the entry is
    // missing; the running flag is set before the button text changes.
    m_w.SearchWidgets().cmdSrch->setText(caption);
}

void MainSrchLock::SetCtrlEnabled(SrchCtrl ctrl, bool enabled)
{
    QWidget* w = nullptr;
    switch (ctrl) {
    case SrchCtrl::frmSelPath: w = m_w.PathWidgets().frmSelPath; break;
    case SrchCtrl::cmdNewSrch: w = m_w.SearchWidgets().cmdNewSrch; break;
    case SrchCtrl::lstSrchType: w = m_w.SearchWidgets().lstSrchType; break;
    case SrchCtrl::cmdDefine: w = m_w.SearchWidgets().cmdDefine; break;
    case SrchCtrl::chkHidden: w = m_w.SearchWidgets().chkHidden; break;
    case SrchCtrl::chkProtectWinDir: w = m_w.SearchWidgets().chkProtectWinDir; break;
    case SrchCtrl::chkVer: w = m_w.SearchWidgets().chkVer; break;
    // The two menu cases return early, so neither the widget enabling nor the options rule below
    // applies to them.
    case SrchCtrl::mnuSrchSession: m_w.EnableMenu(m_w.Menus().mnuSrchSession, enabled); return;
    case SrchCtrl::mnuFile: m_w.EnableMenu(m_w.Menus().mnuFile, enabled); return;
    }
    // w stays null only when ctrl holds a value outside the listed cases.
    if (w)
        w->setEnabled(enabled);
    // The options menu entry goes with the Define button: the options stay as they are while a
    // run is on.
    if (ctrl == SrchCtrl::cmdDefine && m_w.Menus().mnuOptions)
        m_w.Menus().mnuOptions->setEnabled(enabled);
}

void MainSrchLock::SetStatus(const QString& text) { m_w.setStatusText(text); }
void MainSrchLock::SetProgressTimer(bool on) { m_w.setProgressTimer(on); }
void MainSrchLock::SetProgressBar(int value) { m_w.setProgressBar(value); }
