// The stages of a file operation that keep content: the last-copy guard of a delete (the
// question, and the comparison of truncated files) and the content proofs of session rows.

#include "results/fileoper.h"
#include "results/fileoperrun.h"

#include "platform/workrunner.h"
#include "platform/fileprobe.h"
#include "platform/ui.h"
#include "results/resultmodel.h"
#include "search/progress.h"

#include <QHash>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <unistd.h>

using platform::FileResult;
using platform::FileStamp;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kQuestionMax = 10; // groups named in the last-copy question

enum class Prefix { No, Yes, Stopped };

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

// The (device, inode) of the file at path: the listed one when the row knew it (the plan found
// that very inode), else as it is now.
bool identity(const QString& path, const FileStamp& listed, FileStamp& now)
{
    if (listed.hasId) {
        now = listed;
        return true;
    }
    return platform::stampOf(path, now) && now.hasId;
}

// What stays of the groups of the planned files: per group key, whether a present, unchanged,
// unmarked copy stays; and for a list of prefixes, those files of each group with their sizes.
struct Copies {
    struct Longer {
        QString path;
        std::int64_t size;
    };
    QHash<QString, bool> keeps;
    QHash<QString, std::vector<Longer>> longer;
};

Copies findUnmarkedCopies(const fileoper::Run& run)
{
    Copies c;
    // The files this run deletes, by (device, inode): an unmarked row of one of them (the same
    // file listed twice, as a session may hold it, or reached through another path) is no copy
    // that stays. The search lists each file once, so its rows never meet here.
    QSet<QPair<std::uint64_t, std::uint64_t>> going;
    for (std::size_t k : run.planned) {
        c.keeps.insert(run.groupKey[k], false);
        FileStamp now;
        if (identity(run.rep.items[k].path, run.rep.items[k].stamp, now))
            going.insert({now.dev, now.ino});
    }
    // Truncated files: a group is its smallest file with larger files that begin with it, not
    // copies of one another, so a marked file is kept only by an unmarked present file that
    // begins with all of its bytes (compared later).
    const bool prefixes = run.kind.content == ContentClaim::Prefix;
    const ResultModel& list = run.list;
    for (int r = 0; r < list.count(); ++r) {
        if (list.isMarked(r))
            continue;
        const QString key = LastCopyGroupKey(list, run.frame, r);
        auto f = c.keeps.find(key);
        if (f == c.keeps.end() || (f.value() && !prefixes))
            continue;
        const FileStamp s = RowStamp(list, r);
        FileStamp now;
        if (platform::checkFile(list.fullPath(r), s).done()
            && !(identity(list.fullPath(r), s, now) && going.contains({now.dev, now.ino}))) {
            f.value() = true;
            if (prefixes)
                c.longer[key].push_back({list.fullPath(r), list.size(r)});
        }
    }
    return c;
}

// Whether a copy keeps the truncated file of item k: an unmarked present file of its group that
// begins with all of its bytes. Stopped when a cancel request came during the comparison.
Prefix keptByALongerFile(const fileoper::Run& run, const Copies& c, std::size_t k)
{
    const FileOperItem& it = run.rep.items[k];
    for (const Copies::Longer& l : c.longer.value(run.groupKey[k])) {
        if (l.size < it.stamp.size)
            continue;
        const Prefix p = beginsWith(l.path, it.path, it.stamp.size, [&run] { return !run.cancel; });
        if (p != Prefix::No)
            return p;
    }
    return Prefix::No;
}

// The planned files that no unmarked copy keeps, into last. The comparisons of truncated files
// read them on a thread of their own: they show their progress, and a cancel request stops them
// (false: nothing was touched).
bool findLastCopies(fileoper::Run& run, const Copies& c, std::vector<std::size_t>& last)
{
    const bool prefixes = run.kind.content == ContentClaim::Prefix;
    std::int64_t toCompare = 0;
    if (prefixes)
        for (std::size_t k : run.planned)
            toCompare += c.keeps.value(run.groupKey[k]) ? 1 : 0;
    if (toCompare > 0)
        run.guard.start(QStringLiteral("Compare truncated files: [value] of ") + QString::number(toCompare),
                        toCompare);
    bool stopped = false;
    std::int64_t compared = 0;
    // The files are compared on a thread of their own while the window handles its events.
    platform::WorkRunner runner;
    runner.Run([&] {
        for (std::size_t k : run.planned) {
            bool kept = c.keeps.value(run.groupKey[k]);
            if (kept && prefixes) {
                const Prefix p = keptByALongerFile(run, c, k);
                kept = p == Prefix::Yes;
                progress().setIndex(++compared);
                if (p == Prefix::Stopped || run.cancel) {
                    stopped = true;
                    break;
                }
            }
            if (!kept)
                last.push_back(k);
        }
    });
    if (toCompare > 0)
        run.guard.pause();
    return !stopped;
}

// What No keeps of each group named in the question (keptByNo).
QString noKeepsText(const ListKind& kind)
{
    if (kind.lastCopy == LastCopyRule::EachRowAlone)
        return QStringLiteral("No: keep them and delete the rest.");
    if (kind.content == ContentClaim::Prefix)
        return QStringLiteral("No: keep one file of each group (the largest) and delete the rest.");
    return QStringLiteral("No: keep one file of each group (the newest) and delete the rest.");
}

// Whether item a is kept before item b of the same group: the newest, as the marking keeps the
// newest file of a group whose rows are all marked; of truncated files the largest first, the
// only one that can hold the bytes of the others. An unknown time counts as the oldest.
bool keptBefore(const fileoper::Run& run, std::size_t a, std::size_t b)
{
    const FileStamp& x = run.rep.items[a].stamp;
    const FileStamp& y = run.rep.items[b].stamp;
    if (run.kind.content == ContentClaim::Prefix && x.size != y.size)
        return x.size > y.size;
    return x.mtime > y.mtime;
}

// The file No keeps of each group of the last copies: one per group (keptBefore; on a tie the
// first in the list). The items are in list order.
QSet<std::size_t> keptByNo(const fileoper::Run& run, const std::vector<std::size_t>& last)
{
    QHash<QString, std::size_t> best;
    for (std::size_t k : last) {
        auto b = best.find(run.groupKey[k]);
        if (b == best.end())
            best.insert(run.groupKey[k], k);
        else if (keptBefore(run, k, b.value()))
            b.value() = k;
    }
    QSet<std::size_t> kept;
    for (std::size_t k : std::as_const(best))
        kept.insert(k);
    return kept;
}

// The one question about the last copies, naming the first groups; the answer.
int askAboutLastCopies(const fileoper::Run& run, const std::vector<std::size_t>& last)
{
    QSet<QString> named;
    QString names;
    int groups = 0;
    for (std::size_t k : last) {
        const QString& key = run.groupKey[k];
        if (named.contains(key))
            continue;
        named.insert(key);
        if (++groups > kQuestionMax) {
            names += QStringLiteral("and more ...") + kCrLf;
            break;
        }
        names += run.rep.items[k].path + kCrLf;
    }
    const QString text =
        QStringLiteral("Some marked files are the last copies of their groups: no unmarked "
                       "copy of them is left. Delete these files too?")
        + kCrLf + kCrLf + names + kCrLf
        + QStringLiteral("Yes: delete them too.  ") + noKeepsText(run.kind)
        + QStringLiteral("  Cancel: delete nothing.");
    return platform::ui().messageBoxDefault(text, platform::MsgButtons::YesNoCancel,
                                            platform::MsgIcon::Exclamation, QString(),
                                            platform::ansNo);
}

} // namespace

namespace fileoper {

// ---- 4. Last copies --------------------------------------------------------------------------

bool GuardLastCopies(Run& run)
{
    if (run.q.op != fotDelete || run.kind.lastCopy == LastCopyRule::None || run.planned.empty())
        return true;
    const Copies copies = findUnmarkedCopies(run);
    std::vector<std::size_t> last;
    if (!findLastCopies(run, copies, last)) {
        run.guard.finish(QStringLiteral("Cancelled; no file was touched."));
        return false; // every file stays "cancelled"; nothing touched
    }
    if (last.empty())
        return true;
    // A batch run is never asked: it keeps every last copy.
    QSet<std::size_t> keep(last.begin(), last.end());
    if (!run.q.batch) {
        const int a = askAboutLastCopies(run, last);
        if (a == platform::ansCancel || a == platform::ansNone)
            return false; // every file stays "cancelled"; nothing touched
        if (a == platform::ansYes)
            return true;
        keep = keptByNo(run, last);
    }
    for (std::size_t k : keep) {
        FileOperItem& it = run.rep.items[k];
        it.outcome.result = FileResult::LastCopy;
        it.outcome.reason = QStringLiteral("the last copy of its group");
        // The files of its group that go are confirmed against it where a proof is due.
        if (run.proofs)
            run.proofKeepers[run.groupKey[k]].push_back({it.path, it.stamp});
    }
    run.unplan([&](std::size_t k) { return keep.contains(k); });
    return true;
}

// ---- 5. Content proofs -----------------------------------------------------------------------

// Rows of a loaded session: each file is removed only once its content is confirmed against a
// present, unmarked member of its group (the layer compares them through the handles it acts
// through). A file whose group has present members but none that holds its content stays, as
// changed. A file whose group has none left (a last copy the user chose to delete, or a whole
// group moved) goes without.
void ProveSessionContent(Run& run)
{
    if (!run.proofs || run.planned.empty())
        return;
    const bool prefix = run.kind.content == ContentClaim::Prefix;
    QHash<QString, bool> present; // keeper path -> there and unchanged
    // The files are looked at and compared on a thread of their own while the window handles
    // its events.
    platform::WorkRunner runner;
    runner.Run([&] {
        for (std::size_t k : run.planned) {
            FileOperItem& it = run.rep.items[k];
            bool anyPresent = false;
            for (const Keeper& c : run.proofKeepers.value(run.groupKey[k])) {
                if (c.path == it.path)
                    continue;
                auto p = present.find(c.path);
                if (p == present.end())
                    p = present.insert(c.path, platform::checkFile(c.path, c.stamp).done());
                if (!p.value())
                    continue;
                anyPresent = true;
                const bool sizeFits = prefix ? c.stamp.size >= it.stamp.size : c.stamp.size == it.stamp.size;
                // A truncated file is kept by a larger file only when that one begins with all of
                // it: look first, so that the proof names a file that can hold.
                if (!sizeFits
                    || (prefix
                        && beginsWith(c.path, it.path, it.stamp.size, [&run] { return !run.cancel; })
                               != Prefix::Yes))
                    continue;
                it.proof = platform::ContentProof{c.path, c.stamp, prefix};
                break;
            }
            if (anyPresent && !it.proof) {
                it.outcome.result = FileResult::Changed;
                it.outcome.reason = QStringLiteral("no unmarked file of its group holds its content");
            }
        }
    });
    run.unplan([&](std::size_t k) { return run.rep.items[k].outcome.result == FileResult::Changed; });
}

} // namespace fileoper
