#include "search/loadpathlist.h"

#include "foundation/errors.h"
#include "foundation/stringtable.h"
#include "search/colfiles.h"
#include "search/exclusionset.h"
#include "search/folderwalk.h"
#include "search/overlaylayers.h"
#include "search/progress.h"
#include "search/protectedfolders.h"
#include "platform/mounttable.h"
#include "platform/nativepath.h"

#include <climits>
#include <cstdlib>

namespace {

constexpr int errTypeMismatch = 13;

// The real path of an existing folder with its trailing "/", or "" when it cannot be resolved.
// The folder goes to the system as its own bytes.
QString realFolder(const QString& folder)
{
    char buf[PATH_MAX];
    if (!::realpath(platform::toNative(folder).constData(), buf))
        return {};
    QString real = platform::fromNative(QByteArray(buf));
    if (!real.endsWith(QLatin1Char('/')))
        real += QLatin1Char('/');
    return real;
}

} // namespace

bool AnyExclusionRow(const ScopeRows& rows)
{
    for (const ScopeRow& r : rows)
        if (r.exclude)
            return true;
    return false;
}

QStringList ExclusionKeys(const ScopeRows& rows)
{
    QStringList keys;
    for (const ScopeRow& r : rows) {
        if (!r.exclude)
            continue;
        const QString& folder = r.folder;
        // A folder typed through a symbolic link is excluded under its real path as well, so
        // that an include row naming the real folder does not walk into it.
        QStringList folders{folder};
        const QString real = realFolder(folder);
        if (!real.isEmpty() && real != folder)
            folders.append(real);
        for (const QString& f : folders) {
            bool anyPart = false;
            for (const QString& p : r.patterns) {
                if (p.isEmpty())
                    continue;
                anyPart = true;
                keys.append(f + p);
            }
            if (!anyPart)
                keys.append(f + QLatin1Char('*'));
        }
    }
    return keys;
}

void LoadPathList(colFiles& SrchFile, const ExclusionSet& ProtectDir, bool IsSrchTarget,
                  const PathListLoad& list)
{
    if (!list.rows)
        return;
    const ScopeRows& rows = *list.rows;
    ProgressState& progress = *list.progress;
    try {
        WalkScope scope;
        scope.exclusions = &ProtectDir;
        scope.anyExclusion = AnyExclusionRow(rows);
        scope.hidden = list.hidden;
        scope.cancel = list.cancel;
        scope.report = list.report;
        scope.unreadableFolder = list.unreadableFolder;
        scope.folderSkipped = list.folderSkipped;
        const OverlayLayerSet overlays =
            OverlayLayerSet::ForRows(rows, list.hidden, platform::MountTable::current());
        scope.overlays = &overlays;
        scope.progressText = &progress.ProgressMsg;
        const qsizetype count = qsizetype(rows.size());
        for (qsizetype j = 0; j < count; ++j) {
            const ScopeRow& row = rows[std::size_t(j)];
            if (row.exclude || row.target != IsSrchTarget)
                continue;
            const ProtectedFolders* prot = ProtectDir.Protected();
            const bool blocked = ProtectDir.MatchProtectDir(row.Spec())
                                 || (prot && prot->IsProtectedPath(row.folder));
            if (!blocked) {
                if (list.selectRow)
                    list.selectRow(int(j));
                if (row.fault == ScopeRowFault::Size)
                    throw AppError(errTypeMismatch);
                if (!row.patterns.isEmpty())
                    SrchFile.LoadFiles(row, scope);
            }
            progress.setBar(int((j + 1) * 100 / count));
        }
    } catch (const AppError& e) {
        if (list.report)
            list.report(e.number(), QStringLiteral("LoadPathList ") + LoadResStringOr(2000, QStringLiteral("Error")));
    } catch (const std::exception&) {
        if (list.report)
            list.report(errOutOfMemory, QStringLiteral("LoadPathList ") + LoadResStringOr(2000, QStringLiteral("Error")));
    }
}
