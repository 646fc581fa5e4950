#pragma once
// A search run on a WorkRunner's worker thread, seen from the window: the run tells an observer
// and a result sink on its own thread, and these hand everything on to the window's observer
// and result lists on the window's thread, in the order the run told it. Rows go over in
// batches; a box (a question, a failure) waits on the worker until the window has answered it.
// The progress snapshot and the cancel request are shared as they are: both are safe to touch
// from any thread.

#include "platform/ui.h"
#include "search/searchrequest.h"
#include "platform/workrunner.h"

#include <atomic>
#include <chrono>
#include <vector>

// The program's Ui as seen from the worker: every box and dialog is shown on the window's
// thread through the installed Ui, and the worker waits for its answer.
class WindowThreadUi final : public platform::Ui {
public:
    explicit WindowThreadUi(platform::WorkRunner& runner) : m_runner(runner) {}

    int messageBox(const QString& text, platform::MsgButtons buttons, platform::MsgIcon icon,
                   const QString& title) override;
    int messageBoxDefault(const QString& text, platform::MsgButtons buttons,
                          platform::MsgIcon icon, const QString& title,
                          int defaultAnswer) override;
    bool inputBox(const QString& prompt, const QString& title, const QString& defaultText,
                  QString& answer) override;
    QString openFileDialog(const QString& title, const QList<platform::FileFilter>& filters,
                           const QString& initialFolder, const QString& initialName) override;
    QString saveFileDialog(const QString& title, const QList<platform::FileFilter>& filters,
                           const QString& initialFolder, const QString& initialName,
                           const QString& defaultExt) override;
    QString browseForFolder(const QString& title, const QString& startFolder) override;

private:
    platform::WorkRunner& m_runner;
};

// Collects the rows of a run on the worker and hands them to target on the window's thread in
// batches (every 512 rows or 30 ms, and at Flush), each batch after whatever was posted before.
// It takes rows measured beforehand when target does, so that the search measures them on its
// workers and the window's thread does not give each row's path to stat() itself.
// The run never gets more than kRowsAhead rows ahead of the window: once it has posted more than
// the window has taken, it waits in Flush until the window has caught up (the window's thread
// takes posted rows whatever it is doing, boxes included, so the wait always ends). Measuring
// further ahead would only take processors from the window's thread, which takes every row
// before the run ends anyway.
class QueuedResultSink final : public ResultSink {
public:
    static constexpr std::int64_t kRowsAhead = 8192;

    QueuedResultSink(platform::WorkRunner& runner, ResultSink& target)
        : m_runner(runner), m_target(target)
    {
    }

    void AddResultItem(int target, const FileRec& rec, const QString& path,
                       const FileId* folderId) override;
    bool TakesMeasured() const override { return m_target.TakesMeasured(); }
    void AddMeasuredItem(int target, const FileRec& rec, const QString& path,
                         const FileId* folderId, const ListedStat& st) override;
    // Batches made on the search's workers go to target's own batches and are posted whole.
    std::unique_ptr<MeasuredRows> NewMeasuredRows(std::uint64_t listing) override
    {
        return m_target.NewMeasuredRows(listing);
    }
    void AddMeasuredRows(std::unique_ptr<MeasuredRows> rows) override;
    void ExpectRows(int target, std::int64_t count) override;
    void SameNameWithExtension(bool withExt) override;
    // Posts the rows collected so far, then waits while more than kRowsAhead rows wait for the
    // window.
    void Flush();

private:
    struct Row {
        int target;
        FileRec rec;
        QString path;
        FileId folder;
        bool hasFolder;
        bool measured; // st holds what stat() of path told on the worker
        ListedStat st;
    };
    void add(Row row);
    // Waits while more than kRowsAhead rows wait for the window.
    void waitForWindow();
    platform::WorkRunner& m_runner;
    ResultSink& m_target;
    std::vector<Row> m_rows;
    std::atomic<std::int64_t> m_posted{0}; // rows posted that the window has not taken yet
    std::chrono::steady_clock::time_point m_lastFlush = std::chrono::steady_clock::now();
};

// The observer a run on the worker is given: each call reaches inner on the window's thread,
// after the rows listed before it. Status, progress-timer, row, list and log calls are posted;
// boxes and the end of a stage wait for the window. Progress() and Cancel() are inner's own.
class QueuedSearchObserver final : public SearchObserver {
public:
    QueuedSearchObserver(platform::WorkRunner& runner, SearchObserver& inner, QueuedResultSink& rows)
        : m_runner(runner), m_inner(inner), m_rows(rows), m_ui(runner)
    {
    }

    void Status(const QString& text) override;
    void ProgressTimer(bool on) override;
    void RowWalking(int index) override;
    void ShowList(int list, bool visible) override;
    ProgressState& Progress() override { return m_inner.Progress(); }
    CancelToken& Cancel() override { return m_inner.Cancel(); }
    platform::Ui& Ui() override { return m_ui; }
    bool ConfirmTooManyFiles(const QString& message, const QString& title) override;
    void ReportError(int number, const QString& caption) override;
    int AskReadError(int number, const QString& detail) override;
    void Log(const QString& line) override;
    void StageEnded(const StageFigures& figures) override;

private:
    void post(std::function<void()> f);
    void call(const std::function<void()>& f);

    platform::WorkRunner& m_runner;
    SearchObserver& m_inner;
    QueuedResultSink& m_rows;
    WindowThreadUi m_ui;
};

// Runs ExecSrch on a worker thread of runner while the calling (window) thread handles its
// events; observer and sink are told on the calling thread. Returns the run's outcome; a
// failure that leaves the run is thrown here.
SearchOutcome ExecSrchOffThread(platform::WorkRunner& runner, const SearchRequest& request,
                                SearchObserver& observer, ResultSink& sink);
