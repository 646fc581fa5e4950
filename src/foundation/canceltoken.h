#pragma once
// A cancel request: set by a Cancel command on the user-interface thread, read by the loop it
// stops (worker threads included). Reads and assigns like a bool, so that a flag kept in one
// place can be handed to a long operation as its token.

#include <atomic>

class CancelToken {
public:
    CancelToken() = default;
    CancelToken(const CancelToken& other) : m_set(other.isSet()) {}
    CancelToken& operator=(const CancelToken& other)
    {
        m_set.store(other.isSet(), std::memory_order_relaxed);
        return *this;
    }
    CancelToken& operator=(bool set)
    {
        m_set.store(set, std::memory_order_relaxed);
        return *this;
    }
    operator bool() const { return isSet(); }

    void cancel() { m_set.store(true, std::memory_order_relaxed); }
    void reset() { m_set.store(false, std::memory_order_relaxed); }
    bool isSet() const { return m_set.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_set{false};
};
