#pragma once
// A few threads kept for the search's parallel file reads, so that a search of many runs does
// not start threads for each one. The workers run only plain computations on disjoint records:
// nothing that reaches the user.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // Starts up to count threads (fewer, even none, when the system refuses more).
    explicit WorkerPool(unsigned count);
    // Waits for the running work, then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned size() const { return unsigned(m_threads.size()); }

    // Runs work once on every worker thread (it shares out the items itself) and returns when
    // all are done. Meanwhile waitStep runs on the calling thread about every 20 ms. With no
    // worker thread, work runs on the calling thread. One Run at a time. A waitStep that throws
    // is not called again; its exception leaves Run once every worker is done.
    void Run(const std::function<void()>& work, const std::function<void()>& waitStep);

private:
    void loop();

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::function<void()> m_work;
    unsigned long m_generation = 0;
    unsigned m_running = 0;
    bool m_stop = false;
};

// The search's pool: up to 8 threads, started on first use.
WorkerPool& searchWorkers();
