#include "platform/workrunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <thread>

namespace {

// The longest the window's thread runs posted functions in one turn before it lets its own
// events run again.
constexpr std::int64_t kDrainSliceMs = 8;

// Set on the thread of a run's work while it runs.
thread_local bool t_isWorker = false;

} // namespace

namespace platform {

WorkRunner::WorkRunner() = default;

WorkRunner::~WorkRunner() = default;

bool WorkRunner::Running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

bool WorkRunner::onWorker() const { return t_isWorker && Running(); }

void WorkRunner::Run(const std::function<void()>& work)
{
    // Without a window (no application, or a QCoreApplication alone, as in batch mode) there
    // are no events to keep handling: the work runs right here, as do its posts and calls.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !app->inherits("QGuiApplication") || QThread::currentThread() != app->thread()
        || Running() || t_isWorker) {
        work();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = true;
        m_workDone = false;
        m_failure = nullptr;
    }
    QEventLoop loop;
    std::thread worker([this, &work, &loop] {
        t_isWorker = true;
        try {
            work();
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failure = std::current_exception();
        }
        // The last function of the run: every one posted before it has run when it runs.
        Post([this, &loop] {
            m_workDone = true;
            loop.quit();
        });
        t_isWorker = false;
    });
    // A nested event loop (a box the window shows meanwhile) may run the last function; the
    // loop below then returns as soon as that box is closed.
    while (!m_workDone)
        loop.exec();
    worker.join();
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        failure = std::exchange(m_failure, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void WorkRunner::Post(std::function<void()> f)
{
    if (!onWorker()) {
        f();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(f));
    }
    scheduleDrain();
}

void WorkRunner::Call(const std::function<void()>& f)
{
    if (!onWorker()) {
        f();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    std::exception_ptr failure;
    Post([&] {
        try {
            f();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock<std::mutex> lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
    if (failure)
        std::rethrow_exception(failure);
}

void WorkRunner::scheduleDrain()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_drainScheduled)
            return;
        m_drainScheduled = true;
    }
    QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
}

void WorkRunner::drain()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_drainScheduled = false;
    }
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        std::function<void()> f;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queue.empty())
                break;
            f = std::move(m_queue.front());
            m_queue.pop_front();
        }
        f();
        if (slice.elapsed() >= kDrainSliceMs) {
            // The rest waits for the next turn, after the window's own events.
            bool more = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                more = !m_queue.empty();
            }
            if (more)
                scheduleDrain();
            break;
        }
    }
}

} // namespace platform
