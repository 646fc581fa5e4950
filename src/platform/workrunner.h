#pragma once
// Long work off the window's thread. A WorkRunner runs one piece of work on a thread of its
// own while the window's thread goes on handling its events (repaints, the progress timer, the
// Search button as Cancel, a refused close); the work reaches the window only through Post and
// Call, whose functions the window's thread runs in the order they were given, a few
// milliseconds' worth at a time so that a flood of them never holds the window.

#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

namespace platform {

class WorkRunner final : public QObject {
public:
    WorkRunner();
    ~WorkRunner() override;
    WorkRunner(const WorkRunner&) = delete;
    WorkRunner& operator=(const WorkRunner&) = delete;

    // Runs work on a worker thread and returns when it has returned and every function it
    // posted has run; meanwhile the calling thread handles its events. Without a window's
    // application (none, or a QCoreApplication alone, as in batch mode), or when called elsewhere
    // than on the application's thread, work runs right here.
    // An exception that leaves work is thrown again here, on the caller's thread. One run at a
    // time: a Run from inside a running one runs its work on the calling thread.
    void Run(const std::function<void()>& work);

    // From the work: f runs later on the window's thread, after every function given before.
    // Outside a run (or on the window's thread) f runs at once.
    void Post(std::function<void()> f);
    // From the work: f runs on the window's thread, after every function given before, and
    // the work waits until it has returned (a question to the user blocks the work until it is
    // answered). An exception that leaves f is thrown again in the work. Outside a run (or on
    // the window's thread) f runs at once.
    void Call(const std::function<void()>& f);

    // True while work runs on the worker thread.
    bool Running() const;

private:
    bool onWorker() const;
    void scheduleDrain();
    void drain();

    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    bool m_drainScheduled = false;
    bool m_running = false;
    bool m_workDone = false;
    std::exception_ptr m_failure;
};

} // namespace platform
