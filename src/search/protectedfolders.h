#pragma once
// The protected system folders: folders that a search never enters while "Protect System
// Folder" is ticked. They are compared on the canonical path (symbolic links resolved), so a
// link into a protected folder does not escape protection, and without regard to case, which
// can only protect more.

#include <QByteArray>
#include <QString>
#include <QStringList>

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

    // The canonical form of path as bytes (no trailing "/" except for the root), or an empty
    // array when not even the root part exists.
    static QByteArray Canonical(const QString& path);

private:
    QStringList m_keys;
    QList<QByteArray> m_lowerKeys; // keys as lower-case bytes, for the prefix test
};
