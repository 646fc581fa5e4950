// The main window's options commands: the Define button and the "&Options..." menu entry.

#include "shell/frmmain.h"

#include "foundation/errors.h"
#include "foundation/stringtable.h"
#include "shell/frmoptions.h"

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
