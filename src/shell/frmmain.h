#pragma once
// The main window: the program's one window, owner of the controls that the search, the result
// lists and the shell share (the path page, the search options, the result tabs, the task and
// preview column, the status bar), of the menus and of the two timers.
//
// The controls are kept in small groups (mainwidgets.h) and the menus in MainMenus, read through
// PathWidgets(), SearchWidgets(), ResultWidgets(), TaskWidgets(), StatusWidgets() and Menus();
// each control carries the object name the rest of the program knows it by. The window stays
// thin: layout arithmetic, captions and the menu tree live in plain functions beside it, help,
// the update check and the tool tips in classes of their own (MainHelp, UpdateCheck,
// MainTooltips).

#include "foundation/canceltoken.h"
#include "results/resulthost.h"
#include "results/fileoper.h"
#include "results/selstatus.h"
#include "shell/mainmenus.h"
#include "shell/mainwidgets.h"
#include "shell/settingscombos.h"

#include <QColor>
#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QShortcut;
class QStatusBar;
class ResultLists;
class frmFileOper;
struct FileOperEnv;
class cTooltip;
class MainHelp;
class MainSrchLock;
class UpdateCheck;
class MainTooltips;
class PathListModel;
class PathPage;
class PathPageWiring;
class ProtectedFolders;
class FrmMainSearch;
struct SessionData;
struct SessionRecheck;
class frmTip;
class PicturePreview;

namespace mainlayout {
struct Input;
struct DesignRect;
}

class frmMain : public QMainWindow, public ResultHost {
    Q_OBJECT
public:
    // The window keeps its options and histories in store (the program's own store when none
    // is given).
    explicit frmMain(QWidget* parent = nullptr, std::unique_ptr<SettingsStore> store = nullptr);
    ~frmMain() override;

    // ---- Public members read and written by the other parts -------------------------------
    // The presets below the separator of the folder and file-type boxes (FileTypeDizArr,
    // FileTypeArr, PathDizArr, PathArr), filled by LoadSettings at start-up.
    HistoryPresets Presets;
    qint16 mIntCurFrame = 0;               // index of the visible result list (ResultFrame)

    // ---- Controls ------------------------------------------------------------------------
    // The controls in their groups (mainwidgets.h); the window keeps them, the other parts and
    // the tests read them here.
    const MainPathWidgets& PathWidgets() const { return m_pathWidgets; }
    const MainSearchWidgets& SearchWidgets() const { return m_searchWidgets; }
    const MainResultWidgets& ResultWidgets() const { return m_resultWidgets; }
    const MainTaskWidgets& TaskWidgets() const { return m_taskWidgets; }
    const MainStatusWidgets& StatusWidgets() const { return m_statusWidgets; }
    // The six lists as one whole: rows, counts, colours, display after a search.
    ResultLists& Results() { return *m_results; }

    // Menus and their entries (object names as the actions' names).
    const MainMenus& Menus() const { return m_menus; }

    // ---- Life cycle ----------------------------------------------------------------------
    // The whole start-up: localisation, status bar, settings, Init, title, update reminder,
    // preselected histories, tip of the day; then shows the window, or closes it at once while
    // a batch run is on (batch mode itself runs without a window: app/batchsearch.h). From the
    // status bar on, a step that fails is skipped.
    void Form_Load();
    // Resets the window to a fresh search (lists emptied, search types and criteria reset,
    // compact height when the window is in its normal state). Each failing step is skipped.
    void Init();
    // The New Search command: asks before discarding a search started in this window.
    void NewSrch();
    // Localised fonts and captions. Throws StringTableError when an entry is missing.
    void InitLocale();

    // ---- Running state -------------------------------------------------------------------
    // True while a search runs (the Search button then reads "&Cancel").
    bool IsSrchRunning() const { return m_srchRunning; }
    // Enters or leaves the running state: the flag and the Search button's caption.
    void SetSrchRunning(bool running);
    // Enables or disables a menu and every entry in it, so that a disabled entry does not react
    // to its shortcut either. Headings stay disabled.
    void EnableMenu(QMenu* menu, bool enabled);

    // ---- Layout --------------------------------------------------------------------------
    void Form_Resize();
    void ResizePathFrame();
    // Twips per pixel of the window's design geometry (15 for the design font, fewer for a
    // wider one).
    double TwipsPerPixel() const { return m_tpp; }
    // The sizes the layout reads, from the current widgets.
    mainlayout::Input LayoutInput() const;
    // The narrowest window that shows every control of the criteria pages whole.
    int MinWindowWidth() const;
    // The lowest window that shows the whole task and preview column above the status bar;
    // the window's minimum height while search results are shown.
    int ResultAreaMinHeight() const;

    // ---- Status bar ----------------------------------------------------------------------
    void InitStatusProgress();
    // Places control in panel (1-based) of bar with margin (twips) around it. Effective only
    // the first time; returns true when it moved the control.
    bool PutCtlInPanel(QWidget* control, QStatusBar* bar, int panel, int marginTwips);

    // ---- Help menu, links, update check, tool tips --------------------------------------
    void ChkUpdate();
    void InitTooltips();
    void RemoveTooltips();
    bool TooltipsOn() const;
    // The window's tool-tip object (also used by the hover tips of the lists); null while tool
    // tips are off.
    cTooltip* MainTooltip() const;
    // The help folder (the program's folder unless set otherwise).
    QString HelpFolder() const;
    void setHelpFolder(const QString& folder);
    // Opens the help topic of a help context number (the start topic for 0). Returns false when
    // the topic is missing or could not be opened.
    bool ShowHelpTopic(int context);
    // The help context of a control or menu entry: its own, or the nearest container's; 0 when
    // none is set.
    static int HelpContextOf(const QObject* o);

    // ---- Start-up steps, callable alone ---------------------------------------------------
    // Update reminder: when due (45 day boundaries since LastUpdateCheck), asks and on Yes runs
    // ChkUpdate; with either answer LastUpdateCheck becomes now. Not shown in a batch run
    // without a display. Returns true when the question was asked.
    bool RunUpdateReminder();
    // ---- Picture preview -------------------------------------------------------------------
    // Previews the selected row of the current list (nothing when none is selected).
    void Preview();
    // Empties the preview and the name box; a picture still being read is never shown.
    void ClrPreview();
    PicturePreview& PreviewLogic() { return *m_preview; }

    // The newest history entries become the texts of the folder and file-type boxes, unless
    // the history is empty.
    void PreselectHistories();
    // The tip of the day: "Show Tips at Startup" is read again from the store (default 1); when
    // it is 1, the tip window opens modeless, unless a batch run has no display. Returns true
    // when the window opened.
    bool ShowTipOfTheDay();
    // The open tip window, or null.
    frmTip* TipWindow() const;

    // What the Search command runs: the search run (which also cancels a running search)
    // unless replaced.
    void setSearchCommand(std::function<void()> command) { m_searchCommand = std::move(command); }
    // The window as the search run sees it (scope, running state, status, result lists).
    FrmMainSearch& SearchHost() { return *m_search; }

    // The clock of the window (now), replaceable by tests.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime Now() const { return m_clock(); }

    // Colours of the result groups, set by Init.
    const std::array<QColor, 6>& GroupColors() const { return m_groupColors; }
    int GroupColorCnt() const { return m_groupColorCnt; }
    // The current search session: its file ("" when none; Init forgets it) and whether its
    // saves hold the result lists.
    struct SessionState {
        QString path;
        bool includeResult = false;
    };
    const SessionState& Session() const { return m_session; }
    bool SessionOpen() const { return m_sessionOpen; }
    void setSessionOpen(bool open) { m_sessionOpen = open; }
    qint16 CurPathTab() const { return m_curPathTab; }
    SettingsStore& Store() { return *m_store; }

    // ---- Search scope, locking, cancel and progress -----------------------------------------
    // The path list lstPath and the logic of the path page.
    PathListModel& PathList();
    PathPage& PathPageLogic();
    // The protected system folders, made on first need and kept while the window lives.
    const ProtectedFolders& SystemFolders();
    // Start and end of a search run; the cancel command (asks first, then cancels the token in
    // RunCancel()).
    void DisableSrchCtrls();
    void EnableSrchCtrls();
    void CancelSrch();
    // Where the run in progress (a search, a session load, a file operation) puts its cancel
    // token while it lasts.
    RunningCancel& RunCancel() { return m_runCancel; }
    // One tick of tmrProgress.
    void tmrProgress_Timer();

    // ---- Search sessions and the CSV export (frmmainsession.cpp) ---------------------------
    // Writes the scope and, when the session holds the result lists, result lists 0 to 4 to path, replacing
    // it whole or not at all. Tells the user of a failure (the old file then stays as it was)
    // and of result rows left out. Returns true when the file was written.
    bool SaveSrchSession(const QString& path);
    // Reads path, checks it whole and the files of its result rows, and only then replaces the
    // window's search with it. A wrong version, a damaged file or a cancel leaves the window as
    // it was and returns false. Keeps the window busy (as a search does) while it reads.
    bool LoadSrchSession(const QString& path);
    // Writes the result list in front to path as CSV and offers to open it.
    void ExportResult(const QString& path);
    // The path of the last export ("" before the first).
    QString LastExportFile() const { return m_lastExportFile; }
    // Whether Export may run: the list in front has rows and no search or load runs.
    bool ExportAllowed() const;

    // ---- ResultHost: what the result lists need of the window ----------------------------
    void setTabCaption(int tab, const QString& caption) override;
    int currentTab() const override { return mIntCurFrame; }
    void setCurrentTab(int tab) override;
    void setResultMenusEnabled(bool enabled) override;
    bool resultMenusEnabled() const override;
    bool showFileVersion() const override;
    void setListRedrawLocked(int list, bool locked) override;
    void setProgressTimer(bool on) override;
    void setProgressBar(int value) override;
    void setStatusText(const QString& text) override;
    void placeWindowAfterSearch() override;

    // ---- Marks and selection status (frmmainmarks.cpp) --------------------------------------
    // The mark commands on the list in front. SetAllMarks and MarkSelected arm no recount;
    // InvertMarks arms one.
    void SetAllMarks(bool bChecked);
    void InvertMarks();
    void MarkSelected();
    // Recounts the list in front into its SelStatsArr record and writes the status line.
    void UpdateSelStatus(bool bMarked, bool bSelected);
    // Arms tmrUpdate: one recount about a second later. An armed timer is not restarted.
    void ArmUpdate();
    // The enable rule of "3. &Result Files": its 16 commands are enabled when the list in front
    // has rows, no search runs and the menu itself is on. Runs when the menu opens, on a tab
    // switch, when the rows of the list in front come or go, and at a search's start and end.
    void mnuFile_Click();
    // Opens the Zovir Ozovuz dialog (modal) on the list in front.
    void InitSmartMarker();
    std::array<SelStats, kResultListCount> SelStatsArr{};
    // Filled by the preview and the single-file commands: a row click shows the preview of
    // (list, row); a double click opens the file of the selected row. A failure is skipped.
    std::function<void(int list, int row)> PreviewHook;
    std::function<void()> OpenFileHook;

    // ---- File operations and single-file commands (frmmainfileops.cpp) ----------------------
    // Move, Copy, Delete: ask to mark files first when none is marked, else open frmFileOper.
    void MoveFile();
    void CopyFile();
    void DelFile();
    // The first ten marked files of the list in front, one a line, then "and more ...".
    QString GetPrevList() const;
    // What the engine needs of the window: progress, preview, busy state.
    FileOperEnv FileOperEnvironment();
    // The confirmation dialog, made on first use.
    frmFileOper& FileOperDialog();
    // The row of the list in front that is selected (the current row when selected), or -1.
    int SelectedRow() const;
    void RenFile();
    void OpenFile();
    void OpenEditor();
    void OpenFolder();
    void ShowFileProp();
    void IgnoreMarkedFiles();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Twips to pixels at the window's scale; a control placed at its design geometry (twips).
    int tw(int twips) const;
    void place(QWidget* w, const mainlayout::DesignRect& r) const;
    // A new control of type T in parent, named name and placed at its design geometry.
    template <typename T>
    T* make(QWidget* parent, const char* name);
    void buildControls();
    void buildPathPage(QWidget* central);
    void buildSearchOptions(QWidget* central);
    // Keeps the Define button clear of its frame's title line (mainlayout::PlaceSrchTypeRow).
    void placeSrchTypeRow();
    void buildResults(QWidget* central);
    void buildFileOp(QWidget* central);
    void buildStatusBar();
    void buildMenus();
    void setHelpContexts();
    void InitLocaleCaption();
    // True when the window may close (no search runs); tells the user otherwise.
    bool Form_QueryUnload();
    void Form_Unload();

    // Event handlers.
    void cmdSrch_Click();
    void mnuSrch_Click();
    void cmdNewSrch_Click();
    void mnuNewSrch_Click();
    void cmdDefine_Click();
    void mnuOptions_Click();
    // The options dialog, modal; a failure to show it is reported under failureCaption.
    void ShowOptions(int failureCaption);
    void MnuQuit_Click();
    void mnuChkUpdate_Click();
    void mnuShowVer_Click();
    void connectSessionCommands();
    void mnuLoadResultList_Click();
    void mnuSaveResultList_Click();
    void mnuSaveAsResultList_Click();
    void mnuExport_Click();
    // The window busy with a session load: the running state and the search's locked controls
    // (the lists stay as they are).
    void setLoadBusy(bool busy);
    // The steps of LoadSrchSession: the window busy with the progress shown, and back; a
    // session read and checked replaces the window's search.
    void beginSessionLoad();
    void endSessionLoad();
    void adoptSession(SessionData& data, const SessionRecheck& recheck);
    void TabPath_Click(int index);
    void tabMain_Click(int index);
    void cmdTask_Click();
    void InitMarks();
    void InitFileOps();
    void SetFileOpBusy(bool busy);
    void tmrUpdate_Timer();
    void mnuMarkAll_Click();
    void mnuMarkSelected_Click();
    void mnuInvertMarks_Click();
    void mnuClearMarks_Click();
    void mnuSmartDel_Click();

    double m_tpp = 15.0; // twips per pixel
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<ResultLists> m_results;
    std::unique_ptr<PathPageWiring> m_pathPage;
    std::unique_ptr<MainSrchLock> m_srchLock;
    std::unique_ptr<ProtectedFolders> m_protectedFolders;
    std::unique_ptr<FrmMainSearch> m_search;
    qint16 m_curPathTab = 0;
    QPointer<QWidget> PbOrigParent; // the progress bar's parent before it went into the bar
    bool m_pbPlaced = false;
    std::array<QColor, 6> m_groupColors{};
    int m_groupColorCnt = 0;
    bool m_sessionOpen = false;
    SessionState m_session;
    bool m_srchRunning = false;
    bool m_unloaded = false;
    int m_heightBeforeCompact = 0; // frame height before a reset made the window compact
    QString m_lastExportFile;
    std::function<void()> m_commandBeforeLoad; // the Search command, while a load replaces it
    RunningCancel m_runCancel;
    frmFileOper* m_frmFileOper = nullptr;
    std::vector<bool> m_busySaved;
    MainHelp* m_help = nullptr; // a child of the window
    MainMenus m_menus;
    MainPathWidgets m_pathWidgets;
    MainSearchWidgets m_searchWidgets;
    MainResultWidgets m_resultWidgets;
    MainTaskWidgets m_taskWidgets;
    MainStatusWidgets m_statusWidgets;
    std::unique_ptr<UpdateCheck> m_updateCheck;
    std::function<QDateTime()> m_clock;
    std::function<void()> m_searchCommand;
    QShortcut* m_srchKey = nullptr;
    QPointer<frmTip> m_tip;
    std::unique_ptr<PicturePreview> m_preview;
    std::unique_ptr<MainTooltips> m_tooltips;
    void setupPreview();
};
