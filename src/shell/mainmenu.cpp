/*
 * Defines the menu tree as one function-local static table, built on the first call to Tree and
 * shared by every later caller through the returned reference. The order of menus and entries here
 * is the order of the menu bar and of each menu. The object names are the keys MainMenus uses to
 * fill its pointer fields, and to find the actions again when captions are set.
 */
#include "shell/mainmenu.h"

#include "shell/helplinks.h"

namespace mainmenu {

using namespace helplinks;

// Returns a reference to the same table on every call, so Build and SetCaptions walk identical
// data without copying it.
const std::vector<Menu>& Tree()
{
    // The char pointers in each Entry point at string literals with static storage, so they stay
    // valid for the program's life. Three entries use kComposed and take their text from
    // maincaptions, not from a single string id. Entries with true in the last field are headings,
    // which Build disables.
    static const std::vector<Menu> tree = {
        {"MnuMain", 1189, {
            {"mnuOptions", 1197, "", hcOptions, false},
            {"mnuSeperator2", kSeparator, "", 0, false},
            {"MnuQuit", 1199, "Ctrl+Q", 0, false},
        }},
        {"mnuSrchSession", 1210, {
            {"mnuSrch", kComposed, "F5", hcSearch, false},
            {"mnuNewSrch", 1368, "", hcSearch, false},
            {"mnuSeparator3", kSeparator, "", 0, false},
            {"mnuLoadResultList", 1188, "Ctrl+L", hcSessions, false},
            {"mnuSaveResultList", 1204, "Ctrl+S", hcSessions, false},
            {"mnuSaveAsResultList", 1203, "Ctrl+A", hcSessions, false},
        }},
        {"mnuFile", 1185, {
            {"mnuSepReview", 1207, "", 0, true},
            {"mnuOpen", 1194, "Ctrl+O", hcReview, false},
            {"mnuOpenEditor", 1195, "Ctrl+E", 0, false},
            {"mnuOpenFolder", 1196, "Ctrl+F", hcReview, false},
            {"mnuPropPage", 1198, "Ctrl+P", hcReview, false},
            {"mnuShowVer", 1208, "Ctrl+V", hcReview, false},
            {"mnuSeparator1", kSeparator, "", 0, false},
            {"mnuSepMark", 1205, "", 0, true},
            {"mnuSmartDel", 1209, "Ctrl+K", hcMarking, false},
            {"mnuMarkAll", 1191, "Ctrl+G", hcMarking, false},
            {"mnuMarkSelected", 1192, "Ctrl+T", hcMarking, false},
            {"mnuInvertMarks", 1187, "", 0, false},
            // Ctrl+C is the desktop's copy (in a list: the selected paths), never a silent unmarking.
            {"mnuClearMarks", 1180, "Ctrl+Shift+C", hcMarking, false},
            {"mnuRemoveFiles", 1201, "", 0, false},
            {"mnuSeparator", kSeparator, "", 0, false},
            {"mnuSepRemoval", 1206, "", 0, true},
            {"mnuDelete", 1182, "Del", hcFileOps, false},
            {"mnuMove", 1193, "Ctrl+M", hcFileOps, false},
            {"mnuCopy", 1181, "", hcFileOps, false},
            {"mnuRen", 1202, "Ctrl+R", hcRename, false},
            {"mnuExport", 1184, "Ctrl+X", hcExport, false},
        }},
        {"mnuMainHelp", 1190, {
            {"mnuHelp", 1186, "", 0, false},
            {"mnuSeparator5", kSeparator, "", 0, false},
            {"mnuSuppForum", 1211, "", hcSupport, false},
            {"mnuWebSite", kComposed, "", 0, false},
            {"mnuEmail", kComposed, "", 0, false},
            {"mnuChkUpdate", 1179, "", 0, false},
            {"mnuSeparator2", kSeparator, "", 0, false},
            {"mnuAbout", 1176, "", 0, false},
        }},
    };
    return tree;
}

} // namespace mainmenu
