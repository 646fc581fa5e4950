#pragma once
// A small generated Windows program file (PE) with a version resource, for the version reader's
// tests.

#include "platform/peversion.h"

#include <QByteArray>

namespace testing_support {

using platform::FileVersionNumber;

// Builds a small PE file with one ".rsrc" section holding a version resource, and remembers
// where its fields are, so that tests can damage them.
struct PeFixture {
    static constexpr int kPe = 0x40;
    static constexpr int kRaw = 0x200;       // file offset of the section
    static constexpr quint32 kVa = 0x1000;   // its address
    // Offsets inside the section.
    static constexpr int kRoot = 0x00, kNames = 0x18, kLangs = 0x30, kData = 0x48, kVersion = 0x58;

    QByteArray bytes;
    int optional = 0;     // file offset of the optional header
    int resourceDir = 0;  // file offset of data directory 2
    int section = 0;      // file offset of the section header

    explicit PeFixture(FileVersionNumber v, bool pe64 = false)
    {
        const int optSize = pe64 ? 240 : 224;
        const int dirs = pe64 ? 112 : 96;
        const int versionLen = 92;
        const int sectionSize = 0x200;
        bytes = QByteArray(kRaw + sectionSize, '\0');
        put16(0, 0x5A4D); // "MZ"
        put32(0x3C, kPe);
        bytes.replace(kPe, 4, QByteArray("PE\0\0", 4));
        put16(kPe + 4, pe64 ? 0x8664 : 0x14C);
        put16(kPe + 6, 1);
        put16(kPe + 20, optSize);
        optional = kPe + 24;
        put16(optional, pe64 ? 0x20B : 0x10B);
        put32(optional + (pe64 ? 108 : 92), 16);
        resourceDir = optional + dirs + 2 * 8;
        put32(resourceDir, kVa);
        put32(resourceDir + 4, kVersion + versionLen);
        section = optional + optSize;
        bytes.replace(section, 5, ".rsrc");
        put32(section + 8, kVersion + versionLen); // virtual size
        put32(section + 12, kVa);
        put32(section + 16, sectionSize);
        put32(section + 20, kRaw);

        // Type directory -> name directory -> language directory -> data entry.
        directory(kRoot, 16, 0x80000000u | kNames);
        directory(kNames, 1, 0x80000000u | kLangs);
        directory(kLangs, 0x409, kData);
        put32(kRaw + kData, kVa + kVersion);
        put32(kRaw + kData + 4, versionLen);

        const int b = kRaw + kVersion;
        put16(b, versionLen);
        put16(b + 2, 52);
        const char key[] = "VS_VERSION_INFO";
        for (int i = 0; key[i]; ++i)
            put16(b + 6 + 2 * i, quint16(key[i]));
        put32(b + 40, 0xFEEF04BDu);
        put32(b + 44, 0x00010000u);
        put32(b + 48, (quint32(v.major) << 16) | v.minor);
        put32(b + 52, (quint32(v.build) << 16) | v.revision);
    }

    void directory(int at, quint32 name, quint32 target)
    {
        put16(kRaw + at + 14, 1); // one id entry
        put32(kRaw + at + 16, name);
        put32(kRaw + at + 20, target);
    }
    void put16(int at, quint16 v)
    {
        bytes[at] = char(v & 0xFF);
        bytes[at + 1] = char(v >> 8);
    }
    void put32(int at, quint32 v)
    {
        put16(at, quint16(v & 0xFFFF));
        put16(at + 2, quint16(v >> 16));
    }
};

} // namespace testing_support
