#include "search/folderwalk.h"

#include "foundation/canceltoken.h"
#include "foundation/errors.h"
#include "foundation/pathutil.h"
#include "platform/wildcard.h"
#include "platform/events.h"
#include "search/colfiles.h"
#include "search/exclusionset.h"
#include "search/protectedfolders.h"
#include "search/scoperow.h"

#include <QFile>
#include <QLocale>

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
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int errTypeMismatch = 13; // a text that is no date

bool isAscii(const char* s, std::size_t len)
{
    for (std::size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

// Decodes a file name; ok is false when the bytes do not survive the round trip.
QString decodeName(const char* s, std::size_t len, bool& ok)
{
    const QByteArray bytes = QByteArray::fromRawData(s, qsizetype(len));
    if (isAscii(s, len)) {
        ok = true;
        return QString::fromLatin1(s, qsizetype(len));
    }
    QString name = QFile::decodeName(bytes);
    ok = QFile::encodeName(name) == bytes;
    return name;
}

bool isDot(const char* s) { return s[0] == '.' && (s[1] == 0 || (s[1] == '.' && s[2] == 0)); }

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

WalkSettings WalkSettings::Of(const ScopeRow& row, const WalkScope& scope)
{
    WalkSettings s;
    s.minBytes = row.minBytes;
    s.maxBytes = row.maxBytes;
    s.ProtectDir = scope.exclusions;
    s.AnyExclusion = scope.anyExclusion;
    s.bRecursive = row.recursive;
    s.anyDate = row.since.isValid();
    s.minSecs = s.anyDate ? row.since.toSecsSinceEpoch() : 0;
    s.badDate = row.fault == ScopeRowFault::Date;
    s.bHidden = scope.hidden;
    s.bSrchTarget = row.target;
    s.pb = scope.progressText;
    s.cancel = scope.cancel;
    s.report = scope.report;
    return s;
}

bool FolderWalk::cancelled() const
{
    return m_set.cancel && m_set.cancel->isSet();
}

void FolderWalk::failure(int number) const
{
    if (m_set.report)
        m_set.report(number, QStringLiteral("LoadFiles Error."));
}

std::int64_t FolderWalk::SizeInKB(std::int64_t bytes)
{
    if (bytes <= 0)
        return 0;
    const std::int64_t q = bytes / 1024, r = bytes % 1024;
    if (r > 512 || (r == 512 && (q % 2) == 1))
        return q + 1;
    return q;
}

QDateTime FolderWalk::ParseModDate(const QString& text)
{
    // The program's date reader first; then the system's own forms, since a row's date was
    // written under the user's regional settings.
    if (const QDateTime dt = ParseUserDate(text); dt.isValid())
        return dt;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QLocale locales[] = {QLocale::system(), QLocale()};
    auto fixYear = [](QDate d, const QString& fmt) {
        // A two-digit year reads as 1900-1999; dates of files are later than 1950.
        if (d.isValid() && !fmt.contains(QLatin1String("yyyy")) && d.year() < 1950)
            d = d.addYears(100);
        return d;
    };
    for (const QLocale& loc : locales) {
        for (QLocale::FormatType ft : {QLocale::ShortFormat, QLocale::LongFormat}) {
            const QString dtf = loc.dateTimeFormat(ft);
            QDateTime dt = loc.toDateTime(t, dtf);
            if (dt.isValid())
                return QDateTime(fixYear(dt.date(), dtf), dt.time());
            const QString df = loc.dateFormat(ft);
            const QDate d = loc.toDate(t, df);
            if (d.isValid())
                return QDateTime(fixYear(d, df), QTime(0, 0));
        }
    }
    if (const QDateTime dt = QDateTime::fromString(t, Qt::ISODate); dt.isValid())
        return dt;
    for (const char* f : {"yyyy-MM-dd", "yyyy/MM/dd", "d MMM yyyy", "d/M/yyyy", "M/d/yyyy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    for (const char* f : {"yyyy/MM/dd hh:mm:ss", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return {};
}

bool FolderWalk::MatchFileName(const QString& name, const QString& pattern)
{
    return Pattern(pattern).matches(name);
}

// The files of one folder, measured by a worker: the open folder, the names that may be
// files (in listing order) and, once done, what passed.
struct FolderWalk::Job {
    int fd = -1;
    QString folder;          // with its trailing "/"
    bool unreadable = false; // the folder's own path cannot be named
    std::string names;       // candidate names, each ended by a NUL
    std::vector<std::uint32_t> offsets;
    std::vector<Found> found;
    bool failed = false;
    std::atomic<bool> done{false};
};

// Worker threads that measure the files of submitted folders. With one processor the calling
// thread does the work itself.
class FolderWalk::Pool {
public:
    Pool(const FolderWalk& walk, unsigned threads) : m_walk(walk)
    {
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    bool threaded() const { return !m_threads.empty(); }
    void submit(Job* job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(job);
        }
        m_wake.notify_one();
    }
    // Waits until a job completes or a short time has passed.
    void waitBriefly()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_doneSignal.wait_for(lock, std::chrono::milliseconds(10));
    }
    void jobDone()
    {
        { std::lock_guard<std::mutex> lock(m_mutex); }
        m_doneSignal.notify_all();
    }
    std::atomic<bool> cancel{false};

private:
    void work()
    {
        while (true) {
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                job = m_queue.front();
                m_queue.pop_front();
            }
            m_walk.statJob(*job);
            jobDone();
        }
    }

    const FolderWalk& m_walk;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_doneSignal;
    std::deque<Job*> m_queue;
    bool m_stop = false;
};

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
        QString real = QFile::decodeName(canonical);
        if (!real.endsWith(QLatin1Char('/')))
            real += QLatin1Char('/');
        if (real != folder)
            m_realRoot = real;
    }
    if (m_checkProtected && prot->IsProtectedPath(folder))
        return m_files.Count();
    if (cancelled())
        return 0;

    const QByteArray native = QFile::encodeName(folder);
    const bool folderReadable = QFile::decodeName(native) == folder;
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return m_files.Count();

    m_failed = false;
    m_pool = std::make_unique<Pool>(*this, workerCount());
    bool finished = listFolder(fd, folder, canonical, !folderReadable);
    if (!finished)
        m_pool->cancel = true;
    finished = drain(true) && finished;
    m_pool.reset();
    m_pending.clear();

    // The files of the later patterns, in the order their own walks would add them.
    for (LaterFiles& list : m_later) {
        for (const Later& l : list.files) {
            const Found& f = l.found;
            if (f.unreadable)
                m_files.AddUnreadable(l.shown, f.dev, f.ino, f.size, m_set.bSrchTarget);
            else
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
            // The name is decoded only when a pattern, an exclusion or a name that is not
            // plain ASCII needs it.
            bool nameOk = true, decoded = false;
            QString qname;
            auto text = [&]() -> const QString& {
                if (!decoded) {
                    qname = decodeName(name, len, nameOk);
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
            if (!isAscii(name, len))
                text(); // tells whether the name survives decoding
            job.found.push_back(Found{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), size,
                                      off, std::uint16_t(len), job.unreadable || !nameOk,
                                      std::uint32_t(first)});
        }
    } catch (const std::exception&) {
        job.failed = true;
    }
    ::close(job.fd);
    job.fd = -1;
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
    std::uint32_t folder = UINT32_MAX; // the job's folder in the collection, once needed
    for (const Found& f : job.found) {
        const char* name = job.names.data() + f.name;
        QString shown;
        if (f.unreadable) {
            bool ok = true;
            shown = job.folder + decodeName(name, f.len, ok);
        } else if (folder == UINT32_MAX) {
            folder = m_files.AddFolder(job.folder);
        }
        if (f.pattern == 0) {
            if (f.unreadable)
                m_files.AddUnreadable(shown, f.dev, f.ino, f.size, m_set.bSrchTarget);
            else
                m_files.Add(folder, name, f.len, f.dev, f.ino, f.size, m_set.bSrchTarget);
            continue;
        }
        LaterFiles& later = m_later[f.pattern - 1];
        Later l{f, folder, shown};
        if (!f.unreadable) {
            if (later.names.size() + f.len > UINT32_MAX)
                throw std::bad_alloc();
            l.found.name = std::uint32_t(later.names.size());
            later.names.append(name, f.len);
        }
        later.files.push_back(std::move(l));
    }
    job.found = {};
}

bool FolderWalk::drain(bool all)
{
    // Completed folders go into the collection in walk order; while waiting, window events run
    // and a cancel request stops the workers.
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
        m_pool->waitBriefly();
        platform::PumpEvents();
        if (cancelled())
            m_pool->cancel = true;
    }
    return !m_pool->cancel;
}

bool FolderWalk::listFolder(int dirFd, const QString& folder, const QByteArray& canonical,
                            bool unreadable)
{
    if (m_set.pb)
        *m_set.pb = QStringLiteral("Searching ") + folder + m_patternText;
    const int listFd = ::dup(dirFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        ::close(dirFd);
        return true;
    }

    // One listing of the folder, sorted by name so that a walk is repeatable.
    struct Entry {
        std::uint32_t off;
        std::uint32_t len;
        unsigned char type;
    };
    std::string names;
    std::vector<Entry> entries;
    while (dirent* e = ::readdir(dir)) {
        if (isDot(e->d_name))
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
    const ExclusionSet* excl = m_set.ProtectDir;
    const ProtectedFolders* prot = excl ? excl->Protected() : nullptr;

    // Entry types the listing does not tell are asked once.
    for (Entry& en : entries) {
        if (en.type != DT_UNKNOWN)
            continue;
        struct stat st;
        if (::fstatat(dirFd, base + en.off, &st, AT_SYMLINK_NOFOLLOW) == 0)
            en.type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
    }

    // Sub-folders first, depth first, in listing order.
    bool ok = true;
    if (m_set.bRecursive) {
        for (const Entry& en : entries) {
            const char* name = base + en.off;
            if (en.type == DT_DIR && (m_set.bHidden || name[0] != '.')) {
                bool nameOk = true;
                const QString sub = folder + decodeName(name, en.len, nameOk) + QLatin1Char('/');
                QByteArray subCanon;
                bool excluded = excl
                                && (excl->MatchProtectDir(sub + QLatin1String("*.*"))
                                    || (!m_realRoot.isEmpty()
                                        && excl->MatchProtectDir(realSpelling(sub)
                                                                 + QLatin1String("*.*"))));
                if (!excluded && m_checkProtected) {
                    subCanon = canonical;
                    if (!subCanon.endsWith('/'))
                        subCanon += '/';
                    subCanon.append(name, qsizetype(en.len));
                    excluded = prot->ContainsCanonical(subCanon);
                }
                if (!excluded) {
                    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
                    int subFd = ::openat(dirFd, name, flags);
                    if (subFd < 0 && errno == EMFILE && drain(true)) // a very deep tree
                        subFd = ::openat(dirFd, name, flags);
                    if (subFd >= 0 && !listFolder(subFd, sub, subCanon, unreadable || !nameOk)) {
                        ok = false;
                        break;
                    }
                }
            }
            if (cancelled()) {
                ok = false;
                break;
            }
        }
    }

    // Then the folder's own files: regular files (or entries of unknown kind), hidden ones
    // only when asked; a worker measures them while the walk goes on.
    auto job = std::make_unique<Job>();
    if (ok) {
        for (const Entry& en : entries) {
            const char* name = base + en.off;
            if ((en.type == DT_REG || en.type == DT_UNKNOWN) && (m_set.bHidden || name[0] != '.')) {
                job->offsets.push_back(std::uint32_t(job->names.size()));
                job->names.append(name, en.len + 1);
                platform::PumpEvents();
            }
            if (cancelled()) {
                ok = false;
                break;
            }
        }
    }
    if (!ok || job->offsets.empty()) {
        ::close(dirFd);
        return ok;
    }
    job->fd = dirFd;
    job->folder = folder;
    job->unreadable = unreadable;
    submit(std::move(job));
    return drain(false);
}
