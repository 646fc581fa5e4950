// The worker pool: a failing wait step leaves Run only once the workers are done.

#include <gtest/gtest.h>

#include "search/workerpool.h"

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

TEST(WorkerPool, FailingWaitStepWaitsForTheWorkers)
{
    WorkerPool pool(2);
    std::atomic<int> finished{0};
    int steps = 0;
    EXPECT_THROW(pool.Run(
                     [&] {
                         std::this_thread::sleep_for(std::chrono::milliseconds(80));
                         finished.fetch_add(1);
                     },
                     [&] {
                         ++steps;
                         throw std::runtime_error("step");
                     }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), int(pool.size()));
    EXPECT_EQ(steps, 1);
    // The pool still runs work afterwards.
    pool.Run([&] { finished.fetch_add(1); }, {});
    EXPECT_EQ(finished.load(), 2 * int(pool.size()));
}

namespace {

// Threads of this process now.
int threadsNow()
{
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            n += e->d_name[0] != '.' ? 1 : 0;
        ::closedir(d);
    }
    return n;
}

} // namespace

// A pool starts its threads with its first work: a search that never needs them (an empty
// folder) starts none, and the threads then serve every later Run.
TEST(WorkerPool, StartsItsThreadsWithTheFirstWork)
{
    const int before = threadsNow();
    {
        WorkerPool unused(4);
        EXPECT_EQ(unused.size(), 4u);
        EXPECT_EQ(threadsNow(), before);
    }
    WorkerPool pool(4);
    EXPECT_EQ(threadsNow(), before);
    std::mutex m;
    std::set<std::thread::id> ids;
    for (int round = 0; round < 3; ++round) {
        pool.Run(
            [&] {
                std::lock_guard<std::mutex> lock(m);
                ids.insert(std::this_thread::get_id());
            },
            {});
    }
    EXPECT_EQ(threadsNow(), before + int(pool.size()));
    EXPECT_EQ(ids.size(), std::size_t(pool.size()));
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
}
