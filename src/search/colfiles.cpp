#include "search/colfiles.h"

#include "search/folderwalk.h"

#include <algorithm>

void colFiles::Clear()
{
    m_items = {};
    m_unreadable = {};
    m_ids = {};
    m_idCount = 0;
}

namespace {

constexpr std::uint64_t kFree = ~std::uint64_t(0);

std::size_t slotOf(std::uint64_t dev, std::uint64_t ino, std::size_t mask)
{
    std::uint64_t h = ino * 0x9E3779B97F4A7C15ull ^ (dev + 0x632BE59BD9B4E019ull);
    h ^= h >> 29;
    return std::size_t(h) & mask;
}

} // namespace

bool colFiles::Contains(std::uint64_t dev, std::uint64_t ino) const
{
    if (m_ids.empty())
        return false;
    if (dev == kFree && ino == kFree)
        ino = kFree - 1;
    const std::size_t mask = m_ids.size() - 1;
    for (std::size_t i = slotOf(dev, ino, mask);; i = (i + 1) & mask) {
        const Id& id = m_ids[i];
        if (id.dev == dev && id.ino == ino)
            return true;
        if (id.dev == kFree && id.ino == kFree)
            return false;
    }
}

bool colFiles::addIdentity(std::uint64_t dev, std::uint64_t ino)
{
    if (dev == kFree && ino == kFree)
        ino = kFree - 1; // the one value a slot cannot hold; no real file has it
    if ((m_idCount + 1) * 2 > m_ids.size()) {
        std::vector<Id> old(std::max<std::size_t>(1024, m_ids.size() * 2), Id{kFree, kFree});
        old.swap(m_ids);
        const std::size_t mask = m_ids.size() - 1;
        for (const Id& id : old) {
            if (id.dev == kFree && id.ino == kFree)
                continue;
            std::size_t i = slotOf(id.dev, id.ino, mask);
            while (!(m_ids[i].dev == kFree && m_ids[i].ino == kFree))
                i = (i + 1) & mask;
            m_ids[i] = id;
        }
    }
    const std::size_t mask = m_ids.size() - 1;
    for (std::size_t i = slotOf(dev, ino, mask);; i = (i + 1) & mask) {
        Id& id = m_ids[i];
        if (id.dev == dev && id.ino == ino)
            return false;
        if (id.dev == kFree && id.ino == kFree) {
            id = Id{dev, ino};
            ++m_idCount;
            return true;
        }
    }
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
