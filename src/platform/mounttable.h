#pragma once
// Mount points and the kind of device under them, read from /proc/self/mountinfo.
//
// Format of mountinfo (one mount per line, fields separated by single blanks):
//   id parent-id major:minor root mount-point mount-options [optional fields...] - fs-type source super-options
// The mount point and source escape blank, tab, newline and backslash as "\ooo" (octal).
// When several mounts share a mount point, the last line is the one in effect.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

struct MountEntry {
    int major = 0;
    int minor = 0;
    QString mountPoint; // decoded, no trailing "/" except for "/" itself
    QString fsType;     // "ext4", "nfs4", "fuse.sshfs", ...
    QString source;     // "/dev/sda1", "server:/export", "tmpfs", ...
    QByteArray superOptions; // the file system's own options, as mountinfo writes them
};

// The folders an overlay mount is made of, from its options (mountinfo shows them as they were
// given when it was mounted):
//   lowerdir=A:B:C   the lower folders, ":"-separated ("::" before data-only layers); a ":" or
//                    "," inside a name is escaped with a backslash, and mountinfo writes that
//                    backslash, a blank, a tab, a newline and a "," as "\ooo" octal;
//   lowerdir+=A, datadir+=A  one lower folder each (repeatable);
//   upperdir=U, workdir=W    the upper and work folders (absent for a read-only overlay).
// Every name is decoded losslessly (fromNative). A folder given as a relative name is kept as
// given: the folder it was relative to is not known.
struct OverlayLayers {
    QStringList lower;
    QString upper;
    QString work;
};
// The layers of entry; empty unless its fsType is "overlay".
OverlayLayers overlayLayers(const MountEntry& entry);

class MountTable {
public:
    // Parses mountinfo text; malformed lines are skipped.
    static MountTable parse(const QByteArray& mountinfo);
    // Reads /proc/self/mountinfo; an empty table when it cannot be read.
    static MountTable current();

    const QList<MountEntry>& entries() const { return m_entries; }

    // The mount in effect whose mount point is exactly path (canonical, "/"-separated, a
    // trailing "/" ignored), or nullptr when path is no mount point.
    const MountEntry* findMountPoint(const QString& path) const;

private:
    QList<MountEntry> m_entries;
};

// Answers whether the block device major:minor is removable (/sys/dev/block/M:m/removable, or
// its parent disk's for a partition). False when it cannot tell.
using RemovableProbe = std::function<bool(int major, int minor)>;
bool sysfsRemovable(int major, int minor);

// True exactly when entry is a local disk: a file system on a block device named under /dev/
// (or a ZFS pool), not a network, memory, kernel, image, optical or overlay file system, not a
// user-space file system without a block device, not a loop, RAM, optical, compressed-memory,
// network-block or floppy device, and not removable by the probe.
bool isLocalDiskMount(const MountEntry& entry, const RemovableProbe& removable = sysfsRemovable);

// True for the kernel's pseudo file systems, which hold no user files and must never be
// searched: proc, sysfs, devtmpfs, devpts, cgroup, cgroup2, debugfs, tracefs, securityfs,
// pstore, bpf, configfs, fusectl, mqueue, hugetlbfs, autofs, binfmt_misc, efivarfs, nsfs.
bool isPseudoFsType(const QString& fsType);

// The devices (as stat's st_dev gives them) of every mount of a pseudo file system in table,
// sorted.
std::vector<std::uint64_t> pseudoFsDevices(const MountTable& table);

// True exactly when folder (a trailing "/" allowed) is the mount root of a local disk by
// isLocalDiskMount in the current mount table, and statfs of the folder names no network or
// memory file system. False for every other folder, for "" and when nothing can be read.
bool isLocalDiskRoot(const QString& folder);

} // namespace platform
