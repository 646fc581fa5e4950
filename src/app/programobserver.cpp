/*
 * Routes each SearchObserver call to the program-wide services: the shared progress state, the
 * installed Ui, the error boxes, the event log and the worker threads. Only the run's cancel token
 * and the too-many-files flag are held, by reference. ProgramSearchRequest fills a SearchRequest
 * from the list rows and options for such a run.
 */
#include "app/programobserver.h"

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "foundation/stringtable.h"
#include "platform/ui.h"
#include "search/eventlog.h"
#include "search/progress.h"
#include "search/workerpool.h"

ProgressState& ProgramSearchObserver::Progress() { return progress(); }
CancelToken& ProgramSearchObserver::Cancel() { return m_cancel; }
platform::Ui& ProgramSearchObserver::Ui() { return platform::ui(); }

bool ProgramSearchObserver::ConfirmTooManyFiles(const QString& message, const QString& title)
{
    return MyMsgBoxNSettings(m_tooManyFiles, message, title, mmiWarning);
}

void ProgramSearchObserver::ReportError(int number, const QString& caption)
{
    ::ReportError(number, caption);
}

int ProgramSearchObserver::AskReadError(int number, const QString& detail)
{
    return ::AskReadError(number, detail);
}

void ProgramSearchObserver::Log(const QString& line) { eventLog().Write(line); }

SearchRequest ProgramSearchRequest(const PathRows& rows, const SearchTypes& types,
                                   const UserOptions& options, bool hidden,
                                   bool protect, const ProtectedFolders* protectedFolders,
                                   const SrchRunTuning& tuning)
{
    SearchRequest r;
    r.rows = ParseScopeRows(rows, LoadResString(3000));
    r.types = types;
    r.options = SearchOptionsOf(options, hidden, protect);
    // Without protect, the request's protectedFolders stays as SearchRequest sets it.
    if (protect)
        r.protectedFolders = protectedFolders;
    r.tuning = tuning;
    // A null workers pointer means the program's shared pool.
    if (!r.tuning.workers)
        r.tuning.workers = &searchWorkers();
    return r;
}
