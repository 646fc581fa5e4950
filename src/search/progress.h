#pragma once
// The progress protocol shared by every long loop (the search, the version fill, the marking
// preparation, the session load): the loop writes what it does and how far it is; a one-second
// timer on the main window turns that into the status line and the progress bar.
//
// Every user of the protocol starts with BeginProgress, which sets its own start time, so that
// it does not measure from an earlier user's start. Each run has a cancel token of its own
// (foundation/canceltoken.h): a cancelled run never stops the next.

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

// A text that the thread of a long loop writes and the window's progress timer reads: every
// read and write takes a small lock, and a read returns a copy.
class SharedText {
public:
    SharedText() = default;
    SharedText(const SharedText&) = delete;
    SharedText& operator=(const SharedText&) = delete;

    SharedText& operator=(const QString& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text = text;
        return *this;
    }
    QString get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }
    operator QString() const { return get(); }
    void clear() { *this = QString(); }
    bool isEmpty() const { return get().isEmpty(); }
    bool operator==(const QString& text) const { return get() == text; }

private:
    mutable std::mutex m_mutex;
    QString m_text;
};

// The running count of a long loop, or none: one atomic number, written by the loop (also from
// its worker threads) and read by the progress timer.
class ProgressCount {
public:
    void set(std::int64_t count) { m_value.store(count < 0 ? kNone : count, std::memory_order_relaxed); }
    void clear() { m_value.store(kNone, std::memory_order_relaxed); }
    std::optional<std::int64_t> value() const
    {
        const std::int64_t v = m_value.load(std::memory_order_relaxed);
        return v == kNone ? std::nullopt : std::optional<std::int64_t>(v);
    }
    bool isEmpty() const { return !value(); }
    // The count as decimal text; "" when there is none.
    QString text() const
    {
        const std::optional<std::int64_t> v = value();
        return v ? QString::number(*v) : QString();
    }

private:
    static constexpr std::int64_t kNone = -1;
    std::atomic<std::int64_t> m_value{kNone};
};

// What a long loop is doing and how far it is, as one snapshot that the window polls: the loop
// may run on any thread (and hand parts of its work to others), the timer reads on the window's.
struct ProgressState {
    SharedText ProgressMsg;                // template; "[value]" stands for the running count
    std::atomic<std::int64_t> pbItemsCnt{0}; // total the running count is measured against
    ProgressCount Tag;                     // the running count; empty = no count to show
    std::atomic<std::chrono::steady_clock::time_point> SrchStartTime{};
    std::atomic<int> pbValue{0};           // progress bar value 0..100 set directly by some loops
    std::atomic<bool> barDirty{false};     // pbValue was set directly since the last redraw

    void setIndex(std::int64_t i) { Tag.set(i); }
    void setBar(int value)
    {
        pbValue.store(value, std::memory_order_relaxed);
        barDirty.store(true, std::memory_order_release);
    }
};

// The program-wide progress state.
ProgressState& progress();

// Starts a long operation or a stage of one: empties the tag, sets the template to message and
// notes the start time (now on the steady clock).
void BeginProgress(const QString& message = QString());

// The elapsed time as "hh:mm:ss", hours of the day part only: the clock starts again at
// 00:00:00 after 24 hours. A negative duration counts as 0.
QString ElapsedText(std::chrono::steady_clock::duration elapsed);

// The status line of a timer tick: templ with every "[value]" replaced by tag (exact,
// case-sensitive), then " - ", ElapsedText(elapsed) and " elapsed.". A template without
// "[value]" is shown unchanged; an empty tag removes the placeholders.
QString ProgressLine(const QString& templ, const QString& tag,
                     std::chrono::steady_clock::duration elapsed);

// The bar value of a timer tick: count / total x 100 (single precision, the fraction cut off).
// No value (the bar keeps its value) when there is no count, when total is 0, or when the share
// lies outside 0..100.
std::optional<int> ProgressBarValue(std::optional<std::int64_t> count, std::int64_t total);
