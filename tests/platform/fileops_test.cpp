// The file-operation layer on real files: names, refusals, and one table of operations under
// faults. Each case of the table runs in a child process with a private mount namespace (for
// tmpfs, ext2 and read-only mounts) and, for permission cases, as an unprivileged user; before
// and after it every file of the fixture, the destination and the trashes is read, and the case
// checks that no content was lost, no other file changed, the outcome matches the disk and no
// stray file was left behind.

#include <gtest/gtest.h>

#include "platform/fileops.h"
#include "support/casename.h"
#include "support/fsfixture.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace platform;
using testing_support::ChildResult;
using testing_support::Snapshot;

// Each row fixes the n-th name collisionName gives: n of 1 keeps the name; otherwise " (n)" goes
// before the last extension only, so "archive.tar.gz" with 2 gives "archive.tar (2).gz". A name
// whose only dot leads, as ".bashrc", counts as having no extension, and a trailing dot stays
// after the number.
TEST(FileOpsNames, CollisionNames)
{
    // 250 x plus ".txt" is 254 bytes; adding " (2)" would make 258, over the 255-byte limit, so
    // three x are dropped: 247 x, then " (2).txt".
    const QString long250 = QString(250, QLatin1Char('x')) + QStringLiteral(".txt");
    // The stem is 120 × 2 = 240 bytes, so the whole name is 244 bytes.
    const QString longUtf = QString(120, QChar(0x00e9)) + QStringLiteral(".jpg"); // 2 bytes each
    // One expectation: the name, the collision number n, and the name wanted back.
    struct Row {
        QString name;
        int n;
        QString want;
    } rows[] = {
        {QStringLiteral("photo.jpg"), 1, QStringLiteral("photo.jpg")},
        {QStringLiteral("photo.jpg"), 2, QStringLiteral("photo (2).jpg")},
        {QStringLiteral("photo.jpg"), 13, QStringLiteral("photo (13).jpg")},
        {QStringLiteral("archive.tar.gz"), 2, QStringLiteral("archive.tar (2).gz")},
        {QStringLiteral(".bashrc"), 2, QStringLiteral(".bashrc (2)")},
        {QStringLiteral(".config.ini"), 3, QStringLiteral(".config (3).ini")},
        {QStringLiteral("README"), 2, QStringLiteral("README (2)")},
        {QStringLiteral("name."), 2, QStringLiteral("name (2).")},
        {long250, 2, QString(247, QLatin1Char('x')) + QStringLiteral(" (2).txt")},
    };
    for (const Row& r : rows)
        EXPECT_EQ(collisionName(r.name, r.n), r.want) << r.name.left(20).toStdString() << " " << r.n;
    // Shortened on a character boundary, within 255 bytes.
    const QString c = collisionName(longUtf, 10);
    // The limit is checked on the encoded bytes, because names on disk are limited in bytes, not
    // characters.
    EXPECT_LE(QFile::encodeName(c).size(), 255);
    EXPECT_TRUE(c.endsWith(QStringLiteral(" (10).jpg")));
    // A cut inside a two-byte é would not decode back to the same string, so this round trip shows
    // the name was shortened only between characters.
    EXPECT_EQ(QFile::decodeName(QFile::encodeName(c)), c);
}

// The length limit counts bytes: 255 n is accepted and 256 n is refused, and 128 é (256 bytes, 128
// characters) is refused too.
TEST(FileOpsNames, BadNames)
{
    const QString ok[] = {QStringLiteral("a.txt"), QStringLiteral(".hidden"), QStringLiteral("..."),
                          QString(255, QLatin1Char('n'))};
    for (const QString& n : ok)
        EXPECT_EQ(badFileNameReason(n), QString()) << n.left(20).toStdString();
    // Refused: empty, the two dot names, a slash, an embedded NUL and names over 255 bytes.
    const QString bad[] = {QString(), QStringLiteral("."), QStringLiteral(".."),
                           QStringLiteral("a/b"), QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
                           QString(256, QLatin1Char('n')), QString(128, QChar(0x00e9))};
    for (const QString& n : bad)
        EXPECT_NE(badFileNameReason(n), QString()) << n.left(20).toStdString();
}

TEST(FileOpsFolders, MakeFoldersAndRemoveEmpty)
{
    testing_support::TempTree t;
    QStringList made;
    // makeFolders returns 0 and lists every folder it made, parents first.
    EXPECT_EQ(makeFolders(t.abs(QStringLiteral("a/b/c")), &made), 0);
    EXPECT_EQ(made, (QStringList{t.abs(QStringLiteral("a")), t.abs(QStringLiteral("a/b")),
                                 t.abs(QStringLiteral("a/b/c"))}));
    t.write(QStringLiteral("file"), "x");
    // It returns an errno value: a regular file on the way gives ENOTDIR, and a relative path
    // gives EINVAL.
    EXPECT_EQ(makeFolders(t.abs(QStringLiteral("file/sub"))), ENOTDIR);
    EXPECT_EQ(makeFolders(QStringLiteral("relative/path")), EINVAL);

    // a/b still holds c, so it is refused with ENOTEMPTY in the outcome's error.
    EXPECT_EQ(removeEmptyFolder(t.abs(QStringLiteral("a/b"))).error, ENOTEMPTY);
    EXPECT_TRUE(removeEmptyFolder(t.abs(QStringLiteral("a/b/c"))).done());
    EXPECT_FALSE(QFileInfo::exists(t.abs(QStringLiteral("a/b/c"))));
    // isKeptFolder is true for the root, the home folder and /proc, and false for a plain folder
    // made in the temporary tree.
    for (const QString& kept : {QStringLiteral("/"), QDir::homePath(), QStringLiteral("/proc")})
        EXPECT_TRUE(isKeptFolder(kept)) << kept.toStdString();
    EXPECT_FALSE(isKeptFolder(t.abs(QStringLiteral("a"))));
}

// A run of moves that found its folder once: the moves into it work; a folder gone since fails
// the move and leaves the file; a link to a folder is no folder to move into.
TEST(FileOpsFolders, MovesIntoAFolderFoundOnce)
{
    testing_support::TempTree t;
    const QString dest = t.mkdir(QStringLiteral("dest"));
    std::uint64_t dev = 0;
    // The device of the destination, found once and passed to each move of the run below.
    ASSERT_TRUE(folderDevice(dest, dev));
    const QString a = t.write(QStringLiteral("src/a"), "aaa");
    const QString b = t.write(QStringLiteral("src/b"), "bbb");
    FileStamp sa, sb;
    ASSERT_TRUE(stampOf(a, sa));
    ASSERT_TRUE(stampOf(b, sb));
    // An empty name keeps the file's own name, so the file lands at dest/a.
    const FileOutcome moved = moveFile(a, sa, dest, QString(), dev);
    EXPECT_TRUE(moved.done());
    EXPECT_EQ(moved.finalPath, dest + QStringLiteral("/a"));
    // The destination goes away between the two moves while the remembered device stays the same.
    QDir(dest).removeRecursively();
    // The move must fail with a reason naming the destination folder, and b must stay where it
    // was.
    const FileOutcome left = moveFile(b, sb, dest, QString(), dev);
    EXPECT_EQ(left.result, FileResult::Failed) << left.reason.toStdString();
    EXPECT_TRUE(left.reason.contains(QStringLiteral("destination folder"))) << left.reason.toStdString();
    EXPECT_TRUE(QFileInfo::exists(b));

    const QString real = t.mkdir(QStringLiteral("real"));
    ASSERT_TRUE(QFile::link(real, t.abs(QStringLiteral("link"))));
    // folderDevice refuses a link to a folder, so such a link cannot become a destination this
    // way.
    EXPECT_FALSE(folderDevice(t.abs(QStringLiteral("link")), dev));
}

// ---- The fault table -----------------------------------------------------------------------

namespace {

// MoveXdev and CopyXdev put the destination on its own tmpfs mount, so the file has to be copied
// across file systems.
enum class Op { Trash, Delete, Move, MoveXdev, Copy, CopyXdev, Rename };
// File faults are made after the stamp is taken, environment faults after the first snapshot, and
// call faults through the system-call hook.
enum class Fault {
    None,
    // The file is unlinked after it was stamped.
    Vanished,
    // Four bytes are appended and the time is set back, so only the size differs from the stamp.
    ChangedSize,
    // The time moves 100 seconds; the size and bytes stay.
    ChangedTime,
    NewInode,     // another file, same size and time
    // The name now holds a folder, a link to the renamed file, or a FIFO.
    NowFolder,
    NowLink,
    NowFifo,
    Collision,    // name and "name (2)" taken at the destination
    AlreadyThere, // destination is the file's own folder
    // The destination mount is remounted read-only after the first snapshot.
    ReadOnlyDest,
    ReadOnlySource, // the source's file system is read-only
    DiskFull,     // destination tmpfs smaller than the file
    EnospcMid,    // the second write fails with ENOSPC
    EioFsync,     // fsync of the copy fails with EIO
    ShortWrites,  // every write moves one byte... first few only
    NoTmpFile,    // the file system refuses O_TMPFILE: named temporary file
    NoTmpFileEio, // the same, and fsync fails
    UnlinkFails,  // removing the source after the copy fails
    Permission,   // as an unprivileged user, source folder not writable
    TrashTmpfs,   // the file lies on a tmpfs: no trash there
    TrashExt2,    // the file lies on a second (ext2) mount: its own trash
    TopdirNotWritable, // ext2 mount whose top folder the user cannot write
    TrashDiskFull, // ext2 mount with its trash folder made, then filled: no room for the record
    NoDataHome,   // the home folder does not exist
};

struct Case {
    const char* name;
    Op op;
    Fault fault;
    // The FileResult the operation must report; every other check follows from the outcome and the
    // disk.
    FileResult expect;
};

// A collision ends in Done as "f (3).txt" for move and copy, but in Failed for rename, which does
// not choose another name.
const Case kCases[] = {
    {"trash", Op::Trash, Fault::None, FileResult::Done},
    {"trash_vanished", Op::Trash, Fault::Vanished, FileResult::Gone},
    {"trash_changed_size", Op::Trash, Fault::ChangedSize, FileResult::Changed},
    {"trash_now_folder", Op::Trash, Fault::NowFolder, FileResult::Changed},
    {"trash_on_tmpfs", Op::Trash, Fault::TrashTmpfs, FileResult::Failed},
    {"trash_read_only_mount", Op::Trash, Fault::ReadOnlySource, FileResult::Failed},
    {"trash_second_mount", Op::Trash, Fault::TrashExt2, FileResult::Done},
    {"trash_topdir_not_writable", Op::Trash, Fault::TopdirNotWritable, FileResult::Failed},
    {"trash_disk_full", Op::Trash, Fault::TrashDiskFull, FileResult::Failed},
    {"trash_no_data_home", Op::Trash, Fault::NoDataHome, FileResult::Failed},
    {"trash_permission", Op::Trash, Fault::Permission, FileResult::Failed},
    {"delete", Op::Delete, Fault::None, FileResult::Done},
    {"delete_vanished", Op::Delete, Fault::Vanished, FileResult::Gone},
    {"delete_changed_time", Op::Delete, Fault::ChangedTime, FileResult::Changed},
    {"delete_new_inode", Op::Delete, Fault::NewInode, FileResult::Changed},
    {"delete_now_link", Op::Delete, Fault::NowLink, FileResult::Changed},
    {"delete_now_fifo", Op::Delete, Fault::NowFifo, FileResult::Changed},
    {"delete_read_only_mount", Op::Delete, Fault::ReadOnlySource, FileResult::Failed},
    {"delete_permission", Op::Delete, Fault::Permission, FileResult::Failed},
    {"move", Op::Move, Fault::None, FileResult::Done},
    {"move_collision", Op::Move, Fault::Collision, FileResult::Done},
    {"move_already_there", Op::Move, Fault::AlreadyThere, FileResult::AlreadyThere},
    {"move_read_only_dest", Op::Move, Fault::ReadOnlyDest, FileResult::Failed},
    {"move_permission", Op::Move, Fault::Permission, FileResult::Failed},
    {"move_changed_size", Op::Move, Fault::ChangedSize, FileResult::Changed},
    {"move_new_inode", Op::Move, Fault::NewInode, FileResult::Changed},
    {"move_vanished", Op::Move, Fault::Vanished, FileResult::Gone},
    {"move_xdev", Op::MoveXdev, Fault::None, FileResult::Done},
    {"move_xdev_collision", Op::MoveXdev, Fault::Collision, FileResult::Done},
    {"move_xdev_disk_full", Op::MoveXdev, Fault::DiskFull, FileResult::Failed},
    {"move_xdev_enospc_mid_file", Op::MoveXdev, Fault::EnospcMid, FileResult::Failed},
    {"move_xdev_eio_fsync", Op::MoveXdev, Fault::EioFsync, FileResult::Failed},
    {"move_xdev_short_writes", Op::MoveXdev, Fault::ShortWrites, FileResult::Done},
    {"move_xdev_no_tmpfile", Op::MoveXdev, Fault::NoTmpFile, FileResult::Done},
    {"move_xdev_no_tmpfile_eio", Op::MoveXdev, Fault::NoTmpFileEio, FileResult::Failed},
    {"move_xdev_unlink_fails", Op::MoveXdev, Fault::UnlinkFails, FileResult::Failed},
    {"move_xdev_read_only_source", Op::MoveXdev, Fault::ReadOnlySource, FileResult::Failed},
    {"move_xdev_changed_time", Op::MoveXdev, Fault::ChangedTime, FileResult::Changed},
    {"copy", Op::Copy, Fault::None, FileResult::Done},
    {"copy_collision", Op::Copy, Fault::Collision, FileResult::Done},
    {"copy_already_there", Op::Copy, Fault::AlreadyThere, FileResult::AlreadyThere},
    {"copy_read_only_dest", Op::Copy, Fault::ReadOnlyDest, FileResult::Failed},
    {"copy_xdev_disk_full", Op::CopyXdev, Fault::DiskFull, FileResult::Failed},
    {"copy_xdev_eio_fsync", Op::CopyXdev, Fault::EioFsync, FileResult::Failed},
    {"copy_xdev_no_tmpfile_eio", Op::CopyXdev, Fault::NoTmpFileEio, FileResult::Failed},
    {"copy_now_fifo", Op::Copy, Fault::NowFifo, FileResult::Changed},
    {"rename", Op::Rename, Fault::None, FileResult::Done},
    {"rename_collision", Op::Rename, Fault::Collision, FileResult::Failed},
    {"rename_vanished", Op::Rename, Fault::Vanished, FileResult::Gone},
    {"rename_changed_size", Op::Rename, Fault::ChangedSize, FileResult::Changed},
    {"rename_permission", Op::Rename, Fault::Permission, FileResult::Failed},
    {"rename_read_only_mount", Op::Rename, Fault::ReadOnlySource, FileResult::Failed},
};

// 700 × 1024 = 716800 bytes.
constexpr qint64 kFileSize = 700 * 1024; // more than two copy blocks

// Empty when the file cannot be opened, so a missing file and an empty one read the same.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs in the child; t is made (and removed) by the parent, after the child's mounts are gone.
QString runCase(const Case& c, testing_support::TempTree& t)
{
    // The tree is opened to other users, which the cases run as the unprivileged user need in
    // order to reach their folders.
    const QString root = t.path();
    ::chmod(QFile::encodeName(root).constData(), 0755);
    const QString home = t.mkdir(QStringLiteral("home"));
    // Home and data home lie inside the tree, so the home trash is covered by the snapshots.
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));

    // Where the source lies.
    QString srcDir = t.mkdir(QStringLiteral("src/a"));
    const bool xdev = c.op == Op::MoveXdev || c.op == Op::CopyXdev;
    // The source is placed on a tmpfs or ext2 mount inside the tree; read-only trash cases need a
    // mount of their own, whose top is remounted read-only below.
    if (c.fault == Fault::TrashTmpfs) {
        const QString m = t.abs(QStringLiteral("tmpfs"));
        const QString e = testing_support::mountTmpfs(m, 4096);
        if (!e.isEmpty())
            return QStringLiteral("SKIP: ") + e;
        srcDir = m + QStringLiteral("/a");
    } else if (c.fault == Fault::TrashExt2 || c.fault == Fault::TopdirNotWritable
               || c.fault == Fault::TrashDiskFull
               || (c.fault == Fault::ReadOnlySource && c.op == Op::Trash)) {
        const QString m = t.abs(QStringLiteral("ext2"));
        const QString e = testing_support::mountExt2(m, 8192);
        if (!e.isEmpty())
            return QStringLiteral("SKIP: ") + e;
        srcDir = m + QStringLiteral("/a");
    }
    // mkpath, since the folder "a" on a fresh mount does not exist yet.
    QDir().mkpath(srcDir);
    const QString src = srcDir + QStringLiteral("/f.txt");
    {
        // The file is closed at the end of this block, before setMTime, so no later write of the
        // buffer moves its time.
        QFile f(src);
        if (!f.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the fixture");
        QByteArray b(kFileSize, '\0');
        // Each byte depends on its offset, so a copy that repeats, drops or shifts a block differs
        // from the original: offset 1 gives 7, and offset 251 gives (1757 + 1) & 0xff = 222.
        for (qint64 i = 0; i < kFileSize; ++i)
            b[i] = char((i * 7 + i / 251) & 0xff);
        f.write(b);
    }
    // The time every move and copy must keep, checked after the operation.
    testing_support::setMTime(src, 1500000000);
    // A neighbour that no case may touch; checkNothingLost reads it before and after.
    t.write(QStringLiteral("src/a/other.txt"), "a neighbour");
    if (c.fault == Fault::TrashDiskFull) {
        // The trash folders are there; then not one block is left, so the trash can make its
        // record of the file but not write it.
        const QString top = srcDir.section(QLatin1Char('/'), 0, -2);
        // The trash folders of that mount for user 0, made while there is still room.
        for (const char* d : {"/.Trash-0", "/.Trash-0/files", "/.Trash-0/info"})
            ::mkdir(QFile::encodeName(top + QLatin1String(d)).constData(), 0700);
        const int fd = ::open(QFile::encodeName(top + QStringLiteral("/filler")).constData(),
                              O_WRONLY | O_CREAT, 0644);
        if (fd < 0)
            return QStringLiteral("cannot write the filler");
        const std::vector<char> block(65536, 'x');
        // Blocks of 64 KiB, then 1 KiB, then single bytes, each until a write comes back short, so
        // the last free byte is taken.
        for (const std::size_t n : {std::size_t(65536), std::size_t(1024), std::size_t(1)})
            while (::write(fd, block.data(), n) == ssize_t(n)) {
            }
        ::fsync(fd);
        ::close(fd);
    }

    // The destination.
    QString dest = t.mkdir(QStringLiteral("dst"));
    if (xdev) {
        dest = t.abs(QStringLiteral("dstmnt"));
        // The DiskFull case gets 256 rather than 8192 here.
        const QString e = testing_support::mountTmpfs(dest, c.fault == Fault::DiskFull ? 256 : 8192);
        if (!e.isEmpty())
            return QStringLiteral("SKIP: ") + e;
    }
    // The destination is the file's own folder.
    if (c.fault == Fault::AlreadyThere)
        dest = srcDir;
    // For rename the new name g.txt is taken; for the others both f.txt and "f (2).txt" are taken,
    // so the file must land as "f (3).txt".
    if (c.fault == Fault::Collision) {
        if (c.op == Op::Rename) {
            t.write(QStringLiteral("src/a/g.txt"), "taken");
        } else {
            QFile a(dest + QStringLiteral("/f.txt")), b(dest + QStringLiteral("/f (2).txt"));
            if (!a.open(QIODevice::WriteOnly) || !b.open(QIODevice::WriteOnly))
                return QStringLiteral("cannot write the collision files");
            a.write("one");
            b.write("two");
        }
    }

    FileStamp stamp;
    // The stamp is taken before the file faults, as a search would have listed the file.
    if (!stampOf(src, stamp))
        return QStringLiteral("no stamp");

    // Faults that change the file after it was listed.
    const QByteArray s = QFile::encodeName(src);
    switch (c.fault) {
    case Fault::Vanished: ::unlink(s.constData()); break;
    case Fault::ChangedSize: {
        QFile f(src);
        if (f.open(QIODevice::Append))
            f.write("more");
        f.close();
        testing_support::setMTime(src, 1500000000);
        break;
    }
    case Fault::ChangedTime: testing_support::setMTime(src, 1500000100); break;
    case Fault::NewInode: {
        // As "touch -r" after a replacement: same bytes, size and time, another inode.
        const QString other = src + QStringLiteral(".new");
        QFile f(other);
        if (f.open(QIODevice::WriteOnly))
            f.write(readAll(src));
        f.close();
        testing_support::setMTime(other, 1500000000);
        ::rename(QFile::encodeName(other).constData(), s.constData());
        break;
    }
    // The folder is made under the same name the stamp was taken for.
    case Fault::NowFolder:
        ::unlink(s.constData());
        ::mkdir(s.constData(), 0755);
        break;
    case Fault::NowLink:
        ::rename(s.constData(), (s + ".real").constData());
        if (::symlink("f.txt.real", s.constData()) != 0)
            return QStringLiteral("cannot make a link");
        break;
    case Fault::NowFifo:
        ::unlink(s.constData());
        if (::mkfifo(s.constData(), 0644) != 0)
            return QStringLiteral("cannot make a FIFO");
        break;
    default: break;
    }

    // The first snapshot comes after the file faults and before the environment faults, so the
    // faults' own changes are not counted as losses.
    QStringList roots{root};
    const Snapshot before = testing_support::snapshot(roots);

    // Faults of the environment.
    if (c.fault == Fault::ReadOnlyDest) {
        const QString e = testing_support::remountReadOnly(dest);
        if (!e.isEmpty())
            return QStringLiteral("SKIP: ") + e;
    }
    if (c.fault == Fault::ReadOnlySource) {
        // For trash the whole ext2 mount is remounted read-only; for the other operations only
        // t/src.
        const QString e = testing_support::remountReadOnly(c.op == Op::Trash ? srcDir.section(QLatin1Char('/'), 0, -2) : t.abs(QStringLiteral("src")));
        if (!e.isEmpty())
            return QStringLiteral("SKIP: ") + e;
    }
    if (c.fault == Fault::NoDataHome) {
        // Set after the snapshot, to a home that does not exist.
        qputenv("HOME", QFile::encodeName(root + QStringLiteral("/no-such-home")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/no-such-home/.local/share")));
    }
    if (c.fault == Fault::TopdirNotWritable) {
        // The top stays root's with mode 0755 while the folder, the file and home go to the
        // unprivileged user, who can then act in the folder but cannot make a trash folder in the
        // top.
        const QString top = srcDir.section(QLatin1Char('/'), 0, -2);
        ::chmod(QFile::encodeName(top).constData(), 0755);
        ::chown(QFile::encodeName(srcDir).constData(), testing_support::kNobody, testing_support::kNobody);
        ::chown(s.constData(), testing_support::kNobody, testing_support::kNobody);
        ::chown(QFile::encodeName(home).constData(), testing_support::kNobody, testing_support::kNobody);
    }
    if (c.fault == Fault::Permission || c.fault == Fault::TopdirNotWritable) {
        ::chown(QFile::encodeName(home).constData(), testing_support::kNobody, testing_support::kNobody);
        ::chown(QFile::encodeName(dest).constData(), testing_support::kNobody, testing_support::kNobody);
        if (!testing_support::becomeNobody())
            return QStringLiteral("SKIP: cannot become an unprivileged user");
    }

    CountingHook hook;
    switch (c.fault) {
    // As the Fault comments state: the second write gets ENOSPC, the first fsync EIO, writes come
    // back short, the second open (the O_TMPFILE one) is refused, and the source's unlink fails
    // with EACCES.
    case Fault::EnospcMid: hook.failOp = SysOp::Write; hook.failAt = 2; hook.failError = ENOSPC; break;
    case Fault::EioFsync: hook.failOp = SysOp::Fsync; hook.failAt = 1; hook.failError = EIO; break;
    case Fault::ShortWrites: hook.failOp = SysOp::Write; hook.failAt = 1; hook.failError = SysHook::kShort; break;
    case Fault::NoTmpFile: hook.failOp = SysOp::Open; hook.failAt = 2; hook.failError = EOPNOTSUPP; break;
    case Fault::UnlinkFails: hook.failOp = SysOp::Unlink; hook.failAt = 1; hook.failError = EACCES; break;
    default: break;
    }
    if (c.fault == Fault::NoTmpFileEio) {
        // The open of the named temporary file is the third open (source, O_TMPFILE, named).
        hook.failOp = SysOp::Fsync;
        hook.failAt = 1;
        hook.failError = EIO;
    }
    // Counts opens itself and refuses the second, then hands every call to the inner hook, so one
    // run has both the refused O_TMPFILE and the fsync fault; it is installed only for
    // NoTmpFileEio.
    struct NoTmp : SysHook {
        CountingHook* inner;
        int opens = 0;
        int before(SysOp op, const QByteArray& p) override
        {
            if (op == SysOp::Open && ++opens == 2)
                return EOPNOTSUPP;
            return inner->before(op, p);
        }
    } noTmp;
    noTmp.inner = &hook;
    // The previous hook is put back right after the operation, so the snapshot below runs without
    // faults.
    SysHook* prev = setSysHook(c.fault == Fault::NoTmpFileEio ? static_cast<SysHook*>(&noTmp) : &hook);

    FileOutcome o;
    switch (c.op) {
    case Op::Trash: o = trashFile(src, stamp); break;
    case Op::Delete: o = deleteFile(src, stamp); break;
    case Op::Move:
    case Op::MoveXdev: o = moveFile(src, stamp, dest); break;
    case Op::Copy:
    case Op::CopyXdev: o = copyFile(src, stamp, dest); break;
    case Op::Rename: o = renameFile(src, stamp, QStringLiteral("g.txt")); break;
    }
    setSysHook(prev);

    QStringList faults;
    if (qEnvironmentVariableIsSet("VARNELO_TEST_VERBOSE"))
        fprintf(stderr, "%s: %s (%s) %s\n", c.name, qPrintable(resultName(o.result)),
                qPrintable(o.reason), qPrintable(o.finalPath));
    if (o.result != c.expect)
        faults << QStringLiteral("outcome %1 (%2), expected %3")
                      .arg(resultName(o.result), o.reason, resultName(c.expect));
    // Every outcome but Done must carry a reason.
    if (o.result != FileResult::Done && o.reason.isEmpty())
        faults << QStringLiteral("no reason given");

    // The whole tree again, also the trash of a second mount (under root) and the home trash.
    const Snapshot after = testing_support::snapshot(roots);
    // A link at the name counts as present: QFileInfo::exists follows links, and a link whose
    // target is gone would otherwise look like a missing file.
    const bool gone = !QFileInfo(src).isSymLink() && !QFileInfo::exists(src);
    const QByteArray original = before.value(src);
    QStringList allowed;
    // Only a finished delete may lose the source.
    if (c.op == Op::Delete && o.done())
        allowed << src;
    const QString lost = testing_support::checkNothingLost(before, after, allowed);
    if (!lost.isEmpty())
        faults << lost;

    // The outcome matches the disk.
    const bool sourceLeaves = o.done() && c.op != Op::Copy && c.op != Op::CopyXdev;
    // Gone is left out here, since the file was already missing before the operation.
    if (sourceLeaves != gone && o.result != FileResult::Gone)
        faults << QStringLiteral("the source is %1").arg(gone ? "gone" : "still there");
    if (o.result == FileResult::Gone && !gone)
        faults << QStringLiteral("reported gone, but the file is there");
    // The final path must hold the original bytes, and a trashed file must lie under a files
    // folder of a trash.
    if (o.done() && c.op != Op::Delete) {
        if (after.value(o.finalPath) != original)
            faults << QStringLiteral("the file is not at %1").arg(o.finalPath);
        if (c.op == Op::Trash && !o.finalPath.contains(QLatin1String("/files/")))
            faults << QStringLiteral("not in a trash: %1").arg(o.finalPath);
    }
    if (c.fault == Fault::Collision && o.done()
        && !o.finalPath.endsWith(QLatin1String("/f (3).txt")))
        faults << QStringLiteral("collision name %1").arg(o.finalPath);
    // Moves and copies must keep the modification time set at the start.
    if (o.done() && (c.op == Op::Move || c.op == Op::MoveXdev || c.op == Op::Copy
                     || c.op == Op::CopyXdev)) {
        QFileInfo fi(o.finalPath);
        if (fi.lastModified().toSecsSinceEpoch() != 1500000000)
            faults << QStringLiteral("the time was not kept");
    }

    // No stray file: new paths are the final one and trash records only.
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.contains(it.key()) || it.key() == o.finalPath)
            continue;
        if (it.key().contains(QLatin1String("Trash")) && it.key().endsWith(QLatin1String(".trashinfo")))
            continue;
        faults << QStringLiteral("stray file %1").arg(it.key());
    }
    return faults.join(QLatin1Char('\n'));
}

void PrintTo(const Case& c, std::ostream* os) { testing_support::PrintCase(c, os); }

class FileOpsFaults : public ::testing::TestWithParam<Case> {};

} // namespace

// The case runs in a child process; a child that reports a skip skips the test, and otherwise its
// text lists the faults found.
TEST_P(FileOpsFaults, NothingLostAndOutcomeMatchesTheDisk)
{
    const Case& c = GetParam();
    testing_support::TempTree t;
    const ChildResult r = testing_support::runInChild([&] { return runCase(c, t); });
    if (r.kind == ChildResult::Skipped)
        GTEST_SKIP() << r.text.toStdString();
    EXPECT_EQ(r.kind, ChildResult::Ok) << c.name << ":\n" << r.text.toStdString();
}

// One test per row of kCases, named by testing_support::CaseName.
INSTANTIATE_TEST_SUITE_P(Table, FileOpsFaults, ::testing::ValuesIn(kCases),
                         testing_support::CaseName());
