// A process killed in the middle of a file operation loses nothing: a cross-device move and a
// copy are killed at every step the layer takes (each system call), a trash run (one thread or
// several side by side) at random points. After every kill each original content still exists
// whole, nothing that was there before changed, and the only leftovers are hidden temporary
// names.

#include <gtest/gtest.h>

#include "platform/fileops.h"
#include "support/fsfixture.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <csignal>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using testing_support::ChildResult;
using testing_support::Snapshot;

namespace {

void killSelf() { ::kill(::getpid(), SIGKILL); }

QByteArray bytes(int seed, int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed * 7 + i / 113) & 0xff);
    return b;
}

void writeFile(const QString& p, const QByteArray& b)
{
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(b);
}

// Runs step in a grandchild; true when it ran to its end, false when it was killed.
bool runKilled(const std::function<void()>& step)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        step();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status);
}

// Every new file is a complete copy of one of the originals, a hidden temporary name or a
// trash record.
QString checkLeftovers(const Snapshot& before, const Snapshot& after)
{
    static const QRegularExpression temp(QStringLiteral("/\\.[^/]*\\.varnelo-[a-z0-9]{6}$"));
    QSet<QByteArray> originals;
    for (const QByteArray& b : before)
        originals.insert(b);
    QStringList faults;
    for (auto it = after.begin(); it != after.end(); ++it) {
        // Trash records (and the trash's own temporary records) hold no user data.
        if (before.contains(it.key()) || it.key().contains(QLatin1String("/Trash/info/")))
            continue;
        if (temp.match(it.key()).hasMatch())
            continue;
        if (!originals.contains(it.value()))
            faults << QStringLiteral("partial or foreign file %1").arg(it.key());
    }
    return faults.join(QLatin1Char('\n'));
}

// Kills a move or copy across devices at every step; withTmpFile false: named temporary files.
QString killEveryStep(testing_support::TempTree& t, bool move, bool withTmpFile)
{
    const QString dest = t.abs(QStringLiteral("dest"));
    const QString e = testing_support::mountTmpfs(dest, 8192);
    if (!e.isEmpty())
        return QStringLiteral("SKIP: ") + e;
    const QString src = t.abs(QStringLiteral("src/f.txt"));
    const QByteArray content = bytes(1, 600 * 1024);
    QStringList faults;
    int killed = 0;
    for (int step = 1; step < 500; ++step) {
        // A fresh fixture: the file, and its name taken at the destination.
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        QFile::remove(src);
        writeFile(src, content);
        writeFile(dest + QStringLiteral("/f.txt"), "already here");
        FileStamp stamp;
        if (!stampOf(src, stamp))
            return QStringLiteral("no stamp");
        const Snapshot before = testing_support::snapshot({t.abs(QStringLiteral("src")), dest});
        const bool finished = runKilled([&] {
            CountingHook hook;
            hook.stopAt = step;
            hook.onStop = &killSelf;
            if (!withTmpFile) {
                hook.failOp = SysOp::Open;
                hook.failAt = 2; // the unnamed temporary file
                hook.failError = EOPNOTSUPP;
            }
            setSysHook(&hook);
            if (move) {
                const FileOutcome o = copyFile(src, stamp, dest, QString(), false);
                if (o.done() && syncFileSystem(dest) == 0)
                    finishMove(src, stamp, o.finalPath);
            } else {
                copyFile(src, stamp, dest);
            }
            setSysHook(nullptr);
        });
        const Snapshot after = testing_support::snapshot({t.abs(QStringLiteral("src")), dest});
        QStringList allowed;
        if (move && finished)
            allowed << src; // moved: its content is checked below
        QString f = testing_support::checkNothingLost(before, after, allowed);
        const QString l = checkLeftovers(before, after);
        if (!l.isEmpty())
            f += (f.isEmpty() ? QString() : QStringLiteral("\n")) + l;
        bool whole = false;
        for (const QByteArray& b : after)
            whole = whole || b == content;
        if (!whole)
            f += QStringLiteral("\nthe content is nowhere whole");
        if (!f.isEmpty())
            faults << QStringLiteral("step %1%2:\n%3").arg(step).arg(finished ? " (finished)" : "").arg(f);
        if (finished)
            break;
        ++killed;
    }
    if (killed < 8)
        faults << QStringLiteral("only %1 steps were killed").arg(killed);
    return faults.join(QLatin1Char('\n'));
}

} // namespace

TEST(FileOpsKill, MoveAcrossDevicesKilledAtEveryStep)
{
    for (bool tmp : {true, false}) {
        testing_support::TempTree t;
        const ChildResult r = testing_support::runInChild([&] { return killEveryStep(t, true, tmp); });
        if (r.kind == ChildResult::Skipped)
            GTEST_SKIP() << r.text.toStdString();
        EXPECT_EQ(r.kind, ChildResult::Ok) << (tmp ? "O_TMPFILE" : "named temporary file") << "\n"
                                           << r.text.toStdString();
    }
}

TEST(FileOpsKill, CopyKilledAtEveryStep)
{
    for (bool tmp : {true, false}) {
        testing_support::TempTree t;
        const ChildResult r = testing_support::runInChild([&] { return killEveryStep(t, false, tmp); });
        if (r.kind == ChildResult::Skipped)
            GTEST_SKIP() << r.text.toStdString();
        EXPECT_EQ(r.kind, ChildResult::Ok) << (tmp ? "O_TMPFILE" : "named temporary file") << "\n"
                                           << r.text.toStdString();
    }
}

TEST(FileOpsKill, TrashRunKilledAtRandomPoints)
{
    testing_support::TempTree t;
    const ChildResult r = testing_support::runInChild([&]() -> QString {
        const QString home = t.mkdir(QStringLiteral("home"));
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
        QRandomGenerator rng(20261216);
        QStringList faults;
        constexpr int kFiles = 40;
        for (int round = 0; round < 12; ++round) {
            QDir(t.abs(QStringLiteral("src"))).removeRecursively();
            QStringList paths;
            for (int i = 0; i < kFiles; ++i) {
                // Same names in two folders, so that the trash has to number them.
                const QString p = t.abs(QStringLiteral("src/%1/n%2.dat").arg(i % 2).arg(i / 2));
                writeFile(p, bytes(round * 100 + i, 2000 + i));
                paths << p;
            }
            const Snapshot before = testing_support::snapshot({t.path()});
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Every other round four threads trash side by side, as a large delete runs.
                const int threads = round % 2 ? 4 : 1;
                auto work = [&](int w) {
                    for (int i = w; i < paths.size(); i += threads) {
                        FileStamp s;
                        if (stampOf(paths[i], s))
                            trashFile(paths[i], s);
                    }
                };
                std::vector<std::thread> ts;
                for (int w = 1; w < threads; ++w)
                    ts.emplace_back(work, w);
                work(0);
                for (std::thread& x : ts)
                    x.join();
                ::_exit(0);
            }
            ::usleep(useconds_t(rng.bounded(4000)));
            ::kill(pid, SIGKILL);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            const Snapshot after = testing_support::snapshot({t.path()});
            QString f = testing_support::checkNothingLost(before, after, {});
            const QString l = checkLeftovers(before, after);
            if (!l.isEmpty())
                f += QStringLiteral("\n") + l;
            if (!f.isEmpty())
                faults << QStringLiteral("round %1:\n%2").arg(round).arg(f);
        }
        return faults.join(QLatin1Char('\n'));
    });
    if (r.kind == ChildResult::Skipped)
        GTEST_SKIP() << r.text.toStdString();
    EXPECT_EQ(r.kind, ChildResult::Ok) << r.text.toStdString();
}
