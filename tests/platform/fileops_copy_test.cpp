// Copies of files of one and of several read blocks (the copy keeps the bytes it read to compare
// the copy with, and reads larger files back block by block) with and without short reads and
// writes: the copy holds the source's bytes, mode and time, and a read that fails while the copy
// is compared leaves no copy behind.

#include <gtest/gtest.h>

#include "platform/fileops.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

using namespace platform;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Shortens every other read and write to one byte.
struct ShortTransfers : SysHook {
    int n = 0;
    int before(SysOp o, const QByteArray&) override
    {
        return (o == SysOp::Read || o == SysOp::Write) && ++n % 2 == 1 ? kShort : 0;
    }
};

} // namespace

TEST(FileOpsCopy, CopiesHoldTheBytesModeAndTime)
{
    constexpr qint64 kB = 256 * 1024;
    for (const bool shortTransfers : {false, true}) {
        for (const qint64 size : {qint64(0), qint64(1), qint64(4095), kB, kB + 1, 3 * kB + 17}) {
            SCOPED_TRACE(testing::Message() << "size " << size << (shortTransfers ? " short" : ""));
            testing_support::TempTree t;
            const QString src = t.writePattern(QStringLiteral("src/f.bin"), size, quint32(size + 7));
            ASSERT_EQ(::chmod(QFile::encodeName(src).constData(), 0640), 0);
            const QString dest = t.mkdir(QStringLiteral("dest"));
            FileStamp stamp;
            ASSERT_TRUE(stampOf(src, stamp));
            struct stat sst;
            ASSERT_EQ(::stat(QFile::encodeName(src).constData(), &sst), 0);

            ShortTransfers shortHook;
            SysHook* old = setSysHook(shortTransfers ? &shortHook : nullptr);
            const FileOutcome o = copyFile(src, stamp, dest);
            setSysHook(old);

            ASSERT_TRUE(o.done()) << o.reason.toStdString();
            EXPECT_EQ(o.finalPath, dest + QStringLiteral("/f.bin"));
            EXPECT_EQ(readAll(o.finalPath), readAll(src));
            struct stat cst;
            ASSERT_EQ(::stat(QFile::encodeName(o.finalPath).constData(), &cst), 0);
            EXPECT_EQ(cst.st_mode & 07777, 0640u);
            EXPECT_EQ(cst.st_mtim.tv_sec, sst.st_mtim.tv_sec);
            EXPECT_EQ(cst.st_mtim.tv_nsec, sst.st_mtim.tv_nsec);
            EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
        }
    }
}

TEST(FileOpsCopy, AFailingReadBackLeavesNoCopy)
{
    constexpr qint64 kB = 256 * 1024;
    for (const qint64 size : {qint64(1000), 2 * kB + 5}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        testing_support::TempTree t;
        const QString src = t.writePattern(QStringLiteral("src/f.bin"), size);
        const QString dest = t.mkdir(QStringLiteral("dest"));
        FileStamp stamp;
        ASSERT_TRUE(stampOf(src, stamp));
        // The reads of the source come first; the next one belongs to the comparison.
        const int sourceReads = size > kB ? 3 : 1;
        CountingHook hook;
        hook.failOp = SysOp::Read;
        hook.failAt = sourceReads + 1;
        hook.failError = EIO;
        SysHook* old = setSysHook(&hook);
        const FileOutcome o = copyFile(src, stamp, dest);
        setSysHook(old);
        EXPECT_EQ(o.result, FileResult::Failed);
        EXPECT_EQ(o.error, EIO);
        EXPECT_TRUE(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_EQ(readAll(src).size(), size);
    }
}
