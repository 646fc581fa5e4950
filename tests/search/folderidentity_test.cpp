// Each folder that holds a collected file keeps the (device, inode) of the folder the walk
// listed: the file operations act only inside that very folder. A folder swapped while it is
// walked keeps none, or the one it listed, never another folder's.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "platform/nativepath.h"
#include "search/colfiles.h"
#include "search/exclusionset.h"
#include "search/folderwalk.h"
#include "search/scoperow.h"
#include "support/tempdir.h"

#include <QFile>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testing_support::TempTree;

namespace {

class FolderIdentityTest : public ::testing::Test {
protected:
    void SetUp() override { resetLib(); }
    void TearDown() override { resetLib(); }

    std::int64_t load(colFiles& files, const QString& folder, const QStringList& patterns = {"*"})
    {
        ScopeRow row;
        row.folder = folder;
        row.patterns = patterns;
        row.target = true;
        WalkScope scope;
        scope.exclusions = &excl;
        scope.hidden = true;
        return files.LoadFiles(row, scope);
    }

    static FileId statId(const QByteArray& path)
    {
        struct stat st {};
        if (::stat(path.constData(), &st) != 0)
            return {};
        return FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    }

    TempTree tree;
    ExclusionSet excl;
};

} // namespace

TEST_F(FolderIdentityTest, EveryCollectedFileKeepsTheIdentityOfItsFolder)
{
    tree.write("a.txt", "1");
    tree.write("s1/b.txt", "22");
    tree.write("s1/deep/c.txt", "333");
    tree.write("s2/d.txt", "4444");
    tree.write("target/e.txt", "55555");
    ASSERT_EQ(::symlink(QFile::encodeName(tree.abs("target")).constData(),
                        QFile::encodeName(tree.abs("link")).constData()), 0);
    colFiles files;
    // The whole tree (the link inside is not followed), then a row given through the link,
    // with two patterns (the second pattern's files are added after the walk).
    load(files, tree.path() + "/");
    ASSERT_EQ(files.Count(), 5);
    tree.write("target/f.doc", "666666");
    load(files, tree.abs("link/"), {"*.txt", "*.doc"});
    ASSERT_EQ(files.Count(), 6); // e.txt is held already under its first name
    int checked = 0;
    for (const FileRec& r : files.Files()) {
        FileId id;
        ASSERT_TRUE(files.Files().FolderIdentity(r, id)) << files.Files().Path(r).toStdString();
        // stat follows the link of the row's folder: the folder it reaches.
        EXPECT_EQ(id, statId(files.Files().NativeFolder(r))) << files.Files().Path(r).toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 6);
    EXPECT_EQ(files.Files().Path(files.Files()[5]), tree.abs("link/f.doc"));
}

TEST_F(FolderIdentityTest, AFolderNameListedTwiceAsTwoFoldersKeepsNoIdentity)
{
    tree.write("a/a1", "1");
    tree.write("b/b1", "22");
    const QByteArray a = QFile::encodeName(tree.abs("a")), b = QFile::encodeName(tree.abs("b"));
    colFiles files;
    load(files, tree.abs("a/"));
    ASSERT_EQ(::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE), 0);
    load(files, tree.abs("a/")); // now the other folder under the same name
    ASSERT_EQ(files.Count(), 2);
    for (const FileRec& r : files.Files()) {
        FileId id;
        EXPECT_FALSE(files.Files().FolderIdentity(r, id)) << files.Files().Path(r).toStdString();
    }
}

TEST_F(FolderIdentityTest, FoldersSwappedDuringTheWalkNeverTakeAnotherFoldersIdentity)
{
    // Two folders, each with a sub-folder, whose files are named after the folder that holds
    // them; a thread swaps the two folders in a loop while the walk goes on.
    std::map<QString, FileId> owner; // name prefix -> identity of the folder holding it
    for (const char* f : {"a", "b"}) {
        for (int i = 0; i < 40; ++i) {
            tree.write(QStringLiteral("%1/%1-%2").arg(f).arg(i), QByteArray::number(i));
            tree.write(QStringLiteral("%1/sub/%1s-%2").arg(f).arg(i), QByteArray::number(i));
        }
        owner[QString::fromLatin1(f) + "-"] = statId(QFile::encodeName(tree.abs(f)));
        owner[QString::fromLatin1(f) + "s-"] = statId(QFile::encodeName(tree.abs(f + QString("/sub"))));
    }
    const QByteArray a = QFile::encodeName(tree.abs("a")), b = QFile::encodeName(tree.abs("b"));
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        while (!stop) {
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    int known = 0, unknown = 0;
    QString fault;
    for (int round = 0; round < 200 && fault.isEmpty(); ++round) {
        colFiles files;
        load(files, tree.path() + "/");
        for (const FileRec& r : files.Files()) {
            const QString name = files.Files().Name(r);
            const QString prefix = name.left(name.indexOf('-') + 1);
            FileId id;
            if (!files.Files().FolderIdentity(r, id)) {
                ++unknown;
                continue;
            }
            ++known;
            if (!(id == owner[prefix]))
                fault = files.Files().Path(r) + " has the identity of another folder";
        }
    }
    stop = true;
    swapper.join();
    EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(known, 0);
    (void)unknown;
}
