#pragma once
// The front end of a batch run: the scope, the three boxes and the six result lists of a search
// without a window. It is what the Search command (InitSrch) and the result lists see in place of
// the main window: the status line, the progress display, the tab strip and the menus have
// nothing to show here, and the lists are plain ResultModels.

#include "app/batchsettings.h"
#include "app/srchcommand.h"
#include "results/resulthost.h"
#include "results/resultlists.h"
#include "results/resultmodel.h"

#include <array>
#include <functional>
#include <memory>

class cBatch;
class SettingsStore;

class BatchSearch final : public SrchView, public ResultHost {
public:
    BatchSearch();
    ~BatchSearch() override;
    BatchSearch(const BatchSearch&) = delete;
    BatchSearch& operator=(const BatchSearch&) = delete;

    // The options the run starts from (the store's, set by RunBatchMode once it read them).
    void setUserOptions(const UserOptions& options) { m_options = options; }

    // The search types (the first four of the settings), the hidden and protect boxes, the
    // version box and the path rows of the settings, as the run searches them.
    void setScope(const BatchSettings& settings);

    ResultModel& list(int k) { return *m_models[std::size_t(k)]; }
    ResultLists& lists() { return m_lists; }

    // ---- SrchView --------------------------------------------------------------------------
    const PathRows& PathList() const override { return m_rows; }
    bool SrchTypeSelected(int srchType) const override;
    bool ProtectSystemFolders() const override { return m_protect; }
    bool HiddenFiles() const override { return m_hidden; }
    const ProtectedFolders& SystemFolders() override;
    // A batch run shows no box and changes no flag: these stay as they start.
    DontShowFlags& DontShow() override { return m_dontShow; }
    // The options set (setUserOptions), with contents compared exactly whatever the user chose: a run that
    // may remove files never acts on a fuzzy match or a match of sizes alone.
    UserOptions Options() const override;
    bool IsSearching() const override { return m_searching; }
    void CancelSrch() override { m_runCancel.cancel(); }
    RunningCancel& RunCancel() override { return m_runCancel; }
    bool SessionOpen() const override { return m_sessionOpen; }
    void SetSessionOpen(bool open) override { m_sessionOpen = open; }
    void SetStatus(const QString& text) override { m_status = text; }
    void DisableSrchCtrls() override { m_searching = true; }
    void EnableSrchCtrls() override { m_searching = false; }
    void ShowSrchResult() override { m_lists.ShowSrchResult(); }
    int ResultRowCount(int list) const override;
    int ResultGroupCount(int list) const override;
    ResultSink& Results() override { return m_lists; }

    // ---- ResultHost ------------------------------------------------------------------------
    void setTabCaption(int, const QString&) override {}
    int currentTab() const override { return m_tab; }
    void setCurrentTab(int tab) override { m_tab = tab; }
    void setResultMenusEnabled(bool enabled) override { m_menus = enabled; }
    bool resultMenusEnabled() const override { return m_menus; }
    bool showFileVersion() const override { return m_showVersion; }
    void setListRedrawLocked(int, bool) override {}
    void setProgressTimer(bool) override {}
    void setProgressBar(int) override {}
    void setStatusText(const QString& text) override { m_status = text; }

private:
    std::array<std::unique_ptr<ResultModel>, kResultListCount> m_models;
    ResultLists m_lists;
    std::unique_ptr<ProtectedFolders> m_protectedFolders;
    PathRows m_rows;
    RunningCancel m_runCancel;
    std::array<bool, kSrchTypeCount> m_types{};
    bool m_hidden = false;
    bool m_protect = true;
    bool m_showVersion = false;
    bool m_searching = false;
    bool m_sessionOpen = false;
    bool m_menus = false;
    int m_tab = 0;
    QString m_status;
    DontShowFlags m_dontShow;
    UserOptions m_options;
};

// Batch mode once the switch was read (cBatch::ParseCmdLine): the event log opened, the options
// read from store (a store whose file is not used is told in the run's log), beforeRun (with a
// display, the update reminder), the run on front, and the options and the
// histories written back as they were read: the user's comparison options stay, and the
// histories close up over their empty keys. Returns the run's exit code (a refused settings
// file runs nothing, exit code 2).
int RunBatchMode(cBatch& batch, SettingsStore& store, BatchSearch& front,
                 const std::function<void()>& beforeRun = {});
