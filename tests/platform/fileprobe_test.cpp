/*
 * Checks the file probes against real entries in a temporary tree: fileExists, dirExists,
 * fileLength, isEmptyDir and isRoundTripName. A fixture builds one folder holding each kind of
 * entry, and each test asks the probes about paths in it, with and without wildcards in the last
 * component. Further tests cover names whose bytes are not UTF-8 and a sparse file longer than 4
 * GiB.
 */
#include <gtest/gtest.h>

#include "platform/fileprobe.h"
#include "platform/nativepath.h"
#include "support/tempdir.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testing_support::TempTree;

namespace {

// A fixture folder with one of each kind of entry.
class FileProbe : public ::testing::Test {
protected:
    // The three links are made last, once their targets exist; "nowhere" is never created, so
    // link-gone dangles.
    void SetUp() override
    {
        ASSERT_TRUE(t.isValid());
        file = t.write(QStringLiteral("data/file.txt"), "hello");
        empty = t.write(QStringLiteral("data/empty.bin"), "");
        hidden = t.write(QStringLiteral("data/.hidden"), "x");
        folder = t.mkdir(QStringLiteral("data/sub"));
        fifo = t.abs(QStringLiteral("data/pipe"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        linkToFile = t.abs(QStringLiteral("data/link-file"));
        linkToDir = t.abs(QStringLiteral("data/link-dir"));
        dangling = t.abs(QStringLiteral("data/link-gone"));
        ASSERT_TRUE(QFile::link(file, linkToFile));
        ASSERT_TRUE(QFile::link(folder, linkToDir));
        ASSERT_TRUE(QFile::link(t.abs(QStringLiteral("nowhere")), dangling));
    }
    TempTree t;
    QString file, empty, hidden, folder, fifo, linkToFile, linkToDir, dangling;
};

} // namespace

TEST_F(FileProbe, KindsOfEntries)
{
    // dirOrFile is the expected dirExists result, which holds for regular files as well as
    // folders. Length is -1 for anything that is not a regular file. A file with a trailing slash,
    // or an empty path, answers false everywhere.
    const struct { QString path; bool file; bool dirOrFile; qint64 length; } cases[] = {
        {file, true, true, 5},
        {empty, true, true, 0},
        {hidden, true, true, 1},
        {folder, false, true, -1},
        {folder + QStringLiteral("/"), false, true, -1},
        {fifo, false, false, -1},
        {linkToFile, true, true, 5},
        {linkToDir, false, true, -1},
        {dangling, false, false, -1},
        {t.abs(QStringLiteral("data/missing")), false, false, -1},
        {file + QStringLiteral("/"), false, false, -1},
        {QString(), false, false, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileExists(c.path), c.file) << c.path.toStdString();
        EXPECT_EQ(dirExists(c.path), c.dirOrFile) << c.path.toStdString();
        EXPECT_EQ(fileLength(c.path), c.length) << c.path.toStdString();
    }
}

TEST_F(FileProbe, WildcardsInTheLastComponent)
{
    const QString d = t.abs(QStringLiteral("data/"));
    // Only file.txt ends in .txt here, so "*.TXT" matching it shows the match ignores case.
    EXPECT_TRUE(fileExists(d + QStringLiteral("*.TXT")));
    EXPECT_TRUE(fileExists(d + QStringLiteral(".hid*")));     // dot-names count
    EXPECT_FALSE(fileExists(d + QStringLiteral("pi?e")));     // a FIFO is no file
    EXPECT_FALSE(fileExists(d + QStringLiteral("su*")));      // nor is a folder
    EXPECT_TRUE(dirExists(d + QStringLiteral("su*")));
    EXPECT_FALSE(dirExists(d + QStringLiteral("pipe*")));
    EXPECT_FALSE(fileExists(d + QStringLiteral("*.none")));
    // A wildcard under a folder that does not exist answers false.
    EXPECT_FALSE(fileExists(t.abs(QStringLiteral("nofolder/*.*"))));
    EXPECT_FALSE(dirExists(t.abs(QStringLiteral("da*/file.txt")))); // only the last component
}

TEST_F(FileProbe, EmptyFolders)
{
    t.mkdir(QStringLiteral("only-subs/a/b"));
    t.mkdir(QStringLiteral("only-subs/c"));
    // The folder holds only sub-folders, so it still counts as empty: no file lies directly in it
    // or in the folders below.
    EXPECT_TRUE(isEmptyDir(t.abs(QStringLiteral("only-subs"))));
    EXPECT_TRUE(isEmptyDir(t.abs(QStringLiteral("only-subs/"))));
    const QString withPipe = t.mkdir(QStringLiteral("pipe-only"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(withPipe + QStringLiteral("/p")).constData(), 0600), 0);
    EXPECT_TRUE(isEmptyDir(withPipe));
    // A folder whose only file has no dot in its name is not empty.
    t.write(QStringLiteral("no-dot/README"), ""); // "*.*" also matches a name without a dot
    EXPECT_FALSE(isEmptyDir(t.abs(QStringLiteral("no-dot"))));
    t.write(QStringLiteral("dot-only/.keep"), "");
    EXPECT_FALSE(isEmptyDir(t.abs(QStringLiteral("dot-only"))));
    EXPECT_FALSE(isEmptyDir(t.abs(QStringLiteral("data"))));
    // A folder that does not exist counts as empty.
    EXPECT_TRUE(isEmptyDir(t.abs(QStringLiteral("missing"))));
}

TEST(FileProbeNames, NamesThatAreNotUtf8AreMatchedByTheirBytes)
{
    TempTree t;
    const QByteArray dir = toNative(t.mkdir(QStringLiteral("odd")));
    const QByteArray raw = "bad\xff\xfe.txt";
    // isRoundTripName accepts the invalid bytes as readily as valid UTF-8.
    EXPECT_TRUE(isRoundTripName(raw));
    EXPECT_TRUE(isRoundTripName(QByteArray("gr\xc3\xbc\xc3\x9f.txt")));
    // The file is made with open() on the raw bytes, so its name on disk is exactly those bytes.
    const int fd = ::open((dir + "/" + raw).constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(fileExists(fromNative(dir) + QStringLiteral("/*.txt")));
    EXPECT_TRUE(fileExists(fromNative(dir + "/" + raw)));
    EXPECT_EQ(fileLength(fromNative(dir + "/" + raw)), 0);
    EXPECT_FALSE(isEmptyDir(fromNative(dir)));
    ::unlink((dir + "/" + raw).constData());
}

TEST(FileProbeSizes, LengthsBeyond4GiB)
{
    TempTree t;
    const QString big = t.write(QStringLiteral("sparse.bin"), "");
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // 5 GiB plus 7 is 5368709127 bytes, beyond any 32-bit length. If the file system cannot resize
    // to it, the test is skipped.
    const qint64 size = (qint64(5) << 30) + 7;
    if (!f.resize(size))
        GTEST_SKIP() << "no sparse files here";
    f.close();
    EXPECT_EQ(fileLength(big), size);
}
