// Work run side by side: every part runs once, and a part that fails on the calling thread
// passes its failure on only after the parts on other threads are done.

#include <gtest/gtest.h>

#include "foundation/sidebyside.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

TEST(SideBySide, EveryPartRunsOnce)
{
    for (int count : {0, 1, 2, 8}) {
        std::atomic<int> ran[8] = {};
        RunSideBySide(count, [&](int p) { ran[p].fetch_add(1); });
        for (int p = 0; p < 8; ++p)
            EXPECT_EQ(ran[p].load(), p < count ? 1 : 0) << count << " parts, part " << p;
    }
}

TEST(SideBySide, AFailureOnTheCallingThreadWaitsForTheOtherParts)
{
    std::atomic<int> finished{0};
    EXPECT_THROW(RunSideBySide(4,
                               [&](int p) {
                                   if (p == 0)
                                       throw std::runtime_error("part 0 failed");
                                   std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                   finished.fetch_add(1);
                               }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 3);
}
