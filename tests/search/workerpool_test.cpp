// The worker pool: a failing wait step leaves Run only once the workers are done.

#include <gtest/gtest.h>

#include "search/workerpool.h"

#include <atomic>
#include <chrono>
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
