/*
 * Reads the fixed file version of a PE file by following its headers to the resource tree.
 * readPeFileVersion opens the file and wraps the descriptor in FileBytes, which makes every read
 * bounds-checked. readVersion builds a PeImage that reads the DOS, COFF and optional headers and
 * the section table, and yields the resource table's address. It then maps addresses to file
 * offsets with toOffset and walks the tree with readDirectory (type, name, language). It hands
 * each language leaf to parseVersionBlock. Any failed check along the way gives nullopt rather
 * than a partial result.
 */
#include "platform/peversion.h"

#include "platform/fileprobe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace platform {

namespace {

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BDu;
constexpr std::uint32_t kRtVersion = 16;
// The high bit of an entry's target marks a subdirectory; the remaining 31 bits are its offset
// from the start of the resource area.
constexpr std::uint32_t kSubdirFlag = 0x80000000u;
constexpr int kMaxSections = 96;         // more than any real program has
constexpr int kMaxEntriesPerLevel = 256; // of a resource directory
constexpr int kMaxTries = 64;            // names and languages tried for the version resource

// Little-endian reads; the caller guarantees 2 or 4 readable bytes at p. For example, bytes 34 12
// give 0x1234.
std::uint16_t u16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t u32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Bounded reads from an open regular file: a read outside the file fails instead of reading.
class FileBytes {
public:
    FileBytes(int fd, std::int64_t size) : m_fd(fd), m_size(size) {}
    std::int64_t size() const { return m_size; }
    bool read(std::int64_t offset, std::size_t length, unsigned char* out) const
    {
        // Written as offset > size - length rather than offset + length > size so that the sum
        // cannot overflow. With size 100 and length 24, offset 77 is refused (77 > 76); a zero
        // length at offset 100 succeeds with nothing read.
        if (offset < 0 || std::int64_t(length) > m_size || offset > m_size - std::int64_t(length))
            return false;
        std::size_t done = 0;
        while (done < length) {
            // pread leaves the file position alone, so reads may come in any order. A short read
            // loops for the rest, and 0 (end of file, e.g. the file shrank) fails the whole read.
            const ssize_t n = ::pread(m_fd, out + done, length - done, off_t(offset + std::int64_t(done)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        return true;
    }
    bool read(std::int64_t offset, std::vector<unsigned char>& out) const
    {
        return read(offset, out.size(), out.data());
    }

private:
    int m_fd;
    std::int64_t m_size;
};

struct Section {
    std::uint32_t va = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawPtr = 0;
};

class PeImage {
public:
    explicit PeImage(const FileBytes& file) : m_file(file) {}

    // Reads the headers and section table; false when this is no PE file we can read.
    bool load(std::uint32_t& resourceRva)
    {
        std::array<unsigned char, 64> dos{};
        if (!m_file.read(0, dos.size(), dos.data()) || dos[0] != 'M' || dos[1] != 'Z')
            return false;
        // The signature offset is taken as an unsigned 32-bit value; the following read checks it
        // against the file size.
        const std::int64_t pe = u32(dos.data() + 0x3C);
        std::array<unsigned char, 24> coff{};
        if (!m_file.read(pe, coff.size(), coff.data()) || std::memcmp(coff.data(), "PE\0\0", 4) != 0)
            return false;
        // The COFF header starts 4 bytes after "PE\0\0", so its +2 and +16 fields lie at pe+6 and
        // pe+20. The optional header follows at pe+24.
        const int sections = u16(coff.data() + 6);
        const std::uint16_t optSize = u16(coff.data() + 20);
        const std::int64_t opt = pe + 24;

        std::vector<unsigned char> optional(optSize);
        // optSize is checked before the magic is read, so a header too short for its 2-byte magic
        // is refused; the || keeps the read from running then.
        if (optSize < 2 || !m_file.read(opt, optional))
            return false;
        std::size_t countAt = 0, dirsAt = 0;
        switch (u16(optional.data())) {
        // The offsets are the count of data directories and the first directory, which differ
        // between the 32-bit and 64-bit layouts.
        case 0x10B: countAt = 92; dirsAt = 96; break;   // 32-bit
        case 0x20B: countAt = 108; dirsAt = 112; break; // 64-bit
        default: return false;
        }
        const std::size_t resourceDirEnd = dirsAt + 3 * 8; // directory 2, 8 bytes each
        // Directory 2 needs three 8-byte directories after dirsAt, so a 32-bit optional header
        // must hold at least 96 + 24 = 120 bytes and declare at least 3 directories.
        if (optional.size() < resourceDirEnd || u32(optional.data() + countAt) < 3)
            return false;
        resourceRva = u32(optional.data() + dirsAt + 2 * 8);
        // A zero address or zero size means the file has no resources.
        if (resourceRva == 0 || u32(optional.data() + dirsAt + 2 * 8 + 4) == 0)
            return false;

        if (sections <= 0 || sections > kMaxSections)
            return false;
        // The section table follows the optional header directly, at opt + optSize. Each 40-byte
        // entry gives the virtual address at +12, the raw size at +16 and the raw file offset at
        // +20.
        std::vector<unsigned char> table(std::size_t(sections) * 40);
        if (!m_file.read(opt + optSize, table))
            return false;
        for (int i = 0; i < sections; ++i) {
            const unsigned char* s = table.data() + i * 40;
            m_sections.push_back({u32(s + 12), u32(s + 16), u32(s + 20)});
        }
        return true;
    }

    // The file offset of an address and how many bytes of its section follow it; false when no
    // section holds the address in the file.
    bool toOffset(std::uint32_t rva, std::int64_t& offset, std::int64_t& available) const
    {
        for (const Section& s : m_sections) {
            // Only the raw size is used, so an address in a section's uninitialised tail maps
            // nowhere, and the first section holding the address wins. Example: va 0x3000, rawSize
            // 0x800, rawPtr 0x1400 and rva 0x3100 give offset 0x1500 and up to 0x700 bytes.
            if (rva >= s.va && std::int64_t(rva) - s.va < std::int64_t(s.rawSize)) {
                const std::int64_t delta = std::int64_t(rva) - s.va;
                offset = std::int64_t(s.rawPtr) + delta;
                available = std::min<std::int64_t>(std::int64_t(s.rawSize) - delta, m_file.size() - offset);
                // A section whose raw data starts past the end of the file gives available <= 0
                // and so false.
                return offset < m_file.size() && available > 0;
            }
        }
        return false;
    }

private:
    // Held by reference: the FileBytes must outlive the PeImage, as it does in readVersion.
    const FileBytes& m_file;
    std::vector<Section> m_sections;
};

struct DirEntry {
    std::uint32_t name;
    std::uint32_t target;
};

// The entries of the resource directory at offset rel inside the resource area.
bool readDirectory(const FileBytes& file, std::int64_t base, std::int64_t limit, std::uint32_t rel,
                   std::vector<DirEntry>& entries)
{
    entries.clear();
    // rel counts from the resource area's start and limit is the number of bytes of the area. The
    // 16-byte header holds the counts of named (+12) and numbered (+14) entries.
    if (std::int64_t(rel) + 16 > limit)
        return false;
    std::array<unsigned char, 16> head{};
    if (!file.read(base + rel, head.size(), head.data()))
        return false;
    int count = u16(head.data() + 12) + u16(head.data() + 14);
    count = std::min(count, kMaxEntriesPerLevel);
    // Example: the header claims 3 + 2 = 5 entries but only 30 bytes follow it; room is 3, so just
    // 3 entries are read.
    const std::int64_t room = (limit - std::int64_t(rel) - 16) / 8;
    count = int(std::min<std::int64_t>(count, room));
    // An empty directory, or one with no room for an entry, counts as failure.
    if (count <= 0)
        return false;
    std::vector<unsigned char> raw(std::size_t(count) * 8);
    if (!file.read(base + rel + 16, raw))
        return false;
    for (int i = 0; i < count; ++i)
        entries.push_back({u32(raw.data() + i * 8), u32(raw.data() + i * 8 + 4)});
    return true;
}

// Reads the fixed file information of one version resource.
std::optional<FileVersionNumber> parseVersionBlock(const FileBytes& file, const PeImage& image,
                                                   std::uint32_t dataRva, std::uint32_t dataSize)
{
    std::int64_t offset = 0, available = 0;
    if (!image.toOffset(dataRva, offset, available))
        return std::nullopt;
    constexpr std::size_t kKeyAt = 6;
    // The key is "VS_VERSION_INFO" plus NUL, 16 UTF-16 units or 32 bytes; 6 + 32 = 38 is rounded
    // up to 40. The fixed information takes 52 bytes, so 92 bytes are needed.
    constexpr std::size_t kValueAt = 40; // 6 + 32 bytes of key, aligned to 4
    constexpr std::size_t kNeeded = kValueAt + 52;
    // dataSize comes from the resource data entry and available from the section mapping; both
    // must cover the 92 bytes.
    if (dataSize < kNeeded || available < std::int64_t(kNeeded))
        return std::nullopt;
    std::array<unsigned char, kNeeded> block{};
    if (!file.read(offset, block.size(), block.data()))
        return std::nullopt;
    const std::uint16_t length = u16(block.data());
    const std::uint16_t valueLength = u16(block.data() + 2);
    if (length < kNeeded || valueLength < 52)
        return std::nullopt;
    static const char key[] = "VS_VERSION_INFO";
    for (std::size_t i = 0; i < sizeof key; ++i) // the key with its terminating NUL, UTF-16
        if (u16(block.data() + kKeyAt + 2 * i) != std::uint16_t(key[i]))
            return std::nullopt;
    const unsigned char* fixed = block.data() + kValueAt;
    if (u32(fixed) != kFixedInfoSignature)
        return std::nullopt;
    // The file version follows the signature and structure version. Each 32-bit half holds two
    // 16-bit parts, high part first. Example: ms 0x00060001 and ls 0x1DB1446A give 6.1.7601.17514.
    const std::uint32_t ms = u32(fixed + 8);
    const std::uint32_t ls = u32(fixed + 12);
    return FileVersionNumber{std::uint16_t(ms >> 16), std::uint16_t(ms & 0xFFFF),
                             std::uint16_t(ls >> 16), std::uint16_t(ls & 0xFFFF)};
}

std::optional<FileVersionNumber> readVersion(const FileBytes& file)
{
    PeImage image(file);
    std::uint32_t resourceRva = 0;
    if (!image.load(resourceRva))
        return std::nullopt;
    std::int64_t base = 0, limit = 0;
    // base becomes the file offset of the resource area and limit how many bytes of its section
    // follow it.
    if (!image.toOffset(resourceRva, base, limit))
        return std::nullopt;
    // Offsets inside the tree are relative to its start and must stay below 2 GiB anyway.
    limit = std::min<std::int64_t>(limit, 0x7FFFFFFF);

    // Level 1: the resource types; find the version type among them.
    std::vector<DirEntry> types;
    if (!readDirectory(file, base, limit, 0, types))
        return std::nullopt;
    const DirEntry* version = nullptr;
    for (const DirEntry& e : types)
        if (e.name == kRtVersion && (e.target & kSubdirFlag)) {
            version = &e;
            break;
        }
    if (!version)
        return std::nullopt;

    // Levels 2 and 3: names, then languages; the first readable version resource wins. Each
    // level is read once from its parent, so a tree that points back at itself ends here too.
    std::vector<DirEntry> names;
    if (!readDirectory(file, base, limit, version->target & ~kSubdirFlag, names))
        return std::nullopt;
    // tries counts language entries across all names together, so at most kMaxTries leaves are
    // examined in the whole tree.
    int tries = 0;
    for (const DirEntry& name : names) {
        if (!(name.target & kSubdirFlag))
            continue;
        std::vector<DirEntry> languages;
        if (!readDirectory(file, base, limit, name.target & ~kSubdirFlag, languages))
            continue;
        for (const DirEntry& lang : languages) {
            if (++tries > kMaxTries)
                return std::nullopt;
            if (lang.target & kSubdirFlag)
                continue;
            std::array<unsigned char, 8> data{};
            // A data entry is 16 bytes (data address, size, code page, reserved); the whole entry
            // must lie inside the area, though only the first 8 bytes are read.
            if (std::int64_t(lang.target) + 16 > limit ||
                !file.read(base + lang.target, data.size(), data.data()))
                continue;
            // The data address is an image address, not an offset in the resource area, so
            // parseVersionBlock maps it through the section table again.
            if (auto v = parseVersionBlock(file, image, u32(data.data()), u32(data.data() + 4)))
                return v;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<FileVersionNumber> readPeFileVersion(const QString& path)
{
    qint64 size = 0;
    const int fd = openRegularFile(path, &size);
    if (fd < 0)
        return std::nullopt;
    // The FileBytes temporary lives until the end of this statement, which covers the PeImage
    // built inside readVersion. The descriptor is closed whether or not a version was found.
    const std::optional<FileVersionNumber> result = readVersion(FileBytes(fd, std::int64_t(size)));
    ::close(fd);
    return result;
}

QString formatFileVersion(const FileVersionNumber& v)
{
    QString text = QStringLiteral("%1.%2.").arg(v.major).arg(v.minor, 2, 10, QLatin1Char('0'));
    if (v.build == 0 && v.revision == 0)
        return text + QStringLiteral("0000");
    // The width 2 only pads and never cuts, so 7601 stays "7601" while 0 becomes "00".
    return text + QStringLiteral("%1.%2").arg(v.build, 2, 10, QLatin1Char('0')).arg(v.revision, 2, 10, QLatin1Char('0'));
}

} // namespace platform
