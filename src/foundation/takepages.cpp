/*
 * Fills the whole pages of a range for writing with one madvise call, where MADV_POPULATE_WRITE
 * exists.
 */
#include "foundation/takepages.h"

#include <cstdint>

#include <sys/mman.h>

bool TakePages(void* at, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t kPage = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t from = (begin + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t to = (begin + bytes) & ~(kPage - 1);
    // At 0x1001 with 0x1800 bytes, from and to are both 0x2000: there is no whole page, so the
    // result is true.
    if (to <= from)
        return true;
    return ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
#else
    (void)at;
    (void)bytes;
    return false;
#endif
}
