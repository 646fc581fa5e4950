#pragma once
// A search run as the program runs it without a window of its own (batch mode, session
// re-checks) and as the base of the window's observer: the program's installed Ui, its own
// message box with the too-many-files flag its starter passes, the error boxes, the event log, the
// program-wide progress state (the progress timer's source) and the cancel token its starter
// made for the run.

#include "search/scoperow.h"
#include "search/searchrequest.h"

class ProgramSearchObserver : public SearchObserver {
public:
    // cancel: the run's token (not owned), which the starter's Cancel sets; tooManyFiles: the
    // don't-show-again flag of the too-many-files warning (not owned).
    ProgramSearchObserver(CancelToken& cancel, int& tooManyFiles)
        : m_cancel(cancel), m_tooManyFiles(tooManyFiles)
    {
    }

    ProgressState& Progress() override;
    CancelToken& Cancel() override;
    platform::Ui& Ui() override;
    // The "Too many files" warning through the own message box; silenced for the rest of the
    // program's run when "Don't show this dialog again." is ticked; never shown in batch mode.
    bool ConfirmTooManyFiles(const QString& message, const QString& title) override;
    void ReportError(int number, const QString& caption) override;
    int AskReadError(int number, const QString& detail) override;
    void Log(const QString& line) override;

private:
    CancelToken& m_cancel;
    int& m_tooManyFiles;
};

// A request over path-list rows as the list keeps them (read once by ParseScopeRows with the
// list's word for "Yes"), options (read once for the run) with the two boxes hidden and protect, the protected folders (consulted only when protect is set; not
// owned) and the program's worker threads unless tuning names others.
SearchRequest ProgramSearchRequest(const PathRows& rows, const SearchTypes& types,
                                   const UserOptions& options, bool hidden,
                                   bool protect, const ProtectedFolders* protectedFolders,
                                   const SrchRunTuning& tuning = {});
