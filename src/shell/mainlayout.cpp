#include "shell/mainlayout.h"

#include <algorithm>

namespace mainlayout {

namespace {
std::optional<int> nonNegative(int v)
{
    if (v < 0)
        return std::nullopt;
    return v;
}
} // namespace

double TwipsPerPixel(double avgCharWidth)
{
    constexpr double designCharWidth = 6.0;
    if (!(avgCharWidth > designCharWidth))
        return kDesignTwipsPerPixel;
    return std::max(9.0, kDesignTwipsPerPixel * designCharWidth / avgCharWidth);
}

int CompactHeight(const Input& in)
{
    return (in.height - in.innerHeight) + in.selPathHeight + in.statusBarHeight +
           Tw(kMargin, in.twipsPerPixel);
}

void ArrangePathFrame(int windowWidth, const Input& in, Result& out)
{
    const double tpp = in.twipsPerPixel;
    out.selPathWidth = nonNegative(windowWidth - in.srchWidth - Tw(kPathGap, tpp));
    if (!out.selPathWidth)
        return; // the page keeps its width, and so do the controls that follow it
    out.tabPathWidth = nonNegative(*out.selPathWidth - Tw(kMargin2, tpp));
    out.lstPathWidth =
        nonNegative(*out.selPathWidth - in.cmdAddLeft - in.cmdAddWidth - Tw(kMargin2, tpp));
}

int MinWindowWidth(double twipsPerPixel, int pageNeed, int pageChrome, int srchWidth)
{
    // The page sits in the tab strip, the tab strip in the path page (kMargin2 narrower), the
    // path page beside the search options (kPathGap).
    const int need = pageNeed + pageChrome + Tw(kMargin2, twipsPerPixel) + srchWidth
                     + Tw(kPathGap, twipsPerPixel);
    return std::max(Tw(kMinWindowWidth, twipsPerPixel), need);
}

Result Arrange(const Input& in)
{
    Result out;
    const double tpp = in.twipsPerPixel;
    const int margin = Tw(kMargin, tpp);
    out.tabMainWidth = nonNegative(in.innerWidth - in.fileOpWidth - Tw(kMargin2, tpp));
    if (in.state == WindowState::Minimized)
        return out;

    int width = in.width;
    int height = in.height;
    int innerHeight = in.innerHeight;
    const bool resizable = in.state == WindowState::Normal;

    // Minimum height: the path page, a margin and the status bar.
    if (resizable && in.statusBarHeight + in.selPathHeight + margin > innerHeight) {
        const int newHeight = CompactHeight(in);
        innerHeight += newHeight - height;
        height = newHeight;
        out.windowHeight = newHeight;
    }

    // Result area, when there is room for it.
    if (height - in.selPathHeight - in.statusBarHeight - Tw(kMinResultRoom, tpp) > 0)
        out.tabMainHeight = nonNegative(innerHeight - in.statusBarHeight - in.tabMainTop - margin);

    // Minimum width.
    const int minWidth = in.minWidth > 0 ? in.minWidth : Tw(kMinWindowWidth, tpp);
    if (resizable && width < minWidth) {
        width = minWidth;
        out.windowWidth = width;
    }

    out.srchLeft = width - in.srchWidth - margin;
    out.fileOpLeft = width - in.fileOpWidth - margin;
    ArrangePathFrame(width, in, out);
    return out;
}

} // namespace mainlayout
