// Batch mode end to end, the real program without a display in a private home: a stop signal
// that comes while its worker threads delete, and a settings store that is a FIFO.

#include <gtest/gtest.h>

#include "search/eventlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

class BatchStopE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_home = m_root.path() + QStringLiteral("/home");
        QDir().mkpath(m_home + QStringLiteral("/run"));
        QFile::setPermissions(m_home + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // groups pairs of same-content files: t/a/fN.txt (older, marked) and t/b/fN.txt.
    void makeTree(int groups)
    {
        QDir().mkpath(tree(QStringLiteral("a")));
        QDir().mkpath(tree(QStringLiteral("b")));
        for (int i = 0; i < groups; ++i) {
            const QByteArray content = "content of group " + QByteArray::number(i);
            for (const char* side : {"a", "b"}) {
                QFile f(tree(QStringLiteral("%1/f%2.txt").arg(QLatin1String(side)).arg(i)));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(content);
                f.flush();
                f.setFileTime(QDateTime::fromSecsSinceEpoch(side[0] == 'a' ? 1600000000 : 1700000000),
                              QFileDevice::FileModificationTime);
            }
        }
    }
    QString tree(const QString& rel) const { return m_root.path() + QStringLiteral("/t/") + rel; }

    void writeBatch(const QByteArray& removal)
    {
        QFile f(m_root.path() + QStringLiteral("/batch.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Id]\nFile Type=Varnelo Batch\nVersion=3.1\n[Search Options]\nZero Size=no\nSame File Name=no\n"
                "Portions=no\n[Search Path]\nPath1=" + QFile::encodeName(m_root.path())
                + "/t/*.*;Yes;;;;Yes;No\n[Zovir Ozovuz - Duplicates]\nDate=older\n" + removal);
    }

    // Starts the program on batch.ini, its standard error into the file err.
    pid_t start()
    {
        std::vector<QByteArray> env;
        for (char** e = environ; *e; ++e) {
            const QByteArray v(*e);
            if (!v.startsWith("DISPLAY=") && !v.startsWith("WAYLAND_DISPLAY=") && !v.startsWith("QT_QPA_PLATFORM=")
                && !v.startsWith("HOME=") && !v.startsWith("XDG_"))
                env.push_back(v);
        }
        const QByteArray h = QFile::encodeName(m_home);
        for (const QByteArray& v : {"HOME=" + h, "XDG_CONFIG_HOME=" + h + "/.config",
                                    "XDG_DATA_HOME=" + h + "/.local/share", "XDG_CACHE_HOME=" + h + "/.cache",
                                    "XDG_RUNTIME_DIR=" + h + "/run"})
            env.push_back(v);
        std::vector<char*> envp;
        for (QByteArray& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        QByteArray program(VARNELO_BINARY);
        QByteArray arg = "/batch:" + QFile::encodeName(m_root.path()) + "/batch.ini";
        char* argv[] = {program.data(), arg.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const QByteArray err = QFile::encodeName(errPath());
        posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        if (posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    QString errPath() const { return m_root.path() + QStringLiteral("/stderr.txt"); }
    QString log() const
    {
        QFile f(errPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    // Waits for the program's end (at most about 60 s; then it is killed). The exit code, or -1.
    static int waitExit(pid_t pid)
    {
        for (int i = 0; i < 6000; ++i) {
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            ::usleep(10000);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }

    QTemporaryDir m_root;
    QString m_home;
};

int countGone(const QString& folder, int groups)
{
    int gone = 0;
    for (int i = 0; i < groups; ++i)
        gone += QFileInfo::exists(folder + QStringLiteral("/f%1.txt").arg(i)) ? 0 : 1;
    return gone;
}

// SIGTERM as the worker threads delete: the program is stopped (SIGSTOP) right after the first
// file goes, the signal is sent, and the program goes on. The signal takes effect when its
// handler runs on the thread the system picks; the workers then start no further file (the
// in-process table in batch_test.cpp checks that call by call). Here, where the handler's thread
// may wait for a processor on a busy machine while the workers run, far fewer files may go
// after the signal than were left (when the workers did not read the stop request themselves,
// every file went); the exit code is 4 and the counts are those of the files left.
TEST_F(BatchStopE2E, AStopSignalDuringAThreadedDeleteLeavesTheRest)
{
    constexpr int kGroups = 2000;
    makeTree(kGroups);
    writeBatch("[Removal]\nAction=delete\nDestination=delete permanently\nResponse Yes to All=yes\n");
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(tree(QStringLiteral("a"))).constData(), IN_DELETE), 0);
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    pollfd pfd{watch, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, 60000);
    ::close(watch);
    if (ready != 1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        FAIL() << "no file was deleted within 60 s:\n" << log().toStdString();
    }
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    const int goneAtSignal = countGone(tree(QStringLiteral("a")), kGroups);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    const int rc = waitExit(pid);
    const QString text = log();
    const int gone = countGone(tree(QStringLiteral("a")), kGroups);
    if (kGroups - goneAtSignal < 100)
        GTEST_SKIP() << goneAtSignal << " files were deleted before the program could be stopped";
    EXPECT_EQ(rc, 4) << text.toStdString();
    EXPECT_LT(gone - goneAtSignal, (kGroups - goneAtSignal) / 2) << goneAtSignal << " files were gone at the signal";
    EXPECT_EQ(countGone(tree(QStringLiteral("b")), kGroups), 0);
    EXPECT_TRUE(text.contains(QStringLiteral("end: exit code 4; marked %1, handled %2, not handled %3")
                                  .arg(kGroups)
                                  .arg(gone)
                                  .arg(kGroups - gone)))
        << text.toStdString();
}

// The event log is a FIFO, a folder or a link to a device: it is not opened (a FIFO was waited on
// until some reader came), the run goes on without it.
TEST_F(BatchStopE2E, AnEventLogThatIsNoRegularFileIsNotWaitedOn)
{
    const QString log = m_home + QStringLiteral("/.local/share/Varnelo/Varnelo.log");
    QDir().mkpath(QFileInfo(log).absolutePath());
    const QByteArray p = QFile::encodeName(log);
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        ::unlink(p.constData());
        ::rmdir(p.constData());
        ASSERT_EQ(kind == 0 ? ::mkfifo(p.constData(), 0600)
                            : kind == 1 ? ::mkdir(p.constData(), 0700) : ::symlink("/dev/null", p.constData()),
                  0);
        struct stat before {};
        ASSERT_EQ(::lstat(p.constData(), &before), 0);
        EventLog e;
        EXPECT_FALSE(e.Open(log));
        e.Write(QStringLiteral("nothing"));
        struct stat after {};
        ASSERT_EQ(::lstat(p.constData(), &after), 0);
        EXPECT_EQ(before.st_mode, after.st_mode);
    }
    ::unlink(p.constData());
    ASSERT_EQ(::mkfifo(p.constData(), 0600), 0);
    makeTree(3);
    writeBatch("");
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitExit(pid), 0) << this->log().toStdString();
    EXPECT_TRUE(this->log().contains(QStringLiteral("Batch: end: exit code 0"))) << this->log().toStdString();
}

// The options store is a FIFO: the run neither waits for a writer at the start nor at the exit,
// says once why the options are the defaults, and leaves the FIFO as it is.
TEST_F(BatchStopE2E, AFifoAsTheOptionsStoreNeitherHangsNorIsReplaced)
{
    makeTree(3);
    writeBatch("");
    const QString store = m_home + QStringLiteral("/.config/Varnelo/Varnelo.ini");
    QDir().mkpath(QFileInfo(store).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(store).constData(), 0600), 0);
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    const int rc = waitExit(pid);
    const QString text = log();
    EXPECT_EQ(rc, 0) << text.toStdString();
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Batch: The options file .* is not used \\(it is a FIFO"))),
              1)
        << text.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(store).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(countGone(tree(QStringLiteral("a")), 3), 0);
}

} // namespace
