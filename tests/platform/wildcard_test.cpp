#include <gtest/gtest.h>

#include "platform/wildcard.h"

using platform::WildcardPattern;

TEST(Wildcard, MatchesLikeTheDirectoryQuery)
{
    const struct { const char16_t* pattern; const char16_t* name; bool match; } cases[] = {
        {u"*", u"anything.txt", true},
        {u"*", u"", true},
        {u"*.*", u"readme", true},          // every name, also without a dot
        {u"*.*", u".bashrc", true},
        {u"*.*", u"a.b.c", true},
        {u"*.txt", u"notes.TXT", true},     // case-insensitive
        {u"*.txt", u"notes.txt.bak", false},
        {u"*.txt", u"txt", false},
        {u"readme.*", u"readme", true},     // a trailing ".*" may match nothing
        {u"readme.*", u"README.md", true},
        {u"readme.*", u"readme2", false},
        {u"?.doc", u"a.doc", true},
        {u"?.doc", u"ab.doc", false},
        {u"?.doc", u".doc", false},
        {u"a*b*c", u"aXXbYYbZZc", true},
        {u"a*b*c", u"aXXbYYbZZ", false},
        {u"a*b*c", u"abc", true},           // each star may match nothing
        {u"a*b*c", u"acb", false},
        {u"?", u"", false},                 // "?" needs exactly one character
        {u"*?", u"", false},
        {u"*a*a*a*b", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {u"[abc].txt", u"[abc].txt", true}, // "[" is literal
        {u"[abc].txt", u"a.txt", false},
        {u"ÄRGER*", u"ärger.txt", true},    // beyond ASCII
        {u"straße", u"STRASSE", false},     // one character never matches two
        {u"?", u"😀", true},                // a character outside the BMP is one character
        {u"", u"", true},
        {u"", u"a", false},
        {u"a", u"", false},
        {u"*.jpg;*.png", u"x.jpg", false},  // a list of patterns is the caller's business
    };
    for (const auto& c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(WildcardPattern(pattern).matches(name), c.match) << pattern.toStdString() << " / " << name.toStdString();
    }
}

TEST(Wildcard, LongNamesAndPreparedPatternReuse)
{
    const WildcardPattern p(u"*x?");
    const QString longName = QString(5000, QLatin1Char('a')) + QStringLiteral("xy");
    EXPECT_TRUE(p.matches(longName));
    EXPECT_FALSE(p.matches(QString(5000, QLatin1Char('a'))));
    EXPECT_TRUE(p.matches(u"xz"));
    EXPECT_TRUE(WildcardPattern::hasWildcards(u"a?b"));
    EXPECT_FALSE(WildcardPattern::hasWildcards(u"[a].b"));
}
