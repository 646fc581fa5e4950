#pragma once
// A cancel request: one per run (a search, a session load, a file operation, a batch run), made
// by whoever starts the run and handed to the loops it stops (worker threads included). A
// Cancel command sets it on the user-interface thread, a batch run's stop signal from its
// handler: setting and reading are lock-free atomic operations, safe in a signal handler.

#include <atomic>

class CancelToken {
public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    // Takes over a state (a local token that starts as the run's own is).
    CancelToken& operator=(bool set)
    {
        m_set.store(set, std::memory_order_relaxed);
        return *this;
    }

    void cancel() { m_set.store(true, std::memory_order_relaxed); }
    bool isSet() const { return m_set.load(std::memory_order_relaxed); }
    explicit operator bool() const { return isSet(); }

private:
    std::atomic<bool> m_set{false};
};
static_assert(std::atomic<bool>::is_always_lock_free);

// Where a Cancel command finds the token of the run in progress: a run puts its token here for
// as long as it lasts (RunCancelScope). Used on one thread (the window's); the run's workers
// read the token itself, never this.
class RunningCancel {
public:
    // Cancels the run in progress; nothing when none runs.
    void cancel()
    {
        if (m_token)
            m_token->cancel();
    }
    // True while a run is in progress and its token is set.
    bool cancelled() const { return m_token && m_token->isSet(); }
    // The token of the run in progress, or nullptr.
    CancelToken* token() const { return m_token; }

private:
    friend class RunCancelScope;
    CancelToken* m_token = nullptr;
};

// Puts token in slot for the scope's lifetime; the token that was there before comes back.
class RunCancelScope {
public:
    RunCancelScope(RunningCancel& slot, CancelToken& token) : m_slot(slot), m_before(slot.m_token)
    {
        slot.m_token = &token;
    }
    ~RunCancelScope() { m_slot.m_token = m_before; }
    RunCancelScope(const RunCancelScope&) = delete;
    RunCancelScope& operator=(const RunCancelScope&) = delete;

private:
    RunningCancel& m_slot;
    CancelToken* m_before;
};
