#pragma once
// The menus of the main window, made from the menu tree (mainmenu.h): four QMenus in the menu
// bar and their QActions, each carrying the object name the tree gives it (the actions are
// children of the window, so that they are found by name there).

class MainHelp;
class QAction;
class QMainWindow;
class QMenu;

struct MainMenus {
    // Makes the menus in window's menu bar; F1 in an open menu asks help for the topic of the
    // highlighted entry. Headings are disabled; entries get their shortcuts and help contexts.
    void Build(QMainWindow& window, MainHelp& help);
    // The captions of the menus and entries from the string table (composed captions as
    // maincaptions makes them). Throws StringTableError when an entry is missing.
    void SetCaptions();

    QMenu* MnuMain = nullptr;
    QMenu* mnuSrchSession = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* mnuMainHelp = nullptr;
    QAction* mnuOptions = nullptr;
    QAction* MnuQuit = nullptr;
    QAction* mnuSrch = nullptr;
    QAction* mnuNewSrch = nullptr;
    QAction* mnuLoadResultList = nullptr;
    QAction* mnuSaveResultList = nullptr;
    QAction* mnuSaveAsResultList = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* mnuOpenEditor = nullptr;
    QAction* mnuOpenFolder = nullptr;
    QAction* mnuPropPage = nullptr;
    QAction* mnuShowVer = nullptr;
    QAction* mnuSmartDel = nullptr;
    QAction* mnuMarkAll = nullptr;
    QAction* mnuMarkSelected = nullptr;
    QAction* mnuInvertMarks = nullptr;
    QAction* mnuClearMarks = nullptr;
    QAction* mnuRemoveFiles = nullptr;
    QAction* mnuDelete = nullptr;
    QAction* mnuMove = nullptr;
    QAction* mnuCopy = nullptr;
    QAction* mnuRen = nullptr;
    QAction* mnuExport = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnuSuppForum = nullptr;
    QAction* mnuWebSite = nullptr;
    QAction* mnuEmail = nullptr;
    QAction* mnuChkUpdate = nullptr;
    QAction* mnuAbout = nullptr;

private:
    QMainWindow* m_window = nullptr;
};
