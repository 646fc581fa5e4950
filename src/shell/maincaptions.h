#pragma once
// The captions of the main window by string entry: which control shows which entry, the items
// of its lists and tabs, and the three menu captions made of several entries.

#include <QString>
#include <vector>

namespace maincaptions {

struct Caption {
    const char* name; // object name of the control
    int id;           // string entry of its text
};

// Buttons, labels, check boxes and frames, in localisation order.
const std::vector<Caption>& ControlCaptions();

// Items of lists, tabs and column headers, in order.
const std::vector<int>& SrchTypeItems();   // lstSrchType
const std::vector<int>& PathTabs();        // TabPath
const std::vector<int>& ResultTabs();      // tabMain
const std::vector<int>& PathColumns();     // lstPath
const std::vector<int>& ResultColumns();   // lstResult(0..5)
const std::vector<int>& DateItems();       // cmbDate
const std::vector<int>& SrchAreaItems();   // cmbSrchArea

inline constexpr int kWindowCaption = 1174;

// Texts of a list of entries. Throws StringTableError for a missing entry.
QStringList Texts(const std::vector<int>& ids);

// The captions made of several entries. Throw StringTableError for a missing entry.
QString SearchMenuCaption();  // 1367 + 4010: "Search!"
QString MailMenuCaption();    // 1183 + the support mail address (5004) + ")"
QString WebSiteMenuCaption(); // 1212 + the home page address (5003)
// The composed caption of a menu entry by object name; empty for any other name.
QString ComposedMenuCaption(const QString& name);

} // namespace maincaptions
