/*
 * Builds picture files whose headers declare a size but carry no pixel data: a PNG of signature
 * and IHDR chunk only, and a little-endian TIFF with one directory whose single strip points at
 * the end of the file. Small helpers append a CRC-32 and big- or little-endian integers to a byte
 * array.
 */
#include "picturefixtures.h"

#include <QtEndian>
#include <array>

namespace picturefixtures {

namespace {

quint32 crc32(const QByteArray& data)
{
    // Built once, on the first call, from the reflected polynomial: one entry per byte value.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data)
        c = table[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void appendBe32(QByteArray& out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

void appendLe(QByteArray& out, quint32 v, int bytes)
{
    // Low byte first; only the given number of bytes is written, so a 2-byte field keeps v's low
    // half.
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

} // namespace

QByteArray PngHeaderOnly(quint32 width, quint32 height)
{
    // The IHDR length 13 is two 4-byte sizes plus five one-byte fields; the CRC covers type and
    // data but not the length. No IDAT or IEND follows.
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr("IHDR");
    appendBe32(ihdr, width);
    appendBe32(ihdr, height);
    ihdr.append(char(8));  // bit depth
    ihdr.append(char(0));  // grey
    ihdr.append(char(0));  // deflate
    ihdr.append(char(0));  // adaptive filtering
    ihdr.append(char(0));  // not interlaced
    appendBe32(out, 13);
    out += ihdr;
    appendBe32(out, crc32(ihdr));
    return out;
}

QByteArray TiffHeaderOnly(quint32 width, quint32 height)
{
    QByteArray out("II", 2);
    appendLe(out, 42, 2);
    appendLe(out, 8, 4);
    struct Entry { quint16 tag, type; quint32 value; };
    // Header 8, entry count 2, eight 12-byte entries, next-directory offset 4: 110 bytes, the
    // file's full length, so the strip starts where the file ends.
    const quint32 dataOffset = 8 + 2 + 8 * 12 + 4;
    const Entry entries[] = {
        {256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
        {273, 4, dataOffset}, {278, 4, height}, {279, 4, width * height},
    };
    appendLe(out, 8, 2);
    for (const Entry& e : entries) {
        appendLe(out, e.tag, 2);
        appendLe(out, e.type, 2);
        // Each entry holds one value, written in the 4-byte value field.
        appendLe(out, 1, 4);
        appendLe(out, e.value, 4);
    }
    appendLe(out, 0, 4);
    return out;
}

} // namespace picturefixtures
