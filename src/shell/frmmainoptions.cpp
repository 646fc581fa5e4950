// The main window's options commands (the Define button and the "&Options..." menu entry) and
// the tip of the day.

#include "shell/frmmain.h"

#include "foundation/errors.h"
#include "foundation/stringtable.h"
#include "foundation/lib.h"
#include "shell/frmmainsearch.h"
#include "shell/frmoptions.h"
#include "shell/frmtip.h"
#include "shell/settingscombos.h"
#include "app/tipfile.h"
#include "app/updatereminder.h"

#include <QCoreApplication>

UserOptions FrmMainSearch::Options() const { return m_w.Store().options(); }

void frmMain::cmdDefine_Click() { ShowOptions(1003); }

void frmMain::mnuOptions_Click() { ShowOptions(2010); }

void frmMain::ShowOptions(int failureCaption)
{
    // Both commands are disabled during a search; a click that arrives all the same does
    // nothing, so that no options change between the phases of a run.
    if (IsSrchRunning())
        return;
    try {
        frmOptions dialog(*this);
        dialog.Form_Load();
        dialog.exec();
    } catch (const std::exception& e) {
        ReportError(ErrNumberOf(e), LoadResStringOr(failureCaption));
    } catch (...) {
        ReportError(errInvalidCall, LoadResStringOr(failureCaption));
    }
}

bool frmMain::ShowTipOfTheDay()
{
    if (!updatereminder::StartupDialogsAllowed(InBatch(), updatereminder::HasDisplay()))
        return false;
    // The key is read again here; a value that is no number skips the step.
    if (!ReadShowTipsAtStartup(*m_store) || !m_store->options().showTipsAtStartup)
        return false;
    if (m_tip)
        m_tip->close();
    m_tip = new frmTip(this, *m_store);
    m_tip->Form_Load(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                     QString::fromLatin1(tipfile::kTipFileName));
    m_tip->show();
    return true;
}

frmTip* frmMain::TipWindow() const { return m_tip; }
