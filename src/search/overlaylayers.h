#pragma once
// Overlay mounts met twice. An overlay shows its lower and upper folders merged into one
// folder, and a file stored there has the same inode under the merged folder and under its
// layer but not the same device (the overlay's and the layer's). The walk's one-file-one-
// (device, inode) rule therefore cannot see that the two names are one stored file, and the
// pair would pose as duplicates whose removal loses the only copy.
//
// The rule: when a run reaches an overlay's merged folder, that overlay's lower, upper and work
// folders are never entered, whatever name or mount they are met under (they are recognised
// by their (device, inode), so a bind mount or a link to one is caught too). The merged folder
// is what the user sees and works with: its upper copy hides the lower one. A layer folder
// searched while the run does not reach its merged folder is searched as any folder.
//
// "Reaches": the merged folder is an include row's folder, or lies below the folder of an
// include row that searches sub-folders (and not below a dot-name when hidden folders are not
// searched), or an include row's folder lies inside it. Paths compare on their canonical form.
// Exclusions are not looked at: a merged folder that an exclusion row keeps out still keeps its
// layers out, so such a file is found under neither name, never under two.
//
// Left aside: a layer named by a relative path in the mount's options (the folder it was
// relative to is not known), one that cannot be looked up, and one that the overlay itself
// covers (mounted on its own lower folder), which no walk can reach.

#include "search/scoperow.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace platform {
class MountTable;
}

class OverlayLayerSet {
public:
    // One layer folder of an overlay that a run reaches.
    struct Layer {
        std::uint64_t dev = 0, ino = 0;
        QString role;    // "lower", "upper" or "work"
        QString folder;  // as the overlay's options name it
        QString merged;  // the overlay's merged folder (its mount point)
    };

    OverlayLayerSet() = default;

    // The layers of every overlay of table that the include rows of rows reach (see above).
    static OverlayLayerSet ForRows(const ScopeRows& rows, bool hidden,
                                   const platform::MountTable& table);

    // The layer with this (device, inode), or nullptr when the folder is none.
    const Layer* Find(std::uint64_t dev, std::uint64_t ino) const;
    bool empty() const { return m_layers.empty(); }

    // True when a merged folder (canonical bytes, no trailing "/" but for the root) is reached
    // by a row folder (canonical bytes, the same form) as described above.
    static bool Reaches(const QByteArray& rowFolder, bool recursive, bool hidden,
                        const QByteArray& merged);

private:
    std::vector<Layer> m_layers; // sorted by (dev, ino)
};
