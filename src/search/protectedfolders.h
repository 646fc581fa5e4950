#pragma once
// The protected system folders: folders that a search never enters while "Protect System
// Folder" is ticked. They are compared on the canonical path (symbolic links resolved), so a
// link into a protected folder does not escape protection, and without regard to case, which
// can only protect more.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

class ProtectedFolders {
public:
    // The fixed set: /bin/ /boot/ /dev/ /etc/ /lib/ /lib32/ /lib64/ /libx32/ /opt/ /proc/ /run/
    // /sbin/ /snap/ /sys/ /usr/ /var/.
    ProtectedFolders();
    // A set of other folders (tests); each is given with its trailing "/".
    explicit ProtectedFolders(const QStringList& folders);

    // The folders, each with its trailing "/", in their fixed order.
    const QStringList& Keys() const { return m_keys; }

    // True when the canonical form of path (a folder or file, with or without its trailing
    // "/") is one of the folders or lies below one. A path that does not exist is canonicalised
    // as far as its longest existing leading folder, so a row below a link into a protected
    // folder is caught even when its own folder is missing.
    bool IsProtectedPath(const QString& path) const;

    // True when canonicalBytes, a path already free of symbolic links (as the folder walk builds
    // it: the canonical folder of a row followed by real directory names), is one of the
    // folders or lies below one. No file-system access.
    bool ContainsCanonical(const QByteArray& canonicalBytes) const;

    // True when (dev, ino) is a protected folder itself, wherever it is mounted (a bind mount
    // of one inside a searched folder is protected too). The folders are looked up once, when
    // the set is made.
    bool IsProtectedFolder(std::uint64_t dev, std::uint64_t ino) const;

    // The canonical form of path as bytes (no trailing "/" except for the root), or an empty
    // array when not even the root part exists.
    static QByteArray Canonical(const QString& path);

private:
    QStringList m_keys;
    QList<QByteArray> m_lowerKeys; // keys as lower-case bytes, for the prefix test
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_ids; // (device, inode) of each folder
};
