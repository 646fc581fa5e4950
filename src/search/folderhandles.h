#pragma once
// Handles on the folders of a file table, so that the comparisons open each file relative to
// its folder (one name for the system to look up) instead of resolving its whole path from the
// root for every file.
//
// The walk hands over the handle it listed a folder by (FileTable::KeepFolderHandle): the very
// folder whose (device, inode) it recorded. A folder without one gets a handle when a file of it
// is first opened, by its path, and only when it is the folder the walk saw (when the walk
// recorded it). The handles held stay within an allowance taken from the limit of open files
// (see RaisedHandleLimit); beyond it, and for a folder found replaced, files are opened by their
// paths as before. Either way each file is checked to be the one the walk measured.

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

struct FileId;

class FolderHandles {
public:
    FolderHandles() = default;
    ~FolderHandles();
    FolderHandles(const FolderHandles&) = delete;
    FolderHandles& operator=(const FolderHandles&) = delete;

    // Makes room for folders 0 .. count - 1 (while the table is built, on one thread).
    void Grow(std::size_t count);
    // Keeps fd, an open handle on folder, and takes it over: it is closed at once when the
    // allowance is spent or the folder has one already.
    void Keep(std::uint32_t folder, int fd);
    // Closes the folder's handle, if any; its files are opened by their paths from now on.
    void Drop(std::uint32_t folder);
    // A handle on folder, or -1. Without one yet, opens the folder by its path native (in the
    // file system's bytes, with its trailing "/") within the allowance and keeps it, when it is
    // the folder identity names (any folder when identity is null). Safe from any thread once
    // the table is built.
    int Get(std::uint32_t folder, const QByteArray& native, const FileId* identity);
    // Closes every handle.
    void CloseAll();
    // Handles held now.
    int Held() const { return m_held.load(std::memory_order_relaxed); }

private:
    static constexpr int kUntried = -1; // no handle asked for yet
    static constexpr int kNone = -2;    // none to be had: the path is used
    bool reserve();
    int allowance();

    std::deque<std::atomic<int>> m_fds; // per folder: a handle, kUntried or kNone
    std::atomic<int> m_held{0};
    std::once_flag m_allowanceOnce;
    int m_allowance = 0;
};

// Raises the soft limit of open files to the hard limit (at most kWanted) while it lives, so
// that a run can keep a handle on each folder it reads from, and puts the old limit back.
class RaisedHandleLimit {
public:
    static constexpr std::uint64_t kWanted = std::uint64_t(1) << 17;
    RaisedHandleLimit();
    ~RaisedHandleLimit();
    RaisedHandleLimit(const RaisedHandleLimit&) = delete;
    RaisedHandleLimit& operator=(const RaisedHandleLimit&) = delete;

private:
    std::uint64_t m_old = 0;
    std::uint64_t m_set = 0;
    bool m_raised = false;
};
