// The judge of a disk flagged rotating: reads that wait for it go a few at a time until the
// times of its reads show that it does not seek, and again as soon as they show that it does.

#include <gtest/gtest.h>

#include "search/diskpace.h"

#include <vector>

TEST(SeekJudge, TheTimesOfReadsThatBeginAFileDecide)
{
    using diskpace::SeekJudge;
    struct Case {
        const char* name;
        std::vector<double> ms; // in the order they were timed
        bool throttled;
    };
    const std::vector<double> fast(SeekJudge::kWindow, 0.2);
    auto then = [](std::vector<double> a, const std::vector<double>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"nothing timed yet", {}, true},
        {"too few fast reads", std::vector<double>(SeekJudge::kMinSamples - 1, 0.2), true},
        {"enough fast reads", std::vector<double>(SeekJudge::kMinSamples, 0.2), false},
        {"reads of a seeking disk", std::vector<double>(SeekJudge::kMinSamples, 8.0), true},
        {"just under a seek", std::vector<double>(SeekJudge::kMinSamples, SeekJudge::kSeekMs - 0.1), false},
        {"a few slow among fast", then(fast, std::vector<double>(SeekJudge::kWindow / 2, 9.0)), false},
        {"the disk begins to seek", then(fast, std::vector<double>(SeekJudge::kWindow / 2 + 1, 9.0)), true},
        {"slow at first, then fast", then(std::vector<double>(SeekJudge::kWindow, 12.0), fast), false},
    };
    for (const Case& c : cases) {
        SeekJudge judge;
        for (double ms : c.ms)
            judge.Add(ms);
        EXPECT_EQ(judge.Throttled(), c.throttled) << c.name;
    }
}
