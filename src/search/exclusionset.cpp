#include "search/exclusionset.h"

namespace {

bool matchFoldedImpl(QStringView text, QStringView spec)
{
    qsizetype t = 0, s = 0, starS = -1, starT = 0;
    const qsizetype n = text.size(), m = spec.size();
    while (t < n) {
        if (s < m && spec[s] == QLatin1Char('*')) {
            starS = s++;
            starT = t;
        } else if (s < m && (spec[s] == QLatin1Char('?') || spec[s] == text[t])) {
            ++s;
            ++t;
        } else if (starS >= 0) {
            s = starS + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (s < m && spec[s] == QLatin1Char('*'))
        ++s;
    return s == m;
}

QString literalPrefix(const QString& folded)
{
    qsizetype i = 0;
    while (i < folded.size() && folded[i] != QLatin1Char('*') && folded[i] != QLatin1Char('?'))
        ++i;
    return folded.left(i);
}

} // namespace

bool ExclusionSet::Add(const QString& key)
{
    if (m_keys.contains(key))
        return false;
    m_keys.append(key);
    Key k;
    k.folded = key.toCaseFolded();
    k.prefix = literalPrefix(k.folded);
    m_compiled.push_back(std::move(k));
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
        if (matchFoldedImpl(folded, k.folded))
            return true;
    }
    return false;
}

bool ExclusionSet::PathMatchSpec(QStringView text, QStringView spec)
{
    return matchFoldedImpl(text.toString().toCaseFolded(), spec.toString().toCaseFolded());
}

bool ExclusionSet::MatchFolded(QStringView text, QStringView spec)
{
    return matchFoldedImpl(text, spec);
}
