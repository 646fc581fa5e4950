#include "results/resultmodelmemory.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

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
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int parts = std::min(cores, 8);
    const std::uintptr_t step = ((to - from) / std::uintptr_t(parts) + kPage - 1) & ~(kPage - 1);
    std::vector<std::thread> threads;
    for (int p = 1; p < parts; ++p) {
        const std::uintptr_t b = std::min(to, from + step * std::uintptr_t(p));
        const std::uintptr_t e = std::min(to, b + step);
        if (e <= b)
            break;
        try {
            threads.emplace_back(touchPages, b, e);
        } catch (const std::system_error&) {
            touchPages(b, e); // no thread to be had: touched here
        }
    }
    touchPages(from, std::min(to, from + step));
    for (std::thread& t : threads)
        t.join();
}
