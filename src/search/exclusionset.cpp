#include "search/exclusionset.h"

namespace {

// Case-folds text code point by code point, as the wildcard match does. A lone surrogate (a
// byte of a name that is not UTF-8) stays as it is: QString::toCaseFolded would turn it into
// U+FFFD, but only when something else in the text changes, so a key and a path would then
// fold apart.
QString foldedText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out.append(QChar(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            out.append(QString::fromUcs4(&f, 1));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            out.append(QChar(c));
        } else {
            const char32_t f = QChar::toCaseFolded(char32_t(c));
            if (f > 0xFFFF)
                out.append(QString::fromUcs4(&f, 1));
            else
                out.append(QChar(char16_t(f)));
        }
    }
    return out;
}

// The literal part of a key before its first wildcard, case-folded: a path that does not start
// with it cannot match, which spares the full match for most paths.
QString literalPrefix(const QString& key)
{
    qsizetype i = 0;
    while (i < key.size() && key[i] != QLatin1Char('*') && key[i] != QLatin1Char('?'))
        ++i;
    return foldedText(QStringView(key).left(i));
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
    const QString folded = foldedText(path);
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
