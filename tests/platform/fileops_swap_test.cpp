// The folder swap made at a chosen moment: the hook of the system calls exchanges the searched
// folder and the link out of the tree at the n-th call of an operation, for every n in turn
// (so at the check, at the act and at every step between), with and without a known folder
// identity, with folders opened by openat2 and one level at a time. Whatever the step, nothing
// outside the tree is touched and the outcome matches the disk.
//
// Then a search root given as a link: it works when the folder is the one the search saw, and a
// linked folder of another identity, or any link without a known identity, is refused.

#include <gtest/gtest.h>

#include "platform/fileops.h"
#include "platform/fileopsfolder.h"
#include "fileops_swapfixture.h"
#include "support/casename.h"
#include "support/fsfixture.h"
#include "support/tempdir.h"

#include <QDir>

using namespace platform;
using testing_support::ChildResult;
using swap_fixture::exists;
using swap_fixture::readBytes;

namespace {

int mkdirAt(const QByteArray& p) { return ::mkdir(p.constData(), 0755); }
int linkAt(const char* target, const QByteArray& p) { return ::symlink(target, p.constData()); }

enum class Op { Delete, Trash, Move, MoveXdev, Copy, Rename };

struct SwapCase {
    const char* name;
    Op op;
    bool identities; // the stamp carries the file's and the folder's identity
    bool levels;     // folders opened one level at a time (no openat2)
    std::size_t file; // 0: a UTF-8 name; 3: a name that is not UTF-8
};
void PrintTo(const SwapCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

const SwapCase kSwaps[] = {
    {"delete", Op::Delete, true, false, 0},
    {"delete_no_ids", Op::Delete, false, false, 3},
    {"delete_no_ids_levels", Op::Delete, false, true, 0},
    {"trash", Op::Trash, true, false, 3},
    {"trash_no_ids", Op::Trash, false, false, 0},
    {"trash_levels", Op::Trash, true, true, 0},
    {"move", Op::Move, true, false, 0},
    {"move_no_ids", Op::Move, false, false, 3},
    {"move_no_ids_levels", Op::Move, false, true, 3},
    {"move_xdev", Op::MoveXdev, true, false, 3},
    {"move_xdev_no_ids", Op::MoveXdev, false, false, 0},
    {"copy", Op::Copy, true, false, 0},
    {"copy_no_ids", Op::Copy, false, false, 3},
    {"rename", Op::Rename, true, false, 3},
    {"rename_no_ids", Op::Rename, false, false, 0},
    {"rename_no_ids_levels", Op::Rename, false, true, 0},
};

// Exchanges the folder and the link once, at the n-th system call of the layer.
class SwapAt : public SysHook {
public:
    SwapAt(const swap_fixture::Fixture& f, int at) : m_f(f), m_at(at) {}
    int before(SysOp, const QByteArray&) override
    {
        if (++m_calls == m_at)
            swap_fixture::exchange(m_f.sub(), m_f.lnk());
        return 0;
    }
    int calls() const { return m_calls; }

private:
    const swap_fixture::Fixture& m_f;
    int m_at;
    int m_calls = 0;
};

FileOutcome act(Op op, const QString& path, const FileStamp& s, const QString& dest)
{
    switch (op) {
    case Op::Delete: return deleteFile(path, s);
    case Op::Trash: return trashFile(path, s);
    case Op::Move:
    case Op::MoveXdev: return moveFile(path, s, dest);
    case Op::Copy: return copyFile(path, s, dest);
    case Op::Rename: return renameFile(path, s, QStringLiteral("renamed.dat"));
    }
    return FileOutcome();
}

// Whether the outcome matches the disk (after the folder was put back); "" when it does.
QString check(Op op, const swap_fixture::Fixture& f, std::size_t i, const FileOutcome& o)
{
    const QByteArray want = swap_fixture::Fixture::insideBytes(i);
    const bool there = exists(f.inside(i)) && readBytes(f.inside(i)) == want;
    if (o.result != FileResult::Done && o.result != FileResult::Changed)
        return QStringLiteral("%1 (%2)").arg(resultName(o.result), o.reason);
    if (!o.done() || op == Op::Copy) {
        if (!there)
            return QStringLiteral("%1, but the file left the tree").arg(resultName(o.result));
    } else if (exists(f.inside(i))) {
        return QStringLiteral("done, but the file is still in the tree");
    }
    if (o.done() && op != Op::Delete && readBytes(toNative(o.finalPath)) != want)
        return QStringLiteral("done, but %1 does not hold its bytes").arg(visibleText(o.finalPath));
    if (o.done() && op != Op::Delete && o.finalPath.startsWith(fromNative(f.outside())))
        return QStringLiteral("it went outside the tree: %1").arg(visibleText(o.finalPath));
    return QString();
}

QString runSwapCase(const SwapCase& c, testing_support::TempTree& t)
{
    const QString home = t.mkdir(QStringLiteral("home"));
    qputenv("HOME", toNative(home));
    qputenv("XDG_DATA_HOME", toNative(home + QStringLiteral("/.local/share")));
    QString dest = t.mkdir(QStringLiteral("dest"));
    if (c.op == Op::MoveXdev) {
        dest = t.abs(QStringLiteral("mnt"));
        const QString e = testing_support::mountTmpfs(dest, 8192);
        if (!e.isEmpty())
            return QStringLiteral("SKIP: ") + e;
    }
    fileops_detail::setUseOpenat2(!c.levels);
    QStringList faults;
    int steps = 0;
    int done = 0;
    for (int at = 1; at <= steps + 1 || at == 1; ++at) {
        swap_fixture::Fixture f;
        f.root = toNative(t.path()) + "/s" + QByteArray::number(at);
        if (::mkdir(f.root.constData(), 0755) != 0 || !f.build(4))
            return QStringLiteral("cannot build the fixture");
        const FileStamp s = f.stamp(c.file, c.identities);
        forgetFolderHandles();
        // The first run counts the calls without a swap; then one run per call.
        SwapAt hook(f, at == 1 ? 0 : at - 1);
        SysHook* old = setSysHook(&hook);
        const FileOutcome o = act(c.op, f.insidePath(c.file), s, dest);
        setSysHook(old);
        f.restore();
        if (at == 1)
            steps = hook.calls();
        done += o.done() ? 1 : 0;
        QString e = f.outsideFaults();
        const QString m = check(c.op, f, c.file, o);
        if (!m.isEmpty())
            e += (e.isEmpty() ? QString() : QStringLiteral("\n")) + m;
        if (!e.isEmpty())
            faults << QStringLiteral("swap at call %1 of %2: %3").arg(at - 1).arg(steps).arg(e);
    }
    fileops_detail::setUseOpenat2(true);
    if (steps < 3)
        faults << QStringLiteral("only %1 calls").arg(steps);
    // Past the folder's opening the handle holds the searched folder: the act is done there.
    if (done < 2)
        faults << QStringLiteral("done only %1 times").arg(done);
    testing_support::removeContents(t.path());
    return faults.join(QLatin1Char('\n'));
}

class FileOpsSwap : public ::testing::TestWithParam<SwapCase> {};

} // namespace

TEST_P(FileOpsSwap, AtEveryStepNothingOutsideIsTouched)
{
    const SwapCase& c = GetParam();
    testing_support::TempTree t;
    const ChildResult r = testing_support::runInChild([&] { return runSwapCase(c, t); });
    if (r.kind == ChildResult::Skipped)
        GTEST_SKIP() << r.text.toStdString();
    EXPECT_EQ(r.kind, ChildResult::Ok) << c.name << ":\n" << r.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, FileOpsSwap, ::testing::ValuesIn(kSwaps), testing_support::CaseName());

// ---- A search root given as a link ---------------------------------------------------------------

namespace {

enum class Root {
    SameFolder,   // the link leads to the folder the search saw: acted on through it
    OtherFolder,  // the link leads elsewhere now: refused
    NoIdentity,   // a link, and no identity to check it by: refused
};

struct LinkCase {
    const char* name;
    Op op;
    Root root;
    bool levels;
};
void PrintTo(const LinkCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

const LinkCase kLinks[] = {
    {"delete_same", Op::Delete, Root::SameFolder, false},
    {"delete_same_levels", Op::Delete, Root::SameFolder, true},
    {"delete_other", Op::Delete, Root::OtherFolder, false},
    {"delete_other_levels", Op::Delete, Root::OtherFolder, true},
    {"delete_no_identity", Op::Delete, Root::NoIdentity, false},
    {"trash_same", Op::Trash, Root::SameFolder, false},
    {"trash_other", Op::Trash, Root::OtherFolder, false},
    {"trash_no_identity", Op::Trash, Root::NoIdentity, true},
    {"move_same", Op::Move, Root::SameFolder, false},
    {"move_other", Op::Move, Root::OtherFolder, false},
    {"move_no_identity", Op::Move, Root::NoIdentity, false},
    {"copy_same", Op::Copy, Root::SameFolder, false},
    {"copy_other", Op::Copy, Root::OtherFolder, true},
    {"rename_same", Op::Rename, Root::SameFolder, false},
    {"rename_other", Op::Rename, Root::OtherFolder, false},
    {"rename_no_identity", Op::Rename, Root::NoIdentity, false},
};

QString runLinkCase(const LinkCase& c, testing_support::TempTree& t)
{
    const QString home = t.mkdir(QStringLiteral("home"));
    qputenv("HOME", toNative(home));
    qputenv("XDG_DATA_HOME", toNative(home + QStringLiteral("/.local/share")));
    const QString dest = t.mkdir(QStringLiteral("dest"));
    // The search saw music/sub through the link "linked" (a search root given as a link).
    const QByteArray root = toNative(t.path());
    const QByteArray content = "the file the search listed";
    const QByteArray decoy = "another file of that size!";
    mkdirAt(root + "/music");
    mkdirAt(root + "/music/sub");
    mkdirAt(root + "/elsewhere");
    mkdirAt(root + "/elsewhere/sub");
    if (!swap_fixture::writeBytes(root + "/music/sub/f\xff.dat", content)
        || !swap_fixture::writeBytes(root + "/elsewhere/sub/f\xff.dat", decoy)
        || linkAt("music", root + "/linked") != 0)
        return QStringLiteral("cannot build the fixture");
    const QString path = fromNative(root + "/linked/sub/f\xff.dat");
    FileStamp s;
    // The layer's own stamp never looks through a link. The search's, by its handle on the
    // linked folder, holds the identities of the folder behind it and of the file in it.
    if (stampOf(path, s))
        return QStringLiteral("a stamp taken through the link");
    if (!stampOf(fromNative(root + "/music/sub/f\xff.dat"), s))
        return QStringLiteral("no stamp");
    if (c.root == Root::NoIdentity)
        s.hasFolderId = false;
    if (c.root == Root::OtherFolder) {
        ::unlink((root + "/linked").constData());
        linkAt("elsewhere", root + "/linked");
        s.hasId = false; // so that only the folder's identity can tell
    }
    fileops_detail::setUseOpenat2(!c.levels);
    forgetFolderHandles();
    const FileOutcome o = act(c.op, path, s, dest);
    fileops_detail::setUseOpenat2(true);

    QStringList faults;
    const FileResult want = c.root == Root::SameFolder ? FileResult::Done : FileResult::Changed;
    if (o.result != want)
        faults << QStringLiteral("%1 (%2), expected %3").arg(resultName(o.result), o.reason, resultName(want));
    if (readBytes(root + "/elsewhere/sub/f\xff.dat") != decoy)
        faults << QStringLiteral("the file elsewhere was touched");
    const bool there = readBytes(root + "/music/sub/f\xff.dat") == content;
    if (there != (!o.done() || c.op == Op::Copy))
        faults << QStringLiteral("the listed file is %1").arg(there ? "still there" : "gone");
    if (o.done() && c.op != Op::Delete && readBytes(toNative(o.finalPath)) != content)
        faults << QStringLiteral("%1 does not hold the file").arg(visibleText(o.finalPath));
    testing_support::removeContents(t.path());
    return faults.join(QLatin1Char('\n'));
}

class FileOpsLinkedRoot : public ::testing::TestWithParam<LinkCase> {};

} // namespace

TEST_P(FileOpsLinkedRoot, ActsOnlyOnTheFolderTheSearchSaw)
{
    const LinkCase& c = GetParam();
    testing_support::TempTree t;
    const ChildResult r = testing_support::runInChild([&] { return runLinkCase(c, t); });
    if (r.kind == ChildResult::Skipped)
        GTEST_SKIP() << r.text.toStdString();
    EXPECT_EQ(r.kind, ChildResult::Ok) << c.name << ":\n" << r.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, FileOpsLinkedRoot, ::testing::ValuesIn(kLinks), testing_support::CaseName());

// Folders: made only below real folders, removed only as the folder named.
TEST(FileOpsLinkedFolders, MakeAndRemoveNeverFollowALink)
{
    testing_support::TempTree t;
    const QByteArray root = toNative(t.path());
    mkdirAt(root + "/outside");
    mkdirAt(root + "/real");
    mkdirAt(root + "/real/empty");
    ASSERT_EQ(linkAt("outside", root + "/link"), 0);
    ASSERT_EQ(linkAt("real", root + "/linkedroot"), 0);
    forgetFolderHandles();

    // A link on the way of a folder to make: nothing is made behind it.
    EXPECT_EQ(makeFolders(fromNative(root + "/link/a/b")), ELOOP);
    EXPECT_FALSE(exists(root + "/outside/a"));
    QStringList made;
    EXPECT_EQ(makeFolders(fromNative(root + "/real/new\xfe/deeper"), &made), 0);
    EXPECT_EQ(made, (QStringList{fromNative(root + "/real/new\xfe"), fromNative(root + "/real/new\xfe/deeper")}));

    // An empty folder behind a link: refused without its identity, removed with it.
    struct stat st;
    ASSERT_EQ(::stat((root + "/real/empty").constData(), &st), 0);
    const FileOutcome refused = removeEmptyFolder(fromNative(root + "/linkedroot/empty"));
    EXPECT_EQ(refused.result, FileResult::Changed) << refused.reason.toStdString();
    EXPECT_TRUE(exists(root + "/real/empty"));
    const FileOutcome other = removeEmptyFolder(fromNative(root + "/linkedroot/empty"),
                                                std::make_pair(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino + 1)));
    EXPECT_EQ(other.result, FileResult::Changed) << other.reason.toStdString();
    EXPECT_TRUE(exists(root + "/real/empty"));
    const FileOutcome removed = removeEmptyFolder(fromNative(root + "/linkedroot/empty"),
                                                  std::make_pair(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)));
    EXPECT_TRUE(removed.done()) << removed.reason.toStdString();
    EXPECT_FALSE(exists(root + "/real/empty"));
    // The link itself is no folder to remove.
    EXPECT_EQ(removeEmptyFolder(fromNative(root + "/link")).result, FileResult::Changed);
    EXPECT_TRUE(exists(root + "/link") && exists(root + "/outside"));
    testing_support::removeContents(t.path());
}
