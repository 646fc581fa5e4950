/*
 * Implements the bridge between a search on the worker thread and the window's thread. Box and
 * dialog calls go through runner.Call and copy the answer out; notices go through runner.Post as
 * lambdas that hold copies of their arguments. QueuedResultSink gathers rows in m_rows and posts
 * them in batches, and m_posted counts the rows posted that are not yet taken. Each posted batch
 * lowers that count when it is done, and waitForWindow blocks the worker while the count is above
 * kRowsAhead. QueuedSearchObserver flushes pending rows before every post or call, so the window
 * sees rows before any notice that follows them.
 */
#include "shell/searchbridge.h"

#include "search/srchrun.h"

namespace {

// A batch is posted at 512 rows, or at a multiple of 64 rows once 30 ms have passed since the last
// flush.
constexpr std::size_t kRowBatch = 512;
constexpr auto kRowInterval = std::chrono::milliseconds(30);

} // namespace

// ---- WindowThreadUi ---------------------------------------------------------------------------

int WindowThreadUi::messageBox(const QString& text, platform::MsgButtons buttons,
                               platform::MsgIcon icon, const QString& title)
{
    // ansNone is returned if the call sets nothing; capturing answer by reference works because
    // Call waits for the window.
    int answer = platform::ansNone;
    m_runner.Call([&] { answer = platform::ui().messageBox(text, buttons, icon, title); });
    return answer;
}

int WindowThreadUi::messageBoxDefault(const QString& text, platform::MsgButtons buttons,
                                      platform::MsgIcon icon, const QString& title,
                                      int defaultAnswer)
{
    int answer = platform::ansNone;
    m_runner.Call([&] {
        answer = platform::ui().messageBoxDefault(text, buttons, icon, title, defaultAnswer);
    });
    return answer;
}

bool WindowThreadUi::inputBox(const QString& prompt, const QString& title,
                              const QString& defaultText, QString& answer)
{
    bool ok = false;
    m_runner.Call([&] { ok = platform::ui().inputBox(prompt, title, defaultText, answer); });
    return ok;
}

QString WindowThreadUi::openFileDialog(const QString& title,
                                       const QList<platform::FileFilter>& filters,
                                       const QString& initialFolder, const QString& initialName)
{
    QString chosen;
    m_runner.Call([&] {
        chosen = platform::ui().openFileDialog(title, filters, initialFolder, initialName);
    });
    return chosen;
}

QString WindowThreadUi::saveFileDialog(const QString& title,
                                       const QList<platform::FileFilter>& filters,
                                       const QString& initialFolder, const QString& initialName,
                                       const QString& defaultExt)
{
    QString chosen;
    m_runner.Call([&] {
        chosen = platform::ui().saveFileDialog(title, filters, initialFolder, initialName,
                                               defaultExt);
    });
    return chosen;
}

QString WindowThreadUi::browseForFolder(const QString& title, const QString& startFolder)
{
    QString chosen;
    m_runner.Call([&] { chosen = platform::ui().browseForFolder(title, startFolder); });
    return chosen;
}

// ---- QueuedResultSink -------------------------------------------------------------------------

namespace {

// Rows posted to the window count as taken once the window's call is over, also when listing
// them failed: the run must not wait for them.
struct TakenRows {
    std::atomic<std::int64_t>& posted;
    std::int64_t n;
    ~TakenRows()
    {
        // The destructor runs even if handing the rows on throws, so the count always drops;
        // notify_all wakes a worker blocked in waitForWindow.
        posted.fetch_sub(n);
        posted.notify_all();
    }
};

} // namespace

void QueuedResultSink::AddResultItem(int target, const FileRec& rec, const QString& path,
                                     const FileId* folderId)
{
    // The FileId is copied into the row and the pointer is rebuilt from that copy on the window's
    // thread, so the caller's FileId need only live for this call; a null folderId gives hasFolder
    // false.
    add(Row{target, rec, path, folderId ? *folderId : FileId{}, folderId != nullptr, false, {}});
}

void QueuedResultSink::AddMeasuredItem(int target, const FileRec& rec, const QString& path,
                                       const FileId* folderId, const ListedStat& st)
{
    add(Row{target, rec, path, folderId ? *folderId : FileId{}, folderId != nullptr, true, st});
}

void QueuedResultSink::add(Row row)
{
    m_rows.push_back(std::move(row));
    // The clock is read only when the count reaches a multiple of 64; for example, 64 rows 40 ms
    // after the last flush are posted, while 512 rows are posted at once whatever the time.
    if (m_rows.size() >= kRowBatch
        || ((m_rows.size() & 63) == 0
            && std::chrono::steady_clock::now() - m_lastFlush >= kRowInterval))
        Flush();
}

void QueuedResultSink::AddMeasuredRows(std::unique_ptr<MeasuredRows> rows)
{
    // Posts earlier single rows first, so they reach the window before this batch.
    Flush();
    if (!rows)
        return;
    // The count is read before the batch is moved away.
    const auto n = std::int64_t(rows->Count());
    // The count is raised before the post, so the window's decrement can never take it below zero.
    m_posted.fetch_add(n);
    // Held through a shared owner: the posted call may be copied.
    auto held = std::make_shared<std::unique_ptr<MeasuredRows>>(std::move(rows));
    m_runner.Post([this, n, held] {
        const TakenRows taken{m_posted, n};
        // The batch is handed on only once; a copy of this call finds it taken.
        if (*held)
            m_target.AddMeasuredRows(std::move(*held));
    });
    // Blocks here too, so pre-measured batches count against the same kRowsAhead limit as single
    // rows.
    waitForWindow();
}

void QueuedResultSink::ExpectRows(int target, std::int64_t count)
{
    Flush();
    m_runner.Post([this, target, count] { m_target.ExpectRows(target, count); });
}

void QueuedResultSink::SameNameWithExtension(bool withExt)
{
    Flush();
    m_runner.Post([this, withExt] { m_target.SameNameWithExtension(withExt); });
}

void QueuedResultSink::Flush()
{
    // The interval restarts even when nothing is pending, so the 30 ms always count from the last
    // flush.
    m_lastFlush = std::chrono::steady_clock::now();
    if (m_rows.empty())
        return;
    m_posted.fetch_add(std::int64_t(m_rows.size()));
    // The lambda takes the vector whole; the worker keeps no reference to the posted rows.
    m_runner.Post([this, rows = std::move(m_rows)] {
        const TakenRows taken{m_posted, std::int64_t(rows.size())};
        for (const Row& r : rows) {
            const FileId* folder = r.hasFolder ? &r.folder : nullptr;
            if (r.measured)
                m_target.AddMeasuredItem(r.target, r.rec, r.path, folder, r.st);
            else
                m_target.AddResultItem(r.target, r.rec, r.path, folder);
        }
    });
    // A moved-from vector is valid but its state is unspecified, so it is reset to empty and given
    // room for a full batch.
    m_rows = {};
    m_rows.reserve(kRowBatch);
    waitForWindow();
}

void QueuedResultSink::waitForWindow()
{
    // wait(p) returns once the value differs from p, and the loop reads it again; for example,
    // with 8700 posted, taking one 512-row batch leaves 8188 and ends the wait.
    for (std::int64_t p = m_posted.load(); p > kRowsAhead; p = m_posted.load())
        m_posted.wait(p);
}

// ---- QueuedSearchObserver ---------------------------------------------------------------------

void QueuedSearchObserver::post(std::function<void()> f)
{
    // Flushing first keeps the order: every row listed before this notice is posted ahead of it.
    m_rows.Flush();
    m_runner.Post(std::move(f));
}

void QueuedSearchObserver::call(const std::function<void()>& f)
{
    m_rows.Flush();
    m_runner.Call(f);
}

void QueuedSearchObserver::Status(const QString& text)
{
    post([this, text] { m_inner.Status(text); });
}

void QueuedSearchObserver::ProgressTimer(bool on)
{
    post([this, on] { m_inner.ProgressTimer(on); });
}

void QueuedSearchObserver::RowWalking(int index)
{
    post([this, index] { m_inner.RowWalking(index); });
}

void QueuedSearchObserver::ShowList(int list, bool visible)
{
    post([this, list, visible] { m_inner.ShowList(list, visible); });
}

bool QueuedSearchObserver::ConfirmTooManyFiles(const QString& message, const QString& title)
{
    bool goOn = false;
    // Capturing by reference works because call waits for the window before returning.
    call([&] { goOn = m_inner.ConfirmTooManyFiles(message, title); });
    return goOn;
}

void QueuedSearchObserver::ReportError(int number, const QString& caption)
{
    call([&] { m_inner.ReportError(number, caption); });
}

int QueuedSearchObserver::AskReadError(int number, const QString& detail)
{
    int answer = 0;
    call([&] { answer = m_inner.AskReadError(number, detail); });
    return answer;
}

void QueuedSearchObserver::Log(const QString& line)
{
    post([this, line] { m_inner.Log(line); });
}

void QueuedSearchObserver::StageEnded(const StageFigures& figures)
{
    // The run waits: what is told of a stage's end sees the lists as the stage left them.
    call([&] { m_inner.StageEnded(figures); });
}

// ---- The run ----------------------------------------------------------------------------------

SearchOutcome ExecSrchOffThread(platform::WorkRunner& runner, const SearchRequest& request,
                                SearchObserver& observer, ResultSink& sink)
{
    // Both wrappers live on this thread's stack, and the run reaches them through the references
    // it captures.
    QueuedResultSink rows(runner, sink);
    QueuedSearchObserver queued(runner, observer, rows);
    SearchOutcome outcome;
    runner.Run([&] {
        try {
            outcome = ExecSrch(request, queued, rows);
        } catch (...) {
            // Rows listed before a failure are still posted before the failure is passed on to the
            // caller.
            rows.Flush();
            throw;
        }
        // The last partial batch is posted only here, when the run ends normally.
        rows.Flush();
    });
    return outcome;
}
