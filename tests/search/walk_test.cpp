// The folder walk on real trees: order, filters, exclusions, protection and the kinds of entry
// it must never collect.

#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "foundation/canceltoken.h"
#include "foundation/lib.h"
#include "search/colfiles.h"
#include "search/exclusionset.h"
#include "search/folderwalk.h"
#include "search/protectedfolders.h"
#include "search/scoperow.h"
#include "support/fsfixture.h"
#include "support/tempdir.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testing_support::TempTree;

namespace {

// Holds one walk's outcome: the collected files as paths relative to the tree, and what LoadFiles
// returned. The tests read that value as the number of files collected: 3 for the deep chain, and
// 0 when the walk is cancelled or the date text is no date.
struct Walked {
    QStringList items;      // relative paths of the files, in collection order
    std::int64_t result = 0;
};

// Each test gets a fresh TempTree and ExclusionSet. resetLib runs both before and after each test,
// so program-wide state changed by one test never reaches the next.
class WalkTest : public ::testing::Test {
protected:
    void SetUp() override { resetLib(); }
    void TearDown() override { resetLib(); }

    // Every scope built by scopeOf points at this one token. A cancel set once therefore also
    // stops later LoadFiles calls in the same test.
    CancelToken cancel; // the walks' cancel request

    Walked walk(const QString& patterns, bool recursive = true, bool hidden = true,
                std::int64_t minSz = -1, std::int64_t maxSz = -1, const QString& date = {},
                bool anyExclusion = false, const QString& folder = {})
    {
        colFiles files;
        Walked w;
        // A folder passed in must end in '/', because the patterns are appended to it directly, as
        // in tree.abs("sys/") + "*".
        const QString root = folder.isEmpty() ? tree.path() + QLatin1Char('/') : folder;
        PathRow text;
        text.Text = root + patterns;
        text.SubFolder = recursive ? "Yes" : "No";
        // Sizes are written as plain numbers; SizeInKBRoundsHalfToEvenAndLimitsUseIt shows the
        // walk compares them in KB. For example, minSz 1 becomes the text "1".
        text.MinSize = minSz < 0 ? QString() : QString::number(minSz);
        text.MaxSize = maxSz < 0 ? QString() : QString::number(maxSz);
        text.Date = date;
        text.SrchTarget = "Yes";
        // scopeOf always turns hidden entries on, so the caller's choice is applied afterwards.
        WalkScope scope = scopeOf(anyExclusion);
        scope.hidden = hidden;
        w.result = files.LoadFiles(ParseScopeRow(text, "Yes"), scope);
        // Paths are made relative to the tree even when the row starts in a sub-folder. A walk
        // from home/link/ therefore yields "home/link/keep/a.txt".
        for (const FileRec& r : files.Files())
            w.items << rel(files.Files().Path(r));
        return w;
    }
    // Assumes p begins with the tree's path. mid drops that path and the slash after it.
    QString rel(const QString& p) const { return p.mid(tree.path().size() + 1); }
    // anyExclusion tells the walk whether the list has exclusion rows. Folder keys apply either
    // way; file keys apply only when it is true. Errors go to the program's ReportError.
    WalkScope scopeOf(bool anyExclusion)
    {
        WalkScope scope;
        scope.exclusions = &excl;
        scope.anyExclusion = anyExclusion;
        scope.hidden = true;
        scope.cancel = &cancel;
        scope.report = [](int number, const QString& caption) { ReportError(number, caption); };
        return scope;
    }
    // Builds a ScopeRow directly, without text parsing, for tests that call LoadFiles themselves.
    // It uses the single pattern "*" and is marked as a search target.
    static ScopeRow wholeTree(const QString& root)
    {
        ScopeRow row;
        row.folder = root + "/";
        row.patterns = QStringList{"*"};
        row.target = true;
        return row;
    }

    TempTree tree;
    ExclusionSet excl;
};

} // namespace

// Pattern "*.txt" is walked first: the deepest folder's file, then s1, then s2, then the root's
// own a.txt. Only then is "*.doc" walked.
TEST_F(WalkTest, SubFoldersFirstDepthFirstThenOwnFilesPatternByPattern)
{
    tree.write("a.txt", "1");
    tree.write("z.doc", "22");
    tree.write("s1/b.txt", "333");
    tree.write("s1/deep/c.doc", "4444");
    tree.write("s1/deep/c.txt", "55555");
    tree.write("s2/d.txt", "666666");
    tree.write("s2/e.bin", "7");

    // One walk per pattern, in pattern order; each lists the deepest folders first.
    EXPECT_EQ(walk("*.txt;*.doc").items,
              (QStringList{"s1/deep/c.txt", "s1/b.txt", "s2/d.txt", "a.txt", "s1/deep/c.doc",
                           "z.doc"}));
    // A file that two patterns match keeps the place of the first pattern.
    EXPECT_EQ(walk("*.doc;c*").items,
              (QStringList{"s1/deep/c.doc", "z.doc", "s1/deep/c.txt"}));
    // With SubFolder "No", only the row folder's own files are collected.
    EXPECT_EQ(walk("*.txt", false).items, (QStringList{"a.txt"}));
    // All seven files have an extension, so "*.*" collects every one of them.
    EXPECT_EQ(walk("*.*").items.size(), 7);
    // Patterns compare without regard to case; an empty pattern collects nothing.
    EXPECT_EQ(walk("*.TXT;").items.size(), 4);
    EXPECT_TRUE(walk("").items.isEmpty());
}

// The names are zero-padded (d000 to d299), so name order and number order agree. Each folder's
// sub-folder comes before its own files a and b, and the root's z comes after every folder.
TEST_F(WalkTest, ManyFoldersKeepWalkOrderWhileMeasuredInParallel)
{
    // More folders than are measured at a time, each with a sub-folder: the collection order
    // must still be the one of a walk on one thread.
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        const QString d = QStringLiteral("d%1/").arg(i, 3, 10, QLatin1Char('0'));
        tree.write(d + "sub/x", "1");
        tree.write(d + "a", "22");
        tree.write(d + "b", "333");
        expected << d + "sub/x" << d + "a" << d + "b";
    }
    tree.write("z", "4444");
    expected << "z";
    EXPECT_EQ(walk("*").items, expected);
}

// Cases worth noting: "*.*" matches a name with no dot. "readme.*" matches plain "readme". "*."
// does not match "a.b". '?' stands for exactly one character, so "abc.c" fails "a?.c".
TEST_F(WalkTest, FileNamePatterns)
{
    struct Case { const char* name; const char* pattern; bool match; } cases[] = {
        {"Makefile", "*.*", true},   {"Makefile", "*", true},      {"a.TXT", "*.txt", true},
        {"a.txt.bak", "*.txt", false}, {"readme", "readme.*", true},
        {"a.b", "*.", false},        {"ab.c", "a?.c", true},        {"abc.c", "a?.c", false},
        {"x", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderWalk::MatchFileName(c.name, c.pattern), c.match)
            << c.name << " vs " << c.pattern;
}

// Halves go to the even neighbour: 512 bytes is 0.5 KB and becomes 0; 1536 is 1.5 and becomes 2;
// 2560 is 2.5 and becomes 2; 3584 is 3.5 and becomes 4.
TEST_F(WalkTest, SizeInKBRoundsHalfToEvenAndLimitsUseIt)
{
    const std::pair<std::int64_t, std::int64_t> table[] = {
        {0, 0}, {512, 0}, {513, 1}, {1023, 1}, {1024, 1}, {1536, 2}, {2560, 2}, {3584, 4},
        {std::int64_t(5) << 40, std::int64_t(5) << 30}};
    for (auto [bytes, kb] : table)
        EXPECT_EQ(FolderWalk::SizeInKB(bytes), kb) << bytes;

    tree.write("s512", QByteArray(512, 'a'));
    tree.write("s513", QByteArray(513, 'a'));
    tree.write("s1536", QByteArray(1536, 'a'));
    // With the same rounding, the files measure 0, 1 and 2 KB. A minimum of 1 keeps s513 and
    // s1536, a maximum of 0 keeps only s512, and the range 1 to 1 keeps only s513.
    EXPECT_EQ(walk("*", true, true, 1, -1).items, (QStringList{"s1536", "s513"}));
    EXPECT_EQ(walk("*", true, true, -1, 0).items, (QStringList{"s512"}));
    EXPECT_EQ(walk("*", true, true, 1, 1).items, (QStringList{"s513"}));
}

// The file stamped exactly at midnight is kept; the one stamped a second earlier is not. Both the
// system's short date format and ISO text are accepted.
TEST_F(WalkTest, DateLimitStartsAtMidnightOfTheDate)
{
    const QDate day(2021, 3, 14);
    const QDateTime midnight(day, QTime(0, 0));
    const QString atMidnight = tree.write("at", "x");
    const QString before = tree.write("before", "x");
    QFile a(atMidnight), b(before);
    ASSERT_TRUE(a.open(QIODevice::ReadWrite) && b.open(QIODevice::ReadWrite));
    ASSERT_TRUE(a.setFileTime(midnight, QFileDevice::FileModificationTime));
    ASSERT_TRUE(b.setFileTime(midnight.addSecs(-1), QFileDevice::FileModificationTime));
    a.close();
    b.close();

    for (const QString& text : {QLocale::system().toString(day, QLocale::ShortFormat),
                                QStringLiteral("2021-03-14")})
        EXPECT_EQ(walk("*", true, true, -1, -1, text).items, (QStringList{"at"})) << text.toStdString();
    EXPECT_EQ(walk("*").items.size(), 2);

    // A text that is no date is reported once and walks nothing.
    EXPECT_EQ(walk("*", true, true, -1, -1, "no date").result, 0);
}

TEST_F(WalkTest, HiddenFoldersAndFilesOnlyWhenAsked)
{
    tree.write(".hid/visible.txt", "1");
    tree.write(".dot.txt", "2");
    tree.write("plain.txt", "3");
    EXPECT_EQ(walk("*.txt", true, false).items, (QStringList{"plain.txt"}));
    EXPECT_EQ(walk("*.txt", true, true).items,
              (QStringList{".hid/visible.txt", ".dot.txt", "plain.txt"}));
}

// XDG_DATA_HOME points into the tree, which makes data/Trash the home trash. .Trash-0 and .Trash/0
// are top-of-mount trashes, and u/.local/share/Trash is skipped as well. .Trash-x and .Trashy are
// not taken for trash and are walked.
TEST_F(WalkTest, TrashFoldersMetOnTheWayAreNeverEntered)
{
    // Files the user threw away are no copies that keep a content: a trash at the top of a
    // mount and the home trash are passed over, even with hidden folders searched.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(tree.abs("data")));
    tree.write(".Trash-0/files/a.txt", "1");
    tree.write(".Trash/0/files/b.txt", "2");
    tree.write("data/Trash/files/c.txt", "3");
    tree.write(".Trash-x/d.txt", "4");
    tree.write(".Trashy/e.txt", "5");
    tree.write("data/kept/f.txt", "6");
    tree.write("u/.local/share/Trash/files/g.txt", "7"); // another user's home trash
    tree.write("u/.local/share/kept/h.txt", "8");
    const QStringList found = walk("*.txt").items;
    // A trash named as the row's folder is searched, as asked.
    const QStringList inTrash = walk("*.txt", true, true, -1, -1, {}, false, tree.abs("data/Trash/")).items;
    // Puts the environment variable back so later tests see its earlier value.
    qputenv("XDG_DATA_HOME", oldData);
    EXPECT_EQ(found, (QStringList{".Trash-x/d.txt", ".Trashy/e.txt", "data/kept/f.txt",
                                  "u/.local/share/kept/h.txt"}));
    EXPECT_EQ(inTrash, (QStringList{"data/Trash/files/c.txt"}));
}

TEST_F(WalkTest, ExclusionKeysSkipFoldersAlwaysAndFilesOnlyWithExclusionRows)
{
    tree.write("keep/a.txt", "1");
    tree.write("keep/b.tmp", "2");
    tree.write("skip/c.txt", "3");
    tree.write("skip/sub/d.txt", "4");
    excl.Add(tree.path() + "/skip/*.*");
    excl.Add(tree.path() + "/*.tmp");

    // The folder is never entered; the file key applies only when the list has exclusion rows.
    EXPECT_EQ(walk("*").items, (QStringList{"keep/a.txt", "keep/b.tmp"}));
    EXPECT_EQ(walk("*", true, true, -1, -1, {}, true).items, (QStringList{"keep/a.txt"}));
}

// home/link points at data, while the keys name data's own path. The walk through the link must
// still match them.
TEST_F(WalkTest, ExclusionsHoldForARowFolderReachedThroughALink)
{
    tree.write("data/keep/a.txt", "1");
    tree.write("data/keep/b.tmp", "2");
    tree.write("data/skip/c.txt", "3");
    tree.mkdir("home");
    ASSERT_EQ(::symlink(QFile::encodeName(tree.abs("data")).constData(),
                        QFile::encodeName(tree.abs("home/link")).constData()), 0);
    excl.Add(tree.path() + "/data/skip/*.*");
    excl.Add(tree.path() + "/data/*.tmp");

    // The row names the linked spelling; the excluded folder and files stay out all the same,
    // and the files keep the path the row gave.
    EXPECT_EQ(walk("*", true, true, -1, -1, {}, true, tree.abs("home/link/")).items,
              (QStringList{"home/link/keep/a.txt"}));
}

// Protection is set on the exclusion set, so every walk with excl uses it.
TEST_F(WalkTest, ProtectedFoldersAreNeverEnteredWhateverThePatternAndThroughLinks)
{
    tree.write("sys/Makefile", "1");
    tree.write("sys/inner/x.txt", "2");
    tree.write("home/y.txt", "3");
    ASSERT_EQ(::symlink(QFile::encodeName(tree.abs("sys")).constData(),
                        QFile::encodeName(tree.abs("home/link")).constData()), 0);
    ProtectedFolders prot(QStringList{tree.abs("sys/")});
    excl.SetProtected(&prot);

    EXPECT_EQ(walk("*").items, (QStringList{"home/y.txt"}));
    // A walk that starts inside, or through a link into, the protected folder collects nothing.
    EXPECT_TRUE(walk("*", true, true, -1, -1, {}, false, tree.abs("sys/")).items.isEmpty());
    EXPECT_TRUE(walk("*", true, true, -1, -1, {}, false, tree.abs("home/link/")).items.isEmpty());
    // The path is judged through the link even where the deeper folders do not exist.
    EXPECT_TRUE(prot.IsProtectedPath(tree.abs("home/link/inner/")));
    EXPECT_TRUE(prot.IsProtectedPath(tree.abs("home/link/missing/deeper/")));
    EXPECT_FALSE(prot.IsProtectedPath(tree.abs("home/")));

    // The default set matches without regard to case ("/USR/x"). It matches only at a folder
    // boundary, so "/usrlocal/" is not protected. It holds 16 keys.
    ProtectedFolders system;
    EXPECT_TRUE(system.IsProtectedPath("/usr/share/"));
    EXPECT_TRUE(system.IsProtectedPath("/USR/x"));
    EXPECT_FALSE(system.IsProtectedPath("/usrlocal/"));
    EXPECT_EQ(system.Keys().size(), 16);
}

// real/ holds a link to a file, a link to the folder out/, a FIFO and a hard link g.txt to f.txt.
// Only f.txt may come out: o.txt would mean dirlink was followed.
TEST_F(WalkTest, NoLinkFollowedOrCollectedNoFifoOpenedHardLinksOnce)
{
    tree.write("real/f.txt", "content");
    tree.write("out/o.txt", "other");
    const QByteArray real = QFile::encodeName(tree.abs("real"));
    ASSERT_EQ(::symlink((real + "/f.txt").constData(), QFile::encodeName(tree.abs("real/ln.txt")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(tree.abs("out")).constData(), QFile::encodeName(tree.abs("real/dirlink")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.abs("real/pipe.txt")).constData(), 0600), 0);
    ASSERT_EQ(::link((real + "/f.txt").constData(), (real + "/g.txt").constData()), 0);

    const Walked w = walk("*", true, true, -1, -1, {}, false, tree.abs("real/"));
    // f.txt and g.txt are one file: the first name reached keeps it.
    EXPECT_EQ(w.items, (QStringList{"real/f.txt"}));
}

// The token is set before the first LoadFiles. That call returns 0 and keeps fewer than the 50
// files; the second call adds nothing.
TEST_F(WalkTest, CancelStopsTheWalkAndLaterWalksOfThePass)
{
    for (int i = 0; i < 50; ++i)
        tree.write(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')), "x");
    // The cancel request is set as the walk starts.
    cancel.cancel();
    colFiles files;
    EXPECT_EQ(files.LoadFiles(wholeTree(tree.path()), scopeOf(false)), 0);
    const std::int64_t kept = files.Count();
    EXPECT_LT(kept, 50);
    // Later walks of the pass stop before their first entry.
    EXPECT_EQ(files.LoadFiles(wholeTree(tree.path()), scopeOf(false)), 0);
    EXPECT_EQ(files.Count(), kept);
}


// Each name gets the count of '/' in its folder. The folder ends with '/', so top's count is the
// tree's count plus one, and each level down adds one more.
TEST_F(WalkTest, DeepChainIsWalkedInOrderWithoutRecursionOrHandlesPerLevel)
{
    // 20,000 nested folders: the deepest file first, then the one half-way, then the top one.
    constexpr int kDepth = 20000;
    ASSERT_TRUE(testing_support::makeFolderChain(tree.path(), kDepth, {{0, "top"}, {kDepth / 2, "mid"}, {kDepth, "low"}}));
    QStringList unreadable;
    colFiles files;
    WalkScope scope = scopeOf(false);
    scope.unreadableFolder = [&](const QString& folder, int) { unreadable << folder; };
    EXPECT_EQ(files.LoadFiles(wholeTree(tree.path()), scope), 3);
    QStringList names;
    for (const FileRec& r : files.Files())
        names << files.Files().Name(r) + QString::number(files.Files().Folder(r).count(QLatin1Char('/')));
    const int rootSlashes = int(tree.path().count(QLatin1Char('/'))) + 1;
    EXPECT_EQ(names, (QStringList{QStringLiteral("low%1").arg(rootSlashes + kDepth),
                                  QStringLiteral("mid%1").arg(rootSlashes + kDepth / 2),
                                  QStringLiteral("top%1").arg(rootSlashes)}));
    // An empty list means no level of the chain was reported as unreadable.
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.size();
    testing_support::removeFolderChain(tree.path());
}

// The root gets 0755 so an unprivileged user can enter it; locked gets 0 so it cannot be read. The
// walk runs in a child process that becomes an unprivileged user, because root passes over mode
// bits.
TEST_F(WalkTest, FolderThatCannotBeReadIsToldNeverSkippedSilently)
{
    tree.write("open/x", "1");
    tree.write("locked/y", "2");
    tree.write("z", "3");
    ASSERT_EQ(::chmod(QFile::encodeName(tree.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(tree.abs("locked")).constData(), 0), 0);
    const auto res = testing_support::runInChild([&]() -> QString {
        if (!testing_support::becomeNobody())
            return QStringLiteral("SKIP: cannot become an unprivileged user");
        QStringList told;
        colFiles files;
        WalkScope scope = scopeOf(false);
        scope.unreadableFolder = [&](const QString& folder, int err) {
            told << rel(folder) + QLatin1Char(' ') + QString::number(err);
        };
        files.LoadFiles(wholeTree(tree.path()), scope);
        QStringList items;
        for (const FileRec& r : files.Files())
            items << rel(files.Files().Path(r));
        QString out;
        if (items != QStringList{"open/x", "z"})
            out += "collected: " + items.join(',') + '\n';
        // The folder is reported relative to the tree, with its trailing slash and EACCES.
        if (told != QStringList{QStringLiteral("locked/ %1").arg(EACCES)})
            out += "told: " + told.join(',') + '\n';
        return out;
    });
    if (res.kind == testing_support::ChildResult::Skipped)
        GTEST_SKIP() << res.text.toStdString();
    EXPECT_EQ(res.kind, testing_support::ChildResult::Ok) << res.text.toStdString();
    ::chmod(QFile::encodeName(tree.abs("locked")).constData(), 0755);
}

// In a child, proc is mounted at search/proc, sys is bound at search/bound-sys and plain at
// search/bound-plain. Mounting needs privileges, so failure skips the test.
TEST_F(WalkTest, PseudoFileSystemsAndProtectedFoldersMountedInsideAreNeverEntered)
{
    tree.write("sys/inside.txt", "1");
    tree.write("plain/shared.txt", "2");
    tree.write("search/own.txt", "3");
    tree.mkdir("search/proc");
    tree.mkdir("search/bound-sys");
    tree.mkdir("search/bound-plain");
    const auto res = testing_support::runInChild([&]() -> QString {
        auto bind = [&](const char* from, const char* to) {
            return ::mount(QFile::encodeName(tree.abs(from)).constData(),
                           QFile::encodeName(tree.abs(to)).constData(), nullptr, MS_BIND, nullptr);
        };
        if (::mount("proc", QFile::encodeName(tree.abs("search/proc")).constData(), "proc", 0, nullptr) != 0
            || bind("sys", "search/bound-sys") != 0 || bind("plain", "search/bound-plain") != 0)
            return QStringLiteral("SKIP: cannot mount here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        // Protection compares the protected folder itself, wherever it is mounted; a pseudo file
        // system is never entered, protection or not.
        ProtectedFolders prot(QStringList{tree.abs("sys/")});
        excl.SetProtected(&prot);
        QString out;
        const QStringList items = walk("*", true, true, -1, -1, {}, false, tree.abs("search/")).items;
        // The message is cut at 300 characters, since a walk into proc would list very many
        // entries.
        if (items != QStringList{"search/bound-plain/shared.txt", "search/own.txt"})
            out += "protected: " + items.join(',').left(300) + '\n';
        // Without protection, three files are expected: own.txt and the two bound copies. proc
        // still adds nothing.
        excl.SetProtected(nullptr);
        const qsizetype all = walk("*", true, true, -1, -1, {}, false, tree.abs("search/")).items.size();
        if (all != 3)
            out += QStringLiteral("unprotected: %1 files\n").arg(all);
        return out;
    });
    if (res.kind == testing_support::ChildResult::Skipped)
        GTEST_SKIP() << res.text.toStdString();
    EXPECT_EQ(res.kind, testing_support::ChildResult::Ok) << res.text.toStdString();
}
