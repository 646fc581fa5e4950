#include "search/colfiles.h"

#include "search/folderwalk.h"

void colFiles::Clear()
{
    m_items = {};
    m_unreadable = {};
    m_ids = {};
}

bool colFiles::addIdentity(std::uint64_t dev, std::uint64_t ino)
{
    return m_ids.emplace(dev, ino).second;
}

bool colFiles::Contains(std::uint64_t dev, std::uint64_t ino) const
{
    return m_ids.count({dev, ino}) != 0;
}

bool colFiles::Add(const QString& path, std::uint64_t dev, std::uint64_t ino, std::int64_t size,
                   bool srchTarget)
{
    if (!addIdentity(dev, ino))
        return false;
    m_items.push_back(Item{path, size, srchTarget});
    return true;
}

bool colFiles::AddUnreadable(const QString& shownPath, std::uint64_t dev, std::uint64_t ino,
                             std::int64_t size, bool srchTarget)
{
    if (!addIdentity(dev, ino))
        return false;
    m_unreadable.push_back(Item{shownPath, size, srchTarget});
    return true;
}

void colFiles::ReleaseItems()
{
    Clear();
}

std::int64_t colFiles::LoadFiles(const QString& sFileSpec, std::int64_t minSz, std::int64_t maxSz,
                                 const ExclusionSet& ProtectDir, bool AnyExclusion,
                                 bool bRecursive, const QString& ModDate, bool bHidden,
                                 bool bSrchTarget, QString* pb)
{
    const qsizetype cut = sFileSpec.lastIndexOf(QLatin1Char('/'));
    return LoadFiles(sFileSpec.left(cut + 1), QStringList{sFileSpec.mid(cut + 1)}, minSz, maxSz,
                     ProtectDir, AnyExclusion, bRecursive, ModDate, bHidden, bSrchTarget, pb);
}

std::int64_t colFiles::LoadFiles(const QString& folder, const QStringList& patterns,
                                 std::int64_t minSz, std::int64_t maxSz,
                                 const ExclusionSet& ProtectDir, bool AnyExclusion,
                                 bool bRecursive, const QString& ModDate, bool bHidden,
                                 bool bSrchTarget, QString* pb)
{
    WalkSettings s;
    s.minSz = minSz;
    s.maxSz = maxSz;
    s.ProtectDir = &ProtectDir;
    s.AnyExclusion = AnyExclusion;
    s.bRecursive = bRecursive;
    s.ModDate = ModDate;
    s.bHidden = bHidden;
    s.bSrchTarget = bSrchTarget;
    s.pb = pb;
    FolderWalk walk(*this, s);
    return walk.Walk(folder, patterns);
}
