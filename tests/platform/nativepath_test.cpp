/*
 * Checks that fromNative and toNative carry any byte string to text and back unchanged, and that
 * escapeNonUtf8 and unescapeNonUtf8 undo each other. It also checks how names that are not UTF-8
 * are shown by visibleText and written by escapeNonUtf8.
 */
#include <gtest/gtest.h>

#include "platform/nativepath.h"

#include <random>

using namespace platform;

TEST(NativePath, EveryByteStringComesBackWhole)
{
    const QByteArray cases[] = {
        "", "plain.txt", "gr\xc3\xbc\xc3\x9f.txt", "latin1-\xe9t\xe9.doc", "stray\xff", "\xff\xfe",
        "\xed\xa0\x80surrogate", "\xc0\xafoverlong", "\xf4\x90\x80\x80" "big", "cut\xe2\x82",
        "emoji\xf0\x9f\x98\x80", "back\\slash\\xff", "//mark",
    };
    for (const QByteArray& b : cases) {
        const QString t = fromNative(b);
        EXPECT_EQ(toNative(t), b) << b.toHex().constData();
        EXPECT_EQ(unescapeNonUtf8(escapeNonUtf8(t)), t) << b.toHex().constData();
    }
    // Random bytes, and two different strings never give one text.
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        // Random names are 0 to 11 bytes long, each byte from 1 to 255, so none holds a NUL.
        QByteArray b(int(rng() % 12), '\0');
        for (char& c : b)
            c = char(1 + rng() % 255);
        // other differs from b in its first byte, so fromNative must map distinct byte strings to
        // distinct texts.
        QByteArray other = b;
        if (!other.isEmpty())
            other[0] = char(other[0] == '\x7f' ? 1 : other[0] + 1);
        EXPECT_EQ(toNative(fromNative(b)), b);
        EXPECT_EQ(unescapeNonUtf8(escapeNonUtf8(fromNative(b))), fromNative(b));
        if (!b.isEmpty()) {
            EXPECT_NE(fromNative(b), fromNative(other));
        }
    }
}

TEST(NativePath, UtfNamesStayAsTheyAreAndOthersAreShownAndWrittenEscaped)
{
    struct Case {
        QByteArray bytes;
        bool escaped;
        const char* visible;
        const char* written;
    };
    // Valid UTF-8 stays as it is, backslashes included. A name holding a non-UTF-8 byte shows that
    // byte as \xNN, and its written form gets a leading "//" with its own backslashes doubled:
    // "a\b\xff" is written "//a\\b\xff".
    const Case cases[] = {
        {"a\\b.txt", false, "a\\b.txt", "a\\b.txt"},
        {"gr\xc3\xbc\xc3\x9f", false, "gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"},
        {"caf\xe9", true, "caf\\xe9", "//caf\\xe9"},
        {"a\\b\xff", true, "a\\b\\xff", "//a\\\\b\\xff"},
    };
    for (const Case& c : cases) {
        const QString t = fromNative(c.bytes);
        EXPECT_EQ(hasEscapedBytes(t), c.escaped);
        EXPECT_EQ(visibleText(t), QString::fromUtf8(c.visible));
        EXPECT_EQ(escapeNonUtf8(t), QString::fromUtf8(c.written));
        EXPECT_EQ(toNative(t), c.bytes);
    }
    // Fields written before the escaped form read as they stand; a damaged escape is kept.
    EXPECT_EQ(unescapeNonUtf8(u"plain\\xff"), QStringLiteral("plain\\xff"));
    bool ok = true;
    EXPECT_EQ(unescapeNonUtf8(u"//bad\\x4", &ok), QStringLiteral("//bad\\x4"));
    EXPECT_FALSE(ok);
    // An escape of 0x41, a byte that plain text carries as itself, is refused the same way and
    // left as written.
    EXPECT_EQ(unescapeNonUtf8(u"//ascii\\x41", &ok), QStringLiteral("//ascii\\x41"));
    EXPECT_FALSE(ok);
}
