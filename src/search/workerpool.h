#pragma once
// A few threads kept for the search's parallel file reads, so that a search of many runs does
// not start threads for each one. The workers run only plain computations on disjoint records:
// nothing that reaches the user.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // A pool of up to count threads, started by the first Run (fewer, even none, when the
    // system refuses more): a run that never needs them starts none.
    explicit WorkerPool(unsigned count);
    // Waits for the running work, then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The number of threads the work is shared among: the count asked for until the first Run
    // has started them, then the number started.
    unsigned size() const { return m_size.load(std::memory_order_relaxed); }

    // Runs work once on every worker thread (it shares out the items itself) and returns when
    // all are done. Meanwhile waitStep runs on the calling thread about every 20 ms. With no
    // worker thread, work runs on the calling thread. One Run at a time. A waitStep that throws
    // is not called again; its exception leaves Run once every worker is done.
    void Run(const std::function<void()>& work, const std::function<void()>& waitStep);

private:
    void loop();
    void start();

    std::atomic<unsigned> m_size;
    bool m_started = false;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::function<void()> m_work;
    unsigned long m_generation = 0;
    unsigned m_running = 0;
    bool m_stop = false;
};

// The program's pool for its searches: up to 8 threads, started on first use and kept until
// the process ends.
WorkerPool& searchWorkers();
