#pragma once
// Runs the parts of one job side by side: parts 1 .. count - 1 each on a thread of its own and
// part 0 on the calling thread, and returns once every part is done. A part for which no thread
// can be had runs on the calling thread instead. part(int) is called once per part.

#include <functional>
#include <system_error>
#include <thread>
#include <vector>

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
