// Listing folders for the walk: reading a folder's entries, deciding whether the walk enters it,
// and listing sub-folders ahead of the walk on the worker threads (folderlisting.h).

#include "search/folderlisting.h"

#include "foundation/canceltoken.h"
#include "platform/nativepath.h"
#include "platform/systemfolders.h"
#include "search/exclusionset.h"
#include "search/protectedfolders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>

namespace {

// Sub-folders are put in the queue this many at a time: a folder of very many sub-folders adds
// more as the walk goes through them.
constexpr std::size_t kPlanChunk = 512;

// Folders deeper than this below the row's folder are listed by the walk itself: a place in walk
// order is as long as the depth, and a chain of single folders gains nothing from listing ahead.
constexpr std::size_t kAheadDepth = 64;

// A worker is woken for every this many folders queued to be measured.
constexpr int kWakeEvery = 4;

} // namespace

bool FolderWalk::Pool::laterInWalk(const std::shared_ptr<Ahead>& a, const std::shared_ptr<Ahead>& b)
{
    // Walk order is depth first: a folder comes before the sub-folders of its later neighbours.
    return std::lexicographical_compare(b->key.begin(), b->key.end(), a->key.begin(),
                                        a->key.end());
}

FolderWalk::Pool::Pool(const FolderWalk& walk, unsigned threads) : m_walk(walk)
{
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

FolderWalk::Pool::~Pool() { stop(); }

void FolderWalk::Pool::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    m_threads.clear();
}

void FolderWalk::Pool::submit(Job* job)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(job);
        wake = ++m_unsignalled >= kWakeEvery;
        if (wake)
            m_unsignalled = 0;
    }
    // A worker woken takes every queued folder before it sleeps again.
    if (wake)
        m_wake.notify_one();
}

void FolderWalk::Pool::flush()
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wake = m_unsignalled > 0;
        m_unsignalled = 0;
    }
    if (wake)
        m_wake.notify_all();
}

void FolderWalk::Pool::waitBriefly()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_doneSignal.wait_for(lock, std::chrono::milliseconds(10));
}

void FolderWalk::Pool::enqueue(const std::vector<std::shared_ptr<Ahead>>& folders)
{
    if (folders.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::shared_ptr<Ahead>& f : folders) {
            m_ahead.push_back(f);
            std::push_heap(m_ahead.begin(), m_ahead.end(), laterInWalk);
        }
    }
    if (folders.size() == 1)
        m_wake.notify_one();
    else
        m_wake.notify_all();
}

bool FolderWalk::Pool::canList()
{
    // Folders the walk took or dropped leave the queue here.
    while (!m_ahead.empty() && m_ahead.front()->state != Ahead::Waiting) {
        std::pop_heap(m_ahead.begin(), m_ahead.end(), laterInWalk);
        m_ahead.pop_back();
    }
    return !m_ahead.empty() && m_held < kAhead && !cancel.load(std::memory_order_relaxed);
}

void FolderWalk::Pool::work()
{
    while (true) {
        Job* job = nullptr;
        std::shared_ptr<Ahead> ahead;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || canList() || !m_queue.empty(); });
            // Listing comes first: the walk waits for it; measured files can wait a little.
            if (!m_stop && canList()) {
                ahead = m_ahead.front();
                std::pop_heap(m_ahead.begin(), m_ahead.end(), laterInWalk);
                m_ahead.pop_back();
                ahead->state = Ahead::Running;
                ++m_held;
            } else if (!m_queue.empty()) {
                job = m_queue.front();
                m_queue.pop_front();
            } else {
                return;
            }
        }
        if (ahead) {
            m_walk.listAhead(*ahead);
            finish(*ahead);
        } else {
            m_walk.statJob(*job);
            { std::lock_guard<std::mutex> lock(m_mutex); }
            m_doneSignal.notify_all();
        }
    }
}

void FolderWalk::Pool::finish(Ahead& folder)
{
    Listing unwanted;
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        folder.parent.reset();
        abandoned = folder.abandoned;
        if (abandoned) {
            folder.state = Ahead::Gone;
            unwanted = std::move(folder.result);
            --m_held;
        } else {
            folder.state = Ahead::Done;
        }
    }
    m_doneSignal.notify_all();
    if (abandoned)
        m_wake.notify_one();
    // unwanted (its handle, and the queued folders below it) goes here, outside the lock.
    for (const std::shared_ptr<Ahead>& sub : unwanted.plan.folders)
        drop(*sub);
}

bool FolderWalk::Pool::take(Ahead& folder, Listing& out)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (folder.state == Ahead::Waiting) {
        folder.state = Ahead::Gone;
        folder.parent.reset();
        return false;
    }
    m_doneSignal.wait(lock, [&folder] { return folder.state != Ahead::Running; });
    if (folder.state != Ahead::Done)
        return false;
    folder.state = Ahead::Gone;
    out = std::move(folder.result);
    --m_held;
    lock.unlock();
    m_wake.notify_one();
    return true;
}

void FolderWalk::Pool::drop(Ahead& folder)
{
    Listing unwanted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        switch (folder.state) {
        case Ahead::Waiting:
            folder.state = Ahead::Gone;
            folder.parent.reset();
            return;
        case Ahead::Running:
            folder.abandoned = true;
            return;
        case Ahead::Done:
            folder.state = Ahead::Gone;
            unwanted = std::move(folder.result);
            --m_held;
            break;
        case Ahead::Gone:
            return;
        }
    }
    m_wake.notify_one();
    for (const std::shared_ptr<Ahead>& sub : unwanted.plan.folders)
        drop(*sub);
}

bool FolderWalk::readFolder(int dirFd, std::string& names, std::vector<Entry>& entries)
{
    // The entries are sorted by name so that a walk is repeatable; entry types the listing does
    // not tell are asked once. False (errno set) when the folder cannot be listed.
    const int listFd = ::dup(dirFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        const int err = errno;
        if (listFd >= 0)
            ::close(listFd);
        errno = err;
        return false;
    }
    while (dirent* e = ::readdir(dir)) {
        if (walkparts::isDot(e->d_name))
            continue;
        const std::size_t len = std::strlen(e->d_name);
        entries.push_back(Entry{std::uint32_t(names.size()), std::uint32_t(len), e->d_type});
        names.append(e->d_name, len + 1);
    }
    ::closedir(dir);
    const char* base = names.data();
    std::sort(entries.begin(), entries.end(), [base](const Entry& a, const Entry& b) {
        return std::strcmp(base + a.off, base + b.off) < 0;
    });
    for (Entry& en : entries) {
        if (en.type != DT_UNKNOWN)
            continue;
        struct stat st;
        if (::fstatat(dirFd, base + en.off, &st, AT_SYMLINK_NOFOLLOW) == 0)
            en.type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
    }
    return true;
}

void FolderWalk::examine(Listing& l, const char* native, std::size_t len, const QString& path,
                         bool root) const
{
    l.known = ::fstat(l.fd, &l.st) == 0;
    const struct stat& st = l.st;
    // A pseudo file system is never entered, nor a protected folder mounted elsewhere, nor a
    // trash met on the way: a thrown-away file is no copy that keeps a file's content (a
    // trash the user names as a row's folder is searched). Trashes: the one of this data home,
    // any home's ".local/share/Trash" and those at the top of a mount.
    const bool trash =
        !root
        && ((native && platform::isTopTrashName(native, len))
            || (m_homeTrashKnown && std::uint64_t(st.st_dev) == m_homeTrashDev
                && std::uint64_t(st.st_ino) == m_homeTrashIno)
            || path.endsWith(QLatin1String("/.local/share/Trash/")));
    // Nor a layer of an overlay whose merged folder the run reaches: its files are searched
    // there, under the names the user sees.
    l.pseudo = l.known
               && std::binary_search(m_pseudoDevices.begin(), m_pseudoDevices.end(),
                                     std::uint64_t(st.st_dev));
    l.layer = l.known && m_set.overlays
                  ? m_set.overlays->Find(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino))
                  : nullptr;
    l.skipped = l.known
                && (trash || l.pseudo || l.layer
                    || (m_protected
                        && m_protected->IsProtectedFolder(std::uint64_t(st.st_dev),
                                                          std::uint64_t(st.st_ino))));
    l.listed = l.known && !l.skipped && readFolder(l.fd, l.names, l.entries);
    l.err = errno;
}

bool FolderWalk::excludedFolder(const QString& sub, const QByteArray& parentCanon,
                                const char* name, std::size_t len) const
{
    const ExclusionSet* excl = m_set.ProtectDir;
    if (!excl)
        return false;
    if (excl->MatchProtectDir(sub + QLatin1String("*.*"))
        || (!m_realRoot.isEmpty() && excl->MatchProtectDir(realSpelling(sub) + QLatin1String("*.*"))))
        return true;
    if (!m_checkProtected)
        return false;
    QByteArray subCanon = parentCanon;
    if (!subCanon.endsWith('/'))
        subCanon += '/';
    subCanon.append(name, qsizetype(len));
    return excl->Protected()->ContainsCanonical(subCanon);
}

bool FolderWalk::aheadOn() const
{
    // The frames below the row's folder are its depth.
    return m_set.listAhead && m_set.bRecursive && m_pool && m_pool->threaded()
           && m_frames.size() <= kAheadDepth;
}

void FolderWalk::planAhead(AheadPlan& plan, int fd, const QString& path, const QByteArray& canon,
                           const std::vector<std::uint32_t>& key, const std::string& names,
                           const std::vector<Entry>& entries) const
{
    if (key.size() >= kAheadDepth) {
        plan.plannedTo = entries.size();
        return;
    }
    const std::size_t end = std::min(entries.size(), plan.plannedTo + kPlanChunk);
    std::vector<std::shared_ptr<Ahead>> added;
    for (std::size_t i = plan.plannedTo; i < end; ++i) {
        const Entry& en = entries[i];
        const char* name = names.data() + en.off;
        if (en.type != DT_DIR || (!m_set.bHidden && name[0] == '.'))
            continue;
        if (excludedFolder(path + walkparts::nameText(name, en.len) + QLatin1Char('/'), canon, name, en.len))
            continue;
        if (!plan.parent) {
            // The queued folders open from a handle of their own on this folder.
            auto parent = std::make_shared<AheadParent>();
            parent->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (parent->fd < 0)
                break; // handles ran short: the walk lists these folders itself
            parent->path = path;
            parent->canon = canon;
            parent->key = key;
            plan.parent = std::move(parent);
        }
        auto a = std::make_shared<Ahead>();
        a->key.reserve(key.size() + 1);
        a->key = key;
        a->key.push_back(std::uint32_t(i));
        a->entry = std::uint32_t(i);
        a->name.assign(name, en.len);
        a->parent = plan.parent;
        added.push_back(std::move(a));
    }
    plan.plannedTo = end;
    plan.folders.insert(plan.folders.end(), added.begin(), added.end());
    m_pool->enqueue(added);
}

void FolderWalk::listAhead(Ahead& folder) const
{
    Listing& l = folder.result;
    const AheadParent& parent = *folder.parent;
    if (m_pool->cancel.load(std::memory_order_relaxed) || cancelled())
        return; // not usable: the walk, if it goes on, lists the folder itself
    l.fd = ::openat(parent.fd, folder.name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (l.fd < 0)
        return;
    const char* name = folder.name.data();
    const std::size_t len = folder.name.size();
    const QString path = parent.path + walkparts::nameText(name, len) + QLatin1Char('/');
    try {
        examine(l, name, len, path, false);
        l.key = folder.key;
        if (!l.listed || m_pool->cancel.load(std::memory_order_relaxed))
            return;
        QByteArray canon;
        if (m_checkProtected) {
            canon = parent.canon;
            if (!canon.endsWith('/'))
                canon += '/';
            canon.append(name, qsizetype(len));
        }
        planAhead(l.plan, l.fd, path, canon, l.key, l.names, l.entries);
    } catch (const std::exception&) {
        // Short of memory: the walk lists the folder itself and tells what it meets.
        l.known = false;
    }
}

bool FolderWalk::takeAhead(Frame& f, std::size_t index, Listing& out)
{
    if (!aheadOn())
        return false;
    AheadPlan& plan = f.plan;
    // Keep the queue ahead of the walk in a folder of very many sub-folders (and begin it in
    // a folder the walk listed itself).
    if (plan.plannedTo < f.entries.size() && index + kPlanChunk / 2 >= plan.plannedTo
        && f.fd >= 0)
        planAhead(plan, f.fd, m_path, m_canon, f.key, f.names, f.entries);
    while (plan.next < plan.folders.size() && plan.folders[plan.next]->entry < index)
        m_pool->drop(*std::exchange(plan.folders[plan.next++], nullptr));
    if (plan.next == plan.folders.size() || plan.folders[plan.next]->entry != index)
        return false;
    const std::shared_ptr<Ahead> folder = std::exchange(plan.folders[plan.next++], nullptr);
    if (!m_pool->take(*folder, out))
        return false;
    if (out.usable())
        return true;
    // What the worker met (a failure to open or list) is met again, and told, by the walk.
    for (const std::shared_ptr<Ahead>& sub : out.plan.folders)
        m_pool->drop(*sub);
    out = Listing();
    return false;
}

void FolderWalk::dropAhead(AheadPlan& plan)
{
    if (!m_pool)
        return;
    for (std::size_t i = plan.next; i < plan.folders.size(); ++i)
        if (plan.folders[i])
            m_pool->drop(*plan.folders[i]);
    plan.folders.clear();
    plan.next = 0;
    plan.parent.reset();
}
