/*
 * Computes, without touching any widget, the sizes and positions of the main window's controls on
 * a resize, and holds the design rectangles the window is built from. Arrange is the entry point.
 * It works on copies of the input sizes, springs a normal window back to its minimum height and
 * width, then passes the final width to ArrangePathFrame. Each output is optional, so the caller
 * applies only what was set. Tw converts every twip constant at the one scale in
 * Input.twipsPerPixel, which TwipsPerPixel derives from the font. PlaceSrchTypeRow and the design
 * table are separate helpers; the table is searched by control name.
 */
#include "shell/mainlayout.h"

#include <algorithm>
#include <cstring>

namespace mainlayout {

namespace {

// The design geometry of the window's controls, in twips, relative to their parents.
const DesignRect kDesign[] = {
    {"frmSelPath", 120, 0, 6615, 3135},
    {"TabPath", 120, 240, 6615, 1215},
    {"txtPath", 120, 120, 5415, 315},
    {"cmdBrowseFolder", 5640, 50, 1455, 420},
    {"Label1", 120, 480, 975, 375},
    {"txtExt", 1080, 480, 2535, 315},
    {"chkSubDir", 3840, 480, 1815, 255},
    {"chkExclude", 5400, 480, 2415, 255},
    {"Label3", 120, 240, 975, 375},
    {"txtMinSz", 1320, 240, 855, 285},
    {"Label5", 2280, 240, 375, 255},
    {"Label4", 2880, 240, 975, 495},
    {"txtMaxSz", 4080, 240, 855, 285},
    {"Label6", 5040, 240, 375, 255},
    {"Label7", 120, 240, 1935, 375},
    {"cmbDate", 1920, 240, 2175, 315},
    // Beside the preset list, clear of its drop-down arrow.
    {"txtDate", 4200, 240, 1935, 375},
    {"Label8", 240, 240, 735, 375},
    {"cmbSrchArea", 840, 240, 1695, 315},
    {"cmdAdd", 120, 1560, 975, 375},
    {"cmdRemove", 120, 2040, 975, 375},
    {"lstPath", 1200, 1560, 5295, 1455},
    {"fraSrch", 6960, 0, 3255, 3255},
    {"fraSrchOpt", 0, 0, 3255, 2595},
    {"Label2", 120, 240, 1935, 255},
    {"cmdDefine", 2040, 120, 1095, 375},
    // The list ends above the check boxes (its design height reached under them).
    {"lstSrchType", 120, 480, 3015, 1305},
    {"chkHidden", 120, 1800, 3015, 255},
    {"chkProtectWinDir", 120, 2040, 3015, 255},
    {"chkVer", 120, 2280, 3015, 255},
    {"cmdSrch", 0, 2640, 1815, 495},
    {"cmdNewSrch", 1920, 2640, 1335, 495},
    {"tabMain", 120, 3360, 6015, 975},
    {"frmFileOp", 6960, 3360, 2175, 3975},
    {"cmdTask", 240, 0, 1215, 375},
    {"PicPreview", 0, 480, 2175, 2295},
    {"imgPreview", 0, 480, 2175, 2295},
    {"txtFilename", 0, 2760, 2175, 495},
    {"chkPreview", 240, 3240, 1935, 255},
};

// A negative size becomes empty, so the caller keeps the current size; 0 is kept as a real size.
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
    // The negated test also sends NaN to the design scale. Example: 8 px gives 15*6/8 = 11.25; 12
    // px gives 7.5, which is raised to the floor of 9.
    if (!(avgCharWidth > designCharWidth))
        return kDesignTwipsPerPixel;
    return std::max(9.0, kDesignTwipsPerPixel * designCharWidth / avgCharWidth);
}

int CompactHeight(const Input& in)
{
    // Example at 15 twips per pixel: height 600, inner 580, path page 210, status bar 22, margin
    // Tw(160) = 11 gives 20 + 210 + 22 + 11 = 263.
    return (in.height - in.innerHeight) + in.selPathHeight + in.statusBarHeight +
           Tw(kMargin, in.twipsPerPixel);
}

void ArrangePathFrame(int windowWidth, const Input& in, Result& out)
{
    const double tpp = in.twipsPerPixel;
    // Example at 15: width 1000, srchWidth 217, gap Tw(480) = 32 gives 751; tabPath is 751 - 21 =
    // 730.
    out.selPathWidth = nonNegative(windowWidth - in.srchWidth - Tw(kPathGap, tpp));
    // On this early return tabPathWidth and lstPathWidth also stay empty.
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
    // At the design scale the floor is Tw(10000) = 667 pixels.
    return std::max(Tw(kMinWindowWidth, twipsPerPixel), need);
}

Result Arrange(const Input& in)
{
    Result out;
    const double tpp = in.twipsPerPixel;
    const int margin = Tw(kMargin, tpp);
    // Computed before the minimised check, so it is set even then. It is empty when the inner
    // width is smaller than the file-operation column plus margins.
    out.tabMainWidth = nonNegative(in.innerWidth - in.fileOpWidth - Tw(kMargin2, tpp));
    if (in.state == WindowState::Minimized)
        return out;

    int width = in.width;
    int height = in.height;
    int innerHeight = in.innerHeight;
    // Only a normal window springs back; maximised and minimised ones keep their size.
    const bool resizable = in.state == WindowState::Normal;

    // Minimum height: the path page, a margin and the status bar.
    if (resizable && in.statusBarHeight + in.selPathHeight + margin > innerHeight) {
        const int newHeight = CompactHeight(in);
        // innerHeight moves by the same delta as height so the result-area step below sees the new
        // size. Example: 200/180 becoming 263 gives inner 243.
        innerHeight += newHeight - height;
        height = newHeight;
        out.windowHeight = newHeight;
    }

    // Result area, when there is room for it.
    if (height - in.selPathHeight - in.statusBarHeight - Tw(kMinResultRoom, tpp) > 0)
        out.tabMainHeight = nonNegative(innerHeight - in.statusBarHeight - in.tabMainTop - margin);

    // Minimum width.
    const int minWidth = in.minWidth > 0 ? in.minWidth : Tw(kMinWindowWidth, tpp);
    // The width check follows the height check, and both may spring back in one call.
    if (resizable && width < minWidth) {
        width = minWidth;
        out.windowWidth = width;
    }

    // These lefts are not passed through nonNegative, so they are always set and may be negative
    // for a narrow maximised window.
    out.srchLeft = width - in.srchWidth - margin;
    out.fileOpLeft = width - in.fileOpWidth - margin;
    ArrangePathFrame(width, in, out);
    return out;
}

SrchTypeRow PlaceSrchTypeRow(int contentsTop, int labelTop, int labelHeight, int defineTop,
                             int defineHeight, int listTop, int listHeight, int gap)
{
    SrchTypeRow out;
    // Example: contentsTop 18, defineTop 8, defineHeight 25 puts the button at 18. Label (16,
    // height 17) goes to max(16, 18+4) = 22.
    out.defineTop = std::max(defineTop, contentsTop);
    out.labelTop = std::max(labelTop, out.defineTop + (defineHeight - labelHeight) / 2);
    // Continuing: below = max(43, 39) + 4 = 47. A list at 32 with height 87 starts at 47 with
    // height 72, keeping its bottom at 119.
    const int below = std::max(out.defineTop + defineHeight, out.labelTop + labelHeight) + gap;
    out.listTop = std::max(listTop, below);
    out.listHeight = std::max(0, listTop + listHeight - out.listTop);
    return out;
}

// A view over the static table, valid for the program's whole run.
std::span<const DesignRect> DesignGeometries() { return kDesign; }

const DesignRect* DesignGeometry(const char* name)
{
    // A linear, case-sensitive search that returns the first match; name must not be null.
    for (const DesignRect& r : kDesign)
        if (std::strcmp(r.name, name) == 0)
            return &r;
    return nullptr;
}

} // namespace mainlayout
