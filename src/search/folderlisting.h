#pragma once
// The walk's own parts, shared by its two sources: the folders it holds, the jobs that measure
// a folder's files and the worker threads, which also list sub-folders ahead of the walk.
//
// Listing ahead: when a folder is listed, its sub-folders that the walk will enter (not hidden
// unless asked, not excluded) are put in a queue ordered by walk order (their place in the tree,
// depth first). Workers take the first of them, open each relative to its parent's handle
// without following a link, check what the walk checks before listing (pseudo file system,
// trash, overlay layer, protected folder) and list it; the sub-folders of what they list join
// the queue. When the walk reaches the folder it takes that listing, waits for one under way,
// or opens and lists the folder itself when no worker has begun it (or the worker's attempt
// failed: the walk's own attempt then tells the failure as it always did). So the walk's
// records, identities, reports and order stay those of a walk on one thread. At most kAhead
// listings are held at a time, each with its handle.

#include "search/folderwalk.h"
#include "platform/nativepath.h"

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>

namespace walkparts {

inline bool isAscii(const char* s, std::size_t len)
{
    for (std::size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

// The text form of a file name: lossless, whether or not the bytes are UTF-8 (fromNative).
inline QString nameText(const char* s, std::size_t len)
{
    if (isAscii(s, len))
        return QString::fromLatin1(s, qsizetype(len));
    return platform::fromNative(QByteArrayView(s, qsizetype(len)));
}

inline bool isDot(const char* s)
{
    return s[0] == '.' && (s[1] == 0 || (s[1] == '.' && s[2] == 0));
}

// A folder handle owned by one place: closed when it is replaced or its owner ends; moved,
// never copied. It reads as the handle number (-1 for none); release() gives it up unclosed.
class OwnedFd {
public:
    OwnedFd() = default;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    OwnedFd(OwnedFd&& o) noexcept : m_fd(o.release()) {}
    OwnedFd& operator=(OwnedFd&& o) noexcept
    {
        if (this != &o)
            reset(o.release());
        return *this;
    }
    OwnedFd& operator=(int fd)
    {
        reset(fd);
        return *this;
    }
    ~OwnedFd() { reset(-1); }
    operator int() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    void reset(int fd)
    {
        if (m_fd >= 0 && m_fd != fd)
            ::close(m_fd);
        m_fd = fd;
    }
    int m_fd = -1;
};

} // namespace walkparts

// One entry of a listed folder: its name (the offset of its NUL-ended bytes in the folder's
// names, and its length) and its kind as the listing told it.
struct FolderWalk::Entry {
    std::uint32_t off;
    std::uint32_t len;
    unsigned char type;
};

// A listed folder that sub-folders listed ahead are opened from: a handle of its own (closed
// when the last of them lets go), its path and its place in walk order.
struct FolderWalk::AheadParent {
    walkparts::OwnedFd fd;
    QString path;                     // with its trailing "/"
    QByteArray canon;                 // canonical, when protected folders are checked
    std::vector<std::uint32_t> key;   // entry indices from the row's folder down to it
};

// The sub-folders of one folder put in the queue so far, in listing order.
struct FolderWalk::AheadPlan {
    std::shared_ptr<AheadParent> parent;
    std::vector<std::shared_ptr<Ahead>> folders;
    std::size_t next = 0;      // the first of folders the walk has not reached
    std::size_t plannedTo = 0; // entries before this one were looked at
};

// One folder opened and looked at: what pushFolder needs to enter it.
struct FolderWalk::Listing {
    walkparts::OwnedFd fd;
    struct stat st {};
    bool known = false;   // st holds the handle's status
    bool skipped = false; // a folder the walk never enters
    bool pseudo = false;
    const OverlayLayerSet::Layer* layer = nullptr;
    bool listed = false;
    int err = 0;          // why it could not be opened or listed
    std::string names;
    std::vector<Entry> entries;
    std::vector<std::uint32_t> key;
    AheadPlan plan;       // its own sub-folders queued by the worker that listed it

    // What a worker found stands for the walk's own attempt: the folder was opened, its status
    // read and it was either passed over or listed.
    bool usable() const { return fd >= 0 && known && (skipped || listed); }
};

// A sub-folder to be listed ahead. Its state is guarded by the pool's mutex.
struct FolderWalk::Ahead {
    enum State { Waiting, Running, Done, Gone };
    State state = Waiting;
    bool abandoned = false; // the walk no longer wants it: a worker running it drops it
    std::vector<std::uint32_t> key;
    std::uint32_t entry = 0; // its index among the parent's entries
    std::string name;
    std::shared_ptr<AheadParent> parent; // held while waiting or running
    Listing result;
};

// The files of one folder, measured by a worker: the open folder, the names that may be
// files (in listing order) and, once done, what passed.
struct FolderWalk::Job {
    walkparts::OwnedFd fd;
    QString folder;          // with its trailing "/"
    FileId id;               // the folder's (device, inode), from the handle that listed it
    std::string names;       // the folder's names, each ended by a NUL
    std::vector<std::uint32_t> offsets; // where the candidate files' names start
    std::vector<Found> found;
    bool failed = false;
    std::atomic<bool> done{false};
};

// One folder of the walk's current chain (root first): what it holds and how far it is walked.
struct FolderWalk::Frame {
    int fd = -1;                  // open handle; -1 while closed to spare handles
    std::uint64_t dev = 0, ino = 0;
    qsizetype pathLen = 0;        // its path (with "/") is the first pathLen of m_path
    qsizetype nativeLen = 0;      // the same in the file system's bytes, in m_native
    qsizetype canonLen = 0;       // its canonical path (no trailing "/") in m_canon
    std::string names;
    std::vector<Entry> entries;
    std::size_t next = 0;         // the next entry to look at for sub-folders
    std::vector<std::uint32_t> key;
    AheadPlan plan;
};

// Worker threads that measure the files of submitted folders and list sub-folders ahead. With
// one processor the calling thread does the work itself.
class FolderWalk::Pool {
public:
    // At most this many folders listed ahead (or being listed) wait for the walk.
    static constexpr int kAhead = 64;

    Pool(const FolderWalk& walk, unsigned threads);
    ~Pool();
    bool threaded() const { return !m_threads.empty(); }
    // Queues a folder's files to be measured. A worker is woken for every few folders queued,
    // not for each (a wake is a system call on the walk's thread); flush wakes the workers for
    // the folders queued since, before the walk waits for them.
    void submit(Job* job);
    void flush();
    // Waits until a job completes or a short time has passed.
    void waitBriefly();
    // Puts sub-folders in the queue of folders to list ahead.
    void enqueue(const std::vector<std::shared_ptr<Ahead>>& folders);
    // The walk reached a queued folder: its listing when a worker made one (waiting for one
    // under way), else false and no worker will begin it.
    bool take(Ahead& folder, Listing& out);
    // The walk will not reach the folder: no worker begins it, and what one made is let go.
    void drop(Ahead& folder);
    // Lets the workers finish what they hold and ends them (the walk's state stays valid until
    // then).
    void stop();
    std::atomic<bool> cancel{false};

private:
    static bool laterInWalk(const std::shared_ptr<Ahead>& a, const std::shared_ptr<Ahead>& b);
    void work();
    bool canList();
    void finish(Ahead& folder);

    const FolderWalk& m_walk;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_doneSignal;
    std::deque<Job*> m_queue;
    std::vector<std::shared_ptr<Ahead>> m_ahead; // a heap: the first in walk order on top
    int m_held = 0; // folders listed ahead or being listed that the walk has not taken
    int m_unsignalled = 0; // folders queued since a worker was last woken for them
    bool m_stop = false;
};
