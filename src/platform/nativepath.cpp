/*
 * Converts between file-name bytes and QString without losing a byte. Valid UTF-8 becomes the
 * characters it encodes; any other byte b, always 0x80 or above since ASCII is always valid,
 * becomes the lone low surrogate U+DC00+b, which toNative turns back into b. visibleText and
 * escapeNonUtf8 spell those escape characters as "\xhh", the latter behind kEscapeMark and with
 * backslashes doubled, and unescapeNonUtf8 reads that form back.
 */
#include "platform/nativepath.h"

namespace platform {

namespace {

// Byte 0xFF becomes U+DCFF and byte 0x80 becomes U+DC80.
constexpr char16_t kEscBase = 0xDC00;

bool isEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Length of the valid UTF-8 sequence at s[i] (RFC 3629: no overlong forms, no surrogates, at
// most U+10FFFF), or 0 when the byte there does not start one.
int validSequence(const unsigned char* s, qsizetype i, qsizetype n, char32_t& cp)
{
    const unsigned char b0 = s[i];
    // cont also checks the bound, so a sequence cut off at the end gives 0 and its lead byte is
    // escaped.
    auto cont = [&](qsizetype k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    // 0xC0 and 0xC1 are left out since they could only start overlong forms; 0xC3 0xA9 gives (0x03
    // << 6) | 0x29 = 0xE9.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(1))
            return 0;
        cp = char32_t(b0 & 0x1F) << 6 | (s[i + 1] & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        const unsigned char b1 = s[i + 1];
        if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0))
            return 0; // overlong, or a surrogate
        cp = char32_t(b0 & 0x0F) << 12 | char32_t(b1 & 0x3F) << 6 | (s[i + 2] & 0x3F);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        const unsigned char b1 = s[i + 1];
        if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 >= 0x90))
            return 0; // overlong, or above U+10FFFF
        cp = char32_t(b0 & 0x07) << 18 | char32_t(b1 & 0x3F) << 12
             | char32_t(s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F);
        return 4;
    }
    return 0;
}

void appendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

bool anySurrogate(QStringView text)
{
    for (QChar c : text)
        if (c.isSurrogate())
            return true;
    return false;
}

const char kHex[] = "0123456789abcdef";

} // namespace

QString fromNative(QByteArrayView bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    // Plain ASCII, the common case, needs no look at sequences.
    qsizetype i = 0;
    while (i < n && s[i] < 0x80)
        ++i;
    // Latin-1 decoding gives the same characters as UTF-8 for bytes below 0x80.
    if (i == n)
        return QString::fromLatin1(bytes.data(), n);
    QString out;
    // Each byte yields at most one UTF-16 unit (a four-byte sequence gives two), so n units always
    // suffice.
    out.reserve(n);
    out.append(QLatin1StringView(bytes.data(), i));
    while (i < n) {
        char32_t cp = 0;
        const int len = validSequence(s, i, n, cp);
        if (len == 0) {
            // Only the first byte of a failed sequence is escaped; decoding resumes at the next
            // byte, which may start a valid sequence.
            out.append(QChar(char16_t(kEscBase + s[i])));
            ++i;
            continue;
        }
        if (cp < 0x10000) {
            out.append(QChar(char16_t(cp)));
        } else {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        }
        i += len;
    }
    return out;
}

QByteArray toNative(QStringView text)
{
    // Text with no surrogate holds no escapes, and toUtf8 then gives the same bytes the loop
    // would.
    if (!anySurrogate(text))
        return text.toUtf8();
    QByteArray out;
    // One unit gives at most three bytes, and a surrogate pair gives four for two units.
    out.reserve(text.size() * 3);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // A high surrogate followed by any low one, escape range included, is read as a pair; only
        // a lone escape character stands for a byte.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else if (isEscape(c)) {
            out.append(char(c - kEscBase));
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate outside the escape range has no byte of its own and is written as
            // U+FFFD, so such text does not come back unchanged.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

bool hasEscapedBytes(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Proper pairs are stepped over so their low half is not taken for an escape.
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (isEscape(c))
            return true;
    }
    return false;
}

QString visibleText(QStringView text)
{
    if (!hasEscapedBytes(text))
        return text.toString();
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.append(text[i]);
            out.append(text[i + 1]);
            ++i;
        } else if (isEscape(c)) {
            const unsigned b = c - kEscBase;
            out.append(QLatin1StringView("\\x"));
            // For byte 0xE9 the escape U+DCE9 shows as "\xe9"; b >> 4 and b & 15 pick the two
            // digits.
            out.append(QLatin1Char(kHex[b >> 4]));
            out.append(QLatin1Char(kHex[b & 15]));
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

QString escapeNonUtf8(QStringView text)
{
    // Text without escapes is returned as is unless it already begins with kEscapeMark; marking
    // that too keeps unescapeNonUtf8 from misreading it.
    if (!hasEscapedBytes(text) && !text.startsWith(QStringView(kEscapeMark)))
        return text.toString();
    QString out = QString::fromUtf16(kEscapeMark);
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.append(text[i]);
            out.append(text[i + 1]);
            ++i;
        } else if (isEscape(c)) {
            const unsigned b = c - kEscBase;
            out.append(QLatin1StringView("\\x"));
            out.append(QLatin1Char(kHex[b >> 4]));
            out.append(QLatin1Char(kHex[b & 15]));
        } else if (c == u'\\') {
            // Backslashes are doubled so that a literal "\x41" in a name cannot read back as an
            // escape.
            out.append(QLatin1StringView("\\\\"));
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

int hexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

QString unescapeNonUtf8(QStringView field, bool* ok)
{
    if (ok)
        *ok = true;
    const QStringView mark(kEscapeMark);
    if (!field.startsWith(mark))
        return field.toString();
    QString out;
    out.reserve(field.size());
    const qsizetype n = field.size();
    for (qsizetype i = mark.size(); i < n; ++i) {
        const char16_t c = field[i].unicode();
        if (c != u'\\') {
            out.append(field[i]);
            continue;
        }
        if (i + 1 < n && field[i + 1] == u'\\') {
            out.append(QLatin1Char('\\'));
            ++i;
            continue;
        }
        // Only "\x" with two hex digits naming a byte 0x80 or above is accepted, matching what
        // fromNative escapes; "\x41" and a trailing backslash fail.
        if (i + 3 < n && field[i + 1] == u'x') {
            const int hi = hexDigitValue(field[i + 2].unicode());
            const int lo = hexDigitValue(field[i + 3].unicode());
            const int b = hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
            if (b >= 0x80) {
                out.append(QChar(char16_t(kEscBase + b)));
                i += 3;
                continue;
            }
        }
        // On any other use of a backslash, ok is cleared and the field comes back unchanged, mark
        // included.
        if (ok)
            *ok = false;
        return field.toString();
    }
    return out;
}

} // namespace platform
