/*
 * Compiles marking-rule patterns into tokens plus a side table of character classes, and matches
 * names against them. Literals and class bounds are folded with the same FoldOne that Fold applies
 * to names, so matching compares folded code points on both sides. matchesFolded walks tokens and
 * name together and remembers only the last star to retry from. matches folds the name first;
 * callers testing many patterns can fold a name once and call matchesFolded.
 */
#include "results/likepattern.h"

#include <QChar>
#include <QList>

namespace {

char32_t FoldOne(char32_t c)
{
    // ASCII shifts A-Z directly; every other code point uses Qt's simple case folding.
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

} // namespace

void LikePattern::Fold(QStringView text, std::u32string& out)
{
    out.clear();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        // A valid surrogate pair folds as one code point, so "?" matches a character outside the
        // BMP; a lone surrogate is folded as it stands.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.push_back(FoldOne(QChar::surrogateToUcs4(u, text[i + 1].unicode())));
            ++i;
        } else {
            out.push_back(FoldOne(u));
        }
    }
}

std::optional<LikePattern> LikePattern::compile(QStringView pattern, QString* error)
{
    std::u32string raw;
    raw.reserve(static_cast<std::size_t>(pattern.size()));
    for (char32_t c : pattern.toUcs4())
        raw.push_back(c);

    LikePattern p;
    const std::size_t n = raw.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = raw[i];
        if (c == U'*') {
            // A run of "*" becomes one Star token, as "**" matches what "*" does.
            if (p.m_tokens.empty() || p.m_tokens.back().kind != Kind::Star)
                p.m_tokens.push_back({Kind::Star, 0, 0});
        } else if (c == U'?') {
            p.m_tokens.push_back({Kind::Any, 0, 0});
        } else if (c == U'#') {
            p.m_tokens.push_back({Kind::Digit, 0, 0});
        } else if (c == U'[') {
            std::size_t j = i + 1;
            CharClass cls;
            if (j < n && raw[j] == U'!') {
                cls.negate = true;
                ++j;
            }
            const std::size_t first = j;
            while (j < n && raw[j] != U']')
                ++j;
            if (j >= n) {
                if (error)
                    *error = QStringLiteral("\"[\" without \"]\"");
                return std::nullopt;
            }
            const std::size_t last = j; // the "]"
            for (std::size_t k = first; k < last; ++k) {
                const char32_t lo = raw[k];
                // A range needs a character on both sides of "-", so a "-" that is first, last, or
                // just before "]" becomes a single member.
                if (k + 2 < last && raw[k + 1] == U'-') {
                    const char32_t hi = raw[k + 2];
                    if (hi < lo) {
                        if (error)
                            *error = QStringLiteral("descending range");
                        return std::nullopt;
                    }
                    char32_t flo = FoldOne(lo), fhi = FoldOne(hi);
                    // Folding can reverse the bounds; the swap keeps lo <= hi, which single relies
                    // on.
                    if (fhi < flo)
                        std::swap(flo, fhi);
                    cls.ranges.emplace_back(flo, fhi);
                    k += 2;
                } else {
                    cls.ranges.emplace_back(FoldOne(lo), FoldOne(lo));
                }
            }
            i = last;
            // An empty plain list adds no token, so "a[]b" compiles like "ab"; "[!]" keeps an
            // empty negated class that matches any one character.
            if (cls.ranges.empty() && !cls.negate)
                continue; // "[]": stands for nothing
            p.m_classes.push_back(std::move(cls));
            p.m_tokens.push_back(
                {Kind::Class, 0, static_cast<unsigned>(p.m_classes.size() - 1)});
        } else {
            p.m_tokens.push_back({Kind::Literal, FoldOne(c), 0});
        }
    }
    return p;
}

bool LikePattern::single(const Token& t, char32_t c) const
{
    switch (t.kind) {
    case Kind::Literal:
        return t.ch == c;
    case Kind::Any:
        return true;
    case Kind::Digit:
        return c >= U'0' && c <= U'9';
    case Kind::Class: {
        const CharClass& cls = m_classes[t.classIndex];
        bool in = false;
        for (const auto& [lo, hi] : cls.ranges) {
            if (c >= lo && c <= hi) {
                in = true;
                break;
            }
        }
        // A match is membership differing from negate. Star never reaches here from matchesFolded,
        // which handles it first.
        return in != cls.negate;
    }
    case Kind::Star:
        break;
    }
    return false;
}

bool LikePattern::matchesFolded(std::u32string_view name) const
{
    const std::size_t np = m_tokens.size();
    const std::size_t nn = name.size();
    std::size_t p = 0, n = 0;
    std::size_t starP = np; // no "*" seen yet
    std::size_t starN = 0;
    // Example: "a*b" against "acb". "a" matches; the star records p=1, n=1; "c" fails against "b",
    // so the star takes it (starN=2); "b" then matches, ending with p == np.
    while (n < nn) {
        if (p < np && m_tokens[p].kind == Kind::Star) {
            starP = p++;
            starN = n;
            continue;
        }
        if (p < np && single(m_tokens[p], name[n])) {
            ++p;
            ++n;
            continue;
        }
        if (starP == np)
            return false;
        // Let the last "*" take one more character and try again after it.
        p = starP + 1;
        n = ++starN;
    }
    // Trailing stars match the empty rest, so "abc*" matches "abc".
    while (p < np && m_tokens[p].kind == Kind::Star)
        ++p;
    return p == np;
}

bool LikePattern::matches(QStringView name) const
{
    std::u32string folded;
    Fold(name, folded);
    return matchesFolded(folded);
}
