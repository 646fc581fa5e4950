// The first stages of a file operation: the snapshot of the marked rows, the destination check
// and the plan (each file probed, each target found); and the path rules they use.

#include "results/fileoper.h"
#include "results/fileoperrun.h"

#include "platform/nativepath.h"
#include "platform/systemfolders.h"
#include "platform/ui.h"
#include "results/resultmodel.h"

#include <QDir>
#include <QSet>

#include <cstdlib>
#include <sys/stat.h>

using platform::FileOutcome;
using platform::FileResult;

namespace {

bool isUnder(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/"))
        return true;
    return path.startsWith(folder + QLatin1Char('/'));
}

// The real path of an existing folder or file, by its bytes; "" when it cannot be resolved.
QString realPathOf(const QString& path)
{
    char* r = ::realpath(platform::toNative(path).constData(), nullptr);
    if (!r)
        return QString();
    const QString out = platform::fromNative(r);
    std::free(r);
    return out;
}

// The canonical form of a path that may not exist yet: its longest existing head resolved,
// the rest appended.
QString canonicalOf(const QString& path)
{
    QString head = QDir::cleanPath(path);
    QString tail;
    while (!head.isEmpty() && head != QLatin1String("/")) {
        const QString c = realPathOf(head);
        if (!c.isEmpty())
            return tail.isEmpty() ? c : QDir::cleanPath(c + QLatin1Char('/') + tail);
        const int slash = head.lastIndexOf(QLatin1Char('/'));
        tail = tail.isEmpty() ? head.mid(slash + 1) : head.mid(slash + 1) + QLatin1Char('/') + tail;
        head = slash <= 0 ? QStringLiteral("/") : head.left(slash);
    }
    return QDir::cleanPath(QStringLiteral("/") + tail);
}

// The unmarked files of the groups of the marked session rows, which their removals are
// confirmed against; taken with the marked rows, since the rows may be re-sorted while the
// window's events run later.
void takeProofKeepers(fileoper::Run& run)
{
    const QSet<QString> wanted(run.groupKey.begin(), run.groupKey.end());
    for (int r = 0; r < run.list.count(); ++r) {
        if (run.list.isMarked(r))
            continue;
        const QString key = LastCopyGroupKey(run.list, run.frame, r);
        if (wanted.contains(key))
            run.proofKeepers[key].push_back({run.list.fullPath(r), RowStamp(run.list, r)});
    }
}

} // namespace

// ---- Paths -----------------------------------------------------------------------------------

QString BuildDirStructPath2(const QString& destFolder, const QString& source)
{
    const int slash = source.indexOf(QLatin1Char('/'));
    const QString rest = slash < 0 ? source : source.mid(slash + 1);
    if (destFolder.isEmpty())
        return QStringLiteral("/") + rest;
    return destFolder.endsWith(QLatin1Char('/')) ? destFolder + rest
                                                 : destFolder + QLatin1Char('/') + rest;
}

QString DestinationProblem(const QString& destination)
{
    if (destination.trimmed().isEmpty())
        return QStringLiteral("no destination folder was given");
    if (!destination.startsWith(QLatin1Char('/')))
        return QStringLiteral("the destination must be a full path, beginning with \"/\"");
    const QString canon = canonicalOf(destination) + QLatin1Char('/');
    for (const QString& p : platform::protectedSystemFolders()) {
        if (canon.startsWith(p, Qt::CaseInsensitive))
            return QStringLiteral("the destination lies in the system folder %1").arg(p);
    }
    struct stat st;
    if (::stat(platform::toNative(destination).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        return QStringLiteral("the destination is a file, not a folder");
    return QString();
}

namespace fileoper {

// Whether path names a folder now (links followed, as the user's destination may be one).
bool isFolder(const QString& path)
{
    struct stat st;
    return ::stat(platform::toNative(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- 1. Snapshot -----------------------------------------------------------------------------

bool TakeSnapshot(Run& run)
{
    ResultModel& list = run.list;
    list.settle();
    for (int r = 0; r < list.count(); ++r) {
        if (!list.isMarked(r))
            continue;
        FileOperItem it;
        it.rowId = list.rowId(r);
        it.path = list.fullPath(r);
        it.stamp = RowStamp(list, r);
        it.outcome.result = FileResult::Cancelled;
        run.rep.items.push_back(it);
        run.markedRows.push_back(r);
    }
    if (run.rep.items.empty())
        return false;
    // The groups: for the last-copy question of a delete and for the content proofs.
    const bool asks = run.q.op == fotDelete && run.kind.lastCopy != LastCopyRule::None;
    if (asks || run.proofs) {
        run.groupKey.reserve(run.markedRows.size());
        for (int r : run.markedRows)
            run.groupKey.push_back(LastCopyGroupKey(list, run.frame, r));
    }
    if (run.proofs)
        takeProofKeepers(run);
    return true;
}

// ---- 2. Destination --------------------------------------------------------------------------

bool CheckDestination(Run& run)
{
    const FileOperRequest& q = run.q;
    if (!run.transfer)
        return true;
    if (q.dirStruct && q.destination.isEmpty())
        return true; // each file onto itself: "already there"
    FileOperReport& rep = run.rep;
    rep.refusal = DestinationProblem(q.destination);
    // A destination reached through a link is the folder it names (the layer moves into real
    // folders only).
    run.dest = canonicalOf(q.destination);
    if (rep.refusal.isEmpty() && q.refuseInsideSearched) {
        for (const QString& s : q.searchedFolders) {
            const QString f = canonicalOf(s);
            if (run.dest == f || isUnder(run.dest, f))
                rep.refusal = QStringLiteral("the destination lies inside the searched folder %1").arg(f);
        }
    }
    if (rep.refusal.isEmpty())
        return true;
    platform::ui().messageBox(FileOperReportText(rep), platform::MsgButtons::OK,
                              platform::MsgIcon::Exclamation, QString());
    return false;
}

// ---- 3. Plan ---------------------------------------------------------------------------------

void PlanFiles(Run& run)
{
    for (std::size_t i = 0; i < run.rep.items.size(); ++i) {
        FileOperItem& it = run.rep.items[i];
        const FileOutcome o = platform::checkFile(it.path, it.stamp);
        if (!o.done()) {
            it.outcome = o;
            continue;
        }
        if (run.transfer) {
            const QString& dest = run.dest;
            it.targetFolder = run.q.dirStruct ? folderOf(BuildDirStructPath2(dest, it.path)) : dest;
            if (it.targetFolder == folderOf(it.path) || (!dest.isEmpty() && isUnder(it.path, dest))) {
                it.outcome.result = FileResult::AlreadyThere;
                it.outcome.reason = QStringLiteral("it already lies under the destination");
                it.outcome.finalPath = it.path;
                continue;
            }
        }
        run.planned.push_back(i);
    }
}

} // namespace fileoper
