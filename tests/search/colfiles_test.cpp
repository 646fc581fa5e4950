// The file collection and the loading of the path list into it: one entry per file, the first
// row decides the search-target flag, exclusion keys, protected rows, progress by rows.

#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "platform/scriptedui.h"
#include "search/colfiles.h"
#include "search/exclusionset.h"
#include "search/loadpathlist.h"
#include "search/progress.h"
#include "search/protectedfolders.h"
#include "support/tempdir.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

using testing_support::TempTree;

namespace {

PathRow row(const QString& text, bool target, bool exclusion = false)
{
    PathRow r;
    r.icon = exclusion ? PathRow::Exclude : PathRow::Include;
    r.Text = text;
    r.SubFolder = "Yes";
    r.SrchTarget = exclusion ? "" : (target ? "Yes" : "No");
    return r;
}

class ColFilesTest : public ::testing::Test {
protected:
    void SetUp() override { resetLib(); }

    // Both passes, target rows first, as the run does; returns "relative path:flag" items.
    QStringList load(const PathRows& rows, const ProtectedFolders* prot = nullptr)
    {
        ExclusionSet excl;
        excl.SetProtected(prot);
        const ScopeRows scope = ParseScopeRows(rows, "Yes");
        for (const QString& k : ExclusionKeys(scope))
            excl.Add(k);
        PathListLoad list;
        list.rows = &scope;
        list.selectRow = [this](int j) { selected << j; };
        list.progress = &progress();
        list.report = [](int number, const QString& caption) { ReportError(number, caption); };
        LoadPathList(files, excl, true, list);
        LoadPathList(files, excl, false, list);
        QStringList out;
        for (const FileRec& r : files.Files())
            out << files.Files().Path(r).mid(tree.path().size() + 1) + (r.SrchTarget ? ":T" : ":-");
        return out;
    }

    TempTree tree;
    colFiles files;
    QList<int> selected;
};

} // namespace

TEST_F(ColFilesTest, OneEntryPerFileFirstAdderKeepsItsFlag)
{
    EXPECT_TRUE(files.Add("/x/a", 1, 10, 5, false));
    EXPECT_FALSE(files.Add("/x/a", 1, 10, 5, true));   // the same path again
    EXPECT_FALSE(files.Add("/y/link", 1, 10, 5, true)); // a hard link of it
    EXPECT_TRUE(files.Add("/x/a", 2, 10, 5, true));    // another device
    EXPECT_FALSE(files.Add(QStringLiteral("/x/b") + QChar(0xDCFF), 2, 10, 5, true)); // its identity is held
    ASSERT_EQ(files.Count(), 2);
    EXPECT_FALSE(files.Files()[0].SrchTarget);
    EXPECT_EQ(files.Files().Path(1), QStringLiteral("/x/a"));
    EXPECT_TRUE(files.Contains(1, 10));
    files.Clear();
    EXPECT_EQ(files.Count(), 0);
    EXPECT_FALSE(files.Contains(1, 10));
}

TEST_F(ColFilesTest, IdentitiesOfManyFilesOnSeveralDevices)
{
    // Enough files to make the identity sets grow several times, on devices met in turns,
    // with the extreme inode numbers (0 and the largest) among them.
    const std::uint64_t devs[] = {1, 2, 0, ~std::uint64_t(0)};
    const std::uint64_t inos[] = {0, 1, 2, 4096, ~std::uint64_t(0), ~std::uint64_t(0) - 1};
    std::int64_t added = 0;
    for (int round = 0; round < 2; ++round) {
        for (std::uint64_t k = 0; k < 3000; ++k)
            for (std::uint64_t dev : devs)
                added += files.Add("/d/f", dev, k * 7919 + 10, 1, false) ? 1 : 0;
        for (std::uint64_t dev : devs)
            for (std::uint64_t ino : inos)
                added += files.Add("/d/f", dev, ino, 1, false) ? 1 : 0;
    }
    // 3000 * 4 from the loop (k * 7919 + 10 never meets the extremes) + 6 * 4 extremes; the
    // second round adds none.
    EXPECT_EQ(added, 3000 * 4 + 6 * 4);
    EXPECT_EQ(files.Count(), added);
    for (std::uint64_t dev : devs)
        for (std::uint64_t ino : inos)
            EXPECT_TRUE(files.Contains(dev, ino)) << dev << " " << ino;
    EXPECT_FALSE(files.Contains(3, 0));
    EXPECT_FALSE(files.Contains(1, 3));
}

TEST_F(ColFilesTest, TargetRowsAreWalkedFirstAndDecideTheFlag)
{
    tree.write("area/a.txt", "1");
    tree.write("area/target/b.txt", "2");
    const QString root = tree.path() + "/";
    // The non-target row comes first in the list, yet the target row is walked first.
    const QStringList got = load({row(root + "area/*.txt", false), row(root + "area/target/*.*", true)});
    EXPECT_EQ(got, (QStringList{"area/target/b.txt:T", "area/a.txt:-"}));
    EXPECT_EQ(selected, (QList<int>{1, 0}));
    // The bar shows the share of rows up to the last one the second pass handled (row 1 of 2).
    EXPECT_EQ(progress().pbValue.load(), 50);
}

TEST_F(ColFilesTest, ExclusionRowsTrimmedAndAnEmptyPatternExcludesTheWholeFolder)
{
    EXPECT_EQ(ExclusionKeys(ParseScopeRows({row("/d/ *.tmp ; *.bak;", false, true),
                                            row("/e/", false, true), row("/f/*.txt", true)},
                                           "Yes")),
              (QStringList{"/d/*.tmp", "/d/*.bak", "/e/*"}));

    tree.write("keep/a.txt", "1");
    tree.write("keep/b.tmp", "2");
    tree.write("gone/Makefile", "3");
    tree.write("gone/deep/c.txt", "4");
    const QString root = tree.path() + "/";
    EXPECT_EQ(load({row(root + "*", true), row(root + " *.tmp", false, true),
                    row(root + "gone/", false, true)}),
              (QStringList{"keep/a.txt:T"}));
}

TEST_F(ColFilesTest, RowsInsideExcludedOrProtectedFoldersAreNotWalkedButCounted)
{
    tree.write("sys/a.txt", "1");
    tree.write("sys/Makefile", "2");
    tree.write("ex/b.txt", "3");
    tree.write("ok/c.txt", "4");
    const QString root = tree.path() + "/";
    ProtectedFolders prot(QStringList{root + "sys/"});
    const QStringList got = load({row(root + "sys/Makefile", true), row(root + "ex/*.txt", true),
                                  row(root + "ex/", false, true), row(root + "ok/*.txt", true)},
                                 &prot);
    EXPECT_EQ(got, (QStringList{"ok/c.txt:T"}));
    EXPECT_EQ(selected, (QList<int>{3}));
    EXPECT_EQ(progress().pbValue.load(), 100);
}

TEST_F(ColFilesTest, SizeTextThatIsNoNumberEndsThePassWithAReport)
{
    tree.write("a/x.txt", QByteArray(600, 'x'));
    tree.write("b/y.txt", QByteArray(600, 'y'));
    const QString root = tree.path() + "/";
    PathRow first = row(root + "a/*.txt", true);
    first.MinSize = "1.4"; // rounds to 1 KB: 600 bytes pass
    PathRow bad = row(root + "b/*.txt", true);
    bad.MaxSize = "abc";
    platform::ScriptedUi ui;
    platform::UiGuard guard(&ui);
    EXPECT_EQ(load({first, bad, row(root + "*.*", true)}), (QStringList{"a/x.txt:T"}));
    ASSERT_EQ(ui.count(), 1);
    EXPECT_TRUE(ui.prompts()[0].text.contains("LoadPathList Error"));
}

TEST_F(ColFilesTest, ExclusionTypedThroughALinkHoldsForTheRealFolder)
{
    tree.write("data/keep/a.txt", "1");
    tree.write("data/skip/c.txt", "2");
    tree.write("data/d.tmp", "3");
    tree.mkdir("home");
    ASSERT_EQ(::symlink(QFile::encodeName(tree.abs("data")).constData(),
                        QFile::encodeName(tree.abs("home/link")).constData()), 0);
    const QString real = QFileInfo(tree.abs("data")).canonicalFilePath() + "/";
    // The exclusion rows name the linked spelling, the include row the real folder.
    const PathRows rows{row(real + "*", true), row(tree.abs("home/link/skip/"), false, true),
                        row(tree.abs("home/link/") + "*.tmp", false, true)};
    EXPECT_EQ(ExclusionKeys(ParseScopeRows(rows, "Yes")),
              (QStringList{tree.abs("home/link/skip/*"), real + "skip/*",
                           tree.abs("home/link/*.tmp"), real + "*.tmp"}));
    EXPECT_EQ(load(rows), (QStringList{"data/keep/a.txt:T"}));
}
