#pragma once
// The main window as the Search command sees it: the scope from the path list and the search
// options, the running state from the Search button, the status line, the progress timer, the
// locking of the controls and the six result lists. InitSrch reaches the window only through
// this adapter.

#include "app/srchcommand.h"

#include <QCursor>
#include <functional>
#include <optional>

class frmMain;

class FrmMainSearch final : public SrchView {
public:
    explicit FrmMainSearch(frmMain& window) : m_w(window) {}

    // Runs the Search command (InitSrch) on the window: a search, or the cancel question when
    // one runs already. Returns normally in every case; an unexpected failure that leaves the
    // run is reported with "Search Error.".
    void Run();

    // Knobs of the run (the too-many-files limit, stage times); the defaults in the program.
    void setTuning(const SrchRunTuning& tuning) { m_tuning = tuning; }
    // The pause of each half-second step of FlashCtrl (tests pass one that does not wait).
    void setFlashWait(std::function<void(double)> wait) { m_flashWait = std::move(wait); }

    // Called with the figures of each stage of the next runs as it ends; empty: nothing.
    void setStageHook(std::function<void(const StageFigures&)> hook) { m_stageHook = std::move(hook); }

    // ---- SrchView --------------------------------------------------------------------------
    // The rows of lstPath, in list order.
    const PathRows& PathList() const override;
    // True when item srchType of lstSrchType is ticked; false for an item that is not there.
    bool SrchTypeSelected(int srchType) const override;
    bool ProtectSystemFolders() const override;
    bool HiddenFiles() const override;
    const ProtectedFolders& SystemFolders() override;
    // The flags of the window's settings store.
    DontShowFlags& DontShow() override;
    // The options of the window's settings store (defined with the options commands).
    UserOptions Options() const override;

    bool IsSearching() const override;
    void CancelSrch() override;
    RunningCancel& RunCancel() override;
    bool SessionOpen() const override;
    void SetSessionOpen(bool open) override;

    // FlashCtrl on cmdAdd, then the focus to txtPath.
    void FlashAddButton() override;
    // FlashCtrl on lstSrchType.
    void FlashSrchTypeList() override;
    // On: remembers the window's pointer and shows the busy pointer. Off: the remembered pointer
    // comes back (the default pointer when none was set). Off without on does the same.
    void SetBusyPointer(bool on) override;
    void SetStatus(const QString& text) override;
    void SetProgressTimer(bool on) override;
    void SetProgressBar(int value) override;
    // Selects path-list row index (and scrolls to it); an index out of range is ignored.
    void SelectPathRow(int index) override;
    // Hides or shows the view of result list (lstResult); an index out of range is ignored.
    void ShowResultList(int list, bool visible) override;

    void DisableSrchCtrls() override;
    void EnableSrchCtrls() override;
    void ShowSrchResult() override;

    // Rows of result list k, and its group count as the last recount left it; 0 for a list
    // out of range.
    int ResultRowCount(int list) const override;
    int ResultGroupCount(int list) const override;
    ResultSink& Results() override;
    void StageEnded(const StageFigures& figures) override;
    // The run on a worker thread: the window handles its events meanwhile, and the observer's
    // calls and the rows reach the window on its own thread, in order.
    SearchOutcome RunSearch(const SearchRequest& request, SearchObserver& observer,
                            ResultSink& sink) override;

private:
    void flash(QWidget* ctrl);

    frmMain& m_w;
    SrchRunTuning m_tuning;
    std::function<void(double)> m_flashWait;
    std::function<void(const StageFigures&)> m_stageHook;
    // The window's own pointer before the busy pointer; empty while none is remembered.
    std::optional<QCursor> m_savedCursor;
    bool m_hadCursor = false;
};
