/*
 * Collects the files a folder walk finds and refuses a second entry for the same (device, inode)
 * identity, so a file reached twice is listed once. Identities live in one open-addressing set of
 * inode numbers per device. In that set 0 marks an empty slot, and a separate flag records inode 0
 * itself. m_lastDevice remembers the last device used. Accepted files go into a FileTable, which
 * TakeFiles hands over.
 */
#include "search/colfiles.h"

#include "foundation/takepages.h"

#include "search/folderwalk.h"
#include "search/scoperow.h"

#include <algorithm>

void colFiles::Clear()
{
    m_files.clear();
    m_devices = {};
    m_lastDevice = 0;
}

namespace {

// Multiplicative hash of the inode. Table sizes are powers of two (64, then doubling), so masking
// with size - 1 gives a slot.
std::size_t slotOf(std::uint64_t ino, std::size_t mask)
{
    std::uint64_t h = ino * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return std::size_t(h) & mask;
}

} // namespace

bool colFiles::Contains(std::uint64_t dev, std::uint64_t ino) const
{
    for (const Device& d : m_devices) {
        if (d.dev != dev)
            continue;
        if (ino == 0)
            return d.zero;
        if (d.inodes.empty())
            return false;
        const std::size_t mask = d.inodes.size() - 1;
        // Linear probing ends at an empty slot. addIdentity keeps each table at most half full, so
        // an empty slot always exists.
        for (std::size_t i = slotOf(ino, mask);; i = (i + 1) & mask) {
            if (d.inodes[i] == ino)
                return true;
            if (d.inodes[i] == 0)
                return false;
        }
    }
    return false;
}

void colFiles::Prefetch(std::uint64_t dev, std::uint64_t ino) const
{
#if defined(__GNUC__) || defined(__clang__)
    if (m_lastDevice < m_devices.size() && m_devices[m_lastDevice].dev == dev) {
        const std::vector<std::uint64_t>& inodes = m_devices[m_lastDevice].inodes;
        if (!inodes.empty())
            __builtin_prefetch(inodes.data() + slotOf(ino, inodes.size() - 1));
    }
#else
    (void)dev;
    (void)ino;
#endif
}

bool colFiles::addIdentity(std::uint64_t dev, std::uint64_t ino)
{
    if (m_lastDevice >= m_devices.size() || m_devices[m_lastDevice].dev != dev) {
        m_lastDevice = 0;
        while (m_lastDevice < m_devices.size() && m_devices[m_lastDevice].dev != dev)
            ++m_lastDevice;
        if (m_lastDevice == m_devices.size())
            m_devices.push_back(Device{dev, {}, 0, false});
    }
    Device& d = m_devices[m_lastDevice];
    if (ino == 0) {
        if (d.zero)
            return false;
        d.zero = true;
        return true;
    }
    // Grows before an insert would make the table more than half full. A 64-slot table holds 32
    // inodes, and the 33rd ((32 + 1) * 2 = 66 > 64) doubles it to 128. An empty table starts at 64
    // slots.
    if ((d.count + 1) * 2 > d.inodes.size()) {
        // The new table's pages are taken in one call before it is cleared, not a fault each.
        const std::size_t room = std::max<std::size_t>(64, d.inodes.size() * 2);
        std::vector<std::uint64_t> old;
        old.reserve(room);
        TakePages(old.data(), room * sizeof(std::uint64_t));
        old.resize(room, 0);
        // After the swap, old holds the previous entries and d.inodes the zeroed larger table,
        // into which the entries are reinserted.
        old.swap(d.inodes);
        const std::size_t mask = d.inodes.size() - 1;
        for (const std::uint64_t v : old) {
            if (v == 0)
                continue;
            std::size_t i = slotOf(v, mask);
            while (d.inodes[i] != 0)
                i = (i + 1) & mask;
            d.inodes[i] = v;
        }
    }
    const std::size_t mask = d.inodes.size() - 1;
    for (std::size_t i = slotOf(ino, mask);; i = (i + 1) & mask) {
        if (d.inodes[i] == ino)
            return false;
        if (d.inodes[i] == 0) {
            d.inodes[i] = ino;
            ++d.count;
            return true;
        }
    }
}

bool colFiles::Add(std::uint32_t folder, const char* name, std::size_t len, std::uint64_t dev,
                   std::uint64_t ino, std::int64_t size, bool srchTarget)
{
    // A repeated identity is refused before anything is added to the table.
    if (!addIdentity(dev, ino))
        return false;
    const FileId id{dev, ino};
    m_files.Add(folder, name, len, size, srchTarget, &id);
    return true;
}

bool colFiles::Add(const QString& path, std::uint64_t dev, std::uint64_t ino, std::int64_t size,
                   bool srchTarget)
{
    if (!addIdentity(dev, ino))
        return false;
    const FileId id{dev, ino};
    m_files.Add(path, size, srchTarget, &id);
    return true;
}

FileTable colFiles::TakeFiles()
{
    FileTable files = std::move(m_files);
    // The identity sets are kept, so a file already handed over is still refused by a later Add
    // until Clear.
    m_files.clear();
    files.DropFolderIndex(); // the walk is over: no folder is added any more
    return files;
}

void colFiles::ReleaseItems()
{
    Clear();
}

std::int64_t colFiles::LoadFiles(const ScopeRow& row, const WalkScope& scope)
{
    FolderWalk walk(*this, WalkSettings::Of(row, scope));
    return walk.Walk(row.folder, row.patterns);
}
