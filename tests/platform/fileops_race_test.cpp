// A folder of the searched tree is swapped for a link to a folder outside the tree in a tight
// loop (renameat2 with RENAME_EXCHANGE on another thread) while the layer deletes, trashes,
// moves or copies the 2,000 files in it. Afterwards every file outside is byte for byte as it
// was, and each outcome matches the disk: a file reported done was acted on in the tree, any
// other stays in the tree untouched. Each operation runs with stamps as a search gives them
// (file and folder identity) and as a session file without identities gives them, and with the
// folder handles kept between files and opened afresh for every file; every other round opens
// folders one level at a time instead of with openat2. Deletes and trash runs work on four
// threads side by side, as large runs do.
//
// Last, stamps taken while the swap goes on.
//
// VARNELO_RACE_ROUNDS sets the number of rounds (2 by default; 20 for a long run by hand).

#include <gtest/gtest.h>

#include "platform/fileops.h"
#include "platform/fileopsfolder.h"
#include "fileops_swapfixture.h"
#include "support/casename.h"
#include "support/fsfixture.h"
#include "support/tempdir.h"

#include <QMap>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace platform;
using testing_support::ChildResult;

namespace {

enum class RaceOp { Delete, Trash, Move, Copy };

struct RaceCase {
    const char* name;
    RaceOp op;
};
void PrintTo(const RaceCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

const RaceCase kRaces[] = {
    {"delete", RaceOp::Delete},
    {"trash", RaceOp::Trash},
    {"move", RaceOp::Move},
    {"copy", RaceOp::Copy},
};

constexpr std::size_t kFiles = 2000;

int rounds()
{
    const int n = qEnvironmentVariableIntValue("VARNELO_RACE_ROUNDS");
    return n > 0 ? n : 2;
}

FileOutcome act(RaceOp op, const QString& path, const FileStamp& s, const QString& dest)
{
    switch (op) {
    case RaceOp::Delete: return deleteFile(path, s);
    case RaceOp::Trash: return trashFile(path, s);
    case RaceOp::Move: return moveFile(path, s, dest);
    case RaceOp::Copy: return copyFile(path, s, dest, QString(), false);
    }
    return FileOutcome();
}

// Whether the outcome of file i matches the disk; "" when it does.
QString checkOne(RaceOp op, const swap_fixture::Fixture& f, std::size_t i, const FileOutcome& o)
{
    using swap_fixture::exists;
    using swap_fixture::readBytes;
    const QByteArray in = f.inside(i);
    const QByteArray want = swap_fixture::Fixture::insideBytes(i);
    const bool there = exists(in) && readBytes(in) == want;
    const QString name = visibleText(f.insidePath(i));
    if (o.result != FileResult::Done && o.result != FileResult::Changed)
        return QStringLiteral("%1: %2 (%3)").arg(name, resultName(o.result), o.reason);
    if (o.result == FileResult::Changed || op == RaceOp::Copy) {
        if (!there)
            return QStringLiteral("%1: %2, but it left the tree").arg(name, resultName(o.result));
    } else if (exists(in)) {
        return QStringLiteral("%1: done, but it is still in the tree").arg(name);
    }
    if (o.done() && op != RaceOp::Delete && readBytes(toNative(o.finalPath)) != want)
        return QStringLiteral("%1: done, but %2 does not hold its bytes").arg(name, visibleText(o.finalPath));
    return QString();
}

// One run over kFiles files while the swapper works. changed counts the files the swap stopped.
QString runOnce(RaceOp op, const QByteArray& root, bool identities, bool fresh, int& changed)
{
    swap_fixture::Fixture f;
    f.root = root;
    if (::mkdir(root.constData(), 0755) != 0 || !f.build(kFiles))
        return QStringLiteral("cannot build the fixture");
    const QString dest = fromNative(root + "/dest");
    ::mkdir(toNative(dest).constData(), 0755);
    std::vector<FileStamp> stamps;
    for (std::size_t i = 0; i < kFiles; ++i)
        stamps.push_back(f.stamp(i, identities));
    forgetFolderHandles();

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        while (!stop.load(std::memory_order_relaxed))
            if (swap_fixture::exchange(f.sub(), f.lnk()) == 0)
                swaps.fetch_add(1, std::memory_order_relaxed);
    });
    // The work starts once the swapper is running, so that a busy machine cannot leave the
    // whole run without a swap.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (swaps.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    std::vector<FileOutcome> outcomes(kFiles);
    const int workers = op == RaceOp::Delete || op == RaceOp::Trash ? 4 : 1;
    auto work = [&](int w) {
        for (std::size_t i = std::size_t(w); i < kFiles; i += std::size_t(workers)) {
            if (fresh)
                forgetFolderHandles();
            outcomes[i] = act(op, f.insidePath(i), stamps[i], dest);
        }
    };
    std::vector<std::thread> others;
    for (int w = 1; w < workers; ++w)
        others.emplace_back(work, w);
    work(0);
    for (std::thread& t : others)
        t.join();
    stop = true;
    swapper.join();
    f.restore();

    QStringList faults;
    if (swaps.load() == 0)
        faults << QStringLiteral("the folder was never swapped");
    const QString outside = f.outsideFaults();
    if (!outside.isEmpty())
        faults << outside;
    QMap<QString, int> reasons;
    for (std::size_t i = 0; i < kFiles && faults.size() < 12; ++i) {
        const QString e = checkOne(op, f, i, outcomes[i]);
        if (!e.isEmpty())
            faults << e;
        changed += outcomes[i].result == FileResult::Changed ? 1 : 0;
        if (outcomes[i].result == FileResult::Changed)
            ++reasons[outcomes[i].reason];
    }
    if (qEnvironmentVariableIsSet("VARNELO_TEST_VERBOSE"))
        for (auto it = reasons.begin(); it != reasons.end(); ++it)
            fprintf(stderr, "  %d: %s\n", it.value(), qPrintable(it.key()));
    return faults.join(QLatin1Char('\n'));
}

class FileOpsRace : public ::testing::TestWithParam<RaceCase> {};

} // namespace

TEST_P(FileOpsRace, NothingOutsideTheTreeIsTouched)
{
    const RaceCase& c = GetParam();
    testing_support::TempTree t;
    const ChildResult r = testing_support::runInChild([&]() -> QString {
        const QString home = t.mkdir(QStringLiteral("home"));
        qputenv("HOME", toNative(home));
        qputenv("XDG_DATA_HOME", toNative(home + QStringLiteral("/.local/share")));
        QStringList faults;
        int changedFresh = 0;
        // On a busy machine the swap may miss every operation of the set rounds: a few more
        // rounds are run until it has met one.
        for (int round = 0; round < rounds() || (changedFresh == 0 && round < rounds() + 6);
             ++round) {
            fileops_detail::setUseOpenat2(round % 2 == 0);
            for (const bool identities : {true, false}) {
                for (const bool fresh : {false, true}) {
                    const QByteArray root = toNative(t.path()) + "/r" + QByteArray::number(round)
                                            + (round % 2 ? "-levels" : "")
                                            + (identities ? "-ids" : "-noids")
                                            + (fresh ? "-fresh" : "-kept");
                    int changed = 0;
                    const QString e = runOnce(c.op, root, identities, fresh, changed);
                    if (!e.isEmpty())
                        faults << QString::fromLatin1(root) + QStringLiteral(":\n") + e;
                    if (fresh)
                        changedFresh += changed;
                    if (qEnvironmentVariableIsSet("VARNELO_TEST_VERBOSE"))
                        fprintf(stderr, "%s %s: %d of %zu stopped by the swap\n", c.name,
                                root.constData(), changed, kFiles);
                }
            }
        }
        fileops_detail::setUseOpenat2(true);
        // Handles opened afresh for every file meet the swapped folder now and then.
        if (changedFresh == 0)
            faults << QStringLiteral("the swap never met an operation");
        testing_support::removeContents(t.path()); // names that are not UTF-8 too
        return faults.join(QLatin1Char('\n'));
    });
    if (r.kind == ChildResult::Skipped)
        GTEST_SKIP() << r.text.toStdString();
    EXPECT_EQ(r.kind, ChildResult::Ok) << c.name << ":\n" << r.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, FileOpsRace, ::testing::ValuesIn(kRaces), testing_support::CaseName());

// A stamp taken while the folder and the link are swapped: either the listed file's stamp, with
// the identity of the folder it lies in, or none; never that of the file of the same name behind
// the link.
TEST(FileOpsRaceStamp, NeverTakenBehindTheLink)
{
    testing_support::TempTree t;
    const ChildResult r = testing_support::runInChild([&]() -> QString {
        constexpr std::size_t kStamped = 500;
        swap_fixture::Fixture f;
        f.root = toNative(t.path());
        if (!f.build(kStamped))
            return QStringLiteral("cannot build the fixture");
        struct stat folder;
        if (::stat(f.sub().constData(), &folder) != 0)
            return QStringLiteral("cannot look at the folder");
        std::vector<ino_t> inodes;
        for (std::size_t i = 0; i < kStamped; ++i) {
            struct stat st;
            if (::lstat(f.inside(i).constData(), &st) != 0)
                return QStringLiteral("cannot look at a file");
            inodes.push_back(st.st_ino);
        }
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            while (!stop.load(std::memory_order_relaxed))
                swap_fixture::exchange(f.sub(), f.lnk());
        });
        QStringList faults;
        int taken = 0, refused = 0;
        for (int round = 0; round < 2 * rounds() && faults.size() < 10; ++round) {
            fileops_detail::setUseOpenat2(round % 2 == 0);
            for (std::size_t i = 0; i < kStamped && faults.size() < 10; ++i) {
                FileStamp s;
                if (!stampOf(f.insidePath(i), s)) {
                    ++refused;
                    continue;
                }
                ++taken;
                if (s.ino != std::uint64_t(inodes[i]) || s.folderIno != std::uint64_t(folder.st_ino)
                    || s.folderDev != std::uint64_t(folder.st_dev))
                    faults << QStringLiteral("%1: the stamp of another file or folder")
                                  .arg(visibleText(f.insidePath(i)));
            }
        }
        stop = true;
        swapper.join();
        fileops_detail::setUseOpenat2(true);
        f.restore();
        // Both must happen, or the swap never met a stamp.
        if (taken == 0 || refused == 0)
            faults << QStringLiteral("%1 stamps taken, %2 refused").arg(taken).arg(refused);
        testing_support::removeContents(t.path());
        return faults.join(QLatin1Char('\n'));
    });
    if (r.kind == ChildResult::Skipped)
        GTEST_SKIP() << r.text.toStdString();
    EXPECT_EQ(r.kind, ChildResult::Ok) << r.text.toStdString();
}
