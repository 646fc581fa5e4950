/*
 * Keeps a ring of a disk's last read times under a mutex and, after every new time, recomputes
 * their median to set the atomic flag that Throttled reads without locking.
 */
#include "search/diskpace.h"

#include <algorithm>

namespace diskpace {

void SeekJudge::Add(double ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ms[std::size_t(m_next)] = float(ms);
    m_next = (m_next + 1) % kWindow;
    m_count = std::min(m_count + 1, kWindow);
    if (m_count < kMinSamples)
        return;
    std::array<float, kWindow> sorted = m_ms;
    const auto mid = sorted.begin() + m_count / 2;
    std::nth_element(sorted.begin(), mid, sorted.begin() + m_count);
    m_throttled.store(double(*mid) >= kSeekMs, std::memory_order_relaxed);
}

} // namespace diskpace
