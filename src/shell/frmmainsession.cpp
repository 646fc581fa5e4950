// The main window's search sessions and CSV export: the "Search Sess&ion" menu (load, save,
// save as) and "E&xport result list (CSV format)...". The formats and the checks live in
// sessionfile, sessionrecheck and csvexport; this file only moves data between them, the
// window and the user.

#include "shell/frmmain.h"

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "foundation/shellwrap.h"
#include "foundation/stringtable.h"
#include "platform/atomicfile.h"
#include "platform/ui.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "search/progress.h"
#include "app/csvexport.h"
#include "app/filereadall.h"
#include "shell/frmmainsearch.h"
#include "shell/mainsrchlock.h"
#include "shell/pathlistmodel.h"
#include "app/sessionfile.h"
#include "app/sessionnotes.h"
#include "app/sessionrecheck.h"
#include "app/sessionsave.h"
#include "platform/workrunner.h"
#include "search/eventlog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// The failure box of a session that cannot be read has no string-table entry of its own.
const QString kLoadFailed = QStringLiteral("Loading search session failed. ");

QString text(int id, const char* fallback = "")
{
    return LoadResStringOr(id, QString::fromUtf8(fallback));
}

QList<platform::FileFilter> sessionFilters()
{
    return {{text(6002, "Varnelo Search Session (*.Varnelo)"), QStringLiteral("*.Varnelo")},
            {text(6001, "All Files"), QStringLiteral("*.*")}};
}

// The folder the dialogs open in: that of the session file p ("" when none).
QString sessionFolder(const QString& p)
{
    return p.isEmpty() ? QString() : QFileInfo(p).absolutePath();
}

void showFailed(const QString& message)
{
    platform::ui().messageBox(message, platform::MsgButtons::OK, platform::MsgIcon::Critical,
                              text(3028, "Failed"));
}

// Reads the whole session file; tells the user and returns false when it cannot be read.
bool readSessionBytes(const QString& path, QByteArray& bytes, TextFacts& facts)
{
    int err = 0;
    if (FileReadAll(path, bytes, err, &facts))
        return true;
    ReportError(err ? ErrNumberFromErrno(err) : errDeviceIO, text(2029, "FileReadAll Error."));
    platform::ui().messageBox(text(1065, "File version ") + text(1066), platform::MsgButtons::OK,
                              platform::MsgIcon::Critical, text(1067, "Incorrect version"));
    return false;
}

// Parses bytes (emptied then) and looks up every listed file, on a worker thread: the window
// goes on handling its events (the Search button cancels) and shows the progress meanwhile.
// Returns false when cancel was set.
bool parseAndRecheck(QByteArray& bytes, const TextFacts& facts, const CancelToken& cancel,
                     SessionParse& parsed, SessionRecheck& recheck)
{
    SessionParseOptions opt;
    opt.text = facts;
    opt.dirExists = [](const QString& folder) { return QFileInfo(folder).isDir(); };
    opt.step = [&](int block, int blocks, qint64 done, qint64 count) {
        ProgressState& p = progress();
        p.ProgressMsg = text(1068, "Loading search session ") + QString::number(block + 1)
                        + text(3034, " of ") + QString::number(blocks)
                        + text(1069, " - processing [value] of ") + QString::number(count)
                        + text(3020, " files...");
        p.pbItemsCnt = count;
        p.setIndex(done);
        return !cancel;
    };
    bool cancelled = false;
    platform::WorkRunner runner;
    runner.Run([&] {
        parsed = ParseSession(bytes, opt);
        bytes = QByteArray();
        cancelled = parsed.status == SessionParse::Status::Cancelled;
        if (parsed.status != SessionParse::Status::Ok)
            return;
        ProgressState& p = progress();
        p.ProgressMsg = QStringLiteral("Checking the files of the search session...");
        p.Tag.clear();
        cancelled = !RecheckSessionRows(parsed.data, recheck, [&](qint64 done, qint64 total) {
            p.ProgressMsg =
                QStringLiteral("Checking the files of the search session: [value] of %1 files...")
                    .arg(total);
            p.pbItemsCnt = total;
            p.setIndex(done);
            return !cancel;
        });
    });
    return !cancelled;
}

// Tells why a session was not read (nothing for a cancelled load).
void reportUnreadSession(const SessionParse& parsed)
{
    if (parsed.status == SessionParse::Status::WrongVersion)
        platform::ui().messageBox(text(1065, "File version ") + parsed.versionLine
                                      + text(1066, " not supported. Search session can't be read."),
                                  platform::MsgButtons::OK, platform::MsgIcon::Critical,
                                  text(1067, "Incorrect version"));
    else if (parsed.status == SessionParse::Status::Fault)
        showFailed(kLoadFailed + kCrLf + text(3032, "Error : #") + QString::number(parsed.fault.number)
                   + QLatin1Char(' ') + SessionFaultText(parsed.fault));
}

} // namespace

// ---- Menu wiring --------------------------------------------------------------------------

void frmMain::connectSessionCommands()
{
    connect(m_menus.mnuLoadResultList, &QAction::triggered, this,
            &frmMain::mnuLoadResultList_Click);
    connect(m_menus.mnuSaveResultList, &QAction::triggered, this,
            &frmMain::mnuSaveResultList_Click);
    connect(m_menus.mnuSaveAsResultList, &QAction::triggered, this,
            &frmMain::mnuSaveAsResultList_Click);
    // The result-file menu's rule enables Export; the command checks it again, since its key
    // may come while the menu was not opened since the list in front changed.
    connect(m_menus.mnuExport, &QAction::triggered, this, &frmMain::mnuExport_Click);
    // Opening the session menu: its entries are there exactly while no search or load runs.
    connect(m_menus.mnuSrchSession, &QMenu::aboutToShow, this, [this] {
        for (QAction* a :
             {m_menus.mnuLoadResultList, m_menus.mnuSaveResultList, m_menus.mnuSaveAsResultList})
            a->setEnabled(!IsSrchRunning());
    });
}

bool frmMain::ExportAllowed() const
{
    const int front = mIntCurFrame;
    if (IsSrchRunning() || front < 0 || front >= int(m_resultWidgets.lstResult.size()))
        return false;
    return m_resultWidgets.lstResult[std::size_t(front)]->resultModel()->count() > 0;
}

void frmMain::setLoadBusy(bool busy)
{
    // During a load the Search button (and its key) only asks whether to cancel.
    if (busy) {
        m_commandBeforeLoad = m_searchCommand;
        m_searchCommand = [this] { CancelSrch(); };
    } else {
        m_searchCommand = std::move(m_commandBeforeLoad);
        m_commandBeforeLoad = nullptr;
    }
    SetSrchRunning(busy);
    for (int i = 0; i < SrchCtrlCount; ++i)
        m_srchLock->SetCtrlEnabled(SrchCtrl(i), !busy);
}

// ---- Saving -------------------------------------------------------------------------------

bool frmMain::SaveSrchSession(const QString& path)
{
    setStatusText(text(1062, "Saving search session to ") + path + text(4001, "."));
    SessionScope scope;
    for (int i = 0; i < kSrchTypeCount && i < m_searchWidgets.lstSrchType->count(); ++i)
        scope.srchTypes[std::size_t(i)] =
            m_searchWidgets.lstSrchType->item(i)->checkState() == Qt::Checked;
    // The comparison a search makes, so that a load brings back the same one.
    scope.exactMatch = SessionExactMatch(*m_store);
    scope.hidden = m_searchWidgets.chkHidden->isChecked() ? 1 : 0;
    scope.protectWinDir = m_searchWidgets.chkProtectWinDir->isChecked() ? 1 : 0;
    scope.pathRows = PathList().rows();
    scope.includeResult = m_session.includeResult;
    std::array<const ResultModel*, kSessionLists> lists{};
    for (int k = 0; k < kSessionLists; ++k) {
        m_results->list(k).settle();
        lists[std::size_t(k)] = &m_results->list(k);
    }

    const SessionSave save = SaveSessionFile(path, scope, lists);
    const SessionWriteReport& rep = save.report;
    if (rep.badPathRow >= 0) {
        setStatusText(text(3023, "Varnelo is ready."));
        platform::ui().messageBox(
            QStringLiteral("The path row \"%1\" holds \"|-\" or a line break, which a session "
                           "file cannot hold. Nothing was saved; remove the row to save the "
                           "session.")
                .arg(scope.pathRows[std::size_t(rep.badPathRow)].Text),
            platform::MsgButtons::OK, platform::MsgIcon::Critical, text(3028, "Failed"));
        return false;
    }
    if (!save.ok) {
        const int number = save.failureNumber;
        setStatusText(text(3023, "Varnelo is ready."));
        showFailed(text(2026, "Saving Search session failed.") + kCrLf + text(3032, "Error : #")
                   + QString::number(number) + QLatin1Char(' ') + ErrDescription(number));
        return false;
    }
    setStatusText(text(1063, "Search session - ") + path + text(1064, " is saved."));
    if (rep.rowsLeftOut > 0)
        platform::ui().messageBox(
            RowsLeftOutText(rep.rowsLeftOut, rep.firstLeftOut),
            platform::MsgButtons::OK, platform::MsgIcon::Exclamation, platform::programTitle());
    return true;
}

void frmMain::mnuSaveResultList_Click()
{
    if (IsSrchRunning())
        return;
    if (m_session.path.isEmpty()) {
        mnuSaveAsResultList_Click();
        return;
    }
    try {
        SaveSrchSession(m_session.path);
    } catch (const std::exception& e) {
        ReportError(ErrNumberOf(e), text(2014, "Save result list error."));
    }
}

void frmMain::mnuSaveAsResultList_Click()
{
    if (IsSrchRunning())
        return;
    try {
        const QString current = m_session.path;
        const QString chosen = ShowFileDialog(
            sessionFilters(), this, false, text(1039, "Varnelo - Save search session as"),
            current.isEmpty() ? QString() : QFileInfo(current).fileName(),
            text(3014, "Varnelo"), sessionFolder(m_session.path));
        if (chosen.isEmpty())
            return;
        qint64 total = 0;
        for (int k = 0; k < ResultLists::kListCount; ++k)
            total += m_results->list(k).count();
        QString question = text(
            1041, "Do you want to include your search result in addition to search parameters?");
        platform::MsgIcon icon = platform::MsgIcon::Question;
        if (total > 10000) {
            question = text(1040) + kCrLf + kCrLf + question;
            icon = platform::MsgIcon::Exclamation;
        }
        const int answer = platform::ui().messageBox(question, platform::MsgButtons::YesNo, icon,
                                                     text(1042, "Include search result"));
        m_session.includeResult = answer == platform::ansYes;
        // A save that failed keeps the current session file: the chosen one holds nothing.
        if (SaveSrchSession(chosen))
            m_session.path = chosen;
    } catch (const std::exception& e) {
        ReportError(ErrNumberOf(e), text(2014, "Save result list error."));
    }
}

// ---- Loading ------------------------------------------------------------------------------

bool frmMain::LoadSrchSession(const QString& path)
{
    if (IsSrchRunning())
        return false; // a search or another load owns the window
    QByteArray bytes;
    TextFacts facts;
    if (!readSessionBytes(path, bytes, facts))
        return false;

    // The window is busy as during a search; the Search button cancels.
    CancelToken cancel;
    const RunCancelScope running(m_runCancel, cancel);
    beginSessionLoad();
    SessionParse parsed;
    SessionRecheck recheck;
    const bool cancelled = !parseAndRecheck(bytes, facts, cancel, parsed, recheck);
    if (parsed.status != SessionParse::Status::Ok || cancelled) {
        endSessionLoad();
        reportUnreadSession(parsed);
        return false;
    }
    adoptSession(parsed.data, recheck);

    // What the load could not take over as it was saved.
    const QString notes = SessionLoadNotes(parsed.data, recheck);
    if (!notes.isEmpty())
        platform::ui().messageBox(notes, platform::MsgButtons::OK, platform::MsgIcon::Information,
                                  platform::programTitle());
    return true;
}

void frmMain::beginSessionLoad()
{
    setLoadBusy(true);
    BeginProgress(text(1068, "Loading search session "));
    progress().SrchStartTime = std::chrono::steady_clock::now();
    setProgressTimer(true);
}

void frmMain::endSessionLoad()
{
    setProgressTimer(false);
    setProgressBar(0);
    setStatusText(text(3023, "Varnelo is ready."));
    setLoadBusy(false);
}

void frmMain::adoptSession(SessionData& d, const SessionRecheck& recheck)
{
    // Everything read and checked: now the window's search is replaced on the window's thread,
    // without letting events run, so nothing can come between.
    Init();
    m_results->DisableResultMenu();
    for (int i = 0; i < kSrchTypeCount && i < m_searchWidgets.lstSrchType->count(); ++i)
        m_searchWidgets.lstSrchType->item(i)->setCheckState(
            d.srchTypes[std::size_t(i)] ? Qt::Checked : Qt::Unchecked);
    m_store->options().comparison =
        d.exactMatch != 0 ? ContentComparison::Exact : ContentComparison::Fuzzy;
    m_searchWidgets.chkHidden->setChecked(d.hidden != 0);
    m_searchWidgets.chkProtectWinDir->setChecked(d.protectWinDir != 0);
    PathList().setRows(d.pathRows);
    m_session.includeResult = d.includeResult;
    qint64 rows = 0;
    for (int k = 0; k < kSessionLists; ++k) {
        ResultModel& m = m_results->list(k);
        SessionList& l = d.lists[std::size_t(k)];
        m.setTag(l.tag);
        m.setFromSession(true);
        rows += qint64(l.rows.size());
        m.appendBlock(std::move(l.rows));
    }
    // A session does not say how its same-name list compared names: it keeps the way set now.
    m_results->SameNameWithExtension(m_store->options().sameNameWithExtension);
    ResultModel& errors = m_results->list(rfReadErrors);
    for (const ResultModel::RowData& r : recheck.readErrors)
        errors.appendRow(r);
    rows += qint64(recheck.readErrors.size());
    // Rows left out by the re-check may leave a file alone in its group: no finding there.
    QStringList single;
    m_results->DropSingleGroups(-1, &single);
    for (const QString& p : single)
        eventLog().Write(QStringLiteral("Left alone in its group when the session was loaded, "
                                        "dropped from its list: ")
                         + p);
    m_sessionOpen = rows > 0;
    endSessionLoad();
    m_results->ShowSrchResult();
}

void frmMain::mnuLoadResultList_Click()
{
    if (IsSrchRunning())
        return;
    m_search->SetBusyPointer(true);
    try {
        const QString chosen = ShowFileDialog(
            sessionFilters(), this, true, text(1037, "Varnelo - load search session"),
            QStringLiteral("Untitled.Varnelo"), text(3014, "Varnelo"), sessionFolder(m_session.path));
        // A load replaces the window's results and marks: an open session is given up only
        // when the user says so, as for a new search.
        const bool go = !chosen.isEmpty()
                        && (!m_sessionOpen
                            || platform::ui().messageBox(
                                   text(1111, "Are you sure you want to discard the current "
                                              "search session?"),
                                   platform::MsgButtons::YesNo, platform::MsgIcon::Question,
                                   text(1124, "Discard search session"))
                                   == platform::ansYes);
        if (go && LoadSrchSession(chosen))
            m_session.path = chosen;
    } catch (const std::exception& e) {
        ReportError(ErrNumberOf(e), text(2006, "Load result list error."));
    }
    m_search->SetBusyPointer(false);
}

// ---- CSV export ---------------------------------------------------------------------------

void frmMain::ExportResult(const QString& path)
{
    const int front = qBound(0, int(mIntCurFrame), int(m_resultWidgets.lstResult.size()) - 1);
    const ResultListView& view = *m_resultWidgets.lstResult[std::size_t(front)];
    ResultModel& list = *view.resultModel();
    list.settle();
    std::array<bool, ResultModel::kColumnCount> visible{};
    for (int c = 0; c < ResultModel::kColumnCount; ++c)
        visible[std::size_t(c)] = view.visibleColumnWidth(c) > 0;

    platform::AtomicFile file(path);
    bool ok = file.open();
    ok = ok && WriteCsv(list, CsvColumns(visible),
                        [&file](QByteArrayView b) { return file.write(b); });
    ok = ok && file.commit();
    if (!ok) {
        file.cancel();
        showFailed(text(2024, "Result list export failed.") + kCrLf + text(3032, "Error : #")
                   + ErrDescription(AtomicFileFailureNumber(file)));
        return;
    }
    const int answer = platform::ui().messageBox(
        text(1059, "Result list is successfully exported, open it now? ") + kCrLf + path,
        platform::MsgButtons::YesNo, platform::MsgIcon::Question,
        text(3027, "Open") + text(4005, "?"));
    if (answer == platform::ansYes)
        ShellOpen(path, this);
}

void frmMain::mnuExport_Click()
{
    if (!ExportAllowed())
        return;
    try {
        const QString chosen = ShowFileDialog(
            {{text(6000, "Comma Separated Values (*.csv)"), QStringLiteral("*.csv")},
             {text(6001, "All Files"), QStringLiteral("*.*")}},
            this, false, text(1034, "Varnelo - Export search result list"), m_lastExportFile,
            QStringLiteral("csv"), sessionFolder(m_session.path));
        if (chosen.isEmpty())
            return;
        m_lastExportFile = chosen;
        ExportResult(chosen);
    } catch (const std::exception& e) {
        ReportError(ErrNumberOf(e), text(2005, "Export error."));
    }
}
