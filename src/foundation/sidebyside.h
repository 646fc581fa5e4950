#pragma once
// Runs the parts of one job side by side: parts 1 .. count - 1 each on a thread of its own and
// part 0 on the calling thread, and returns once every part is done. A part for which no thread
// can be had runs on the calling thread instead. part(int) is called once per part. A part that
// throws on the calling thread passes its exception on once the other parts are done; one that
// throws on a thread of its own ends the program, as any thread would: such a part catches its
// own failures.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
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
    try {
        threads.reserve(std::size_t(std::max(count - 1, 0)));
    } catch (const std::bad_alloc&) {
        // No room to keep threads: every part runs here.
    }
    // The threads started are joined on every way out, also when a part run here throws (a
    // thread left running would end the program).
    struct Joiner {
        std::vector<std::thread>& threads;
        ~Joiner()
        {
            for (std::thread& t : threads)
                if (t.joinable())
                    t.join();
        }
    } joiner{threads};
    for (int p = 1; p < count; ++p) {
        if (threads.size() == threads.capacity()) {
            part(p);
            continue;
        }
        try {
            threads.emplace_back(std::ref(part), p);
        } catch (const std::system_error&) {
            part(p); // no thread to be had: done here
        }
    }
    if (count > 0)
        part(0);
}
