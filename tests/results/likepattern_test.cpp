/*
 * Table-driven checks of LikePattern: compiled patterns are matched against whole names with case
 * folded, malformed patterns must fail to compile and give a reason, and a star-heavy pattern on a
 * long name must answer within a time bound.
 */
#include <gtest/gtest.h>

#include "results/likepattern.h"

#include <QElapsedTimer>

namespace {

// One table row: a pattern, a name, and whether the whole name should match.
struct Case {
    const char* pattern;
    const char* name;
    bool match;
};

TEST(LikePattern, MatchesWholeNamesCaseFolded)
{
    // Beyond stars and '?', the rows pin edge cases: '#' takes '1' but not 'a', "*.*" needs a dot,
    // a trailing '-' or lone ']' is literal, and folding covers accented letters.
    const Case cases[] = {
        {"*.jpg", "A.JPG", true},       {"*.jpg", "a.jpeg", false},
        {"*.JPG", "photo.jpg", true},   {"a*.gif", "Anim.GIF", true},
        {"a*.gif", "banim.gif", false}, {"#*", "1a", true},
        {"#*", "a1", false},            {"[a-c]", "B", true},
        {"[a-c]", "d", false},          {"[!a]", "b", true},
        {"[!a]", "A", false},           {"[[]", "[", true},
        {"[*]", "*", true},             {"[*]", "x", false},
        {"*.*", "README", false},       {"*.*", "READ.ME", true},
        {"", "", true},                 {"", "a", false},
        {"?", "", false},               {"?x", "ax", true},
        {"IMG_#[0-4]*", "img_13.png", true}, {"IMG_#[0-4]*", "img_19.png", false},
        {"[a-]", "-", true},            {"a]b", "a]b", true},
        {"**a", "xa", true},            {"a[]b", "ab", true},
        {"É*", "école", true},          {"*Ä", "blä", true},
    };
    for (const Case& c : cases) {
        const auto p = LikePattern::compile(QString::fromUtf8(c.pattern));
        ASSERT_TRUE(p.has_value()) << c.pattern;
        EXPECT_EQ(p->matches(QString::fromUtf8(c.name)), c.match) << c.pattern << " vs " << c.name;
    }
}

TEST(LikePattern, MalformedPatternsDoNotCompile)
{
    // Each has an unclosed bracket or a range whose ends are reversed.
    for (const char* bad : {"a[", "[z-a]", "x[!b", "[9-0]*"}) {
        QString why;
        EXPECT_FALSE(LikePattern::compile(QString::fromLatin1(bad), &why).has_value()) << bad;
        EXPECT_FALSE(why.isEmpty()) << bad;
    }
}

TEST(LikePattern, ManyStarsOnALongNameAnswerAtOnce)
{
    const auto p = LikePattern::compile(u"*a*a*a*a*b");
    ASSERT_TRUE(p.has_value());
    // 255 'a's never end in 'b', so every split of the name among the stars fails; 100 misses and
    // one hit must finish within two seconds.
    const QString name(255, QLatin1Char('a'));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(p->matches(name));
    EXPECT_TRUE(p->matches(name + QLatin1Char('b')));
    EXPECT_LT(t.elapsed(), 2000); // exponential backtracking would never end
}

} // namespace
