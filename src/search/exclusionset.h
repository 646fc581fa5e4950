#pragma once
// The exclusion set of one search run: the path patterns of the exclusion rows of the path list
// (a folder followed by a file pattern, such as "/data/tmp/*.bak"), and, when "Protect System
// Folder" is ticked, the protected system folders. The folder walk never enters a folder and
// never collects a file that the set excludes.

#include "platform/wildcard.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

class ProtectedFolders;

class ExclusionSet {
public:
    // Adds a pattern key unless the same text (exact comparison) is held already.
    // True when it was added.
    bool Add(const QString& key);
    // The keys in the order they were added.
    const QStringList& Keys() const { return m_keys; }
    bool IsEmpty() const { return m_keys.isEmpty() && !m_protected; }

    // Protect the given folders (not owned; nullptr: protect nothing).
    void SetProtected(const ProtectedFolders* folders) { m_protected = folders; }
    const ProtectedFolders* Protected() const { return m_protected; }

    // True when path matches one of the pattern keys (PathMatchSpec, keys in order).
    bool MatchProtectDir(const QString& path) const;

    // Matches a whole path against a pattern without regard to case (platform::WildcardPattern):
    // "*" matches any run of characters, "/" included, "?" any single character, and a pattern
    // ending in ".*" also matches without that extension. So "/data/tmp/*.*" matches every path
    // below /data/tmp, and "/data/*.tmp" matches /data/a.tmp and /data/sub/b.tmp alike.
    static bool PathMatchSpec(QStringView text, QStringView spec);

private:
    struct Key {
        platform::WildcardPattern pattern;
        QString prefix;  // its literal part before the first wildcard, case-folded
    };
    QStringList m_keys;
    std::vector<Key> m_compiled;
    const ProtectedFolders* m_protected = nullptr;
};
