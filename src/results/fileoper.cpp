#include "results/fileoper.h"
#include "results/resultlists.h"

#include "foundation/lib.h"
#include "foundation/stringtable.h"
#include "platform/events.h"
#include "platform/fileprobe.h"
#include "platform/nativepath.h"
#include "platform/shell.h"
#include "platform/systemfolders.h"
#include "platform/ui.h"
#include "results/resulthost.h"
#include "results/resultmodel.h"
#include "results/rowtext.h"
#include "search/eventlog.h"
#include "search/filesort.h"
#include "search/progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <cstdlib>
#include <unistd.h>
#include <sys/stat.h>

using platform::FileOutcome;
using platform::FileResult;
using platform::FileStamp;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kListedMax = 20;      // files and folders named in a summary
constexpr int kQuestionMax = 10;    // groups named in the last-copy question
constexpr std::size_t kSyncBatch = 2000; // copies made before one sync of their file system
constexpr std::size_t kParallelMin = 64; // fewer deletes than this run on the calling thread
constexpr std::size_t kWorkerChunk = 8;  // neighbouring files (one folder) a worker takes at once

// How many threads delete the files of a run side by side. Each file is independent and the
// time goes to the file system's folder work, so a few threads keep the disk busier than one.
int deleteWorkers(const FileOperRequest& q, std::size_t files)
{
    if (q.workers > 0)
        return q.workers;
    if (platform::sysHook() || files < kParallelMin)
        return 1;
    return int(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
}

// Deletes (or trashes) the planned files on worker threads. The workers take the files in the
// planned order, a few neighbours at a time, and each heeds a cancel request (StopFlag, an
// atomic flag) before its next file; this thread writes the log in that order as files end,
// shows the progress and lets the window's events run. False when no thread could be started
// (nothing was touched then).
bool deleteSideBySide(FileOperReport& rep, const std::vector<std::size_t>& planned, bool toTrash,
                      int workers, const std::function<void(const FileOperItem&)>& logItem)
{
    const std::size_t total = planned.size();
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::unique_ptr<std::atomic<bool>[]> ended(new std::atomic<bool>[total]);
    for (std::size_t i = 0; i < total; ++i)
        ended[i].store(false, std::memory_order_relaxed);
    std::mutex m;
    std::condition_variable allEnded;
    auto work = [&] {
        for (;;) {
            const std::size_t from = next.fetch_add(kWorkerChunk);
            if (from >= total)
                return;
            const std::size_t to = std::min(total, from + kWorkerChunk);
            for (std::size_t i = from; i < to; ++i) {
                FileOperItem& it = rep.items[planned[i]];
                if (lib().StopFlag) {
                    it.outcome.result = FileResult::Cancelled;
                    it.outcome.reason = QStringLiteral("the run was cancelled");
                } else {
                    const platform::ContentProof* proof = it.proof ? &*it.proof : nullptr;
                    it.outcome = toTrash ? platform::trashFile(it.path, it.stamp, proof)
                                         : platform::deleteFile(it.path, it.stamp, proof);
                }
                ended[i].store(true, std::memory_order_release);
                if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == total) {
                    std::lock_guard<std::mutex> lock(m);
                    allEnded.notify_all();
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no more threads to be had: those started do the work
        }
    }
    if (threads.empty())
        return false;
    std::size_t logged = 0;
    auto logEnded = [&] {
        while (logged < total && ended[logged].load(std::memory_order_acquire)) {
            const FileOperItem& it = rep.items[planned[logged]];
            if (it.outcome.result != FileResult::Cancelled)
                logItem(it);
            ++logged;
        }
    };
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m);
            allEnded.wait_for(lock, std::chrono::milliseconds(30),
                              [&] { return finished.load(std::memory_order_acquire) == total; });
        }
        logEnded();
        progress().setIndex(std::int64_t(finished.load(std::memory_order_relaxed)));
        if (finished.load(std::memory_order_acquire) == total)
            break;
        platform::PumpEvents();
    }
    for (std::thread& t : threads)
        t.join();
    logEnded();
    return true;
}

QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool isUnder(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/"))
        return true;
    return path.startsWith(folder + QLatin1Char('/'));
}

QString opVerb(const FileOperReport& r, bool toTrash)
{
    switch (r.op) {
    case fotMove: return QStringLiteral("moved");
    case fotCopy: return QStringLiteral("copied");
    case fotDelete: break;
    }
    return toTrash ? QStringLiteral("moved to the trash") : QStringLiteral("deleted");
}

QString logVerb(const FileOperRequest& q)
{
    switch (q.op) {
    case fotMove: return QStringLiteral("Move");
    case fotCopy: return QStringLiteral("Copy");
    case fotDelete: break;
    }
    return q.toRecycleBin ? QStringLiteral("Trash") : QStringLiteral("Delete");
}

// The canonical form of a path that may not exist yet: its longest existing head resolved,
// the rest appended.
enum class Prefix { No, Yes, Stopped };

// An unmarked row's file that a removal may be confirmed against.
struct Keeper {
    QString path;
    FileStamp stamp;
};

// Whether the file at big begins with the first n bytes of the file at small; goOn is asked
// between blocks and stops the comparison when it says no.
Prefix beginsWith(const QString& big, const QString& small, std::int64_t n,
                  const std::function<bool()>& goOn)
{
    // Opened by their bytes (a name need not be UTF-8), regular files only.
    const int a = platform::openRegularFile(big);
    const int b = platform::openRegularFile(small);
    auto closeBoth = [&](Prefix p) {
        if (a >= 0)
            ::close(a);
        if (b >= 0)
            ::close(b);
        return p;
    };
    if (a < 0 || b < 0)
        return closeBoth(Prefix::No);
    constexpr std::int64_t kBlock = std::int64_t(1) << 20;
    std::vector<char> x(static_cast<std::size_t>(kBlock)), y(static_cast<std::size_t>(kBlock));
    auto readAll = [](int fd, char* buf, std::int64_t want, std::int64_t at) {
        std::int64_t got = 0;
        while (got < want) {
            const ssize_t r = ::pread(fd, buf + got, std::size_t(want - got), off_t(at + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            got += r;
        }
        return true;
    };
    for (std::int64_t done = 0; done < n;) {
        if (!goOn())
            return closeBoth(Prefix::Stopped);
        const std::int64_t want = std::min(kBlock, n - done);
        if (!readAll(a, x.data(), want, done) || !readAll(b, y.data(), want, done)
            || std::memcmp(x.data(), y.data(), std::size_t(want)) != 0)
            return closeBoth(Prefix::No);
        done += want;
    }
    return closeBoth(Prefix::Yes);
}

// The real path of an existing folder or file, by its bytes; "" when it cannot be resolved.
QString realPathOf(const QString& path)
{
    char* r = ::realpath(platform::toNative(path).constData(), nullptr);
    if (!r)
        return QString();
    const QString out = platform::fromNative(r);
    std::free(r);
    return out;
}

// Whether path names a folder now (links followed, as the user's destination may be one).
bool isFolder(const QString& path)
{
    struct stat st;
    return ::stat(platform::toNative(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString canonicalOf(const QString& path)
{
    QString head = QDir::cleanPath(path);
    QString tail;
    while (!head.isEmpty() && head != QLatin1String("/")) {
        const QString c = realPathOf(head);
        if (!c.isEmpty())
            return tail.isEmpty() ? c : QDir::cleanPath(c + QLatin1Char('/') + tail);
        const int slash = head.lastIndexOf(QLatin1Char('/'));
        tail = tail.isEmpty() ? head.mid(slash + 1) : head.mid(slash + 1) + QLatin1Char('/') + tail;
        head = slash <= 0 ? QStringLiteral("/") : head.left(slash);
    }
    return QDir::cleanPath(QStringLiteral("/") + tail);
}

QString stampNote(const FileOperItem& it)
{
    QString s = platform::resultName(it.outcome.result);
    if (!it.outcome.reason.isEmpty())
        s += QStringLiteral(" (") + it.outcome.reason + QLatin1Char(')');
    if (!it.outcome.finalPath.isEmpty() && it.outcome.finalPath != it.path)
        s += QStringLiteral(" -> ") + it.outcome.finalPath;
    return s;
}

// Releases the window's busy state and the progress display on every way out.
class RunGuard {
public:
    explicit RunGuard(const FileOperEnv& env) : m_env(env) {}
    // Shows the progress of one stage; the window is busy from the first stage to the end.
    void start(const QString& message, std::int64_t total)
    {
        BeginProgress(message, true); // the run cleared the request when it began
        progress().pbItemsCnt = total;
        progress().setIndex(0);
        if (m_env.setBusy && !m_on)
            m_env.setBusy(true);
        if (m_env.host)
            m_env.host->setProgressTimer(true);
        m_on = true;
        m_ticking = true;
    }
    // A stage is over (a question may follow): the progress display stops.
    void pause() { stopProgress(); }
    // The files are worked: the progress display stops and the status line tells the outcome
    // (a later tick would otherwise show the last count).
    void finish(const QString& status)
    {
        stopProgress();
        if (m_env.host)
            m_env.host->setStatusText(status);
    }
    ~RunGuard()
    {
        if (!m_on)
            return;
        stopProgress();
        if (m_env.setBusy)
            m_env.setBusy(false);
    }

private:
    void stopProgress()
    {
        if (m_env.host && m_ticking) {
            m_env.host->setProgressTimer(false);
            m_env.host->setProgressBar(0);
        }
        m_ticking = false;
    }

    const FileOperEnv& m_env;
    bool m_on = false;
    bool m_ticking = false;
};

// The status line after a run: how many files were done, already gone, and not done.
QString finalStatusText(const FileOperReport& r, bool toTrash)
{
    const QString verb = opVerb(r, toTrash);
    const int done = r.count(FileResult::Done);
    const int gone = r.count(FileResult::Gone);
    const int left = int(r.items.size()) - done - gone;
    auto files = [](int n) {
        return QString::number(n) + (n == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    };
    QString t = files(done) + QLatin1Char(' ') + verb + QLatin1Char('.');
    if (gone > 0)
        t += QLatin1Char(' ') + QString::number(gone) + QStringLiteral(" already gone.");
    if (left > 0)
        t += QLatin1Char(' ') + QString::number(left) + QStringLiteral(" not ") + verb + QLatin1Char('.');
    return t;
}

} // namespace

// ---- Report ----------------------------------------------------------------------------------

int FileOperReport::count(FileResult r) const
{
    return int(std::count_if(items.begin(), items.end(),
                             [r](const FileOperItem& i) { return i.outcome.result == r; }));
}

bool FileOperReport::allDoneOrGone() const
{
    return std::all_of(items.begin(), items.end(), [](const FileOperItem& i) {
        return i.outcome.result == FileResult::Done || i.outcome.result == FileResult::Gone;
    });
}

bool FileOperReport::noneFailed() const
{
    return std::all_of(items.begin(), items.end(), [](const FileOperItem& i) {
        return i.outcome.result == FileResult::Done || i.outcome.result == FileResult::Gone
            || i.outcome.result == FileResult::AlreadyThere;
    });
}

QString FileOperReportText(const FileOperReport& r)
{
    if (!r.refusal.isEmpty())
        return QStringLiteral("Nothing was done: ") + r.refusal;
    if (r.allDoneOrGone())
        return QString();
    QString t = QStringLiteral("Not every marked file was %1.").arg(opVerb(r, r.toTrash)) + kCrLf + kCrLf;
    struct Line { FileResult r; const char* text; };
    static const Line lines[] = {
        {FileResult::Done, "Done: %1"},
        {FileResult::Gone, "Already gone: %1"},
        {FileResult::Changed, "Changed since they were listed, left alone: %1"},
        {FileResult::LastCopy, "Last copies, kept: %1"},
        {FileResult::AlreadyThere, "Already at the destination: %1"},
        {FileResult::Failed, "Failed: %1"},
        {FileResult::Cancelled, "Not started (cancelled): %1"},
    };
    for (const Line& l : lines) {
        const int n = r.count(l.r);
        if (n > 0)
            t += QString::fromLatin1(l.text).arg(n) + kCrLf;
    }
    t += kCrLf + QStringLiteral("Files not done:") + kCrLf;
    int shown = 0;
    for (const FileOperItem& i : r.items) {
        if (i.outcome.result == FileResult::Done || i.outcome.result == FileResult::Gone)
            continue;
        if (shown == kListedMax) {
            t += QStringLiteral(" and more ...") + kCrLf;
            break;
        }
        t += i.path + QStringLiteral(": ") + platform::resultName(i.outcome.result);
        if (!i.outcome.reason.isEmpty())
            t += QStringLiteral(", ") + i.outcome.reason;
        t += kCrLf;
        ++shown;
    }
    return t;
}

QString RemovedFoldersText(const QStringList& folders)
{
    if (folders.isEmpty())
        return QString();
    QString list;
    for (int i = 0; i < folders.size() && i < kListedMax; ++i)
        list += folders.at(i) + kCrLf;
    if (folders.size() > kListedMax)
        list += QStringLiteral(" and more ...");
    return QStringLiteral("The following empty directories were removed:") + kCrLf + kCrLf + list
        + kCrLf + QStringLiteral("Total directories: ") + QString::number(folders.size());
}

// ---- Paths -----------------------------------------------------------------------------------

QString BuildDirStructPath2(const QString& destFolder, const QString& source)
{
    const int slash = source.indexOf(QLatin1Char('/'));
    const QString rest = slash < 0 ? source : source.mid(slash + 1);
    if (destFolder.isEmpty())
        return QStringLiteral("/") + rest;
    return destFolder.endsWith(QLatin1Char('/')) ? destFolder + rest
                                                 : destFolder + QLatin1Char('/') + rest;
}

QString DestinationProblem(const QString& destination)
{
    if (destination.trimmed().isEmpty())
        return QStringLiteral("no destination folder was given");
    if (!destination.startsWith(QLatin1Char('/')))
        return QStringLiteral("the destination must be a full path, beginning with \"/\"");
    const QString canon = canonicalOf(destination) + QLatin1Char('/');
    for (const QString& p : platform::protectedSystemFolders()) {
        if (canon.startsWith(p, Qt::CaseInsensitive))
            return QStringLiteral("the destination lies in the system folder %1").arg(p);
    }
    struct stat st;
    if (::stat(platform::toNative(destination).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        return QStringLiteral("the destination is a file, not a folder");
    return QString();
}

FileStamp RowStamp(const ResultModel& list, int row)
{
    FileStamp s;
    s.size = list.size(row);
    s.mtime = list.modified(row) == kNoDate ? FileStamp::kNoTime : list.modified(row);
    s.hasId = list.fileId(row, s.dev, s.ino);
    s.hasFolderId = list.folderId(row, s.folderDev, s.folderIno);
    return s;
}

QString LastCopyGroupKey(const ResultModel& list, int frame, int row)
{
    switch (frame) {
    case 1:
    case 3: return QStringLiteral("g") + QString::number(list.groupNo(row));
    case 2: return QStringLiteral("n") + SameNameKey(list.nameView(row), NamesWithExtension(list));
    case 4:
    case 5: return QStringLiteral("r") + QString::number(list.rowId(row));
    default: return QString();
    }
}

// ---- The run ---------------------------------------------------------------------------------

FileOperReport DoFileOper(ResultModel& list, int frame, const FileOperRequest& q,
                          const FileOperEnv& env)
{
    FileOperReport rep;
    rep.op = q.op;
    rep.toTrash = q.op == fotDelete && q.toRecycleBin;
    // A stop request counts for the run it comes in: an old one (a search cancelled before)
    // does not stop this run, and one that comes while this run plans (a batch run's stop
    // signal) stops it before its first file. In a batch run only a stop signal sets it, so
    // there it is kept from whenever it came.
    if (!q.batch)
        lib().StopFlag = false;
    if (env.clrPreview)
        env.clrPreview();
    list.settle();

    // 1. Snapshot of the marked rows.
    std::vector<int> markedRows;
    for (int r = 0; r < list.count(); ++r) {
        if (!list.isMarked(r))
            continue;
        FileOperItem it;
        it.rowId = list.rowId(r);
        it.path = list.fullPath(r);
        it.stamp = RowStamp(list, r);
        it.outcome.result = FileResult::Cancelled;
        rep.items.push_back(it);
        markedRows.push_back(r);
    }
    if (rep.items.empty())
        return rep;

    // The kept files that rows of a loaded session are confirmed against, taken now with the
    // marked rows (the rows may be re-sorted while the window's events run later).
    const bool proofs = (q.op == fotDelete || q.op == fotMove)
                        && (frame == 1 || frame == 3) && list.fromSession();
    std::vector<QString> itemKey;
    QHash<QString, std::vector<Keeper>> proofKeepers;
    if (proofs) {
        for (int r : markedRows)
            itemKey.push_back(LastCopyGroupKey(list, frame, r));
        const QSet<QString> wanted(itemKey.begin(), itemKey.end());
        for (int r = 0; r < list.count(); ++r) {
            if (list.isMarked(r))
                continue;
            const QString key = LastCopyGroupKey(list, frame, r);
            if (wanted.contains(key))
                proofKeepers[key].push_back({list.fullPath(r), RowStamp(list, r)});
        }
    }

    // 2. The destination.
    const bool transfer = q.op == fotMove || q.op == fotCopy;
    QString dest;
    if (transfer) {
        const bool ontoThemselves = q.dirStruct && q.destination.isEmpty();
        if (!ontoThemselves) {
            rep.refusal = DestinationProblem(q.destination);
            // A destination reached through a link is the folder it names (the layer moves
            // into real folders only).
            dest = canonicalOf(q.destination);
            if (rep.refusal.isEmpty() && q.refuseInsideSearched) {
                for (const QString& s : q.searchedFolders) {
                    const QString f = canonicalOf(s);
                    if (dest == f || isUnder(dest, f))
                        rep.refusal = QStringLiteral("the destination lies inside the searched folder %1").arg(f);
                }
            }
            if (!rep.refusal.isEmpty()) {
                platform::ui().messageBox(FileOperReportText(rep), platform::MsgButtons::OK,
                                          platform::MsgIcon::Exclamation, QString());
                return rep;
            }
        }
    }

    RunGuard guard(env);

    // 3. Plan: probe each file, find its target.
    std::vector<std::size_t> planned;
    for (std::size_t i = 0; i < rep.items.size(); ++i) {
        FileOperItem& it = rep.items[i];
        const FileOutcome o = platform::checkFile(it.path, it.stamp);
        if (!o.done()) {
            it.outcome = o;
            continue;
        }
        if (transfer) {
            it.targetFolder = q.dirStruct ? folderOf(BuildDirStructPath2(dest, it.path)) : dest;
            if (it.targetFolder == folderOf(it.path) || (!dest.isEmpty() && isUnder(it.path, dest))) {
                it.outcome.result = FileResult::AlreadyThere;
                it.outcome.reason = QStringLiteral("it already lies under the destination");
                it.outcome.finalPath = it.path;
                continue;
            }
        }
        planned.push_back(i);
    }

    // Last copies: groups left with no present, unchanged, unmarked member.
    if (q.op == fotDelete && frame != 0 && !planned.empty()) {
        QHash<QString, bool> keeps; // group key -> an unmarked copy stays
        // The files this run deletes, by (device, inode): an unmarked row of one of them (the
        // same file listed twice, as a session may hold it, or reached through another path)
        // is no copy that stays. The search lists each file once, so its rows never meet here.
        QSet<QPair<std::uint64_t, std::uint64_t>> going;
        auto identity = [](const QString& path, const FileStamp& listed, FileStamp& now) {
            if (listed.hasId) { // checkFile found this very inode
                now = listed;
                return true;
            }
            return platform::stampOf(path, now) && now.hasId;
        };
        // The group of each marked file, taken now: the rows may be re-sorted while the window's
        // events run below.
        std::vector<QString> keyOf(rep.items.size());
        for (std::size_t k : planned)
            keyOf[k] = LastCopyGroupKey(list, frame, markedRows[k]);
        for (std::size_t k : planned) {
            const QString& key = keyOf[k];
            keeps.insert(key, false);
            FileStamp now;
            if (identity(rep.items[k].path, rep.items[k].stamp, now))
                going.insert({now.dev, now.ino});
        }
        // Truncated files: a group is its smallest file with larger files that begin with it,
        // not copies of one another, so a marked file is kept only by an unmarked present file
        // that begins with all of its bytes (compared here).
        const bool prefixes = frame == 3;
        struct Longer {
            QString path;
            std::int64_t size;
        };
        QHash<QString, std::vector<Longer>> keepers; // truncated files: group key -> present files
        for (int r = 0; r < list.count(); ++r) {
            if (list.isMarked(r))
                continue;
            const QString key = LastCopyGroupKey(list, frame, r);
            auto f = keeps.find(key);
            if (f == keeps.end() || (f.value() && !prefixes))
                continue;
            const FileStamp s = RowStamp(list, r);
            FileStamp now;
            if (platform::checkFile(list.fullPath(r), s).done()
                && !(identity(list.fullPath(r), s, now) && going.contains({now.dev, now.ino}))) {
                f.value() = true;
                if (prefixes)
                    keepers[key].push_back({list.fullPath(r), list.size(r)});
            }
        }
        // The comparisons read the files: they show their progress, let the window's events
        // run, and a cancel request stops them with no file touched.
        std::int64_t toCompare = 0;
        if (prefixes)
            for (std::size_t k : planned)
                toCompare += keeps.value(keyOf[k]) ? 1 : 0;
        if (toCompare > 0)
            guard.start(QStringLiteral("Compare truncated files: [value] of ") + QString::number(toCompare),
                        toCompare);
        const auto goOn = [] {
            platform::PumpEvents();
            return !lib().StopFlag;
        };
        bool stopped = false;
        std::int64_t compared = 0;
        std::vector<std::size_t> last;
        for (std::size_t k : planned) {
            const QString& key = keyOf[k];
            bool kept = keeps.value(key);
            if (kept && prefixes) {
                const FileOperItem& it = rep.items[k];
                kept = false;
                for (const Longer& c : keepers.value(key)) {
                    if (c.size < it.stamp.size)
                        continue;
                    const Prefix p = beginsWith(c.path, it.path, it.stamp.size, goOn);
                    stopped = p == Prefix::Stopped;
                    if (p != Prefix::No) {
                        kept = p == Prefix::Yes;
                        break;
                    }
                }
                progress().setIndex(++compared);
                if (stopped || !goOn()) {
                    stopped = true;
                    break;
                }
            }
            if (!kept)
                last.push_back(k);
        }
        if (toCompare > 0)
            guard.pause();
        if (stopped) {
            guard.finish(QStringLiteral("Cancelled; no file was touched."));
            return rep; // every file stays "cancelled"; nothing touched
        }
        if (!last.empty()) {
            bool deleteThem = false;
            if (!q.batch) {
                QSet<QString> named;
                QString names;
                int groups = 0;
                for (std::size_t k : last) {
                    const QString& key = keyOf[k];
                    if (named.contains(key))
                        continue;
                    named.insert(key);
                    if (++groups > kQuestionMax) {
                        names += QStringLiteral("and more ...") + kCrLf;
                        break;
                    }
                    names += rep.items[k].path + kCrLf;
                }
                const QString text =
                    QStringLiteral("Some marked files are the last copies of their groups: no unmarked "
                                   "copy of them is left. Delete these files too?")
                    + kCrLf + kCrLf + names + kCrLf
                    + QStringLiteral("Yes: delete them too.  No: keep them and delete the rest.  "
                                     "Cancel: delete nothing.");
                const int a = platform::ui().messageBoxDefault(
                    text, platform::MsgButtons::YesNoCancel, platform::MsgIcon::Exclamation,
                    QString(), platform::ansNo);
                if (a == platform::ansCancel || a == platform::ansNone)
                    return rep; // every file stays "cancelled"; nothing touched
                deleteThem = a == platform::ansYes;
            }
            if (!deleteThem) {
                QSet<std::size_t> keep(last.begin(), last.end());
                for (std::size_t k : last) {
                    rep.items[k].outcome.result = FileResult::LastCopy;
                    rep.items[k].outcome.reason = QStringLiteral("the last copy of its group");
                }
                planned.erase(std::remove_if(planned.begin(), planned.end(),
                                             [&](std::size_t k) { return keep.contains(k); }),
                              planned.end());
            }
        }
    }

    // 3b. Rows of a loaded session: each file is removed only once its content is confirmed
    // against a present, unmarked member of its group (the layer compares them through the
    // handles it acts through). A file whose group has present members but none that holds its
    // content stays, as changed. A file whose group has none left (a last copy the user chose
    // to delete, or a whole group moved) goes without.
    if (proofs && !planned.empty()) {
        const auto goOn = [] {
            platform::PumpEvents();
            return !lib().StopFlag;
        };
        QHash<QString, bool> present; // keeper path -> there and unchanged
        for (std::size_t k : planned) {
            FileOperItem& it = rep.items[k];
            bool anyPresent = false;
            for (const Keeper& c : proofKeepers.value(itemKey[k])) {
                if (c.path == it.path)
                    continue;
                auto p = present.find(c.path);
                if (p == present.end())
                    p = present.insert(c.path, platform::checkFile(c.path, c.stamp).done());
                if (!p.value())
                    continue;
                anyPresent = true;
                const bool sizeFits = frame == 3 ? c.stamp.size >= it.stamp.size
                                                 : c.stamp.size == it.stamp.size;
                // A truncated file is kept by a larger file only when that one begins with all
                // of it: look first, so that the proof names a file that can hold.
                if (!sizeFits
                    || (frame == 3 && beginsWith(c.path, it.path, it.stamp.size, goOn) != Prefix::Yes))
                    continue;
                it.proof = platform::ContentProof{c.path, c.stamp, frame == 3};
                break;
            }
            if (anyPresent && !it.proof) {
                it.outcome.result = FileResult::Changed;
                it.outcome.reason = QStringLiteral("no unmarked file of its group holds its content");
            }
        }
        planned.erase(std::remove_if(planned.begin(), planned.end(),
                                     [&](std::size_t k) {
                                         return rep.items[k].outcome.result == FileResult::Changed;
                                     }),
                      planned.end());
    }

    // A permanent delete is asked about once more.
    if (q.op == fotDelete && !q.toRecycleBin && !q.yesToAll && !planned.empty()) {
        const int a = platform::ui().messageBoxDefault(
            QStringLiteral("%1 files will be deleted permanently; they cannot be taken back from "
                           "the trash. Delete them?").arg(planned.size()),
            platform::MsgButtons::YesNo, platform::MsgIcon::Exclamation, QString(), platform::ansNo);
        if (a != platform::ansYes)
            return rep;
    }

    // Missing target folders: one question unless folder creation or yes to all was chosen.
    if (transfer && !q.createFolders && !q.yesToAll) {
        QSet<QString> missing;
        for (std::size_t k : planned)
            if (!isFolder(rep.items[k].targetFolder))
                missing.insert(rep.items[k].targetFolder);
        if (!missing.isEmpty()) {
            const int a = platform::ui().messageBox(
                QStringLiteral("%1 destination folders do not exist yet. Create them?").arg(missing.size()),
                platform::MsgButtons::YesNo, platform::MsgIcon::Question, QString());
            if (a != platform::ansYes) {
                for (std::size_t k : planned)
                    if (missing.contains(rep.items[k].targetFolder)) {
                        rep.items[k].outcome.result = FileResult::Failed;
                        rep.items[k].outcome.error = ENOENT;
                        rep.items[k].outcome.reason =
                            QStringLiteral("the destination folder does not exist");
                    }
                planned.erase(std::remove_if(planned.begin(), planned.end(),
                                             [&](std::size_t k) {
                                                 return rep.items[k].outcome.result == FileResult::Failed;
                                             }),
                              planned.end());
            }
        }
    }

    // 4. The files, folder by folder (path order), which keeps each folder's entries in the
    // caches while its files are worked; the report keeps the list's order.
    std::sort(planned.begin(), planned.end(), [&](std::size_t a, std::size_t b) {
        return rep.items[a].path < rep.items[b].path;
    });
    rep.ran = true;
    const QString verb = logVerb(q);
    guard.start(verb + QStringLiteral(" files: [value] of ") + QString::number(planned.size()),
                std::int64_t(planned.size()));
    std::vector<std::size_t> pendingMoves; // copied across file systems, sources not yet removed
    std::vector<std::size_t> pendingCopies;
    auto logItem = [&](const FileOperItem& it) {
        eventLog().Write(verb + QLatin1Char(' ') + it.path + QStringLiteral(": ") + stampNote(it));
    };
    auto flush = [&]() {
        if (pendingMoves.empty() && pendingCopies.empty())
            return;
        // One sync per file system that received copies, then the sources of the moves.
        QSet<QString> synced;
        QString failedSync;
        for (const auto* v : {&pendingMoves, &pendingCopies})
            for (std::size_t k : *v) {
                const QString& f = rep.items[k].targetFolder;
                if (synced.contains(f))
                    continue;
                synced.insert(f);
                if (const int e = platform::syncFileSystem(f))
                    failedSync = QString::fromLocal8Bit(std::strerror(e));
            }
        // Copies that may not be on the disk are dropped again; the sources stay.
        auto dropUnsynced = [&](FileOperItem& it) {
            FileStamp s;
            if (platform::stampOf(it.outcome.finalPath, s))
                platform::dropCopy(it.outcome.finalPath, s);
            it.outcome.result = FileResult::Failed;
            it.outcome.reason = QStringLiteral("cannot write the copy to the disk: ") + failedSync;
            it.outcome.finalPath.clear();
        };
        for (std::size_t k : pendingMoves) {
            FileOperItem& it = rep.items[k];
            if (!failedSync.isEmpty()) {
                dropUnsynced(it);
            } else {
                it.outcome = platform::finishMove(it.path, it.stamp, it.outcome.finalPath,
                                                  it.proof ? &*it.proof : nullptr);
            }
            logItem(it);
        }
        for (std::size_t k : pendingCopies) {
            FileOperItem& it = rep.items[k];
            if (!failedSync.isEmpty())
                dropUnsynced(it);
            logItem(it);
        }
        pendingMoves.clear();
        pendingCopies.clear();
    };
    // Whether a file and its target folder share a file system (a move is then a rename); the
    // folder's device is asked once.
    QHash<QString, std::uint64_t> folderDevs;
    std::optional<std::uint64_t> targetDev; // the last asked folder's device, for the move
    auto sameDevice = [&](const FileOperItem& it) {
        targetDev.reset();
        if (!it.stamp.hasId)
            return platform::sameFileSystem(it.path, it.targetFolder);
        auto f = folderDevs.constFind(it.targetFolder);
        if (f == folderDevs.cend()) {
            std::uint64_t dev = 0;
            if (!platform::folderDevice(it.targetFolder, dev))
                return platform::sameFileSystem(it.path, it.targetFolder);
            f = folderDevs.insert(it.targetFolder, dev);
        }
        targetDev = f.value();
        return f.value() == it.stamp.dev;
    };
    QSet<QString> knownFolders; // target folders seen to exist (or made) in this run
    std::int64_t n = 0;
    if (q.op == fotDelete) {
        const int workers = deleteWorkers(q, planned.size());
        if (workers > 1 && deleteSideBySide(rep, planned, q.toRecycleBin, workers, logItem))
            planned.clear(); // all worked; nothing for the loop below
    }
    for (std::size_t k : planned) {
        FileOperItem& it = rep.items[k];
        if (lib().StopFlag) {
            it.outcome.result = FileResult::Cancelled;
            it.outcome.reason = QStringLiteral("the run was cancelled");
            continue;
        }
        if (transfer && !knownFolders.contains(it.targetFolder)
            && !isFolder(it.targetFolder)) {
            if (const int e = platform::makeFolders(it.targetFolder)) {
                it.outcome.result = FileResult::Failed;
                it.outcome.error = e;
                it.outcome.reason = QStringLiteral("cannot make the folder %1: %2")
                                        .arg(it.targetFolder, QString::fromLocal8Bit(std::strerror(e)));
                logItem(it);
                continue;
            }
        }
        if (transfer)
            knownFolders.insert(it.targetFolder);
        bool pending = false;
        const platform::ContentProof* proof = it.proof ? &*it.proof : nullptr;
        switch (q.op) {
        case fotDelete:
            it.outcome = q.toRecycleBin ? platform::trashFile(it.path, it.stamp, proof)
                                        : platform::deleteFile(it.path, it.stamp, proof);
            break;
        case fotMove:
            if (sameDevice(it)) {
                it.outcome = platform::moveFile(it.path, it.stamp, it.targetFolder, QString(),
                                                targetDev, proof);
            } else {
                it.outcome = platform::copyFile(it.path, it.stamp, it.targetFolder, QString(), false);
                if (it.outcome.done()) {
                    pendingMoves.push_back(k);
                    pending = true;
                }
            }
            break;
        case fotCopy:
            it.outcome = platform::copyFile(it.path, it.stamp, it.targetFolder, QString(), false);
            if (it.outcome.done()) {
                pendingCopies.push_back(k);
                pending = true;
            }
            break;
        }
        if (!pending)
            logItem(it);
        if (pendingMoves.size() + pendingCopies.size() >= kSyncBatch)
            flush();
        progress().setIndex(++n);
        platform::PumpEvents();
    }
    flush();
    guard.finish(finalStatusText(rep, q.toRecycleBin));

    // 5. Emptied folders: the direct parents of the files this run moved or deleted.
    if (q.removeEmptyDirs && q.op != fotCopy) {
        QStringList seen;
        QSet<QString> seenSet;
        for (const FileOperItem& it : rep.items) {
            if (it.outcome.result != FileResult::Done)
                continue;
            const QString f = folderOf(it.path);
            if (!seenSet.contains(f)) {
                seenSet.insert(f);
                seen << f;
            }
        }
        for (const QString& f : seen) {
            const FileOutcome o = platform::removeEmptyFolder(f);
            if (o.done()) {
                rep.removedFolders << f;
                eventLog().Write(QStringLiteral("Remove empty folder ") + f);
            }
        }
        if (!rep.removedFolders.isEmpty())
            platform::ui().messageBox(RemovedFoldersText(rep.removedFolders),
                                      platform::MsgButtons::OK, platform::MsgIcon::Information,
                                      QString());
    }

    // 6. One removal of the rows whose files are done (moved or deleted) or gone.
    QSet<std::uint32_t> drop;
    for (const FileOperItem& it : rep.items) {
        if (it.outcome.result == FileResult::Gone
            || (it.outcome.result == FileResult::Done && q.op != fotCopy))
            drop.insert(it.rowId);
    }
    if (!drop.isEmpty()) {
        std::vector<char> rows(std::size_t(list.count()), 0);
        for (std::uint32_t id : drop) {
            const int r = list.rowOfId(id);
            if (r >= 0)
                rows[std::size_t(r)] = 1;
        }
        list.removeRowsIf([&](int r) { return rows[std::size_t(r)] != 0; });
    }
    if (env.lists) {
        QStringList removed;
        for (const FileOperItem& it : rep.items) {
            if (it.outcome.result == FileResult::Gone
                || (it.outcome.result == FileResult::Done && q.op != fotCopy))
                removed << it.path;
        }
        env.lists->AfterFileAction(removed);
    }

    // 7. The report, and the destination.
    const QString text = FileOperReportText(rep);
    if (!text.isEmpty())
        platform::ui().messageBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation,
                                  QString());
    if (transfer && q.openDestination && rep.noneFailed() && !dest.isEmpty())
        platform::shell().openPath(dest);
    return rep;
}

// ---- Entry points ----------------------------------------------------------------------------

FileOperReport DoDelFiles(ResultModel& list, int frame, bool yesToAll, bool removeEmptyDirs,
                          bool toRecycleBin, const FileOperEnv& env, bool batch)
{
    FileOperRequest q;
    q.op = fotDelete;
    q.yesToAll = yesToAll;
    q.removeEmptyDirs = removeEmptyDirs;
    q.toRecycleBin = toRecycleBin;
    q.batch = batch;
    return DoFileOper(list, frame, q, env);
}

FileOperReport DoMoveFiles(ResultModel& list, int frame, const QString& destination,
                           bool dirStruct, bool yesToAll, bool createFolders,
                           bool removeEmptyDirs, bool openDestination, const FileOperEnv& env,
                           bool batch)
{
    FileOperRequest q;
    q.op = fotMove;
    q.destination = destination;
    q.dirStruct = dirStruct;
    q.yesToAll = yesToAll;
    q.createFolders = createFolders;
    q.removeEmptyDirs = removeEmptyDirs;
    q.openDestination = openDestination;
    q.batch = batch;
    return DoFileOper(list, frame, q, env);
}

FileOperReport DoCopyFiles(ResultModel& list, int frame, const QString& destination,
                           bool dirStruct, bool yesToAll, bool createFolders,
                           bool openDestination, const FileOperEnv& env, bool batch)
{
    FileOperRequest q;
    q.op = fotCopy;
    q.destination = destination;
    q.dirStruct = dirStruct;
    q.yesToAll = yesToAll;
    q.createFolders = createFolders;
    q.openDestination = openDestination;
    q.batch = batch;
    return DoFileOper(list, frame, q, env);
}
