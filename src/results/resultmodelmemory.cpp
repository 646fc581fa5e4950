/*
 * Spreads the first-touch page faults of a large fresh block over several threads. Each thread
 * takes one contiguous slice and writes one byte into each 4096-byte page of it.
 */
#include "results/resultmodelmemory.h"

#include "foundation/sidebyside.h"

#include <algorithm>
#include <cstdint>
#include <thread>

namespace {

constexpr std::uintptr_t kPage = 4096;
constexpr std::size_t kLarge = std::size_t(8) << 20;

void touchPages(std::uintptr_t from, std::uintptr_t to)
{
    auto* bytes = reinterpret_cast<volatile unsigned char*>(from);
    for (std::uintptr_t off = 0; off < to - from; off += kPage)
        bytes[off] = 0;
}

} // namespace

void PrefaultSideBySide(void* at, std::size_t bytes)
{
    if (bytes < kLarge)
        return;
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t to = from + bytes;
    const int parts = SideBySideParts(std::int64_t(bytes), std::int64_t(kPage));
    // The share of each part is rounded up to whole pages. For example, 10 MiB over 3 parts is
    // 3495253 bytes, which rounds up to 3497984 (854 pages).
    const std::uintptr_t step = ((to - from) / std::uintptr_t(parts) + kPage - 1) & ~(kPage - 1);
    RunSideBySide(parts, [&](int p) {
        // Clamping to the block's end shortens the last slice, and a part that starts past the end
        // gets an empty slice and touches nothing.
        const std::uintptr_t b = std::min(to, from + step * std::uintptr_t(p));
        const std::uintptr_t e = std::min(to, b + step);
        if (b < e)
            touchPages(b, e);
    });
}
