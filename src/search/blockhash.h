#pragma once
// Small helpers of the content comparisons: a fast 64-bit hash of a block of bytes and the
// rounding the comparison rules use.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace blockhash {

// Rounds to the nearest whole number, halves to the even one.
inline std::int64_t roundHalfEven(double v) { return std::int64_t(std::nearbyint(v)); }

inline std::uint64_t load64(const char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// A fast 64-bit hash of a block, only used to sort blocks into candidate classes; equality is
// always confirmed byte by byte.
inline std::uint64_t hashBytes(const char* p, std::size_t n)
{
    constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
    std::uint64_t a = n * k1, b = a ^ k2, c = a + k1, d = a - k2;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        a = std::rotl(a ^ (load64(p + i) * k2), 29) * k1;
        b = std::rotl(b ^ (load64(p + i + 8) * k2), 29) * k1;
        c = std::rotl(c ^ (load64(p + i + 16) * k2), 29) * k1;
        d = std::rotl(d ^ (load64(p + i + 24) * k2), 29) * k1;
    }
    std::uint64_t h = a ^ std::rotl(b, 17) ^ std::rotl(c, 31) ^ std::rotl(d, 47);
    for (; i + 8 <= n; i += 8)
        h = std::rotl(h ^ (load64(p + i) * k2), 29) * k1;
    if (i < n) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, n - i);
        h = std::rotl(h ^ (w * k2), 29) * k1;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

} // namespace blockhash
