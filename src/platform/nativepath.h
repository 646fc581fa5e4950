#pragma once
// File names are bytes on Linux, and not every name is UTF-8 (old backup trees hold Latin-1
// names and stray bytes). The program keeps paths as text, so the text form of a path must give
// back exactly the bytes the file system gave:
//
//   - valid UTF-8 decodes as usual;
//   - every byte that is not part of a valid UTF-8 sequence becomes the lone low surrogate
//     U+DC00 + byte (U+DC80 .. U+DCFF), which no valid UTF-8 text decodes to.
//
// So toNative(fromNative(b)) == b for every byte string b, and two different byte strings
// never give the same text. Sorting and comparing the texts is lossless too. A text holding
// such escapes must never be written out with toUtf8 (that loses the byte): use toNative for
// the file system, visibleText for the screen and escapeNonUtf8 for text files.
//
// QFile::encodeName / decodeName (and every Qt file class, which use them) replace a byte that
// is not UTF-8 with U+FFFD and lose it: paths that may hold such bytes go through these
// functions and are opened with POSIX calls.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace platform {

// The text form of a file name or path as the file system gave it (see above).
QString fromNative(QByteArrayView bytes);

// The bytes of a text made by fromNative (or of any text: a lone surrogate that is not an
// escaped byte becomes the UTF-8 of U+FFFD).
QByteArray toNative(QStringView text);

// True when the text holds an escaped byte (its name is not UTF-8).
bool hasEscapedBytes(QStringView text);

// The text as the user sees it: each escaped byte as "\xHH" (lower-case hex), the rest as it
// stands. The same as text when the name is UTF-8.
QString visibleText(QStringView text);

// A lossless form for text files (sessions, CSV): a text without escaped bytes stays as it is;
// otherwise (and for a text that itself begins with the mark) the result starts with kEscapeMark, every escaped byte is written "\xHH" and every
// backslash "\\". unescapeNonUtf8 maps it back; a field without the mark is taken as it stands,
// so files written before this form read as before. The mark "//" cannot begin a file name (it
// holds no "/") nor a folder of the program's (absolute, without "//").
inline constexpr char16_t kEscapeMark[] = u"//";
QString escapeNonUtf8(QStringView text);
// The reverse of escapeNonUtf8. A field with the mark whose escapes are malformed is returned
// as it stands (ok false when given).
QString unescapeNonUtf8(QStringView field, bool* ok = nullptr);

// The value of a hexadecimal digit (either case), or -1 when c is none.
int hexDigitValue(char16_t c);

} // namespace platform
