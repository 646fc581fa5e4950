#pragma once
// Batch mode: one whole pass of search, marking and removal driven by a settings file named on
// the command line ("/batch:FILE"), without the user, and then the program ends with a code
// that says what happened.
//
// The run needs no window: on a front end of its own (BatchSearch) it sets the search types, the
// three boxes and the checked rows, runs the Search command, marks each result list with the
// Zovir Ozovuz engine, and hands the marked rows of lists 0-4 to the file operations. It is
// safe unattended:
//   - the settings file is read and checked whole before anything runs (batchsettings.h); a
//     file with any fault changes nothing;
//   - any failure before the removal (a stopped, cancelled or failed search, a failure box, a
//     marking failure, a stop signal) skips the whole removal;
//   - before any file is touched, every group of same-content files that keeps a row in its own
//     list must keep one file that no list marks and that is still there as it was searched;
//     else nothing is removed;
//   - the user's content comparison options are put back before the settings are saved.
// Every step, box and answer, and every file acted on, is written to the event log with the
// prefix "Batch: " and to standard error.
//
// Exit codes: 0 every step ran and every marked file was handled (also when nothing was found
// or marked, or no action was given); 2 the settings file or the switch was refused, nothing
// searched or touched; 3 the search or the marking did not complete, or the same-content check
// failed: no file touched; 4 the removal ran but a marked file was not removed, moved or copied
// as asked.

#include "foundation/canceltoken.h"
#include "foundation/lib.h"
#include "app/batchsettings.h"
#include "results/listkinds.h"

#include <QString>
#include <QStringList>
#include <functional>

class BatchSearch;
class FilePresence;
class ResultModel;

namespace platform {
class Ui;
}

// What the command line says of batch mode. The switch is "/batch:" in any case at the start
// of one argument; the file is the rest of that argument (without the double quotes around it
// when it begins with one) or, when the rest is empty, the next argument.
struct BatchArgs {
    bool present = false; // a switch was given
    QString file;         // the settings file as given
    QString error;        // why the switch cannot be used ("" when it can)
};
BatchArgs ParseBatchArgs(const QStringList& arguments);

// The path trimmed, and made absolute against currentDir when it is relative ("~" is not
// expanded).
QString GetAbsolutePath(const QString& path, const QString& currentDir);

enum BatchExit : int {
    beDone = 0,
    beRefused = 2,
    beIncomplete = 3,
    beRemovalFailed = 4,
};

// Writes a line to the event log (opened when it is not yet) with the prefix "Batch: " and to
// standard error. Line breaks inside the line become blanks in both.
void BatchLog(const QString& line);
// The same for many lines at once (one write to each).
void BatchLogLines(const QStringList& lines);

// SIGINT and SIGTERM set the cancel token of the batch run in progress (which the search and
// every worker of the file operations read before their next file) and the batch stop request: no file is started
// after the signal, the one in hand is finished. A second signal ends the program at once
// (_exit) with the stop exit code: 3 before the removal, 4 once it has begun, the run's own
// code after the run.
void InstallBatchSignalHandlers();
bool BatchStopRequested();
// Makes token the one that a stop signal cancels, for the scope's lifetime; a stop signal that
// came before cancels it at once. One at a time.
class BatchCancelScope {
public:
    explicit BatchCancelScope(CancelToken& token);
    ~BatchCancelScope();
    BatchCancelScope(const BatchCancelScope&) = delete;
    BatchCancelScope& operator=(const BatchCancelScope&) = delete;
};
// The exit code of a second stop signal from now on.
void SetBatchStopExitCode(int code);
void ResetBatchStopRequest(); // tests: no stop request, stop exit code 3

// The boxes of a batch run: every box goes to inner (the real dialogs with a display, a
// cautious script without one) and is logged with its answer while a batch run is on.
std::unique_ptr<platform::Ui> MakeBatchUi(platform::Ui& inner);

// The lists a batch removal acts on, by ResultFrame: list k or nullptr.
using BatchRemovalLists = std::array<ResultModel*, kResultListCount>;

// The same-content check before a removal, over the lists the run removes from
// (ListKind::batchRemoves): every group of a list whose groups claim their files' content
// (ListKind::content: rows of one "Duplicate #") that keeps an unmarked row must keep a file that
// no list marks and that presence finds as it was searched. Returns the groups that fail it, as
// "list k, group g: path, path, ..." lines (empty: the removal may go on).
QStringList CheckKeptCopies(const BatchRemovalLists& lists, const FilePresence& presence);

class cBatch final : public BatchStatus {
public:
    cBatch();
    ~cBatch() override;

    bool isBatch() const override { return m_batch; }
    void note(const QString& line) const override { BatchLog(line); }

    bool IsBatchMode() const { return m_batch; }
    void IsBatchMode(bool on) { m_batch = on; }
    QString Path() const { return m_read.path; }
    // The value of key in section of the settings file as it is on disk now, or def when the
    // key is missing (the run itself uses the values checked at the start, Settings()).
    QString Param(const QString& section, const QString& key, const QString& def) const;

    // Reads the switch from the program's arguments (without the program itself) and checks
    // the settings file. A switch that cannot be used (no file, a file that is missing or not a
    // batch settings file of this version) is told: with a display in a box, after which the
    // program starts in interactive mode; without one in the log, and the run ends with code 2.
    void ParseCmdLine(const QStringList& arguments, bool hasDisplay, const QString& currentDir);

    // The whole run on the front end; does nothing unless batch mode is on.
    void InitBatchSrch(BatchSearch& w);

    // The name of the platform the boxes run on, for the log ("" : none is loaded).
    void setPlatformName(const QString& name) { m_platform = name; }

    // The program's exit code after the run.
    int ExitCode() const { return m_exit; }
    // The settings as read.
    const BatchRead& Settings() const { return m_read; }

    // The file probe of the marking and the same-content check (tests).
    void setPresence(const FilePresence* presence) { m_presence = presence; }

private:
    bool runSearch(BatchSearch& w, CancelToken& cancel);
    bool BatchSmartMaker(BatchSearch& w);
    bool checkBeforeRemoval(BatchSearch& w);
    void BatchRemoval(BatchSearch& w, const CancelToken& cancel);
    void logStart(bool hasDisplay) const;

    bool m_batch = false;
    bool m_refused = false;
    bool m_hasDisplay = false;
    QString m_platform;
    int m_exit = beDone;
    BatchRead m_read;
    const FilePresence* m_presence = nullptr;
    std::int64_t m_unreadable = 0;
    std::int64_t m_marked = 0;
    std::int64_t m_handled = 0;
    std::int64_t m_notHandled = 0;
};
