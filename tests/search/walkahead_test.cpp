// Listing folders ahead of the walk on worker threads changes nothing the walk finds: the same
// records in the same order with the same identities, the same folders passed over, and no
// folder swapped for a link is ever followed out of the tree.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "search/colfiles.h"
#include "search/exclusionset.h"
#include "search/folderwalk.h"
#include "search/protectedfolders.h"
#include "search/scoperow.h"
#include "support/tempdir.h"

#include <QFile>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using testing_support::TempTree;

namespace {

class WalkAheadTest : public ::testing::Test {
protected:
    void SetUp() override { resetLib(); }
    void TearDown() override { resetLib(); }

    // Every record of a walk of the tree as text: its path, its (device, inode) and its folder's,
    // in collection order; then the folders passed over and those that could not be read.
    QStringList walk(bool ahead, const QStringList& patterns)
    {
        ScopeRow row;
        row.folder = tree.path() + "/";
        row.patterns = patterns;
        row.recursive = true;
        row.target = true;
        QStringList told;
        WalkScope scope;
        scope.exclusions = &excl;
        scope.hidden = true;
        scope.listAhead = ahead;
        scope.folderSkipped = [&](const QString& f, const QString& why) { told << "skipped " + f + why; };
        scope.unreadableFolder = [&](const QString& f, int err) {
            told << QStringLiteral("unreadable %1 %2").arg(f).arg(err);
        };
        colFiles files;
        files.LoadFiles(row, scope);
        QStringList out;
        for (const FileRec& r : files.Files()) {
            FileId id, folder;
            const bool known = files.Files().Identity(r, id);
            const bool folderKnown = files.Files().FolderIdentity(r, folder);
            out << QStringLiteral("%1 %2:%3 %4 %5:%6 %7")
                       .arg(files.Files().Path(r))
                       .arg(id.dev).arg(id.ino).arg(folderKnown)
                       .arg(folder.dev).arg(folder.ino).arg(known);
        }
        return out + told;
    }

    TempTree tree;
    ExclusionSet excl;
};

} // namespace

TEST_F(WalkAheadTest, DeepAndWideTreeGivesTheRecordsOfAWalkWithoutReadAhead)
{
    // Wide: more sub-folders in one folder than are queued at once, some with folders inside.
    for (int i = 0; i < 1300; ++i) {
        const QString d = QStringLiteral("wide/w%1").arg(i, 4, 10, QLatin1Char('0'));
        tree.write(d + "/f.txt", QByteArray::number(i));
        if (i % 97 == 0)
            tree.write(d + "/in/g.dat", QByteArray::number(i));
    }
    // Deep: a chain longer than the chain of folders the walk keeps open, each level with a
    // neighbour folder and files, so the walk comes back to folders whose handles it gave back.
    QString chain = QStringLiteral("deep");
    for (int level = 0; level < 45; ++level) {
        tree.write(chain + QStringLiteral("/n%1/x.txt").arg(level), "n");
        tree.write(chain + QStringLiteral("/y%1.dat").arg(level), "y");
        for (int k = 0; k < 3; ++k)
            tree.write(chain + QStringLiteral("/z%1/k%2/z.txt").arg(level).arg(k), "z");
        chain += QStringLiteral("/c");
    }
    // What the walk passes over or leaves out, listed ahead or not.
    tree.write(".hidden/h/a.txt", "h");
    tree.write("skipme/s/a.txt", "s");
    tree.write("prot/p/a.txt", "p");
    tree.write("mid/.Trash-0/files/t.txt", "t");
    tree.write("mid/kept/k.txt", "k");
    excl.Add(tree.path() + "/skipme/*.*");
    ProtectedFolders prot(QStringList{tree.abs("prot/")});
    excl.SetProtected(&prot);
    ::symlink("/usr", QFile::encodeName(tree.abs("mid/link")).constData());

    const QStringList patterns{"*.txt", "*.dat"};
    const QStringList alone = walk(false, patterns);
    ASSERT_GT(alone.size(), 1300 + 45 * 5);
    for (const QString& line : alone)
        ASSERT_FALSE(line.contains("/skipme/") || line.contains("/prot/") || line.contains(".Trash-0"))
            << line.toStdString();
    for (int round = 0; round < 3; ++round)
        ASSERT_EQ(walk(true, patterns), alone) << "round " << round;
}

TEST_F(WalkAheadTest, FolderSwappedForALinkWhileListedAheadNeverLeadsOutOfTheTree)
{
    // Ten folders, each with a folder "a" (files and a sub-folder) and a link "l" beside it to a
    // folder outside the searched tree. A thread swaps each "a" and "l" in a loop while the walk
    // lists ahead: whatever a walk meets, it never collects a file of the outside folder.
    TempTree outside;
    for (int i = 0; i < 30; ++i)
        outside.write(QStringLiteral("o/secret-%1").arg(i), QByteArray::number(i));
    outside.write("o/sub/secret-sub", "s");
    const QByteArray target = QFile::encodeName(outside.abs("o"));
    std::vector<std::pair<QByteArray, QByteArray>> pairs;
    for (int k = 0; k < 10; ++k) {
        const QString p = QStringLiteral("in/p%1/").arg(k);
        for (int i = 0; i < 20; ++i)
            tree.write(p + QStringLiteral("a/own-%1").arg(i), QByteArray::number(i));
        tree.write(p + "a/s/own-sub", "s");
        const QByteArray link = QFile::encodeName(tree.abs(p + "l"));
        ASSERT_EQ(::symlink(target.constData(), link.constData()), 0);
        pairs.emplace_back(QFile::encodeName(tree.abs(p + "a")), link);
    }
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        while (!stop)
            for (const auto& [a, l] : pairs)
                if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, l.constData(), RENAME_EXCHANGE) == 0)
                    ++swaps;
    });
    long collected = 0;
    QString fault;
    for (int round = 0; round < 300 && fault.isEmpty(); ++round) {
        ScopeRow row;
        row.folder = tree.abs("in/");
        row.patterns = QStringList{"*"};
        row.recursive = true;
        row.target = true;
        WalkScope scope;
        scope.exclusions = &excl;
        colFiles files;
        files.LoadFiles(row, scope);
        for (const FileRec& r : files.Files()) {
            ++collected;
            if (files.Files().Name(r).startsWith("secret"))
                fault = files.Files().Path(r) + " lies outside the searched tree";
        }
    }
    stop = true;
    swapper.join();
    EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(collected, 0);
}
