// The path-row probes over the real file system. Kept apart from the checks so that programs
// which give their own probes need none of the file-system helpers.

#include "search/pathrowcheck.h"

#include "foundation/pathutil.h"
#include "foundation/shellwrap.h"

PathRowProbes SystemPathRowProbes(std::function<const ProtectedFolders&()> protectedFolders)
{
    PathRowProbes p;
    p.dirExists = [](const QString& folder) { return DirExists(folder); };
    p.isHardDrive = [](const QString& folder) { return IsHardDrive(folder); };
    p.protectedFolders = std::move(protectedFolders);
    return p;
}
