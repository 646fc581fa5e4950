/*
 * Tests the progress helpers. ProgressLine fills each [value] placeholder of a message template
 * with the tag and appends the elapsed time as hh:mm:ss. ProgressBarValue turns a count and a
 * total into a percentage or no value, and BeginProgress resets the shared progress state for a
 * new stage. The first helper is driven by a case table, the others by direct checks on
 * progress().
 */
#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "search/progress.h"
#include "support/casename.h"


using namespace std::chrono;

namespace {

// One case: the template, the tag, the elapsed seconds and the full line expected.
struct LineCase {
    const char* name;
    const char* templ;
    const char* tag;
    long long seconds;
    const char* expected;
};

void PrintTo(const LineCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

class ProgressLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ProgressLineTest, BuildsTheStatusLine)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(ProgressLine(QString::fromUtf8(c.templ), QString::fromUtf8(c.tag), seconds(c.seconds)),
              QString::fromUtf8(c.expected));
}

// The cases show that every [value] is replaced, but only in that exact case, and that the time
// shows the hours within a day, so 24 hours wrap to 00.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressLineTest,
    ::testing::Values(
        // No placeholder: the template as it is, also with a tag.
        LineCase{"plain", "Searching /data/*.doc", "", 3, "Searching /data/*.doc - 00:00:03 elapsed."},
        LineCase{"plain_with_tag", "Searching /data/*.doc", "12", 0,
                 "Searching /data/*.doc - 00:00:00 elapsed."},
        // One placeholder; 65 s.
        LineCase{"one_placeholder", "Loading [value] of 120 files...", "35", 65,
                 "Loading 35 of 120 files... - 00:01:05 elapsed."},
        // Two placeholders, both replaced; an empty tag removes them.
        LineCase{"two_placeholders", "[value]/[value]", "7", 3599, "7/7 - 00:59:59 elapsed."},
        LineCase{"empty_tag", "Comparing [value] of [value]", "", 1,
                 "Comparing  of  - 00:00:01 elapsed."},
        // Case-sensitive placeholder.
        LineCase{"placeholder_case", "[Value] left", "9", 0, "[Value] left - 00:00:00 elapsed."},
        // The hours of the day part: 24 h + 5 s starts again at 00.
        LineCase{"next_day", "x", "", 24 * 3600 + 5, "x - 00:00:05 elapsed."},
        LineCase{"last_second", "x", "", 23 * 3600 + 59 * 60 + 59, "x - 23:59:59 elapsed."}),
    testing_support::CaseName());

// Gives the truncated whole percent of count over total, or an empty optional in each refused case
// below.
TEST(ProgressBarValueTest, ShareOfTheTotalOrNothing)
{
    EXPECT_EQ(ProgressBarValue(35, 120), 29);  // 29.17 cut to 29
    EXPECT_EQ(ProgressBarValue(120, 120), 100);
    EXPECT_EQ(ProgressBarValue(0, 120), 0);
    EXPECT_FALSE(ProgressBarValue(std::nullopt, 120)); // no count: bar keeps its value
    EXPECT_FALSE(ProgressBarValue(5, 0));              // division fails
    EXPECT_FALSE(ProgressBarValue(121, 120));          // above 100 refused
}

// BeginProgress must clear the tag, store the new template and restart the clock. The clock is
// first moved three hours back, and the line built from the new state must show an empty
// placeholder and zero elapsed time.
TEST(BeginProgressTest, EmptiesTheCountAndRestartsTheClock)
{
    resetLib();
    ProgressState& p = progress();
    // Fills the tag that BeginProgress must then empty.
    p.setIndex(77);
    p.SrchStartTime = steady_clock::now() - hours(3);
    const auto before = steady_clock::now();
    BeginProgress(QStringLiteral("Showing versions [value]"));
    EXPECT_TRUE(p.Tag.isEmpty());
    EXPECT_EQ(p.ProgressMsg.get(), QStringLiteral("Showing versions [value]"));
    EXPECT_GE(p.SrchStartTime.load(), before);
    EXPECT_EQ(ProgressLine(p.ProgressMsg.get(), p.Tag.text(), steady_clock::now() - p.SrchStartTime.load()),
              QStringLiteral("Showing versions  - 00:00:00 elapsed."));
}

} // namespace
