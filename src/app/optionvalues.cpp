/*
 * Converts between the stored options and what the options dialog's controls show, and reads the
 * number a user typed into a size box. ReadNumericPrefix drops blanks first, then reads either an
 * "&H"/"&O" unsigned number through readRadix or a decimal prefix handed to std::from_chars.
 * CheckMinFileSize rounds that number and decides the box's text, focus and message.
 */
#include "app/optionvalues.h"

#include "foundation/lib.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace optionvalues {

OptionStates StatesFromValues(const UserOptions& o)
{
    OptionStates s;
    s.loadTipsAtStartup = o.showTipsAtStartup;
    // Inverted: the box is ticked when tooltips are off.
    s.noTooltips = !o.tooltips;
    s.editor = o.defaultEditor;
    s.sameFileExt = o.sameNameWithExtension;
    s.dupFilename = o.duplicatesSameName;
    s.fileContent = o.duplicatesByContent;
    // Every comparison other than Fuzzy shows as Exact, and OK writes Exact back.
    s.fuzzy = o.comparison == ContentComparison::Fuzzy;
    s.minFileSize = o.minFileSize;
    return s;
}

void ValuesFromStates(const OptionStates& s, UserOptions& o)
{
    o.showTipsAtStartup = s.loadTipsAtStartup;
    o.tooltips = !s.noTooltips;
    o.defaultEditor = s.editor;
    o.sameNameWithExtension = s.sameFileExt;
    o.duplicatesSameName = s.dupFilename;
    o.duplicatesByContent = s.fileContent;
    o.comparison = s.fuzzy ? ContentComparison::Fuzzy : ContentComparison::Exact;
    o.minFileSize = s.minFileSize;
}

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits of base 16 or 8 as an unsigned number; overflow beyond 64 bits.
NumericPrefix readRadix(const std::string& s, size_t pos, int base)
{
    NumericPrefix r;
    unsigned long long v = 0;
    for (; pos < s.size(); ++pos) {
        const char c = s[pos];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0 || d >= base)
            break;
        // Stops before v * base + d would pass the 64-bit maximum; an overflow returns value 0
        // with the flag set.
        if (v > (std::numeric_limits<unsigned long long>::max() - unsigned(d)) / unsigned(base)) {
            r.overflow = true;
            return r;
        }
        v = v * unsigned(base) + unsigned(d);
    }
    r.value = double(v);
    return r;
}

} // namespace

NumericPrefix ReadNumericPrefix(const QString& text)
{
    // Blanks, tabs and line feeds do not count anywhere; everything else is kept as it stands
    // (a character outside ASCII ends the number like any other letter).
    std::string s;
    s.reserve(size_t(text.size()));
    for (QChar c : text) {
        if (isBlank(c))
            continue;
        // Any non-ASCII character becomes 0x7f, which is neither a digit nor a letter, so it ends
        // the number.
        s.push_back(c.unicode() < 128 ? char(c.unicode()) : '\x7f');
    }

    NumericPrefix r;
    // A lone "&" falls through to the decimal reading and gives 0; "&" followed by anything but H
    // or O gives 0 too, as does "&H" with no digits.
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'h' || s[1] == 'H')
            return readRadix(s, 2, 16);
        if (s[1] == 'o' || s[1] == 'O')
            return readRadix(s, 2, 8);
        return r;
    }

    // Build the longest prefix of the form [sign] digits [. digits] [(E|D) [sign] digits].
    std::string num;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        num.push_back(s[i++]);
    // Digits on both sides of the point count, so ".5" is a number, but "." or "-" alone gives 0.
    size_t mantissaDigits = 0;
    while (i < s.size() && isDigit(s[i])) {
        num.push_back(s[i++]);
        ++mantissaDigits;
    }
    if (i < s.size() && s[i] == '.') {
        num.push_back(s[i++]);
        while (i < s.size() && isDigit(s[i])) {
            num.push_back(s[i++]);
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return r; // no number: 0
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        // D is written as "e" for from_chars; "1e" or "1E+" keeps just the mantissa 1.
        std::string exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            exp.push_back(s[j++]);
        size_t expDigits = 0;
        while (j < s.size() && isDigit(s[j])) {
            exp.push_back(s[j++]);
            ++expDigits;
        }
        if (expDigits > 0)
            num += exp; // an exponent without digits is not part of the number
    }
    // from_chars does not take a leading '+', so it is dropped.
    if (num[0] == '+')
        num.erase(0, 1);
    double v = 0;
    const auto res = std::from_chars(num.data(), num.data() + num.size(), v,
                                     std::chars_format::general);
    // E.g. "1e400" sets overflow, while a negative exponent out of range returns 0 without the
    // flag.
    if (res.ec == std::errc::result_out_of_range) {
        // Too large overflows; too small is simply 0.
        const size_t e = num.find('e');
        const bool negativeExponent = e != std::string::npos && e + 1 < num.size() &&
            num[e + 1] == '-';
        if (negativeExponent)
            return r;
        r.overflow = true;
        return r;
    }
    if (res.ec != std::errc() || !std::isfinite(v)) {
        r.overflow = !std::isfinite(v);
        return r;
    }
    r.value = v;
    return r;
}

MinSizeCheck CheckMinFileSize(const QString& text)
{
    MinSizeCheck c;
    const NumericPrefix n = ReadNumericPrefix(text);
    // The nearest whole number, halves to the even neighbour (the default rounding mode).
    const double rounded = n.overflow ? 0.0 : std::nearbyint(n.value);
    if (n.overflow || rounded > double(std::numeric_limits<qint32>::max()) ||
        rounded < double(std::numeric_limits<qint32>::min())) {
        c.keepFocus = true; // emptied, no message
        return c;
    }
    const qint32 v = qint32(rounded);
    // Zero gives an empty box with no focus kept and no message; "-3.6" instead becomes "-4",
    // flagged negative with the focus kept.
    if (v == 0)
        return c;
    c.text = QString::number(v);
    if (v < 0) {
        c.negative = true;
        c.keepFocus = true;
    }
    return c;
}

} // namespace optionvalues
