/*
 * Holds one handle per folder so that files can be opened relative to their folder, within an
 * allowance taken from the soft limit of open files. Each slot holds a handle, kUntried or kNone.
 * Keep and Get settle an untried slot once by compare-exchange. Before that, reserve counts the
 * handle against the allowance; a thread that loses the race closes its handle and gives the count
 * back. The allowance is read once, at the first Keep or Get, so a RaisedHandleLimit counts only
 * if it already exists by then.
 */
#include "search/folderhandles.h"

#include "search/filetable.h"

#include "foundation/sidebyside.h"
#include "search/rawfile.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Handles left for everything else while the folders hold theirs: the files a comparison keeps
// open (255), the walk's folders (about 160), the worker threads and the program itself.
constexpr rlim_t kReserve = 1536;
// Folder handles held at most, whatever the limit.
constexpr rlim_t kMaxHeld = rlim_t(1) << 16;

} // namespace

FolderHandles::~FolderHandles()
{
    CloseAll();
}

void FolderHandles::Grow(std::size_t count)
{
    while (m_fds.size() < count)
        m_fds.emplace_back(kUntried);
}

int FolderHandles::allowance()
{
    std::call_once(m_allowanceOnce, [this] {
        rlimit lim{};
        // A soft limit of 65536 gives 65536 - 1536 = 64000 handles, and 1 << 20 is capped at
        // 65536. A limit of 1536 or less, or a failed getrlimit (lim stays zeroed), leaves the
        // allowance at 0, so no folder handle is held.
        if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur > kReserve)
            m_allowance = int(std::min(lim.rlim_cur - kReserve, kMaxHeld));
        else if (lim.rlim_cur == RLIM_INFINITY)
            m_allowance = int(kMaxHeld);
    });
    return m_allowance;
}

bool FolderHandles::reserve()
{
    const int limit = allowance();
    int held = m_held.load(std::memory_order_relaxed);
    // compare_exchange_weak reloads held when it fails, so the limit is checked again against the
    // fresh count and m_held never passes the allowance.
    do {
        if (held >= limit)
            return false;
    } while (!m_held.compare_exchange_weak(held, held + 1, std::memory_order_relaxed));
    return true;
}

void FolderHandles::Keep(std::uint32_t folder, int fd)
{
    if (fd < 0)
        return;
    Grow(std::size_t(folder) + 1);
    int expected = kUntried;
    // The count is taken before the slot is claimed. A slot already settled, with a handle or with
    // kNone, refuses fd, and the count is given back.
    if (!reserve()) {
        ::close(fd);
        return;
    }
    if (!m_fds[folder].compare_exchange_strong(expected, fd)) {
        m_held.fetch_sub(1, std::memory_order_relaxed);
        ::close(fd);
    }
}

void FolderHandles::Drop(std::uint32_t folder)
{
    if (folder >= m_fds.size())
        return;
    // kNone rather than kUntried, so that Get never reopens this folder by its path.
    const int fd = m_fds[folder].exchange(kNone);
    if (fd >= 0) {
        ::close(fd);
        m_held.fetch_sub(1, std::memory_order_relaxed);
    }
}

int FolderHandles::Get(std::uint32_t folder, const QByteArray& native, const FileId* identity)
{
    if (folder >= m_fds.size())
        return -1;
    std::atomic<int>& slot = m_fds[folder];
    int fd = slot.load(std::memory_order_acquire);
    if (fd != kUntried)
        return fd >= 0 ? fd : -1;
    // With the allowance spent, the slot is marked kNone so later calls skip reserve. Another
    // thread may have stored a handle meanwhile, so the slot is read again.
    if (!reserve()) {
        int untried = kUntried;
        slot.compare_exchange_strong(untried, kNone);
        fd = slot.load(std::memory_order_acquire);
        return fd >= 0 ? fd : -1;
    }
    // The caller's errno is kept across the open and fstat, whichever of them fails.
    const int err = errno;
    int opened = rawfile::OpenFolderPath(native);
    struct stat st {};
    if (opened >= 0 && identity
        && (::fstat(opened, &st) != 0 || std::uint64_t(st.st_dev) != identity->dev
            || std::uint64_t(st.st_ino) != identity->ino)) {
        ::close(opened); // not the folder the walk listed: its files go by their paths
        opened = -1;
    }
    errno = err;
    int expected = kUntried;
    // A failed open or a mismatched identity stores kNone, so the folder is not tried again and
    // its count is returned. acq_rel publishes the handle to the acquire loads of other threads.
    if (slot.compare_exchange_strong(expected, opened >= 0 ? opened : kNone, std::memory_order_acq_rel)) {
        if (opened < 0)
            m_held.fetch_sub(1, std::memory_order_relaxed);
        return opened;
    }
    // Another thread settled the folder meanwhile.
    if (opened >= 0)
        ::close(opened);
    m_held.fetch_sub(1, std::memory_order_relaxed);
    return expected >= 0 ? expected : -1;
}

void FolderHandles::CloseAll()
{
    // Many handles are closed side by side (tens of thousands take a while on one thread).
    const std::size_t count = m_fds.size();
    const int parts = std::max(1, SideBySideParts(std::int64_t(count), 4096));
    RunSideBySide(parts, [&](int p) {
        // The slots are split evenly: with count 10 and parts 3, the ranges are [0,3), [3,6) and
        // [6,10).
        const std::size_t from = count * std::size_t(p) / std::size_t(parts);
        const std::size_t to = count * std::size_t(p + 1) / std::size_t(parts);
        for (std::size_t k = from; k < to; ++k) {
            const int fd = m_fds[k].exchange(kNone);
            if (fd >= 0)
                ::close(fd);
        }
    });
    m_held.store(0, std::memory_order_relaxed);
}

RaisedHandleLimit::RaisedHandleLimit()
{
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0)
        return;
    // The hard limit is capped at kWanted (131072). For example, a hard limit of 4096 gives 4096.
    // A soft limit already at or above this is left alone, so the limit is never lowered.
    const rlim_t wanted = lim.rlim_max == RLIM_INFINITY ? rlim_t(kWanted) : std::min(lim.rlim_max, rlim_t(kWanted));
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < wanted) {
        m_old = lim.rlim_cur;
        lim.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &lim) == 0) {
            m_set = wanted;
            m_raised = true;
        }
    }
}

RaisedHandleLimit::~RaisedHandleLimit()
{
    if (!m_raised)
        return;
    rlimit lim{};
    // Put back only what this object set (another part may have changed it since).
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur == m_set) {
        lim.rlim_cur = m_old;
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
}
