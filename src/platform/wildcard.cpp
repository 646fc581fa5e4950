#include "platform/wildcard.h"

#include <QChar>
#include <array>

namespace platform {

namespace {

constexpr char32_t kStar = U'*';
constexpr char32_t kAny = U'?';

char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
    return QChar::toCaseFolded(c);
}

// Decodes UTF-16 into case-folded code points; a lone surrogate stays one unit.
template <typename Out>
void foldInto(QStringView text, Out&& push)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        push(fold(c));
    }
}

// Classic greedy match with one back-tracking point at the last star: linear for the usual
// patterns, never worse than pattern length times name length.
bool matchRange(const char32_t* pat, std::size_t plen, const char32_t* name, std::size_t nlen)
{
    std::size_t p = 0, n = 0;
    std::size_t starP = std::size_t(-1), starN = 0;
    while (n < nlen) {
        if (p < plen && pat[p] == kStar) {
            starP = p++;
            starN = n;
        } else if (p < plen && (pat[p] == kAny || pat[p] == name[n])) {
            ++p;
            ++n;
        } else if (starP != std::size_t(-1)) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < plen && pat[p] == kStar)
        ++p;
    return p == plen;
}

} // namespace

WildcardPattern::WildcardPattern(QStringView pattern)
{
    m_pattern.reserve(std::size_t(pattern.size()));
    foldInto(pattern, [this](char32_t c) { m_pattern.push_back(c); });
    const std::size_t n = m_pattern.size();
    m_dotStarOptional = n >= 2 && m_pattern[n - 2] == U'.' && m_pattern[n - 1] == kStar;
}

bool WildcardPattern::matches(QStringView name) const
{
    // File names are at most 255 bytes on Linux; longer texts take the heap.
    std::array<char32_t, 512> local;
    std::vector<char32_t> heap;
    char32_t* buf = local.data();
    if (name.size() > qsizetype(local.size())) {
        heap.resize(std::size_t(name.size()));
        buf = heap.data();
    }
    std::size_t len = 0;
    foldInto(name, [&](char32_t c) { buf[len++] = c; });

    const std::size_t plen = m_pattern.size();
    if (matchRange(m_pattern.data(), plen, buf, len))
        return true;
    return m_dotStarOptional && matchRange(m_pattern.data(), plen - 2, buf, len);
}

bool WildcardPattern::hasWildcards(QStringView text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

bool wildcardMatch(QStringView pattern, QStringView name)
{
    return WildcardPattern(pattern).matches(name);
}

} // namespace platform
