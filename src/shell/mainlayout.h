#pragma once
// The arithmetic that arranges the main window when it is resized: which controls change width,
// height or left edge, and when the window springs back to its minimum size. A pure function of
// the current sizes, so that it is tested without a window.
//
// Every value is in pixels. The design geometry of the window is given in twips (1440 per inch)
// and converted with Tw(). The window was designed for a font of 6 pixels' average character
// width at 15 twips per pixel; a wider font gets proportionally fewer twips per pixel, so that
// captions keep fitting their controls (TwipsPerPixel).
//
// The "window" is the main window without its frame decoration; its "inner" area is what lies
// below the menu bar (the controls and the status bar). The menu bar therefore plays the part of
// the non-client area.

#include <optional>
#include <span>

namespace mainlayout {

// The design scale: 15 twips per pixel (96 dots per inch).
inline constexpr double kDesignTwipsPerPixel = 15.0;

// Twips to pixels at twipsPerPixel, rounded to the nearest pixel.
constexpr int Tw(int twips, double twipsPerPixel = kDesignTwipsPerPixel)
{
    const double px = twips / twipsPerPixel;
    return static_cast<int>(px >= 0 ? px + 0.5 : px - 0.5);
}

// The scale for a font whose average character width (over a-z and A-Z) is avgCharWidth
// pixels: 15 twips per pixel for the design font (6 pixels) or a narrower one; fewer for a wider
// font, down to 9 at most 10 pixels wide characters.
double TwipsPerPixel(double avgCharWidth);

// Constants of the arrangement, in twips.
inline constexpr int kMargin = 160;          // small margin
inline constexpr int kMargin2 = 320;         // double margin
inline constexpr int kPathGap = 480;         // path page against the search options
inline constexpr int kMinResultRoom = 800;   // room needed before the result area is laid out
inline constexpr int kMinWindowWidth = 10000; // narrowest window

enum class WindowState { Normal, Minimized, Maximized };

// What the arrangement reads.
struct Input {
    WindowState state = WindowState::Normal;
    double twipsPerPixel = kDesignTwipsPerPixel; // scale of the constants above
    int width = 0;        // window width
    int height = 0;       // window height
    int innerWidth = 0;   // width of the area below the menu bar
    int innerHeight = 0;  // height of the area below the menu bar (controls and status bar)
    int statusBarHeight = 0;
    int selPathHeight = 0; // height of the path page frame frmSelPath
    int srchWidth = 0;     // width of fraSrch (search options and buttons)
    int fileOpWidth = 0;   // width of frmFileOp (task and preview column)
    int tabMainTop = 0;    // top of the result tabs
    int cmdAddLeft = 0;    // left of the Add button inside frmSelPath
    int cmdAddWidth = 0;
    // The narrowest window (see MinWindowWidth); 0 = kMinWindowWidth at the scale.
    int minWidth = 0;
};

// What the arrangement changes. An empty value leaves that size or position as it is: a step
// that does not apply, or a computed width or height below zero.
struct Result {
    std::optional<int> windowWidth;  // the window springs back to this width
    std::optional<int> windowHeight; // the window springs back to this height
    std::optional<int> tabMainWidth;
    std::optional<int> tabMainHeight; // set only when the result area has room (the result
                                      // frame and list then fill the tabs' client area)
    std::optional<int> srchLeft;      // left of fraSrch
    std::optional<int> fileOpLeft;    // left of frmFileOp
    // The path page (ResizePathFrame).
    std::optional<int> selPathWidth;
    std::optional<int> tabPathWidth;
    std::optional<int> lstPathWidth;
};

// The whole arrangement of a resize (Form_Resize, with ResizePathFrame at its end).
//  - The result tabs' width always follows the inner width.
//  - A minimised window changes nothing else.
//  - A normal window lower than path page + margin + status bar, or narrower than its minimum
//    width (in.minWidth, else kMinWindowWidth), springs back; the later steps then use the new size. A maximised window is
//    never resized.
//  - The result tabs get a new height only when the window has kMinResultRoom to spare below
//    the path page and the status bar.
//  - The right-hand column and the path page follow the window width.
Result Arrange(const Input& in);

// The path page part alone (ResizePathFrame), for a window of the given width. tabPathWidth and
// lstPathWidth follow from the new width of frmSelPath.
void ArrangePathFrame(int windowWidth, const Input& in, Result& out);

// The window height that shows only the path page, the search options and the status bar (the
// compact height set by a reset to a fresh search): non-client height + path page + status bar
// + margin, where the non-client height is height - innerHeight.
int CompactHeight(const Input& in);

// The narrowest window that still shows every control of the path page whole: at least
// kMinWindowWidth; wider when the criteria pages need it. pageNeed is the width the widest
// criteria page needs for its controls (their right edges plus a margin), pageChrome what the
// tab strip takes beside a page (its frame), srchWidth the width of the search-options column.
int MinWindowWidth(double twipsPerPixel, int pageNeed, int pageChrome, int srchWidth);

// The row of the search options that holds the "Search type:" label and the Define button, and
// the search-type list below it, in pixels inside their frame. The button never reaches into the
// frame's title line: it starts at contentsTop (where the frame's contents begin, below the
// title), the label stands beside it, centred on it, and the list starts below both, its bottom
// edge where it was.
struct SrchTypeRow {
    int labelTop = 0;
    int defineTop = 0;
    int listTop = 0;
    int listHeight = 0;
};
SrchTypeRow PlaceSrchTypeRow(int contentsTop, int labelTop, int labelHeight, int defineTop,
                             int defineHeight, int listTop, int listHeight, int gap);

// Where a control of the window sits at design size: left, top, width and height in twips
// inside its parent, by the control's object name.
struct DesignRect {
    const char* name;
    int left, top, width, height;
};
// Every control placed at its design geometry when the window is made, in the order made.
std::span<const DesignRect> DesignGeometries();
// The design geometry of the control named name; null for a control the window does not place
// (it then keeps the size its layout or parent gives it).
const DesignRect* DesignGeometry(const char* name);

} // namespace mainlayout
