#include <gtest/gtest.h>

#include "platform/peversion.h"
#include "platform/pefixture.h"
#include "support/tempdir.h"

#include <QFile>

#include <random>

#include <sys/stat.h>

using namespace platform;
using testing_support::PeFixture;
using testing_support::TempTree;

namespace {

std::optional<FileVersionNumber> versionOf(TempTree& t, const QByteArray& bytes)
{
    return readPeFileVersion(t.write(QStringLiteral("probe.exe"), bytes));
}

} // namespace

TEST(PeVersion, FormatsAsTheResultListsShowIt)
{
    const struct { FileVersionNumber v; const char* text; } cases[] = {
        {{6, 1, 7601, 17514}, "6.01.7601.17514"},
        {{1, 0, 0, 0}, "1.00.0000"},
        {{3, 2, 0, 49}, "3.02.00.49"},
        {{2, 0, 40000, 1}, "2.00.40000.01"},
        {{1, 65535, 0, 0}, "1.65535.0000"},
        {{10, 12, 3, 0}, "10.12.03.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFileVersion(c.v), QString::fromLatin1(c.text));
}

TEST(PeVersion, ReadsValidFiles)
{
    TempTree t;
    const FileVersionNumber v{6, 1, 7601, 17514};
    EXPECT_EQ(versionOf(t, PeFixture(v).bytes), v);
    EXPECT_EQ(versionOf(t, PeFixture({65535, 2, 3, 65535}, true).bytes), (FileVersionNumber{65535, 2, 3, 65535}));
}

TEST(PeVersion, NoVersionForOtherOrDamagedFiles)
{
    TempTree t;
    const FileVersionNumber v{1, 2, 3, 4};
    auto damaged = [&](const std::function<void(PeFixture&)>& harm) {
        PeFixture f(v);
        harm(f);
        return versionOf(t, f.bytes);
    };
    EXPECT_FALSE(versionOf(t, "just some text, no program").has_value());
    EXPECT_FALSE(versionOf(t, "MZ").has_value());
    EXPECT_FALSE(versionOf(t, QByteArray()).has_value());
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put32(f.resourceDir, 0); }));           // no resources
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put32(0x3C, 0x7FFFFFF0u); }));          // PE header far outside
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put16(f.optional, 0x999); }));          // unknown optional header
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put32(f.resourceDir, 0x9000); }));      // address in no section
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put32(f.section + 20, 0xFFFFFF00u); })); // section data outside
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put16(PeFixture::kPe + 6, 0xFFFF); }));  // absurd section count
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put32(PeFixture::kRaw + 16, 3); }));     // no version type
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put32(PeFixture::kRaw + 20, 0x80000000u | 0x7FFFFF00u); }));
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put32(PeFixture::kRaw + PeFixture::kData, 0xFFFFFFF0u); }));
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put32(PeFixture::kRaw + PeFixture::kData + 4, 10); }));
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put32(PeFixture::kRaw + PeFixture::kVersion + 40, 0); }));
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put16(PeFixture::kRaw + PeFixture::kVersion + 6, 'X'); }));
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put16(PeFixture::kRaw + PeFixture::kVersion + 2, 0); }));
    // Directories that point back at themselves or at their parent end without a version.
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put32(PeFixture::kRaw + PeFixture::kNames + 20, 0x80000000u | PeFixture::kNames); }));
    EXPECT_FALSE(damaged([](PeFixture& f) { f.put32(PeFixture::kRaw + PeFixture::kLangs + 20, 0x80000000u); }));
    // A directory claiming 65535 more entries is read only as far as the section goes.
    EXPECT_EQ(damaged([](PeFixture& f) { f.put16(PeFixture::kRaw + PeFixture::kNames + 12, 0xFFFF); }), v);
}

TEST(PeVersion, EveryTruncationAndByteDamageIsHarmless)
{
    TempTree t;
    const FileVersionNumber v{4, 3, 2, 1};
    const QByteArray good = PeFixture(v).bytes;
    // Cut short anywhere: no version unless everything it needs is still there.
    for (int n = 0; n < good.size(); n += 7) {
        const auto got = versionOf(t, good.left(n));
        EXPECT_TRUE(!got || *got == v) << n;
    }
    // Any one header or tree byte set to 0xFF: a version or none, never a crash or a hang.
    for (int at = 0; at < PeFixture::kRaw + PeFixture::kVersion + 60; ++at) {
        QByteArray bad = good;
        bad[at] = char(0xFF);
        const auto got = versionOf(t, bad);
        (void)got;
    }
}

TEST(PeVersion, RandomDamageIsHarmless)
{
    // Seeded, so a failure repeats: a thousand files, 32-bit and 64-bit, each with one to four
    // fields of the headers, the tree or the version block overwritten, some cut short as well.
    TempTree t;
    const FileVersionNumber v{7, 8, 9, 10};
    const QByteArray good = PeFixture(v).bytes;
    const int damageEnd = PeFixture::kRaw + PeFixture::kVersion + 92;
    const quint32 odd[] = {0, 1, 0x7F, 0x80, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu,
                           0xFFFFFFF0u, quint32(good.size()), quint32(good.size() - 1), PeFixture::kVa,
                           0x80000000u | PeFixture::kNames, 0x80000000u | PeFixture::kRoot};
    std::mt19937 random(20261216);
    auto below = [&random](int n) { return int(random() % quint32(n)); };
    for (int round = 0; round < 1000; ++round) {
        PeFixture f(v, round % 2 == 1);
        for (int n = 1 + below(4); n > 0; --n) {
            const int at = below(damageEnd - 4);
            switch (below(3)) {
            case 0: f.bytes[at] = char(random()); break;
            case 1: f.put32(at & ~3, odd[below(int(std::size(odd)))]); break;
            default: f.put16(at & ~1, quint16(random())); break;
            }
        }
        if (below(8) == 0)
            f.bytes.truncate(below(int(f.bytes.size())));
        const auto got = versionOf(t, f.bytes);
        (void)got; // a version or none; the test is that the reader stays inside the file and ends
    }
    EXPECT_EQ(versionOf(t, good), v);
}

TEST(PeVersion, OnlyRegularFilesAreRead)
{
    TempTree t;
    const QString fifo = t.abs(QStringLiteral("pipe.exe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(readPeFileVersion(fifo).has_value()); // returns at once instead of blocking
    EXPECT_FALSE(readPeFileVersion(t.path()).has_value());
    EXPECT_FALSE(readPeFileVersion(t.abs(QStringLiteral("missing.dll"))).has_value());
    EXPECT_FALSE(readPeFileVersion(QString()).has_value());
}
