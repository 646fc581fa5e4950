#pragma once
// The file version recorded in the version resource of a Windows program or library (PE file).
//
// Layout read (all numbers little-endian):
//  - DOS header "MZ"; at offset 0x3C the offset of the "PE\0\0" signature;
//  - COFF header (20 bytes: section count at +2, optional-header size at +16), then the
//    optional header (magic 0x10B for 32-bit, 0x20B for 64-bit) whose data directory 2 gives the
//    resource table's address (RVA) and size; then the section table (40 bytes per section)
//    that maps addresses to file offsets;
//  - resource tree of three levels (type, name, language): 16-byte directory headers, each
//    followed by its 8-byte entries; type 16 holds the version resource;
//  - the version resource VS_VERSION_INFO: length, value length, type, the key
//    "VS_VERSION_INFO" in UTF-16, padding to 4 bytes, then the fixed file information
//    (signature 0xFEEF04BD, structure version, file version high word pair, low word pair, ...).
//
// Every offset and length is checked against the file before it is used; reads are small and
// capped, the tree is walked a fixed number of levels with a capped number of entries, so a
// damaged or hostile file gives "no version" and nothing worse.

#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

struct FileVersionNumber {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t revision = 0;
    bool operator==(const FileVersionNumber&) const = default;
};

// The file version of the PE file at path, or nothing when the path is not a readable regular
// file, not a PE file, has no version resource or a damaged one. Never blocks on FIFOs or
// devices: only regular files are read.
std::optional<FileVersionNumber> readPeFileVersion(const QString& path);

// The version as the result lists show it: major, "." and minor with at least two digits, ".",
// then build and revision with at least two digits each joined by "." when either is not 0,
// else "0000". 6.1.7601.17514 -> "6.01.7601.17514", 1.0.0.0 -> "1.00.0000",
// 3.2.0.49 -> "3.02.00.49".
QString formatFileVersion(const FileVersionNumber& v);

} // namespace platform
