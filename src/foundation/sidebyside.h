#pragma once
// Runs the parts of one job side by side: parts 1 .. count - 1 each on a thread of its own and
// part 0 on the calling thread, and returns once every part is done. A part for which no thread
// can be had runs on the calling thread instead. part(int) is called once per part.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

// How many parts a job of units units is cut into: one per processor, at most eight, and each
// of at least unitsPerPart units (so 0 or 1 for a small job).
inline int SideBySideParts(std::int64_t units, std::int64_t unitsPerPart)
{
    const std::int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    return int(std::min({cores, std::int64_t(8), units / unitsPerPart}));
}

template <typename Part>
void RunSideBySide(int count, Part&& part)
{
    std::vector<std::thread> threads;
    for (int p = 1; p < count; ++p) {
        try {
            threads.emplace_back(std::ref(part), p);
        } catch (const std::system_error&) {
            part(p); // no thread to be had: done here
        }
    }
    if (count > 0)
        part(0);
    for (std::thread& t : threads)
        t.join();
}
