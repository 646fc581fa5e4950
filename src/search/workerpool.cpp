#include "search/workerpool.h"

#include <algorithm>
#include <exception>
#include <system_error>

WorkerPool::WorkerPool(unsigned count) : m_size(count)
{
}

void WorkerPool::start()
{
    m_started = true;
    const unsigned count = m_size.load();
    try {
        m_threads.reserve(count);
        for (unsigned k = 0; k < count; ++k)
            m_threads.emplace_back(&WorkerPool::loop, this);
    } catch (const std::exception&) { // no memory or no thread: the work goes on with those started
    }
    m_size.store(unsigned(m_threads.size()));
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& th : m_threads)
        th.join();
}

void WorkerPool::loop()
{
    unsigned long seen = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop)
                return;
            seen = m_generation;
            work = m_work;
        }
        try {
            work();
        } catch (...) {
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
        }
        m_done.notify_all();
    }
}

void WorkerPool::Run(const std::function<void()>& work, const std::function<void()>& waitStep)
{
    if (!m_started)
        start();
    if (m_threads.empty()) {
        work();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work = work;
        m_running = unsigned(m_threads.size());
        ++m_generation;
    }
    m_wake.notify_all();
    // The workers use what the caller's work refers to: a failing waitStep is passed on only
    // once they are done.
    std::exception_ptr failure;
    auto step = [&] {
        if (!waitStep || failure)
            return;
        try {
            waitStep();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_done.wait_for(lock, std::chrono::milliseconds(20), [&] { return m_running == 0; }))
                break;
        }
        step();
    }
    step();
    if (failure)
        std::rethrow_exception(failure);
}

WorkerPool& searchWorkers()
{
    // Never destroyed: its threads wait idle to the end of the process, which ends them with
    // itself, instead of each being woken to end and its stack handed back one by one at exit.
    static WorkerPool* pool = new WorkerPool(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return *pool;
}
