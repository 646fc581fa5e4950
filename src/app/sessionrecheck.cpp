/*
 * Compares each result row of a loaded session with its file on disk and thins the lists by the
 * outcome. First, the rows of all lists are grouped by folder, with each row packed as list index
 * and row index in one 64-bit value. Worker threads then take groups one at a time from a shared
 * atomic counter. Each worker opens a group's folder once and stats each name in it, writing a
 * Look for each row. Every row belongs to exactly one group, so no two threads write the same
 * Look. When the workers are done, the calling thread applies the verdicts: unchanged rows stay
 * with their new mtime, dev and ino, gone rows are counted and dropped, and changed rows become
 * read-error rows.
 */
#include "app/sessionrecheck.h"
#include "platform/nativepath.h"

#include "results/rowtext.h"
#include "search/workerpool.h"
#include "app/localtimetext.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Verdict : std::uint8_t { Unchanged, Gone, Changed };

struct Look {
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    Verdict verdict = Unchanged;
    // Stays false when the stat failed or the folder was missing. A Changed row without it keeps
    // its saved size and date.
    bool measured = false; // size and mtime hold what was found now
};

struct FolderGroup {
    const QString* folder;
    // The list index sits in the high 32 bits and the row index in the low 32 bits; lookAtFolder
    // splits them the same way.
    std::vector<std::uint64_t> rows; // list << 32 | row
};

bool sameDateText(LocalTimeText& clock, std::int64_t saved, std::int64_t now)
{
    // A saved kNoDate never matches, so such a row is always judged Changed. Otherwise two dates
    // count as the same when they are equal or when the clock gives the same localSecs for both.
    if (saved == kNoDate)
        return false;
    return saved == now || clock.localSecs(saved) == clock.localSecs(now);
}

void judge(const struct stat& st, const ResultRowRec& r, LocalTimeText& clock, Look& look)
{
    look.measured = true;
    look.size = st.st_size;
    look.mtime = st.st_mtime;
    look.dev = st.st_dev;
    look.ino = st.st_ino;
    // Only a regular file with the saved size and a matching date stays Unchanged. A file that
    // became a folder, a device or a link is Changed even if its size matches.
    const bool same = S_ISREG(st.st_mode) && std::int64_t(st.st_size) == r.size
                      && sameDateText(clock, r.modified, st.st_mtime);
    look.verdict = same ? Unchanged : Changed;
}

void lookAtFolder(const FolderGroup& g, const SessionData& data,
                  std::array<std::vector<Look>, kSessionLists>& looks, LocalTimeText& clock)
{
    const QByteArray folder = platform::toNative(*g.folder);
    // The folder is opened once as a base for fstatat, so the folder path is not resolved again
    // for every name in it.
    const int dfd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int openErr = dfd < 0 ? errno : 0;
    for (std::uint64_t packed : g.rows) {
        const std::size_t k = std::size_t(packed >> 32), i = std::size_t(packed & 0xffffffffu);
        const ResultRowBlock& rows = data.lists[k].rows;
        const ResultRowRec& r = rows.rows[i];
        Look& look = looks[k][i];
        // A folder that does not exist, or is not a folder, makes every row in it Gone. Any other
        // open error falls through to an lstat on the joined path for each row.
        if (dfd < 0 && (openErr == ENOENT || openErr == ENOTDIR)) {
            look.verdict = Gone;
            continue;
        }
        const QByteArray name = platform::toNative(rows.name(i));
        struct stat st {};
        // Both AT_SYMLINK_NOFOLLOW and lstat look at a final symbolic link itself, so a link that
        // replaced a file is seen as a link and judged Changed.
        const int rc = dfd >= 0 ? ::fstatat(dfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW)
                                : ::lstat((folder + name).constData(), &st);
        if (rc == 0)
            judge(st, r, clock, look);
        else
            look.verdict = (errno == ENOENT || errno == ENOTDIR) ? Gone : Changed;
    }
    if (dfd >= 0)
        ::close(dfd);
}

} // namespace

bool RecheckSessionRows(SessionData& data, SessionRecheck& out,
                        const std::function<bool(qint64 done, qint64 total)>& waitStep)
{
    // Rows grouped by folder: each list's block holds each folder once.
    std::vector<FolderGroup> groups;
    std::array<std::vector<Look>, kSessionLists> looks;
    for (int k = 0; k < kSessionLists; ++k) {
        const ResultRowBlock& rows = data.lists[std::size_t(k)].rows;
        looks[std::size_t(k)].resize(rows.size());
        // groupOf maps each folder index of this list to its group, so a folder gets one group per
        // list even when its rows are scattered. A folder shared by two lists gets two groups.
        std::vector<std::size_t> groupOf(rows.folders.size(), SIZE_MAX);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::size_t& g = groupOf[rows.rows[i].folder];
            if (g == SIZE_MAX) {
                g = groups.size();
                groups.push_back({&rows.folder(i), {}});
            }
            groups[g].rows.push_back(std::uint64_t(k) << 32 | i);
        }
    }

    qint64 total = 0;
    for (const FolderGroup& g : groups)
        total += qint64(g.rows.size());
    // next hands out group indexes to the workers, done counts the rows looked at for the progress
    // callback, and stop ends each worker after its current group.
    std::atomic<std::size_t> next{0};
    std::atomic<qint64> done{0};
    std::atomic<bool> stop{false};
    bool cancelled = false;
    auto work = [&] {
        // Each worker builds its own LocalTimeText and passes it to every folder it looks at, so
        // no instance is used by two threads.
        LocalTimeText clock;
        for (;;) {
            if (stop.load(std::memory_order_relaxed))
                return;
            const std::size_t g = next.fetch_add(1);
            if (g >= groups.size())
                return;
            lookAtFolder(groups[g], data, looks, clock);
            done.fetch_add(qint64(groups[g].rows.size()), std::memory_order_relaxed);
        }
    };
    auto step = [&] {
        // After the first false from waitStep, cancelled and stop are set and waitStep is not
        // called again.
        if (!cancelled && waitStep && !waitStep(done.load(std::memory_order_relaxed), total)) {
            cancelled = true;
            stop = true;
        }
    };
    searchWorkers().Run(work, step);
    // A final call with done equal to total lets the caller show the full count and still cancel.
    // Only after this do the looks hold a verdict for every row.
    if (cancelled || (waitStep && !waitStep(total, total)))
        return false;

    // A file changed in several lists is one read error, listed once as a search lists it.
    QSet<QString> errorFiles;
    for (int k = 0; k < kSessionLists; ++k) {
        ResultRowBlock& rows = data.lists[std::size_t(k)].rows;
        const auto& lk = looks[std::size_t(k)];
        // keep marks the rows to retain. keepRows runs only when some row was dropped, so a list
        // whose rows are all unchanged keeps its block and only gets updated fields.
        std::vector<std::uint8_t> keep(rows.size(), 0);
        bool all = true;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ResultRowRec& r = rows.rows[i];
            switch (lk[i].verdict) {
            case Unchanged:
                r.modified = lk[i].mtime;
                // The file as found now, so that later operations check they meet that file.
                r.dev = lk[i].dev;
                r.ino = lk[i].ino;
                keep[i] = 1;
                break;
            case Gone:
                all = false;
                ++out.gone;
                break;
            case Changed: {
                all = false;
                const QString path = rows.fullPath(i);
                // The full path decides duplicates across all lists. A file found changed in two
                // lists gives one read-error row and one count, but its rows still leave both
                // lists.
                if (errorFiles.contains(path))
                    break;
                errorFiles.insert(path);
                ++out.changed;
                ResultModel::RowData e;
                e.name = rows.name(i).toString();
                e.folder = rows.folder(i);
                e.group = -3;
                e.marked = false;
                e.size = r.size;
                e.modified = r.modified;
                // The row's saved size and date are used unless the stat succeeded; then the size
                // and date found now are shown instead.
                if (lk[i].measured) {
                    e.size = lk[i].size;
                    e.modified = lk[i].mtime;
                }
                out.readErrors.push_back(std::move(e));
                break;
            }
            }
        }
        if (!all)
            rows.keepRows(keep);
    }
    return true;
}
