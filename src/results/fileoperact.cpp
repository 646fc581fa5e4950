// The stages of a file operation that touch files and rows: the questions before acting, the
// act itself (one file at a time, or deletes on worker threads), the emptied folders and the
// rows of the files that are done.

#include "results/fileoper.h"
#include "results/fileoperrun.h"
#include "results/resultlists.h"

#include "platform/workrunner.h"
#include "platform/ui.h"
#include "results/resultmodel.h"
#include "search/eventlog.h"
#include "search/progress.h"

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

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

using platform::FileOutcome;
using platform::FileResult;
using platform::FileStamp;

namespace {

constexpr std::size_t kSyncBatch = 2000; // copies made before one sync of their file system
constexpr std::size_t kParallelMin = 64; // fewer deletes than this run on the calling thread
constexpr std::size_t kWorkerChunk = 8;  // neighbouring files (one folder) a worker takes at once

using LogItem = std::function<void(const FileOperItem&)>;

QString stampNote(const FileOperItem& it)
{
    QString s = platform::resultName(it.outcome.result);
    if (!it.outcome.reason.isEmpty())
        s += QStringLiteral(" (") + it.outcome.reason + QLatin1Char(')');
    if (!it.outcome.finalPath.isEmpty() && it.outcome.finalPath != it.path)
        s += QStringLiteral(" -> ") + it.outcome.finalPath;
    return s;
}

void cancelled(FileOperItem& it)
{
    it.outcome.result = FileResult::Cancelled;
    it.outcome.reason = QStringLiteral("the run was cancelled");
}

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
// planned order, a few neighbours at a time, and each heeds the run's cancel token before its
// next file; this thread writes the log in that order as files end,
// and shows the progress. False when no thread could be started
// (nothing was touched then).
bool deleteSideBySide(FileOperReport& rep, const std::vector<std::size_t>& planned, bool toTrash,
                      int workers, const CancelToken& cancel, const LogItem& logItem)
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
                if (cancel) {
                    cancelled(it);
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
    // A stop signal (batch mode) goes to a thread that does not block it. This thread mostly
    // waits, and on a busy machine a woken waiter may get the processor only after the workers
    // took many more files; blocked here, the signal reaches a worker at its next system call,
    // so the stop request is set before the workers' next file. The workers were started with
    // this thread's mask as it was, so they take the signal.
#ifndef _WIN32
    sigset_t stopSignals, before;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    const bool masked = ::pthread_sigmask(SIG_BLOCK, &stopSignals, &before) == 0;
#endif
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
    }
    for (std::thread& t : threads)
        t.join();
#ifndef _WIN32
    if (masked)
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
    logEnded();
    return true;
}

// Works the planned files one at a time on the calling thread, in the planned order, counting
// each in the progress. Copies (also the copies of moves across file systems)
// are synced to their disks in batches before they count: then the sources of the moves go.
class SerialActor {
public:
    SerialActor(fileoper::Run& run, const LogItem& logItem) : m_run(run), m_log(logItem) {}

    void actOnAll()
    {
        std::int64_t n = 0;
        for (std::size_t k : m_run.planned) {
            FileOperItem& it = m_run.rep.items[k];
            if (m_run.cancel) {
                cancelled(it);
                continue;
            }
            if (m_run.transfer && !targetFolderReady(it)) {
                m_log(it);
                continue;
            }
            if (!actOn(k))
                m_log(it);
            if (m_pendingMoves.size() + m_pendingCopies.size() >= kSyncBatch)
                flush();
            progress().setIndex(++n);
        }
        flush();
    }

private:
    // Makes the target folder when it is missing; false (the item failed) when it cannot be made.
    bool targetFolderReady(FileOperItem& it)
    {
        if (!m_knownFolders.contains(it.targetFolder) && !fileoper::isFolder(it.targetFolder)) {
            if (const int e = platform::makeFolders(it.targetFolder)) {
                it.outcome.result = FileResult::Failed;
                it.outcome.error = e;
                it.outcome.reason = QStringLiteral("cannot make the folder %1: %2")
                                        .arg(it.targetFolder, QString::fromLocal8Bit(std::strerror(e)));
                return false;
            }
        }
        m_knownFolders.insert(it.targetFolder);
        return true;
    }

    // Acts on item k; true when its copy waits for the next sync (it is logged then).
    bool actOn(std::size_t k)
    {
        FileOperItem& it = m_run.rep.items[k];
        const FileOperRequest& q = m_run.q;
        const platform::ContentProof* proof = it.proof ? &*it.proof : nullptr;
        switch (q.op) {
        case fotDelete:
            it.outcome = q.toRecycleBin ? platform::trashFile(it.path, it.stamp, proof)
                                        : platform::deleteFile(it.path, it.stamp, proof);
            return false;
        case fotMove:
            if (sameDevice(it)) {
                it.outcome = platform::moveFile(it.path, it.stamp, it.targetFolder, QString(),
                                                m_targetDev, proof);
                return false;
            }
            it.outcome = platform::copyFile(it.path, it.stamp, it.targetFolder, QString(), false);
            return pendUntilSynced(it, m_pendingMoves, k);
        case fotCopy:
            it.outcome = platform::copyFile(it.path, it.stamp, it.targetFolder, QString(), false);
            return pendUntilSynced(it, m_pendingCopies, k);
        }
        return false;
    }

    static bool pendUntilSynced(const FileOperItem& it, std::vector<std::size_t>& pending,
                                std::size_t k)
    {
        if (!it.outcome.done())
            return false;
        pending.push_back(k);
        return true;
    }

    // Whether a file and its target folder share a file system (a move is then a rename); the
    // folder's device is asked once and kept in m_targetDev for the move.
    bool sameDevice(const FileOperItem& it)
    {
        m_targetDev.reset();
        if (!it.stamp.hasId)
            return platform::sameFileSystem(it.path, it.targetFolder);
        auto f = m_folderDevs.constFind(it.targetFolder);
        if (f == m_folderDevs.cend()) {
            std::uint64_t dev = 0;
            if (!platform::folderDevice(it.targetFolder, dev))
                return platform::sameFileSystem(it.path, it.targetFolder);
            f = m_folderDevs.insert(it.targetFolder, dev);
        }
        m_targetDev = f.value();
        return f.value() == it.stamp.dev;
    }

    // One sync per file system that received copies, then the sources of the moves. The text of
    // the last failure ("" when every sync held).
    QString syncTargets()
    {
        QSet<QString> synced;
        QString failedSync;
        for (const auto* v : {&m_pendingMoves, &m_pendingCopies})
            for (std::size_t k : *v) {
                const QString& f = m_run.rep.items[k].targetFolder;
                if (synced.contains(f))
                    continue;
                synced.insert(f);
                if (const int e = platform::syncFileSystem(f))
                    failedSync = QString::fromLocal8Bit(std::strerror(e));
            }
        return failedSync;
    }

    // A copy that may not be on the disk is dropped again; the source stays.
    static void dropUnsynced(FileOperItem& it, const QString& failedSync)
    {
        FileStamp s;
        if (platform::stampOf(it.outcome.finalPath, s))
            platform::dropCopy(it.outcome.finalPath, s);
        it.outcome.result = FileResult::Failed;
        it.outcome.reason = QStringLiteral("cannot write the copy to the disk: ") + failedSync;
        it.outcome.finalPath.clear();
    }

    void flush()
    {
        if (m_pendingMoves.empty() && m_pendingCopies.empty())
            return;
        const QString failedSync = syncTargets();
        for (std::size_t k : m_pendingMoves) {
            FileOperItem& it = m_run.rep.items[k];
            if (!failedSync.isEmpty()) {
                dropUnsynced(it, failedSync);
            } else {
                it.outcome = platform::finishMove(it.path, it.stamp, it.outcome.finalPath,
                                                  it.proof ? &*it.proof : nullptr);
            }
            m_log(it);
        }
        for (std::size_t k : m_pendingCopies) {
            FileOperItem& it = m_run.rep.items[k];
            if (!failedSync.isEmpty())
                dropUnsynced(it, failedSync);
            m_log(it);
        }
        m_pendingMoves.clear();
        m_pendingCopies.clear();
    }

    fileoper::Run& m_run;
    const LogItem& m_log;
    std::vector<std::size_t> m_pendingMoves; // copied across file systems, sources not yet removed
    std::vector<std::size_t> m_pendingCopies;
    QHash<QString, std::uint64_t> m_folderDevs;
    std::optional<std::uint64_t> m_targetDev; // the last asked folder's device, for the move
    QSet<QString> m_knownFolders;             // target folders seen to exist (or made) in this run
};

} // namespace

namespace fileoper {

// ---- 6. Questions before acting --------------------------------------------------------------

bool ConfirmBeforeActing(Run& run)
{
    const FileOperRequest& q = run.q;
    // A permanent delete is asked about once more.
    if (q.op == fotDelete && !q.toRecycleBin && !q.yesToAll && !run.planned.empty()) {
        const int a = platform::ui().messageBoxDefault(
            QStringLiteral("%1 files will be deleted permanently; they cannot be taken back from "
                           "the trash. Delete them?").arg(run.planned.size()),
            platform::MsgButtons::YesNo, platform::MsgIcon::Exclamation, QString(), platform::ansNo);
        if (a != platform::ansYes)
            return false;
    }
    // Missing target folders: one question unless folder creation or yes to all was chosen.
    if (!run.transfer || q.createFolders || q.yesToAll)
        return true;
    std::vector<FileOperItem>& items = run.rep.items;
    QSet<QString> missing;
    for (std::size_t k : run.planned)
        if (!isFolder(items[k].targetFolder))
            missing.insert(items[k].targetFolder);
    if (missing.isEmpty())
        return true;
    const int a = platform::ui().messageBox(
        QStringLiteral("%1 destination folders do not exist yet. Create them?").arg(missing.size()),
        platform::MsgButtons::YesNo, platform::MsgIcon::Question, QString());
    if (a == platform::ansYes)
        return true;
    for (std::size_t k : run.planned)
        if (missing.contains(items[k].targetFolder)) {
            items[k].outcome.result = FileResult::Failed;
            items[k].outcome.error = ENOENT;
            items[k].outcome.reason = QStringLiteral("the destination folder does not exist");
        }
    run.unplan([&](std::size_t k) { return items[k].outcome.result == FileResult::Failed; });
    return true;
}

// ---- 7. Act ----------------------------------------------------------------------------------

void ActOnFiles(Run& run)
{
    FileOperReport& rep = run.rep;
    // The files folder by folder (path order), which keeps each folder's entries in the caches
    // while its files are worked; the report keeps the list's order.
    std::sort(run.planned.begin(), run.planned.end(), [&](std::size_t a, std::size_t b) {
        return rep.items[a].path < rep.items[b].path;
    });
    rep.ran = true;
    const QString verb = logVerb(run.q);
    run.guard.start(verb + QStringLiteral(" files: [value] of ") + QString::number(run.planned.size()),
                    std::int64_t(run.planned.size()));
    const LogItem logItem = [&](const FileOperItem& it) {
        eventLog().Write(verb + QLatin1Char(' ') + it.path + QStringLiteral(": ") + stampNote(it));
    };
    // The files are worked on a thread of their own while the window handles its events; the
    // window only shows the progress meanwhile.
    platform::WorkRunner runner;
    runner.Run([&] {
        bool worked = false;
        if (run.q.op == fotDelete) {
            const int workers = deleteWorkers(run.q, run.planned.size());
            worked = workers > 1
                     && deleteSideBySide(rep, run.planned, run.q.toRecycleBin, workers, run.cancel,
                                         logItem);
        }
        if (!worked)
            SerialActor(run, logItem).actOnAll();
    });
    run.guard.finish(finalStatusText(rep, run.q.toRecycleBin));
}

// ---- 8. Emptied folders ----------------------------------------------------------------------

void RemoveEmptiedFolders(Run& run)
{
    if (!run.q.removeEmptyDirs || run.q.op == fotCopy)
        return;
    // The direct parents of the files this run moved or deleted, each once, in the list's order.
    QStringList seen;
    QSet<QString> seenSet;
    for (const FileOperItem& it : run.rep.items) {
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
            run.rep.removedFolders << f;
            eventLog().Write(QStringLiteral("Remove empty folder ") + f);
        }
    }
    if (!run.rep.removedFolders.isEmpty())
        platform::ui().messageBox(RemovedFoldersText(run.rep.removedFolders),
                                  platform::MsgButtons::OK, platform::MsgIcon::Information,
                                  QString());
}

// ---- 9. Rows ---------------------------------------------------------------------------------

// One removal of the rows whose files are done (moved or deleted) or gone, by the ids the
// snapshot took; then the same files' rows in every list.
void DropDoneRows(Run& run)
{
    ResultModel& list = run.list;
    QSet<std::uint32_t> drop;
    for (const FileOperItem& it : run.rep.items)
        if (leavesTheList(run, it))
            drop.insert(it.rowId);
    if (!drop.isEmpty()) {
        std::vector<char> rows(std::size_t(list.count()), 0);
        for (std::uint32_t id : drop) {
            const int r = list.rowOfId(id);
            if (r >= 0)
                rows[std::size_t(r)] = 1;
        }
        list.removeRowsIf([&](int r) { return rows[std::size_t(r)] != 0; });
    }
    if (run.env.lists) {
        QStringList removed;
        for (const FileOperItem& it : run.rep.items)
            if (leavesTheList(run, it))
                removed << it.path;
        run.env.lists->AfterFileAction(removed);
    }
}

} // namespace fileoper
