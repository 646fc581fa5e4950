#include "search/folderwalk.h"
#include "search/folderlisting.h"
#include "search/progress.h"

#include "foundation/canceltoken.h"
#include "foundation/errors.h"
#include "platform/wildcard.h"
#include "platform/mounttable.h"
#include "platform/nativepath.h"
#include "platform/systemfolders.h"
#include "search/colfiles.h"
#include "search/exclusionset.h"
#include "search/overlaylayers.h"
#include "search/protectedfolders.h"
#include "search/rawfile.h"
#include "search/scoperow.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int errTypeMismatch = 13; // a text that is no date


} // namespace

struct FolderWalk::Pattern {
    enum Kind { Nothing, All, Wild } kind = Nothing;
    platform::WildcardPattern wild;

    explicit Pattern(const QString& text)
    {
        if (text.isEmpty())
            return;
        if (text == QLatin1String("*") || text == QLatin1String("*.*")) {
            kind = All;
            return;
        }
        kind = Wild;
        wild = platform::WildcardPattern(text);
    }

    bool matches(QStringView name) const
    {
        return kind == All || (kind == Wild && wild.matches(name));
    }
};

FolderWalk::FolderWalk(colFiles& files, const WalkSettings& settings)
    : m_files(files), m_set(settings)
{
}

FolderWalk::~FolderWalk() = default;

bool FolderWalk::cancelled() const
{
    return m_set.cancel && m_set.cancel->isSet();
}

void FolderWalk::failure(int number) const
{
    if (m_set.report)
        m_set.report(number, QStringLiteral("LoadFiles Error."));
}

bool FolderWalk::MatchFileName(const QString& name, const QString& pattern)
{
    return Pattern(pattern).matches(name);
}


namespace {

// At most this many folders wait to be measured at a time, each holding one open descriptor.
constexpr std::size_t kMaxPending = 128;

unsigned workerCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n <= 1 ? 0 : std::min(n, 8u);
}

} // namespace

std::int64_t FolderWalk::Walk(const QString& folderIn, const QStringList& patterns)
{
    const QString folder =
        folderIn.endsWith(QLatin1Char('/')) ? folderIn : folderIn + QLatin1Char('/');
    m_patternText = patterns.join(QLatin1Char(';'));
    if (m_set.pb)
        *m_set.pb = QStringLiteral("Searching ") + folder + m_patternText;

    m_patterns.clear();
    bool any = false;
    for (const QString& p : patterns) {
        m_patterns.emplace_back(p);
        any = any || m_patterns.back().kind != Pattern::Nothing;
    }
    m_later.assign(m_patterns.size() > 1 ? m_patterns.size() - 1 : 0, {});
    if (!any)
        return m_files.Count();

    m_anyDate = m_set.anyDate;
    m_minSecs = m_set.minSecs;
    if (m_set.badDate) {
        failure(errTypeMismatch);
        return 0;
    }

    QByteArray canonical;
    const ProtectedFolders* prot = m_set.ProtectDir ? m_set.ProtectDir->Protected() : nullptr;
    m_checkProtected = prot != nullptr;
    m_root = folder;
    m_realRoot.clear();
    if (m_set.ProtectDir)
        canonical = ProtectedFolders::Canonical(folder);
    if (!canonical.isEmpty() && !m_set.ProtectDir->Keys().isEmpty()) {
        QString real = platform::fromNative(canonical);
        if (!real.endsWith(QLatin1Char('/')))
            real += QLatin1Char('/');
        if (real != folder)
            m_realRoot = real;
    }
    if (m_checkProtected && prot->IsProtectedPath(folder))
        return m_files.Count();
    if (cancelled())
        return 0;

    const QByteArray native = platform::toNative(folder);
    m_protected = prot;
    m_pseudoDevices = platform::pseudoFsDevices(platform::MountTable::current());
    struct stat trash {};
    m_homeTrashKnown = ::stat(platform::toNative(platform::homeTrashFolder()).constData(), &trash) == 0
                       && S_ISDIR(trash.st_mode);
    m_homeTrashDev = std::uint64_t(trash.st_dev);
    m_homeTrashIno = std::uint64_t(trash.st_ino);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        folderUnreadable(folder, errno);
        return m_files.Count();
    }
    if (insideLayer(fd, folder)) {
        ::close(fd);
        return m_files.Count();
    }

    m_failed = false;
    m_pool = std::make_unique<Pool>(*this, workerCount());
    bool finished = walkTree(fd, folder, canonical);
    if (!finished)
        m_pool->cancel = true;
    finished = drain(true) && finished;
    m_pool->stop();
    m_pool.reset();
    m_pending.clear();

    // The files of the later patterns, in the order their own walks would add them.
    for (LaterFiles& list : m_later) {
        for (const Later& l : list.files) {
            const Found& f = l.found;
            m_files.Add(l.folder, list.names.data() + f.name, f.len, f.dev, f.ino, f.size,
                        m_set.bSrchTarget);
        }
        list = {};
    }
    if (m_failed) {
        failure(errOutOfMemory);
        return 0;
    }
    if (!finished)
        return 0;
    return m_files.Count();
}

QString FolderWalk::realSpelling(const QString& path) const
{
    // Every path of a walk starts with the row's folder; below it the walk follows no link.
    return m_realRoot + path.mid(m_root.size());
}

void FolderWalk::statJob(Job& job) const
{
    try {
        job.found.reserve(job.offsets.size());
        struct stat st;
        for (const std::uint32_t off : job.offsets) {
            if (m_pool && m_pool->cancel.load(std::memory_order_relaxed))
                break;
            const char* name = job.names.data() + off;
            const std::size_t len = std::strlen(name);
            // The name is decoded only when a pattern or an exclusion needs it.
            bool decoded = false;
            QString qname;
            auto text = [&]() -> const QString& {
                if (!decoded) {
                    qname = walkparts::nameText(name, len);
                    decoded = true;
                }
                return qname;
            };
            std::size_t first = m_patterns.size();
            for (std::size_t k = 0; k < m_patterns.size(); ++k)
                if (m_patterns[k].kind == Pattern::All
                    || (m_patterns[k].kind == Pattern::Wild && m_patterns[k].matches(text()))) {
                    first = k;
                    break;
                }
            if (first == m_patterns.size())
                continue;
            if (::fstatat(job.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                continue;
            const std::int64_t size = std::int64_t(st.st_size);
            if ((m_anyDate && std::int64_t(st.st_mtim.tv_sec) < m_minSecs) || size < m_set.minBytes
                || size > m_set.maxBytes)
                continue;
            if (m_set.AnyExclusion && m_set.ProtectDir) {
                const QString path = job.folder + text();
                if (m_set.ProtectDir->MatchProtectDir(path)
                    || (!m_realRoot.isEmpty()
                        && m_set.ProtectDir->MatchProtectDir(realSpelling(path))))
                    continue;
            }
            job.found.push_back(Found{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), size,
                                      off, std::uint16_t(len), std::uint32_t(first)});
        }
    } catch (const std::exception&) {
        job.failed = true;
    }
    // The handle stays open: the folder's files will be opened relative to it.
    job.done.store(true, std::memory_order_release);
}

void FolderWalk::submit(std::unique_ptr<Job> job)
{
    Job* raw = job.get();
    m_pending.push_back(std::move(job));
    if (m_pool->threaded())
        m_pool->submit(raw);
    else
        statJob(*raw);
}

void FolderWalk::consume(Job& job)
{
    m_failed = m_failed || job.failed;
    // The identities of a folder's files lie all over the collection's identity set: ask for
    // them all before they are looked up one by one.
    for (const Found& f : job.found)
        m_files.Prefetch(f.dev, f.ino);
    if (job.found.empty())
        return;
    // The folder enters the collection with the identity of the handle that listed it: the
    // file operations act only inside that very folder.
    const std::uint32_t folder = m_files.AddFolder(job.folder);
    m_files.SetFolderIdentity(folder, job.id);
    m_files.KeepFolderHandle(folder, job.fd.release());
    for (const Found& f : job.found) {
        const char* name = job.names.data() + f.name;
        if (f.pattern == 0) {
            m_files.Add(folder, name, f.len, f.dev, f.ino, f.size, m_set.bSrchTarget);
            continue;
        }
        LaterFiles& later = m_later[f.pattern - 1];
        if (later.names.size() + f.len > UINT32_MAX)
            throw std::bad_alloc();
        Later l{f, folder};
        l.found.name = std::uint32_t(later.names.size());
        later.names.append(name, f.len);
        later.files.push_back(l);
    }
    job.found = {};
}

bool FolderWalk::drain(bool all)
{
    // Completed folders go into the collection in walk order; while waiting, a cancel request
    // stops the workers.
    while (!m_pending.empty()) {
        Job& front = *m_pending.front();
        if (front.done.load(std::memory_order_acquire)) {
            if (!m_pool->cancel)
                consume(front);
            m_pending.pop_front();
            continue;
        }
        if (!all && m_pending.size() < kMaxPending)
            break;
        m_pool->flush();
        m_pool->waitBriefly();
        if (cancelled())
            m_pool->cancel = true;
    }
    return !m_pool->cancel;
}

namespace {

// At most this many folders of the walk's current chain hold an open handle; the others are
// opened again when the walk comes back to them.
constexpr std::size_t kOpenFolders = 32;

} // namespace


void FolderWalk::folderUnreadable(const QString& folder, int err) const
{
    if (m_set.unreadableFolder)
        m_set.unreadableFolder(folder, err);
}

void FolderWalk::folderSkipped(const QString& folder, const QString& why) const
{
    if (m_set.folderSkipped)
        m_set.folderSkipped(folder, why);
}

QString FolderWalk::layerReason(const OverlayLayerSet::Layer& layer)
{
    return QStringLiteral("the %1 folder of the overlay mounted at %2, searched there")
        .arg(layer.role, platform::visibleText(layer.merged));
}

bool FolderWalk::insideLayer(int fd, const QString& folder) const
{
    // Up from the row's folder to the root, each step from the handle of the one below (so a
    // mount on the way is crossed as the walk would see it).
    struct stat st {};
    if (!m_set.overlays || ::fstat(fd, &st) != 0)
        return false;
    int cur = -1;
    bool inside = false;
    for (int depth = 0; depth < 4096 && !inside; ++depth) {
        const int up = ::openat(cur >= 0 ? cur : fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat ust {};
        const bool ok = up >= 0 && ::fstat(up, &ust) == 0;
        if (cur >= 0)
            ::close(cur);
        cur = up;
        if (!ok || (ust.st_dev == st.st_dev && ust.st_ino == st.st_ino))
            break; // the root: ".." is the folder itself
        if (const OverlayLayerSet::Layer* layer =
                m_set.overlays->Find(std::uint64_t(ust.st_dev), std::uint64_t(ust.st_ino))) {
            folderSkipped(folder, QStringLiteral("inside %1, ").arg(platform::visibleText(layer->folder))
                                      + layerReason(*layer));
            inside = true;
        }
        st = ust;
    }
    if (cur >= 0)
        ::close(cur);
    return inside;
}

bool FolderWalk::pushFolder(int fd, const QString& name, const char* native, std::size_t len,
                            Listing* ready, std::vector<std::uint32_t> key)
{
    Frame f;
    if (!m_frames.empty()) {
        const Frame& parent = m_frames.back();
        m_path.truncate(parent.pathLen);
        m_path += name;
        m_path += QLatin1Char('/');
        m_native.truncate(parent.nativeLen);
        m_native.append(native, qsizetype(len)).append('/');
        if (m_checkProtected) {
            m_canon.truncate(parent.canonLen);
            if (!m_canon.endsWith('/'))
                m_canon += '/';
            m_canon.append(native, qsizetype(len));
        }
    }
    f.pathLen = m_path.size();
    f.nativeLen = m_native.size();
    f.canonLen = m_canon.size();
    if (m_set.pb)
        *m_set.pb = QStringLiteral("Searching ") + m_path + m_patternText;
    // The folder as a worker listed it ahead, or opened here and looked at now.
    Listing own;
    Listing& l = ready ? *ready : own;
    if (!ready) {
        own.fd = fd;
        examine(own, native, len, m_path, m_frames.empty());
    }
    // Pseudo file systems and overlay layers passed over are told in the event log.
    if (l.pseudo)
        folderSkipped(m_path, QStringLiteral("a pseudo file system"));
    else if (l.layer)
        folderSkipped(m_path, layerReason(*l.layer));
    if (!ready && l.known && !l.skipped && !l.listed && (l.err == EMFILE || l.err == ENFILE)
        && drain(true)) {
        // Handles ran short: the folders waiting to be measured give theirs back first.
        l.names.clear();
        l.entries.clear();
        l.listed = readFolder(l.fd, l.names, l.entries);
        l.err = errno;
    }
    if (!l.listed) {
        if (!l.skipped && !cancelled())
            folderUnreadable(m_path, l.err);
        for (const std::shared_ptr<Ahead>& sub : l.plan.folders)
            m_pool->drop(*sub);
        if (!m_frames.empty()) {
            m_path.truncate(m_frames.back().pathLen);
            m_native.truncate(m_frames.back().nativeLen);
            m_canon.truncate(m_frames.back().canonLen);
        }
        return false;
    }
    f.dev = std::uint64_t(l.st.st_dev);
    f.ino = std::uint64_t(l.st.st_ino);
    f.fd = l.fd.release();
    f.names = std::move(l.names);
    f.entries = std::move(l.entries);
    f.key = ready ? std::move(l.key) : std::move(key);
    f.plan = std::move(l.plan);
    m_frames.push_back(std::move(f));
    // The oldest open folders of the chain give their handles back, and those of their
    // sub-folders queued to be listed ahead (the walk lists them itself when it comes back).
    std::size_t open = 0;
    for (std::size_t k = m_frames.size(); k-- > 0 && open <= kOpenFolders;)
        if (m_frames[k].fd >= 0 && ++open > kOpenFolders) {
            ::close(m_frames[k].fd);
            m_frames[k].fd = -1;
            dropAhead(m_frames[k].plan);
            m_frames[k].plan.plannedTo = m_frames[k].next;
        }
    return true;
}

int FolderWalk::reopenTop(int childFd)
{
    Frame& f = m_frames.back();
    auto same = [&f](int fd) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && std::uint64_t(st.st_dev) == f.dev
               && std::uint64_t(st.st_ino) == f.ino;
    };
    // Up from the folder just walked, else down from the nearest open folder of the chain (or
    // the root's path); it must be the very folder the walk listed.
    if (childFd >= 0) {
        const int fd = ::openat(childFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && same(fd))
            return fd;
        if (fd >= 0)
            ::close(fd);
    }
    std::size_t a = m_frames.size() - 1;
    while (a > 0 && m_frames[a - 1].fd < 0)
        --a;
    const int base = a > 0 ? m_frames[a - 1].fd : AT_FDCWD;
    const qsizetype from = a > 0 ? m_frames[a - 1].nativeLen : 0;
    int fd = rawfile::OpenFolderPath(m_native.mid(from, f.nativeLen - from), base);
    if (fd >= 0 && !same(fd)) {
        ::close(fd);
        fd = -1;
        errno = ESTALE;
    }
    return fd;
}

bool FolderWalk::walkTree(int rootFd, const QString& folder, const QByteArray& canonical)
{
    m_frames.clear();
    m_path = folder;
    m_native = platform::toNative(folder);
    m_canon = canonical;
    if (!pushFolder(rootFd, QString(), nullptr, 0, nullptr, {}))
        return true;
    bool ok = true;
    int childFd = -1; // the handle of the folder just walked, to come back up from

    while (!m_frames.empty()) {
        Frame& f = m_frames.back();
        if (f.fd < 0) {
            // Come back to a folder whose handle was given back: open it again.
            f.fd = reopenTop(childFd);
            if (f.fd < 0)
                folderUnreadable(m_path, errno);
        }
        if (childFd >= 0) {
            ::close(childFd);
            childFd = -1;
        }
        const char* base = f.names.data();

        // Sub-folders first, depth first, in listing order.
        bool descended = false;
        while (ok && f.fd >= 0 && m_set.bRecursive && f.next < f.entries.size()) {
            const Entry& en = f.entries[f.next++];
            const char* name = base + en.off;
            if (en.type == DT_DIR && (m_set.bHidden || name[0] != '.')) {
                const QString qname = walkparts::nameText(name, en.len);
                const QString sub = m_path + qname + QLatin1Char('/');
                const bool excluded = excludedFolder(sub, m_canon, name, en.len);
                Listing ready;
                if (!excluded && takeAhead(f, f.next - 1, ready)) {
                    // Listed ahead by a worker, opened as below.
                    if (pushFolder(-1, qname, name, en.len, &ready, {})) {
                        descended = true;
                        break;
                    }
                } else if (!excluded) {
                    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
                    int subFd = ::openat(f.fd, name, flags);
                    if (subFd < 0 && (errno == EMFILE || errno == ENFILE)) {
                        // Handles ran short: the folders waiting to be measured give theirs
                        // back first.
                        if (drain(true))
                            subFd = ::openat(f.fd, name, flags);
                        else
                            ok = false;
                    }
                    if (subFd < 0 && ok) {
                        folderUnreadable(sub, errno);
                    } else if (subFd >= 0) {
                        std::vector<std::uint32_t> key;
                        if (aheadOn()) {
                            key = f.key;
                            key.push_back(std::uint32_t(f.next - 1));
                        }
                        if (pushFolder(subFd, qname, name, en.len, nullptr, std::move(key))) {
                            descended = true;
                            break;
                        }
                    }
                }
            }
            if (cancelled())
                ok = false;
        }
        if (descended)
            continue;

        // Then the folder's own files: regular files (or entries of unknown kind), hidden ones
        // only when asked; a worker measures them while the walk goes on. The job takes the
        // listing's names as they stand and the offsets of the files among them.
        Frame& top = m_frames.back();
        auto job = std::make_unique<Job>();
        if (ok && top.fd >= 0) {
            for (const Entry& en : top.entries) {
                const char* name = base + en.off;
                if ((en.type == DT_REG || en.type == DT_UNKNOWN)
                    && (m_set.bHidden || name[0] != '.'))
                    job->offsets.push_back(en.off);
                if (cancelled()) {
                    ok = false;
                    break;
                }
            }
            // A cancel that arrives while the files are taken drops the folder's files, as
            // one that arrives during the listing does.
            if (cancelled())
                ok = false;
        }
        // Leave the folder: its handle goes to the job that measures its files, or is kept
        // until the parent is open again.
        int fd = top.fd;
        bool submitIt = ok && fd >= 0 && !job->offsets.empty();
        // The walk needs the folder's handle after it only to come back up to a parent whose
        // handle was given back; otherwise the job takes the handle itself, not a copy.
        const bool parentOpen = m_frames.size() < 2 || m_frames[m_frames.size() - 2].fd >= 0;
        if (submitIt) {
            if (parentOpen) {
                job->fd = std::exchange(fd, -1);
            } else {
                job->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
                if (job->fd < 0 && (errno == EMFILE || errno == ENFILE) && drain(true))
                    job->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            }
            submitIt = job->fd >= 0;
            if (!submitIt)
                folderUnreadable(m_path, errno);
            job->folder = m_path;
            job->id = FileId{top.dev, top.ino};
            job->names = std::move(top.names);
        }
        dropAhead(top.plan);
        m_frames.pop_back();
        if (!m_frames.empty()) {
            m_path.truncate(m_frames.back().pathLen);
            m_native.truncate(m_frames.back().nativeLen);
            m_canon.truncate(m_frames.back().canonLen);
        }
        if (!ok) {
            if (fd >= 0)
                ::close(fd);
            break;
        }
        childFd = fd;
        if (submitIt) {
            submit(std::move(job));
            if (!drain(false)) {
                ok = false;
                break;
            }
        }
    }
    if (childFd >= 0)
        ::close(childFd);
    for (Frame& f : m_frames) {
        if (f.fd >= 0)
            ::close(f.fd);
        dropAhead(f.plan);
    }
    m_frames.clear();
    return ok;
}
