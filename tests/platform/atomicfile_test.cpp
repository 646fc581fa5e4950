/*
 * Checks that AtomicFile replaces a target only on commit and leaves no other entry in the folder,
 * whether the write succeeds, fails or is abandoned, and that a folder or FIFO target is refused
 * at open. A symlinked target is replaced through the link with the real file's mode kept. An
 * exceeded file-size limit is tested in a forked child, so the limit stays out of the test
 * process.
 */
#include <gtest/gtest.h>

#include "platform/atomicfile.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::AtomicFile;
using testing_support::TempTree;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A marker instead of empty bytes, so a missing target never equals expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString& folder)
{
    // Hidden and system entries are listed too, so no leftover temporary file slips past the
    // single-entry checks.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST(AtomicFileTest, CommitReplacesTheTargetWhole)
{
    TempTree t;
    const QString target = t.write("s.Varnelo", "old");
    AtomicFile f(target);
    ASSERT_TRUE(f.open());
    EXPECT_TRUE(f.write("new "));
    EXPECT_TRUE(f.write("content"));
    EXPECT_EQ(readAll(target), "old"); // nothing is seen before the commit
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(readAll(target), "new content");
    EXPECT_EQ(entries(t.path()), QStringList{"s.Varnelo"});
}

TEST(AtomicFileTest, AFailedOrAbandonedWriteKeepsTheOldFileAndNoTemporaryFile)
{
    TempTree t;
    const QString target = t.write("s.Varnelo", "old bytes");
    {
        AtomicFile f(target);
        // Writes past 10 bytes in total fail: 7 bytes pass, and the next 6 would make 13 and fail.
        f.setFailAfter(10);
        ASSERT_TRUE(f.open());
        EXPECT_TRUE(f.write("0123456"));
        EXPECT_FALSE(f.write("789abc"));
        // Once failed, the file stays failed: later writes and the commit are refused and the
        // errno is kept.
        EXPECT_FALSE(f.write("x")); // failed for good
        EXPECT_FALSE(f.commit());
        EXPECT_NE(f.errnoValue(), 0);
    }
    EXPECT_EQ(readAll(target), "old bytes");
    EXPECT_EQ(entries(t.path()), QStringList{"s.Varnelo"});
    {
        AtomicFile f(target);
        ASSERT_TRUE(f.open());
        EXPECT_TRUE(f.write("half"));
    } // abandoned without commit
    EXPECT_EQ(readAll(target), "old bytes");
    EXPECT_EQ(entries(t.path()), QStringList{"s.Varnelo"});

    // A folder or a FIFO in the target's place is refused.
    const QString fifo = t.abs("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& p : {t.mkdir("dir"), fifo}) {
        AtomicFile f(p);
        EXPECT_FALSE(f.open()) << p.toStdString();
    }
}

TEST(AtomicFileTest, ASessionBehindALinkIsReplacedThroughItWithItsMode)
{
    TempTree t;
    const QString real = t.write("real/s.Varnelo", "old");
    const QByteArray realBytes = QFile::encodeName(real);
    ASSERT_EQ(::chmod(realBytes.constData(), 0640), 0);
    const QString link = t.abs("link.Varnelo");
    ASSERT_TRUE(QFile::link(real, link));
    AtomicFile f(link);
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.write("new"));
    ASSERT_TRUE(f.commit());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), "new");
    struct stat st {};
    ASSERT_EQ(::stat(realBytes.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(AtomicFileTest, AFileSizeLimitFailsTheWriteAndKeepsTheOldFile)
{
    TempTree t;
    const QByteArray old(5000, 'o');
    const QString target = t.write("s.Varnelo", old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        AtomicFile f(target);
        if (!f.open())
            _exit(2);
        const QByteArray chunk(200000, 'n');
        const bool wrote = f.write(chunk);
        const bool committed = f.commit();
        // Exit 0 only when both the write and the commit failed; 2 means open failed, 1 that
        // something got through.
        _exit(wrote || committed ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readAll(target), old);
    EXPECT_EQ(entries(t.path()), QStringList{"s.Varnelo"});
}

} // namespace
