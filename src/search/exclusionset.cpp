#include "search/exclusionset.h"

namespace {

// The literal part of a key before its first wildcard, case-folded: a path that does not start
// with it cannot match, which spares the full match for most paths.
QString literalPrefix(const QString& key)
{
    qsizetype i = 0;
    while (i < key.size() && key[i] != QLatin1Char('*') && key[i] != QLatin1Char('?'))
        ++i;
    return key.left(i).toCaseFolded();
}

} // namespace

bool ExclusionSet::Add(const QString& key)
{
    if (m_keys.contains(key))
        return false;
    m_keys.append(key);
    m_compiled.push_back(Key{platform::WildcardPattern(key), literalPrefix(key)});
    return true;
}

bool ExclusionSet::MatchProtectDir(const QString& path) const
{
    if (m_compiled.empty())
        return false;
    const QString folded = path.toCaseFolded();
    for (const Key& k : m_compiled) {
        if (!folded.startsWith(k.prefix))
            continue;
        if (k.pattern.matches(path))
            return true;
    }
    return false;
}

bool ExclusionSet::PathMatchSpec(QStringView text, QStringView spec)
{
    return platform::WildcardPattern(spec).matches(text);
}
