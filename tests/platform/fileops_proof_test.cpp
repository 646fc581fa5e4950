// A removal with a content proof (the rows of a loaded session file may claim any file is a
// duplicate): the file is removed only when its bytes are the kept file's (or, for a truncated
// file, the kept file begins with them), and is left in place (Changed) when they differ, when
// the kept file is gone, changed, swapped for a link or is the file itself, or when a read fails.

#include <gtest/gtest.h>

#include "platform/fileops.h"
#include "fileops_swapfixture.h"
#include "support/casename.h"
#include "support/fsfixture.h"
#include "support/tempdir.h"

#include <cerrno>
#include <unistd.h>

using namespace platform;
using testing_support::ChildResult;
using swap_fixture::exists;
using swap_fixture::readBytes;

namespace {

enum class Op { Delete, Trash, Move, MoveXdev };

enum class Kept {
    Equal,        // the same bytes
    LastByte,     // differs in the last byte
    Longer,       // the file's bytes and more
    LongerOther,  // longer, differing in the last byte the file has
    Shorter,      // the file's bytes but the last
    Gone,         // removed after it was listed
    Changed,      // rewritten after it was listed
    NowLink,      // its name is a link to a copy now
    FolderSwapped,// its folder is a link to a folder with a copy now
    Itself,       // a second name of the file itself
    ReadFails,    // a read fails while they are compared
};

struct ProofCase {
    const char* name;
    Op op;
    Kept kept;
    bool prefix;
    FileResult want;
};
void PrintTo(const ProofCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

const ProofCase kProofs[] = {
    {"delete_equal", Op::Delete, Kept::Equal, false, FileResult::Done},
    {"delete_last_byte", Op::Delete, Kept::LastByte, false, FileResult::Changed},
    {"delete_last_byte_prefix", Op::Delete, Kept::LastByte, true, FileResult::Changed},
    {"delete_longer_prefix", Op::Delete, Kept::Longer, true, FileResult::Done},
    {"delete_longer_not_prefix", Op::Delete, Kept::Longer, false, FileResult::Changed},
    {"delete_longer_other_prefix", Op::Delete, Kept::LongerOther, true, FileResult::Changed},
    {"delete_shorter_prefix", Op::Delete, Kept::Shorter, true, FileResult::Changed},
    {"delete_kept_gone", Op::Delete, Kept::Gone, false, FileResult::Changed},
    {"delete_kept_changed", Op::Delete, Kept::Changed, false, FileResult::Changed},
    {"delete_kept_now_link", Op::Delete, Kept::NowLink, false, FileResult::Changed},
    {"delete_kept_folder_swapped", Op::Delete, Kept::FolderSwapped, false, FileResult::Changed},
    {"delete_kept_itself", Op::Delete, Kept::Itself, false, FileResult::Changed},
    {"delete_read_fails", Op::Delete, Kept::ReadFails, false, FileResult::Changed},
    {"trash_equal", Op::Trash, Kept::Equal, false, FileResult::Done},
    {"trash_last_byte", Op::Trash, Kept::LastByte, false, FileResult::Changed},
    {"trash_kept_now_link", Op::Trash, Kept::NowLink, false, FileResult::Changed},
    {"move_equal", Op::Move, Kept::Equal, false, FileResult::Done},
    {"move_longer_prefix", Op::Move, Kept::Longer, true, FileResult::Done},
    {"move_last_byte", Op::Move, Kept::LastByte, false, FileResult::Changed},
    {"move_kept_itself", Op::Move, Kept::Itself, true, FileResult::Changed},
    {"move_xdev_equal", Op::MoveXdev, Kept::Equal, false, FileResult::Done},
    {"move_xdev_last_byte", Op::MoveXdev, Kept::LastByte, false, FileResult::Changed},
    {"move_xdev_kept_gone", Op::MoveXdev, Kept::Gone, false, FileResult::Changed},
};

// Three read blocks and a bit, so that the comparison goes block by block.
QByteArray fileBytes()
{
    QByteArray b(3 * 256 * 1024 + 333, '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = char((i * 131 + i / 977) & 0xff);
    return b;
}

QByteArray keptBytes(Kept k)
{
    QByteArray b = fileBytes();
    switch (k) {
    case Kept::LastByte: b[b.size() - 1] = char(b[b.size() - 1] ^ 1); break;
    case Kept::Longer: b += "and more"; break;
    case Kept::LongerOther:
        b[b.size() - 1] = char(b[b.size() - 1] ^ 1);
        b += "and more";
        break;
    case Kept::Shorter: b.chop(1); break;
    default: break;
    }
    return b;
}

QString runProofCase(const ProofCase& c, testing_support::TempTree& t)
{
    const QByteArray root = toNative(t.path());
    qputenv("HOME", root + "/home");
    qputenv("XDG_DATA_HOME", root + "/home/.local/share");
    for (const char* d : {"/home", "/src", "/keep", "/copies", "/dest"})
        ::mkdir((root + d).constData(), 0755);
    QByteArray dest = root + "/dest";
    if (c.op == Op::MoveXdev) {
        dest = root + "/mnt";
        const QString e = testing_support::mountTmpfs(fromNative(dest), 8192);
        if (!e.isEmpty())
            return QStringLiteral("SKIP: ") + e;
    }
    const QByteArray file = root + "/src/f\xe9.bin";
    QByteArray kept = root + "/keep/f\xe9.bin";
    const QByteArray content = fileBytes();
    if (!swap_fixture::writeBytes(file, content))
        return QStringLiteral("cannot write the file");
    if (c.kept == Kept::Itself)
        kept = root + "/src/second name.bin";
    if (c.kept == Kept::Itself ? ::link(file.constData(), kept.constData()) != 0
                               : !swap_fixture::writeBytes(kept, keptBytes(c.kept)))
        return QStringLiteral("cannot write the kept file");
    swap_fixture::writeBytes(root + "/copies/f\xe9.bin", keptBytes(c.kept));
    FileStamp s;
    ContentProof proof;
    proof.keptPath = fromNative(kept);
    proof.prefix = c.prefix;
    if (!stampOf(fromNative(file), s) || !stampOf(proof.keptPath, proof.keptStamp))
        return QStringLiteral("no stamp");
    proof.keptStamp.hasFolderId = false; // as a session gives it: only the path to go by
    switch (c.kept) {
    case Kept::Gone: ::unlink(kept.constData()); break;
    case Kept::Changed: {
        swap_fixture::writeBytes(kept, keptBytes(c.kept));
        struct timespec tm[2] = {{swap_fixture::kTime + 60, 0}, {swap_fixture::kTime + 60, 0}};
        ::utimensat(AT_FDCWD, kept.constData(), tm, 0);
        break;
    }
    case Kept::NowLink:
        ::unlink(kept.constData());
        ::symlink((root + "/copies/f\xe9.bin").constData(), kept.constData());
        break;
    case Kept::FolderSwapped:
        ::rename((root + "/keep").constData(), (root + "/keep.real").constData());
        ::symlink("copies", (root + "/keep").constData());
        break;
    default: break;
    }
    CountingHook hook;
    if (c.kept == Kept::ReadFails) {
        hook.failOp = SysOp::Read;
        hook.failAt = 3;
        hook.failError = EIO;
    }
    forgetFolderHandles();
    SysHook* old = setSysHook(&hook);
    FileOutcome o;
    switch (c.op) {
    case Op::Delete: o = deleteFile(fromNative(file), s, &proof); break;
    case Op::Trash: o = trashFile(fromNative(file), s, &proof); break;
    case Op::Move: o = moveFile(fromNative(file), s, fromNative(dest), QString(), std::nullopt, &proof); break;
    case Op::MoveXdev: {
        // As the engine moves across file systems: a copy, one sync, then the end of the move.
        o = copyFile(fromNative(file), s, fromNative(dest), QString(), false);
        if (o.done()) {
            const QString copy = o.finalPath;
            o = finishMove(fromNative(file), s, copy, &proof);
            if (!o.done() && exists(toNative(copy)))
                o.reason += QStringLiteral("; the copy was left behind");
        }
        break;
    }
    }
    setSysHook(old);

    if (qEnvironmentVariableIsSet("VARNELO_TEST_VERBOSE"))
        fprintf(stderr, "%s: %s (%s)\n", c.name, qPrintable(resultName(o.result)), qPrintable(o.reason));
    QStringList faults;
    if (o.result != c.want)
        faults << QStringLiteral("%1 (%2), expected %3").arg(resultName(o.result), o.reason, resultName(c.want));
    const bool stays = readBytes(file) == content;
    if (stays == o.done())
        faults << QStringLiteral("the file %1").arg(stays ? "is still there" : "left its place");
    if (o.done() && c.op != Op::Delete && readBytes(toNative(o.finalPath)) != content)
        faults << QStringLiteral("%1 does not hold the file").arg(visibleText(o.finalPath));
    if (c.kept != Kept::Gone && c.kept != Kept::Itself && c.kept != Kept::NowLink
        && c.kept != Kept::FolderSwapped && c.kept != Kept::Changed && readBytes(kept) != keptBytes(c.kept))
        faults << QStringLiteral("the kept file changed");
    if (c.kept == Kept::Itself && readBytes(kept) != content)
        faults << QStringLiteral("the file's second name lost it");
    if (!o.done() && c.op != Op::Delete && !swap_fixture::contents(dest).isEmpty())
        faults << QStringLiteral("something was left in the destination");
    testing_support::removeContents(t.path());
    return faults.join(QLatin1Char('\n'));
}

class FileOpsProof : public ::testing::TestWithParam<ProofCase> {};

} // namespace

TEST_P(FileOpsProof, RemovedOnlyWhenTheContentIsConfirmed)
{
    const ProofCase& c = GetParam();
    testing_support::TempTree t;
    const ChildResult r = testing_support::runInChild([&] { return runProofCase(c, t); });
    if (r.kind == ChildResult::Skipped)
        GTEST_SKIP() << r.text.toStdString();
    EXPECT_EQ(r.kind, ChildResult::Ok) << c.name << ":\n" << r.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, FileOpsProof, ::testing::ValuesIn(kProofs), testing_support::CaseName());
