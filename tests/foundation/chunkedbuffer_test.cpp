// The chunked store of short pieces: offsets stay valid, pieces never straddle chunks, the
// 32-bit limit is refused up front.

#include <gtest/gtest.h>

#include "foundation/chunkedbuffer.h"

#include <string>

TEST(ChunkedBuffer, PiecesKeepTheirBytesAcrossChunks)
{
    // Chunks of 256: pieces of these lengths fill several chunks, some ending exactly at a
    // chunk's end, one taking a whole chunk, empty ones in between.
    ChunkedBuffer<char, 8> buf;
    const std::size_t lengths[] = {10, 0, 246, 1, 256, 200, 57, 0, 56, 255, 3, 256, 1};
    std::vector<std::pair<std::uint32_t, std::string>> held;
    char next = 'a';
    for (std::size_t len : lengths) {
        std::string piece(len, next);
        next = next == 'z' ? 'a' : char(next + 1);
        ASSERT_TRUE(buf.fits(len));
        const std::uint32_t off = buf.append(piece.data(), piece.size());
        // A piece lies wholly in one chunk.
        EXPECT_LE((off & 255u) + len, 256u) << len;
        held.emplace_back(off, piece);
    }
    for (const auto& [off, piece] : held)
        EXPECT_EQ(std::string(buf.at(off), piece.size()), piece);
    // 10+0+246 fill the first chunk exactly; 1 opens the second, 256 the third.
    EXPECT_EQ(held[2].first, 10u);
    EXPECT_EQ(held[3].first, 256u);
    EXPECT_EQ(held[4].first, 512u);

    // A copy holds the same pieces and grows on its own.
    ChunkedBuffer<char, 8> copy = buf;
    const std::uint32_t more = copy.append("xyz", 3);
    EXPECT_EQ(std::string(copy.at(more), 3), "xyz");
    for (const auto& [off, piece] : held)
        EXPECT_EQ(std::string(copy.at(off), piece.size()), piece);

    buf.clear();
    EXPECT_TRUE(buf.empty());
}

TEST(ChunkedBuffer, RefusesPiecesLongerThanAChunkOrPastTheOffsetLimit)
{
    ChunkedBuffer<char16_t, 31> big; // two chunks of 2^31 make up the 32-bit offsets
    EXPECT_FALSE(big.fits((std::size_t(1) << 31) + 1));
    EXPECT_TRUE(big.fits(std::size_t(1) << 31));
    ChunkedBuffer<char, 8> small;
    EXPECT_FALSE(small.fits(257));
    EXPECT_THROW(small.append(std::string(257, 'x').data(), 257), std::length_error);
    EXPECT_TRUE(small.empty());
}
