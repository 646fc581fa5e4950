#pragma once
// How many reads may wait for one disk at a time.
//
// A disk whose head seeks (a rotating disk) reads fastest when a few readers take turns, so that
// it does not move its head between files for each of them; a disk that does not seek (a
// solid-state disk, a memory card, most virtual disks) reads fastest with every reader at once.
// The kernel's flag (sysfs queue/rotational) only tells which disks may seek: many that do not
// call themselves rotating (a virtual disk does unless told otherwise). So a disk with that flag
// is judged by its reads: the time of a read that had to wait for the disk and began a file,
// where a seeking disk has to move its head. A disk that rotates cannot answer such reads faster
// than half a turn on average (4.2 ms at 7,200 turns a minute, 2 ms at 15,000) plus the seek;
// a disk that does not seek answers them in well under a millisecond.

#include <array>
#include <atomic>
#include <mutex>

namespace diskpace {

// Reads that may wait for a throttled disk at once.
constexpr int kThrottledReaders = 2;

// The judgement of one disk flagged rotating, from the times of its reads (safe from any
// thread). It starts throttled; once kMinSamples reads are timed, the median of the last
// kWindow decides, again with every new time: kSeekMs or more throttles the disk, less frees
// it. So a disk that does not seek is throttled for its first few reads only, and a disk that
// seeks is throttled again as soon as its reads show it, also after it was freed.
class SeekJudge {
public:
    static constexpr double kSeekMs = 3.0;
    static constexpr int kWindow = 15;
    static constexpr int kMinSamples = 5;

    // The time of one read that waited for the disk and began a file, in milliseconds.
    void Add(double ms);
    // True while reads that wait for the disk go kThrottledReaders at a time.
    bool Throttled() const { return m_throttled.load(std::memory_order_relaxed); }

private:
    std::mutex m_mutex;
    std::array<float, kWindow> m_ms{};
    int m_count = 0;
    int m_next = 0;
    std::atomic<bool> m_throttled{true};
};

} // namespace diskpace
