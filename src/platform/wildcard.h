#pragma once
// File-name wildcards as the directory queries of the program understand them.
//
// "*" matches any run of characters (also none), "?" exactly one character; every other
// character, "[" included, stands for itself. Letters compare without regard to case.
// A pattern ending in ".*" also matches the names that lack that dot and extension, so
// "*.*" matches every name (also one without a dot) and "readme.*" matches "readme".
// The pattern is prepared once; matching allocates nothing, so the folder walk can call it for
// every directory entry.

#include <QString>
#include <QStringView>
#include <vector>

namespace platform {

class WildcardPattern {
public:
    WildcardPattern() = default;
    explicit WildcardPattern(QStringView pattern);

    // True when the whole name matches the pattern. An empty pattern matches only "".
    bool matches(QStringView name) const;

    // True when the text holds "*" or "?".
    static bool hasWildcards(QStringView text);

private:
    std::vector<char32_t> m_pattern; // case-folded code points
    bool m_dotStarOptional = false;  // the pattern ends in ".*"
};

// One-off match of name against pattern (prepares the pattern on every call).
bool wildcardMatch(QStringView pattern, QStringView name);

} // namespace platform
