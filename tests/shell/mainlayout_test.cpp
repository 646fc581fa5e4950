#include <gtest/gtest.h>

#include "shell/mainlayout.h"

using namespace mainlayout;

namespace {

constexpr int kMenu = 22; // menu bar: the part of the window above the inner area

Input window(WindowState state, int w, int h)
{
    Input in;
    in.state = state;
    in.width = w;
    in.height = h;
    in.innerWidth = w;
    in.innerHeight = h - kMenu;
    in.statusBarHeight = 20;
    in.selPathHeight = 209;
    in.srchWidth = 217;
    in.fileOpWidth = 145;
    in.tabMainTop = 224;
    in.cmdAddLeft = 8;
    in.cmdAddWidth = 65;
    return in;
}

using Opt = std::optional<int>;
constexpr std::nullopt_t none = std::nullopt;

} // namespace

TEST(MainLayout, TwipsToPixels)
{
    const struct { int twips; double tpp; int px; } cases[] = {
        {160, 15, 11}, {320, 15, 21}, {480, 15, 32}, {800, 15, 53}, {10000, 15, 667},
        {15, 15, 1},   {7, 15, 0},    {8, 15, 1},    {-160, 15, -11}, {160, 12.5, 13},
        {10000, 12.5, 800},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tw(c.twips, c.tpp), c.px) << c.twips << " at " << c.tpp;
    // The design font and narrower ones keep 15 twips per pixel; wider fonts get fewer, never
    // below 9.
    EXPECT_DOUBLE_EQ(TwipsPerPixel(5.0), 15.0);
    EXPECT_DOUBLE_EQ(TwipsPerPixel(6.0), 15.0);
    EXPECT_DOUBLE_EQ(TwipsPerPixel(7.2), 12.5);
    EXPECT_DOUBLE_EQ(TwipsPerPixel(20.0), 9.0);
    EXPECT_DOUBLE_EQ(TwipsPerPixel(0.0), 15.0);
}

TEST(MainLayout, TableOfWindowSizes)
{
    struct Case {
        const char* what;
        WindowState state;
        int w, h;
        Opt winW, winH, tabW, tabH, srchLeft, fileOpLeft, selPathW, tabPathW, lstPathW;
    };
    const Case cases[] = {
        {"normal 800x600", WindowState::Normal, 800, 600,
         none, none, 634, 323, 572, 644, 551, 530, 457},
        {"minimised: only the result tabs' width", WindowState::Minimized, 800, 600,
         none, none, 634, none, none, none, none, none, none},
        {"lower than the path page: springs back, no result area", WindowState::Normal, 800, 200,
         none, 262, 634, none, 572, 644, 551, 530, 457},
        {"narrower than the minimum: springs back, right column follows", WindowState::Normal,
         500, 600, 667, none, 334, 323, 439, 511, 418, 397, 324},
        {"both below the minimum", WindowState::Normal, 300, 100,
         667, 262, 134, none, 439, 511, 418, 397, 324},
        {"maximised small: never resized", WindowState::Maximized, 500, 200,
         none, none, 334, none, 272, 344, 251, 230, 157},
        {"maximised large: everything follows", WindowState::Maximized, 1280, 1000,
         none, none, 1114, 723, 1052, 1124, 1031, 1010, 937},
        {"just enough room for the result area", WindowState::Normal, 800, 283,
         none, none, 634, 6, 572, 644, 551, 530, 457},
        {"one pixel short of room", WindowState::Normal, 800, 282,
         none, none, 634, none, 572, 644, 551, 530, 457},
        {"too narrow for the path page: negative widths not applied", WindowState::Maximized,
         200, 600, none, none, 34, 323, -28, 44, none, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Arrange(window(c.state, c.w, c.h));
        EXPECT_EQ(r.windowWidth, c.winW);
        EXPECT_EQ(r.windowHeight, c.winH);
        EXPECT_EQ(r.tabMainWidth, c.tabW);
        EXPECT_EQ(r.tabMainHeight, c.tabH);
        EXPECT_EQ(r.srchLeft, c.srchLeft);
        EXPECT_EQ(r.fileOpLeft, c.fileOpLeft);
        EXPECT_EQ(r.selPathWidth, c.selPathW);
        EXPECT_EQ(r.tabPathWidth, c.tabPathW);
        EXPECT_EQ(r.lstPathWidth, c.lstPathW);
    }
}

TEST(MainLayout, ConstantsFollowTheScale)
{
    // At 12.5 twips per pixel the margins and the minimum width grow with the font.
    Input in = window(WindowState::Normal, 700, 600);
    in.twipsPerPixel = 12.5;
    const Result r = Arrange(in);
    EXPECT_EQ(r.windowWidth, 800);
    EXPECT_EQ(r.srchLeft, 800 - 217 - 13);
    EXPECT_EQ(r.selPathWidth, 800 - 217 - 38);
    EXPECT_EQ(r.tabMainWidth, 700 - 145 - 26);
    EXPECT_EQ(CompactHeight(in), kMenu + 209 + 20 + 13);
}

TEST(MainLayout, CompactHeightHoldsPathPageMarginAndStatusBar)
{
    const Input in = window(WindowState::Normal, 800, 600);
    EXPECT_EQ(CompactHeight(in), kMenu + 209 + 11 + 20);
    // A window at its compact height is not resized again and has no result area.
    const Result r = Arrange(window(WindowState::Normal, 800, CompactHeight(in)));
    EXPECT_FALSE(r.windowHeight);
    EXPECT_FALSE(r.tabMainHeight);
}

TEST(MainLayout, TheDefineButtonStaysBelowItsFramesTitle)
{
    // Label 19..39, button 10..40, list 38..141 at design; gap 2.
    const struct {
        int contentsTop;
        SrchTypeRow expected;
    } cases[] = {
        {8, {19, 10, 42, 99}},  // the title line ends above the button: only the list moves down
        {24, {29, 24, 56, 85}}, // a taller title: the row moves below it, the list follows
        {60, {65, 60, 92, 49}},
        {200, {205, 200, 232, 0}}, // no room left: the list keeps no height, never less
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentsTop);
        const SrchTypeRow r = PlaceSrchTypeRow(c.contentsTop, 19, 20, 10, 30, 38, 103, 2);
        EXPECT_EQ(r.labelTop, c.expected.labelTop);
        EXPECT_EQ(r.defineTop, c.expected.defineTop);
        EXPECT_EQ(r.listTop, c.expected.listTop);
        EXPECT_EQ(r.listHeight, c.expected.listHeight);
    }
}
