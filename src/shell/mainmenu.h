#pragma once
// The menu bar of the main window as data: four menus, their entries in order, each entry's
// object name, caption entry, shortcut and help context. The window builds its QMenus and
// QActions from it, and localisation reads the captions from it.

#include <vector>

namespace mainmenu {

// Caption ids with a meaning of their own.
inline constexpr int kSeparator = 0;  // a separator line, caption "-"
inline constexpr int kComposed = -1;  // a caption made of several entries (see MenuCaption)

struct Entry {
    const char* name;     // object name of the QAction
    int captionId;        // string entry of the caption, kSeparator or kComposed
    const char* shortcut; // portable key sequence text, "" for none
    int helpContext;      // 0 = none
    bool heading;         // a heading that is always disabled
};

struct Menu {
    const char* name; // object name of the QMenu
    int captionId;
    std::vector<Entry> entries;
};

// The four menus in menu-bar order: MnuMain, mnuSrchSession, mnuFile, mnuMainHelp.
const std::vector<Menu>& Tree();

} // namespace mainmenu
