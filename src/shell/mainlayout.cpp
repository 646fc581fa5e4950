#include "shell/mainlayout.h"

namespace mainlayout {

namespace {
std::optional<int> nonNegative(int v)
{
    if (v < 0)
        return std::nullopt;
    return v;
}
} // namespace

int CompactHeight(const Input& in)
{
    return (in.height - in.innerHeight) + in.selPathHeight + in.statusBarHeight + kMargin;
}

void ArrangePathFrame(int windowWidth, const Input& in, Result& out)
{
    out.selPathWidth = nonNegative(windowWidth - in.srchWidth - kPathGap);
    if (!out.selPathWidth)
        return; // the page keeps its width, and so do the controls that follow it
    out.tabPathWidth = nonNegative(*out.selPathWidth - kMargin2);
    out.lstPathWidth = nonNegative(*out.selPathWidth - in.cmdAddLeft - in.cmdAddWidth - kMargin2);
}

Result Arrange(const Input& in)
{
    Result out;
    out.tabMainWidth = nonNegative(in.innerWidth - in.fileOpWidth - kMargin2);
    if (in.state == WindowState::Minimized)
        return out;

    int width = in.width;
    int height = in.height;
    int innerHeight = in.innerHeight;
    const bool resizable = in.state == WindowState::Normal;

    // Minimum height: the path page, a margin and the status bar.
    if (resizable && in.statusBarHeight + in.selPathHeight + kMargin > innerHeight) {
        const int newHeight = CompactHeight(in);
        innerHeight += newHeight - height;
        height = newHeight;
        out.windowHeight = newHeight;
    }

    // Result area, when there is room for it.
    if (height - in.selPathHeight - in.statusBarHeight - kMinResultRoom > 0)
        out.tabMainHeight = nonNegative(innerHeight - in.statusBarHeight - in.tabMainTop - kMargin);

    // Minimum width.
    if (resizable && width < kMinWindowWidth) {
        width = kMinWindowWidth;
        out.windowWidth = width;
    }

    out.srchLeft = width - in.srchWidth - kMargin;
    out.fileOpLeft = width - in.fileOpWidth - kMargin;
    ArrangePathFrame(width, in, out);
    return out;
}

} // namespace mainlayout
