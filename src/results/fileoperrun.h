#pragma once
// The state of one file operation and its stages, in the order DoFileOper runs them (fileoper.h
// describes each). For the engine's own files: fileoper.cpp, fileoperplan.cpp,
// fileoperguard.cpp and fileoperact.cpp.

#include "foundation/canceltoken.h"
#include "results/fileoper.h"
#include "results/listkinds.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

class ResultModel;

namespace fileoper {

// Releases the window's busy state and the progress display on every way out of a run.
class RunGuard {
public:
    explicit RunGuard(const FileOperEnv& env) : m_env(env) {}
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    // Shows the progress of one stage; the window is busy from the first stage to the end.
    void start(const QString& message, std::int64_t total);
    // A stage is over (a question may follow): the progress display stops.
    void pause() { stopProgress(); }
    // The files are worked: the progress display stops and the status line tells the outcome
    // (a later tick would otherwise show the last count).
    void finish(const QString& status);

private:
    void stopProgress();

    const FileOperEnv& m_env;
    bool m_on = false;
    bool m_ticking = false;
};

// An unmarked row's file that a removal may be confirmed against.
struct Keeper {
    QString path;
    platform::FileStamp stamp;
};

struct Run {
    Run(ResultModel& list, int frame, const FileOperRequest& request, const FileOperEnv& env);

    ResultModel& list;
    const int frame;
    const ListKind& kind;
    const FileOperRequest& q;
    const FileOperEnv& env;
    const bool transfer;                // a move or a copy
    const bool proofs;                  // removals of session rows are confirmed by content
    const CancelToken neverCancelled;   // the token of a run started without one
    const CancelToken& cancel;          // env.cancel, or neverCancelled
    FileOperReport rep;
    // Per item, taken with the snapshot: its row then, and its last-copy group where a question
    // or a proof needs it ("" otherwise). The rows may be re-sorted while the window's events run.
    std::vector<int> markedRows;
    std::vector<QString> groupKey;
    QHash<QString, std::vector<Keeper>> proofKeepers; // group -> its unmarked files
    QString dest;                       // move, copy: the destination the layer acts on
    std::vector<std::size_t> planned;   // the items still to be acted on, by index
    RunGuard guard;

    // Leaves the items of planned for which drop(item) is true.
    template <typename Pred>
    void unplan(Pred drop)
    {
        std::erase_if(planned, [&](std::size_t k) { return drop(k); });
    }
};

// The stages. A stage that returns false ends the run there (the report tells why).
bool TakeSnapshot(Run& run);        // false: no row is marked
bool CheckDestination(Run& run);    // false: the destination is refused (told)
void PlanFiles(Run& run);
bool GuardLastCopies(Run& run);     // false: cancelled (nothing touched)
void ProveSessionContent(Run& run);
bool ConfirmBeforeActing(Run& run); // false: the permanent delete was not confirmed
void ActOnFiles(Run& run);
void RemoveEmptiedFolders(Run& run);
void DropDoneRows(Run& run);
void ReportRun(Run& run);

// Helpers the stages share.
QString folderOf(const QString& path);        // "/a/b" of "/a/b/c"; "/" for a file in the root
bool isFolder(const QString& path);           // a folder now, links followed
// Whether the file of item k counts as handled for the rows (done by a move or delete, or gone).
bool leavesTheList(const Run& run, const FileOperItem& item);
// The run's verb in the event log and the progress ("Move", "Copy", "Trash", "Delete").
QString logVerb(const FileOperRequest& q);
// The status line after the files were worked.
QString finalStatusText(const FileOperReport& r, bool toTrash);

} // namespace fileoper
