#include "search/overlaylayers.h"

#include "platform/mounttable.h"
#include "platform/nativepath.h"
#include "search/protectedfolders.h"

#include <algorithm>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// True when inner lies strictly below outer (both canonical, no trailing "/" but for "/").
bool below(const QByteArray& inner, const QByteArray& outer)
{
    if (outer == "/")
        return inner.size() > 1 && inner.startsWith('/');
    return inner.size() > outer.size() + 1 && inner.startsWith(outer)
           && inner[outer.size()] == '/';
}

} // namespace

bool OverlayLayerSet::Reaches(const QByteArray& rowFolder, bool recursive, bool hidden,
                              const QByteArray& merged)
{
    if (rowFolder == merged || below(rowFolder, merged))
        return true;
    if (!recursive || !below(merged, rowFolder))
        return false;
    if (hidden)
        return true;
    // The walk does not enter a dot-name between the row's folder and the merged folder.
    const QByteArray rest = merged.mid(rowFolder == "/" ? 1 : rowFolder.size() + 1);
    for (const QByteArray& part : rest.split('/'))
        if (part.startsWith('.'))
            return false;
    return true;
}

OverlayLayerSet OverlayLayerSet::ForRows(const ScopeRows& rows, bool hidden,
                                         const platform::MountTable& table)
{
    OverlayLayerSet set;
    std::vector<std::pair<QByteArray, bool>> folders; // canonical folder, sub-folders searched
    for (const platform::MountEntry& e : table.entries()) {
        if (e.fsType != QLatin1String("overlay"))
            continue;
        if (folders.empty()) {
            for (const ScopeRow& r : rows) {
                if (r.exclude)
                    continue;
                const QByteArray canon = ProtectedFolders::Canonical(r.folder);
                if (!canon.isEmpty())
                    folders.emplace_back(canon, r.recursive);
            }
            if (folders.empty())
                return set;
        }
        const QByteArray merged = platform::toNative(e.mountPoint);
        const bool reached = std::any_of(folders.begin(), folders.end(), [&](const auto& f) {
            return Reaches(f.first, f.second, hidden, merged);
        });
        if (!reached)
            continue;
        const platform::OverlayLayers layers = platform::overlayLayers(e);
        const std::uint64_t overlayDev =
            std::uint64_t(makedev(unsigned(e.major), unsigned(e.minor)));
        auto add = [&](const QString& folder, const char* role) {
            if (!folder.startsWith(QLatin1Char('/')))
                return;
            struct stat st {};
            if (::stat(platform::toNative(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)
                || std::uint64_t(st.st_dev) == overlayDev)
                return;
            set.m_layers.push_back(Layer{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
                                         QString::fromLatin1(role), folder, e.mountPoint});
        };
        for (const QString& lower : layers.lower)
            add(lower, "lower");
        add(layers.upper, "upper");
        add(layers.work, "work");
    }
    std::sort(set.m_layers.begin(), set.m_layers.end(), [](const Layer& a, const Layer& b) {
        return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
    });
    return set;
}

const OverlayLayerSet::Layer* OverlayLayerSet::Find(std::uint64_t dev, std::uint64_t ino) const
{
    const auto it = std::lower_bound(m_layers.begin(), m_layers.end(), std::make_pair(dev, ino),
                                     [](const Layer& l, const std::pair<std::uint64_t, std::uint64_t>& k) {
                                         return l.dev != k.first ? l.dev < k.first : l.ino < k.second;
                                     });
    return it != m_layers.end() && it->dev == dev && it->ino == ino ? &*it : nullptr;
}
