// The run of a file operation as a sequence of stages (fileoper.h), its progress guard, and the
// texts of its end: the status line, the report and the summary of removed folders.

#include "results/fileoper.h"
#include "results/fileoperrun.h"

#include "platform/shell.h"
#include "platform/ui.h"
#include "results/resulthost.h"
#include "results/resultmodel.h"
#include "results/rowtext.h"
#include "search/filesort.h"
#include "search/progress.h"

#include <algorithm>

using platform::FileResult;
using platform::FileStamp;

namespace {

// Line break used by every text this file builds for a message box (report, folder summary).
const QString kCrLf = QStringLiteral("\r\n");
constexpr int kListedMax = 20; // files and folders named in a summary

// Past participle for the status and report lines; a move or copy ignores toTrash, and callers
// pass it apart from r.op (the status line passes the request's toRecycleBin, the report its own
// toTrash).
QString opVerb(const FileOperReport& r, bool toTrash)
{
    switch (r.op) {
    case fotMove: return QStringLiteral("moved");
    case fotCopy: return QStringLiteral("copied");
    case fotDelete: break;
    }
    return toTrash ? QStringLiteral("moved to the trash") : QStringLiteral("deleted");
}

} // namespace

// ---- The run ---------------------------------------------------------------------------------

namespace fileoper {

// cancel falls back to neverCancelled when the environment brings no token, so later stages test
// run.cancel without a null check; proofs are wanted only for delete or move, in a list whose kind
// claims content, on rows of a loaded session.
Run::Run(ResultModel& l, int f, const FileOperRequest& request, const FileOperEnv& e)
    : list(l)
    , frame(f)
    , kind(ListKindOf(f))
    , q(request)
    , env(e)
    , transfer(request.op == fotMove || request.op == fotCopy)
    , proofs((request.op == fotDelete || request.op == fotMove)
             && ListKindOf(f).content != ContentClaim::None && l.fromSession())
    , cancel(e.cancel ? *e.cancel : neverCancelled)
    , guard(e)
{
    // toTrash is set only for deletes, so a move with the default toRecycleBin still reads as
    // "moved".
    rep.op = request.op;
    rep.toTrash = request.op == fotDelete && request.toRecycleBin;
}

// m_on keeps a second start from calling setBusy(true) again and tells the destructor that busy
// must be turned off; m_ticking tracks the progress timer apart from it.
void RunGuard::start(const QString& message, std::int64_t total)
{
    BeginProgress(message);
    progress().pbItemsCnt = total;
    progress().setIndex(0);
    if (m_env.setBusy && !m_on)
        m_env.setBusy(true);
    if (m_env.host)
        m_env.host->setProgressTimer(true);
    m_on = true;
    m_ticking = true;
}

// Stops the timer and bar but leaves the busy state on; only the destructor turns it off.
void RunGuard::finish(const QString& status)
{
    stopProgress();
    if (m_env.host)
        m_env.host->setStatusText(status);
}

// Runs on every return of DoFileOper, early ones included; a guard never started touches nothing.
RunGuard::~RunGuard()
{
    if (!m_on)
        return;
    stopProgress();
    if (m_env.setBusy)
        m_env.setBusy(false);
}

// Safe to call twice: after the first call m_ticking is false and the host is left alone.
void RunGuard::stopProgress()
{
    if (m_env.host && m_ticking) {
        m_env.host->setProgressTimer(false);
        m_env.host->setProgressBar(0);
    }
    m_ticking = false;
}

// "/a/b.txt" gives "/a"; "/b.txt" (slash at 0) and a path with no slash (-1) both give "/".
QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// A gone file always leaves; a done file leaves unless the run copied it, since the source of a
// copy still exists.
bool leavesTheList(const Run& run, const FileOperItem& item)
{
    return item.outcome.result == FileResult::Gone
        || (item.outcome.result == FileResult::Done && run.q.op != fotCopy);
}

// Capitalised verb that starts each event-log line and the progress message.
QString logVerb(const FileOperRequest& q)
{
    switch (q.op) {
    case fotMove: return QStringLiteral("Move");
    case fotCopy: return QStringLiteral("Copy");
    case fotDelete: break;
    }
    return q.toRecycleBin ? QStringLiteral("Trash") : QStringLiteral("Delete");
}

// How many files were done, already gone, and not done.
QString finalStatusText(const FileOperReport& r, bool toTrash)
{
    const QString verb = opVerb(r, toTrash);
    const int done = r.count(FileResult::Done);
    const int gone = r.count(FileResult::Gone);
    const int left = int(r.items.size()) - done - gone;
    auto files = [](int n) {
        return QString::number(n) + (n == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    };
    QString t = files(done) + QLatin1Char(' ') + verb + QLatin1Char('.');
    if (gone > 0)
        t += QLatin1Char(' ') + QString::number(gone) + QStringLiteral(" already gone.");
    if (left > 0)
        t += QLatin1Char(' ') + QString::number(left) + QStringLiteral(" not ") + verb + QLatin1Char('.');
    return t;
}

// The destination is opened only for a move or copy that asked for it, had no failure, and whose
// run.dest an earlier stage filled.
void ReportRun(Run& run)
{
    const QString text = FileOperReportText(run.rep);
    if (!text.isEmpty())
        platform::ui().messageBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation,
                                  QString());
    if (run.transfer && run.q.openDestination && run.rep.noneFailed() && !run.dest.isEmpty())
        platform::shell().openPath(run.dest);
}

} // namespace fileoper

FileOperReport DoFileOper(ResultModel& list, int frame, const FileOperRequest& q,
                          const FileOperEnv& env)
{
    using namespace fileoper;
    Run run(list, frame, q, env);
    if (env.clrPreview)
        env.clrPreview();
    // A refusal leaves every file with its snapshot outcome and ran false; the guard was never
    // started, so no busy state is undone.
    if (!TakeSnapshot(run) || !CheckDestination(run))
        return std::move(run.rep);
    PlanFiles(run);
    if (!GuardLastCopies(run))
        return std::move(run.rep); // every file stays "cancelled"; nothing touched
    ProveSessionContent(run);
    if (!ConfirmBeforeActing(run))
        return std::move(run.rep);
    ActOnFiles(run);
    RemoveEmptiedFolders(run);
    DropDoneRows(run);
    ReportRun(run);
    return std::move(run.rep);
}

// ---- Report ----------------------------------------------------------------------------------

int FileOperReport::count(FileResult r) const
{
    return int(std::count_if(items.begin(), items.end(),
                             [r](const FileOperItem& i) { return i.outcome.result == r; }));
}

bool FileOperReport::allDoneOrGone() const
{
    return std::all_of(items.begin(), items.end(), [](const FileOperItem& i) {
        return i.outcome.result == FileResult::Done || i.outcome.result == FileResult::Gone;
    });
}

bool FileOperReport::noneFailed() const
{
    return std::all_of(items.begin(), items.end(), [](const FileOperItem& i) {
        return i.outcome.result == FileResult::Done || i.outcome.result == FileResult::Gone
            || i.outcome.result == FileResult::AlreadyThere;
    });
}

// A refusal outranks everything; otherwise nothing is shown when all files are done or gone.
QString FileOperReportText(const FileOperReport& r)
{
    if (!r.refusal.isEmpty())
        return QStringLiteral("Nothing was done: ") + r.refusal;
    if (r.allDoneOrGone())
        return QString();
    QString t = QStringLiteral("Not every marked file was %1.").arg(opVerb(r, r.toTrash)) + kCrLf + kCrLf;
    struct Line { FileResult r; const char* text; };
    static const Line lines[] = {
        {FileResult::Done, "Done: %1"},
        {FileResult::Gone, "Already gone: %1"},
        {FileResult::Changed, "Changed since they were listed, left alone: %1"},
        {FileResult::LastCopy, "Last copies, kept: %1"},
        {FileResult::AlreadyThere, "Already at the destination: %1"},
        {FileResult::Failed, "Failed: %1"},
        {FileResult::Cancelled, "Not started (cancelled): %1"},
    };
    // Only results that occurred get a count line, in the fixed order of the table.
    for (const Line& l : lines) {
        const int n = r.count(l.r);
        if (n > 0)
            t += QString::fromLatin1(l.text).arg(n) + kCrLf;
    }
    t += kCrLf + QStringLiteral("Files not done:") + kCrLf;
    int shown = 0;
    for (const FileOperItem& i : r.items) {
        if (i.outcome.result == FileResult::Done || i.outcome.result == FileResult::Gone)
            continue;
        // With 25 files not done, 20 are named and the 21st turns into " and more ...".
        if (shown == kListedMax) {
            t += QStringLiteral(" and more ...") + kCrLf;
            break;
        }
        t += i.path + QStringLiteral(": ") + platform::resultName(i.outcome.result);
        if (!i.outcome.reason.isEmpty())
            t += QStringLiteral(", ") + i.outcome.reason;
        t += kCrLf;
        ++shown;
    }
    return t;
}

QString RemovedFoldersText(const QStringList& folders)
{
    if (folders.isEmpty())
        return QString();
    QString list;
    // Names at most kListedMax folders; the total line still counts all of them, so 23 folders
    // list 20 and read "Total directories: 23".
    for (int i = 0; i < folders.size() && i < kListedMax; ++i)
        list += folders.at(i) + kCrLf;
    if (folders.size() > kListedMax)
        list += QStringLiteral(" and more ...");
    return QStringLiteral("The following empty directories were removed:") + kCrLf + kCrLf + list
        + kCrLf + QStringLiteral("Total directories: ") + QString::number(folders.size());
}

// ---- Rows ------------------------------------------------------------------------------------

FileStamp RowStamp(const ResultModel& list, int row)
{
    FileStamp s;
    s.size = list.size(row);
    // The list's kNoDate becomes FileStamp::kNoTime; hasId and hasFolderId record whether the
    // model knew the identities, so later checks skip what is unknown.
    s.mtime = list.modified(row) == kNoDate ? FileStamp::kNoTime : list.modified(row);
    s.hasId = list.fileId(row, s.dev, s.ino);
    s.hasFolderId = list.folderId(row, s.folderDev, s.folderIno);
    return s;
}

QString LastCopyGroupKey(const ResultModel& list, int frame, int row)
{
    // The one-letter prefix marks which rule made the key, so a group number 7 ("g7") and a row id
    // 7 ("r7") never compare equal.
    switch (ListKindOf(frame).lastCopy) {
    case LastCopyRule::ByGroupNo:
        return QStringLiteral("g") + QString::number(list.groupNo(row));
    case LastCopyRule::ByName:
        return QStringLiteral("n") + SameNameKey(list.nameView(row), NamesWithExtension(list));
    case LastCopyRule::EachRowAlone:
        return QStringLiteral("r") + QString::number(list.rowId(row));
    case LastCopyRule::None:
        break;
    }
    return QString();
}
