// The file-operation engine against faults, on real files in a child process each with its own
// mounts: the fault table (gone, changed, a full disk, read-only mounts, no trash, no permission,
// taken names, a failing sync) and the deletes worked by several threads at once. Every outcome
// must match the disk, nothing may be lost and the rows go exactly for the files done or gone.

#include <gtest/gtest.h>

#include "fileoperfixture.h"
#include "foundation/canceltoken.h"
#include "foundation/lib.h"
#include "platform/fileops.h"
#include "platform/scriptedui.h"
#include "results/fileoper.h"
#include "results/resultmodel.h"
#include "support/casename.h"
#include "support/fsfixture.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace fileoper_test;
using testing_support::ChildResult;
using testing_support::Snapshot;
using testing_support::TempTree;

// ---- The fault table ---------------------------------------------------------------------------

namespace {

enum class EOp { Trash, Delete, Move, MoveStruct, MoveXdev, Copy, CopyXdev };
enum class EFault {
    None, Vanished, ChangedSize, NowFolder, TrashTmpfs, ReadOnlyDest, DiskFull, Permission,
    Collision, AlreadyThere, EmptyDestStruct, ReadOnlySource, SyncFails
};

struct EngineCase {
    const char* name;
    EOp op;
    EFault fault;
    FileResult expectA;      // the file the fault is about
    FileResult expectOthers; // the other marked file
};
void PrintTo(const EngineCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

const EngineCase kEngine[] = {
    {"trash", EOp::Trash, EFault::None, FileResult::Done, FileResult::Done},
    {"trash_vanished", EOp::Trash, EFault::Vanished, FileResult::Gone, FileResult::Done},
    {"trash_changed", EOp::Trash, EFault::ChangedSize, FileResult::Changed, FileResult::Done},
    {"trash_unavailable", EOp::Trash, EFault::TrashTmpfs, FileResult::Failed, FileResult::Failed},
    {"trash_permission", EOp::Trash, EFault::Permission, FileResult::Failed, FileResult::Failed},
    {"delete", EOp::Delete, EFault::None, FileResult::Done, FileResult::Done},
    {"delete_now_folder", EOp::Delete, EFault::NowFolder, FileResult::Changed, FileResult::Done},
    {"delete_read_only", EOp::Delete, EFault::ReadOnlySource, FileResult::Failed, FileResult::Failed},
    {"move", EOp::Move, EFault::None, FileResult::Done, FileResult::Done},
    {"move_collision", EOp::Move, EFault::Collision, FileResult::Done, FileResult::Done},
    {"move_already_there", EOp::Move, EFault::AlreadyThere, FileResult::AlreadyThere, FileResult::Done},
    {"move_read_only_dest", EOp::Move, EFault::ReadOnlyDest, FileResult::Failed, FileResult::Failed},
    {"move_permission", EOp::Move, EFault::Permission, FileResult::Failed, FileResult::Failed},
    {"move_struct", EOp::MoveStruct, EFault::None, FileResult::Done, FileResult::Done},
    {"move_struct_onto_itself", EOp::MoveStruct, EFault::EmptyDestStruct, FileResult::AlreadyThere,
     FileResult::AlreadyThere},
    {"move_xdev", EOp::MoveXdev, EFault::None, FileResult::Done, FileResult::Done},
    {"move_xdev_changed", EOp::MoveXdev, EFault::ChangedSize, FileResult::Changed, FileResult::Done},
    {"move_xdev_disk_full", EOp::MoveXdev, EFault::DiskFull, FileResult::Failed, FileResult::Failed},
    {"move_xdev_read_only_source", EOp::MoveXdev, EFault::ReadOnlySource, FileResult::Failed,
     FileResult::Failed},
    {"copy", EOp::Copy, EFault::None, FileResult::Done, FileResult::Done},
    {"copy_vanished", EOp::Copy, EFault::Vanished, FileResult::Gone, FileResult::Done},
    {"copy_xdev", EOp::CopyXdev, EFault::None, FileResult::Done, FileResult::Done},
    {"copy_xdev_disk_full", EOp::CopyXdev, EFault::DiskFull, FileResult::Failed, FileResult::Failed},
    {"move_xdev_sync_fails", EOp::MoveXdev, EFault::SyncFails, FileResult::Failed, FileResult::Failed},
    {"copy_xdev_sync_fails", EOp::CopyXdev, EFault::SyncFails, FileResult::Failed, FileResult::Failed},
};

// The trees of one case: two groups, a (marked) with an unmarked copy and c (marked) with an
// unmarked copy, in src (a tmpfs for the trash case), and the destination (a tmpfs across file
// systems, a small one for a full disk).
struct EngineTrees {
    QString root, home, src, dest;
    QString a;
};

// Makes the trees and the rows and applies the case's fault to the files. "" or "SKIP: why".
QString buildEngineCase(const EngineCase& c, TempTree& t, EngineTrees& e, ResultModel& m)
{
    e.root = t.path();
    ::chmod(QFile::encodeName(e.root).constData(), 0755);
    e.home = t.mkdir(QStringLiteral("home"));
    qputenv("HOME", QFile::encodeName(e.home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(e.home + QStringLiteral("/.local/share")));
    e.src = t.mkdir(QStringLiteral("src"));
    if (c.fault == EFault::TrashTmpfs) {
        e.src = t.abs(QStringLiteral("srcmnt"));
        const QString err = testing_support::mountTmpfs(e.src, 4096);
        if (!err.isEmpty())
            return QStringLiteral("SKIP: ") + err;
    }
    e.dest = t.mkdir(QStringLiteral("dest"));
    if (c.op == EOp::MoveXdev || c.op == EOp::CopyXdev) {
        e.dest = t.abs(QStringLiteral("destmnt"));
        const QString err = testing_support::mountTmpfs(e.dest, c.fault == EFault::DiskFull ? 2 : 4096);
        if (!err.isEmpty())
            return QStringLiteral("SKIP: ") + err;
    }
    auto write = [&](const QString& p, const QByteArray& b) {
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        if (f.open(QIODevice::WriteOnly))
            f.write(b);
        return p;
    };
    e.a = write(e.src + QStringLiteral("/d1/a.txt"), content(1, 9000));
    const QString aCopy = write(e.src + QStringLiteral("/d2/a.txt"), content(1, 9000));
    const QString cc = write(e.src + QStringLiteral("/d3/c.txt"), content(2, 9000));
    const QString cCopy = write(e.src + QStringLiteral("/d4/c.txt"), content(2, 9000));
    addRow(m, e.a, 1, true);
    addRow(m, aCopy, 1, false);
    addRow(m, cc, 2, true);
    addRow(m, cCopy, 2, false);

    const QByteArray ab = QFile::encodeName(e.a);
    switch (c.fault) {
    case EFault::Vanished: ::unlink(ab.constData()); break;
    case EFault::ChangedSize: write(e.a, content(1, 9001)); break;
    case EFault::NowFolder: ::unlink(ab.constData()); ::mkdir(ab.constData(), 0755); break;
    case EFault::Collision:
        write(e.dest + QStringLiteral("/a.txt"), "taken");
        write(e.dest + QStringLiteral("/a (2).txt"), "taken too");
        break;
    case EFault::AlreadyThere: e.dest = e.src + QStringLiteral("/d1"); break;
    case EFault::EmptyDestStruct: e.dest.clear(); break;
    default: break;
    }
    return QString();
}

// The faults that come only when the run begins: read-only mounts, an unprivileged user.
QString restrictEngineCase(const EngineCase& c, const EngineTrees& e)
{
    if (c.fault == EFault::ReadOnlyDest) {
        const QString err = testing_support::remountReadOnly(e.dest);
        if (!err.isEmpty())
            return QStringLiteral("SKIP: ") + err;
    }
    if (c.fault == EFault::ReadOnlySource) {
        const QString err = testing_support::remountReadOnly(e.src);
        if (!err.isEmpty())
            return QStringLiteral("SKIP: ") + err;
    }
    if (c.fault == EFault::Permission) {
        ::chown(QFile::encodeName(e.home).constData(), testing_support::kNobody, testing_support::kNobody);
        ::chown(QFile::encodeName(e.dest).constData(), testing_support::kNobody, testing_support::kNobody);
        if (!testing_support::becomeNobody())
            return QStringLiteral("SKIP: cannot become an unprivileged user");
    }
    return QString();
}

FileOperRequest engineRequest(EOp op, const QString& dest)
{
    switch (op) {
    case EOp::Trash: return {.op = fotDelete, .removeEmptyDirs = true};
    case EOp::Delete:
        return {.op = fotDelete, .toRecycleBin = false, .yesToAll = true, .removeEmptyDirs = true};
    case EOp::Move:
    case EOp::MoveXdev: return {.op = fotMove, .destination = dest, .removeEmptyDirs = true};
    case EOp::MoveStruct:
        return {.op = fotMove, .destination = dest, .dirStruct = true, .removeEmptyDirs = true};
    case EOp::Copy:
    case EOp::CopyXdev: return {.op = fotCopy, .destination = dest};
    }
    return {};
}

// Each file's outcome, the disk and the rows agree: nothing lost, no stray file, the rows gone
// exactly for the files done (not copied) or gone, the emptied folders removed, the report
// shown exactly when a file was not done or gone.
QStringList engineFaults(const EngineCase& c, const FileOperReport& rep, const ResultModel& m,
                         const std::vector<std::uint32_t>& ids, const Snapshot& before,
                         const Snapshot& after, const ScriptedUi& ui)
{
    QStringList faults;
    const FileResult want[2] = {c.expectA, c.expectOthers};
    for (int i = 0; i < 2; ++i) {
        const FileOperItem& it = rep.items[std::size_t(i)];
        if (it.outcome.result != want[i])
            faults << QStringLiteral("%1: %2 (%3), expected %4")
                          .arg(it.path, resultName(it.outcome.result), it.outcome.reason,
                               resultName(want[i]));
    }
    QStringList allowed;
    for (const FileOperItem& it : rep.items)
        if (c.op == EOp::Delete && it.outcome.done())
            allowed << it.path;
    const QString lost = testing_support::checkNothingLost(before, after, allowed);
    if (!lost.isEmpty())
        faults << lost;
    const bool copy = c.op == EOp::Copy || c.op == EOp::CopyXdev;
    for (const FileOperItem& it : rep.items) {
        const bool leaves = it.outcome.done() && !copy;
        const bool rowGone = m.rowOfId(it.rowId) < 0;
        if (rowGone != (leaves || it.outcome.result == FileResult::Gone))
            faults << QStringLiteral("row of %1 %2").arg(it.path, rowGone ? "dropped" : "kept");
        const bool there = QFileInfo::exists(it.path);
        if (it.outcome.result != FileResult::Gone && there == leaves)
            faults << QStringLiteral("%1 is %2").arg(it.path, there ? "still there" : "gone");
        if (it.outcome.done() && c.op != EOp::Delete
            && after.value(it.outcome.finalPath) != before.value(it.path))
            faults << QStringLiteral("%1 is not at %2").arg(it.path, it.outcome.finalPath);
    }
    if (m.rowOfId(ids[1]) < 0 || m.rowOfId(ids[3]) < 0)
        faults << QStringLiteral("an unmarked row was dropped");
    // Emptied folders: a direct parent of a file done is removed exactly when it is empty.
    if (!copy) {
        for (const FileOperItem& it : rep.items) {
            if (!it.outcome.done())
                continue;
            const QString f = QFileInfo(it.path).path();
            const bool exists = QFileInfo(f).isDir();
            const bool empty = exists && QDir(f).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            if (empty)
                faults << QStringLiteral("emptied folder %1 stays").arg(f);
        }
    }
    // The report comes exactly when a file was not done or gone.
    bool reported = false;
    for (const Prompt& p : ui.prompts())
        reported = reported || p.text.startsWith(QStringLiteral("Not every marked file"));
    if (reported == rep.allDoneOrGone())
        faults << QStringLiteral("report %1").arg(reported ? "shown" : "missing");
    // No stray file.
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.contains(it.key()) || it.key().contains(QLatin1String("Trash")))
            continue;
        bool final = false;
        for (const FileOperItem& i : rep.items)
            final = final || i.outcome.finalPath == it.key();
        if (!final)
            faults << QStringLiteral("stray file %1").arg(it.key());
    }
    return faults;
}

QString runEngineCase(const EngineCase& c, TempTree& t)
{
    EngineTrees e;
    ResultModel m;
    QString problem = buildEngineCase(c, t, e, m);
    if (!problem.isEmpty())
        return problem;
    const Snapshot before = testing_support::snapshot({e.root});
    problem = restrictEngineCase(c, e);
    if (!problem.isEmpty())
        return problem;

    ScriptedUi ui;
    UiGuard g(&ui);
    std::vector<std::uint32_t> ids;
    for (int r = 0; r < m.count(); ++r)
        ids.push_back(m.rowId(r));
    // The sync of the copies' file system fails (the copies are made without one each).
    CountingHook hook;
    if (c.fault == EFault::SyncFails) {
        hook.failOp = SysOp::Fsync;
        hook.failAt = 1;
        hook.failError = EIO;
    }
    SysHook* prevHook = setSysHook(&hook);
    const FileOperReport rep = DoFileOper(m, 1, engineRequest(c.op, e.dest));
    setSysHook(prevHook);

    if (rep.items.size() != 2)
        return QStringLiteral("%1 items").arg(rep.items.size());
    const Snapshot after = testing_support::snapshot({e.root});
    return engineFaults(c, rep, m, ids, before, after, ui).join(QLatin1Char('\n'));
}

class FileOperFaults : public ::testing::TestWithParam<EngineCase> {};

} // namespace

TEST_P(FileOperFaults, NothingLostRowsMatchOutcomes)
{
    const EngineCase& c = GetParam();
    TempTree t;
    const ChildResult r = testing_support::runInChild([&] { return runEngineCase(c, t); });
    if (r.kind == ChildResult::Skipped)
        GTEST_SKIP() << r.text.toStdString();
    EXPECT_EQ(r.kind, ChildResult::Ok) << r.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, FileOperFaults, ::testing::ValuesIn(kEngine), testing_support::CaseName());

// Deletes worked by several threads at once: files of one name in many folders (so that the
// threads race for the same names in the trash), files on a second mount whose trash folder is
// not there yet (the threads start there together and race to make it), files gone, changed or
// turned into a folder after they were listed, and files on a mount without a usable trash.
// Every outcome must match the disk, every trashed file must sit at its own place in the trash
// with its record, no byte may be lost and the rows go exactly for the files done or gone.
namespace {

QString runWorkersCase(bool toTrash, TempTree& t)
{
    const QString root = t.path();
    ::chmod(QFile::encodeName(root).constData(), 0755);
    const QString home = t.mkdir(QStringLiteral("home"));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    const QString other = t.abs(QStringLiteral("other"));
    QString e = testing_support::mountTmpfs(other, 4096);
    if (!e.isEmpty())
        return QStringLiteral("SKIP: ") + e;
    e = testing_support::mountExt2(t.abs(QStringLiteral("ext")), 8192);
    if (!e.isEmpty())
        return QStringLiteral("SKIP: ") + e;
    ResultModel m;
    QStringList paths;
    for (int i = 0; i < 160; ++i) {
        const QString name = i % 2 ? QStringLiteral("same.txt") : QStringLiteral("f%1.dat").arg(i);
        const QString p = t.write(QStringLiteral("%1/d%2/%3")
                                      .arg(i < 40 ? "ext" : i < 140 ? "src" : "other")
                                      .arg(i / 2)
                                      .arg(name),
                                  content(i, 100 + i));
        addRow(m, p, -1, true);
        paths << p;
    }
    QSet<QString> gone, changed;
    for (int i = 3; i < 140; i += 17) {
        const QByteArray b = QFile::encodeName(paths[i]);
        if (i % 3 == 0) {
            ::unlink(b.constData());
            gone << paths[i];
        } else if (i % 3 == 1) {
            t.write(paths[i].mid(root.size() + 1), content(i, 99 + i));
            changed << paths[i];
        } else {
            ::unlink(b.constData());
            ::mkdir(b.constData(), 0755);
            changed << paths[i];
        }
    }
    const Snapshot before = testing_support::snapshot({root});
    std::vector<std::uint32_t> ids;
    for (int r = 0; r < m.count(); ++r)
        ids.push_back(m.rowId(r));

    ScriptedUi ui(ScriptedUi::Fallback::Accept);
    UiGuard g(&ui);
    FileOperRequest q;
    q.op = fotDelete;
    q.toRecycleBin = toTrash;
    q.yesToAll = true;
    q.workers = 4;
    const FileOperReport rep = DoFileOper(m, 0, q);

    QStringList faults;
    if (rep.items.size() != std::size_t(paths.size()))
        return QStringLiteral("%1 items").arg(rep.items.size());
    const Snapshot after = testing_support::snapshot({root});
    QStringList allowed;
    QSet<QString> finals;
    for (std::size_t k = 0; k < rep.items.size(); ++k) {
        const FileOperItem& it = rep.items[k];
        const int i = paths.indexOf(it.path);
        FileResult want = FileResult::Done;
        if (gone.contains(it.path))
            want = FileResult::Gone;
        else if (changed.contains(it.path))
            want = FileResult::Changed;
        else if (i >= 140 && toTrash)
            want = FileResult::Failed; // no trash on that mount: the file stays
        if (it.outcome.result != want)
            faults << QStringLiteral("%1: %2 (%3), expected %4")
                          .arg(it.path, resultName(it.outcome.result), it.outcome.reason,
                               resultName(want));
        const bool rowGone = m.rowOfId(ids[k]) < 0;
        if (rowGone != (it.outcome.done() || it.outcome.result == FileResult::Gone))
            faults << QStringLiteral("row of %1 %2").arg(it.path, rowGone ? "dropped" : "kept");
        if (it.outcome.result != FileResult::Gone
            && QFileInfo(it.path).exists() == it.outcome.done())
            faults << QStringLiteral("%1 does not match its outcome").arg(it.path);
        if (it.outcome.done() && toTrash) {
            if (after.value(it.outcome.finalPath) != before.value(it.path))
                faults << QStringLiteral("%1 is not at %2").arg(it.path, it.outcome.finalPath);
            if (finals.contains(it.outcome.finalPath))
                faults << QStringLiteral("two files reported at %1").arg(it.outcome.finalPath);
            finals << it.outcome.finalPath;
            QString record = it.outcome.finalPath;
            record.replace(QStringLiteral("/files/"), QStringLiteral("/info/"));
            if (!after.value(record + QStringLiteral(".trashinfo")).contains("Path="))
                faults << QStringLiteral("no record of %1 in the trash").arg(it.path);
        }
        if (it.outcome.done() && !toTrash)
            allowed << it.path;
    }
    const QString lost = testing_support::checkNothingLost(before, after, allowed);
    if (!lost.isEmpty())
        faults << lost;
    return faults.join(QLatin1Char('\n'));
}

} // namespace

TEST(FileOperWorkers, SideBySideDeletesMatchTheDisk)
{
    for (const bool toTrash : {true, false}) {
        SCOPED_TRACE(toTrash ? "trash" : "delete");
        TempTree t;
        const ChildResult r = testing_support::runInChild([&] { return runWorkersCase(toTrash, t); });
        if (r.kind == ChildResult::Skipped)
            GTEST_SKIP() << r.text.toStdString();
        EXPECT_EQ(r.kind, ChildResult::Ok) << r.text.toStdString();
    }
}

// A cancel request before the workers start leaves every file alone.
TEST(FileOperWorkers, CancelBeforeTheFirstFile)
{
    TempTree t;
    ResultModel m;
    for (int i = 0; i < 100; ++i)
        addRow(m, t.write(QStringLiteral("s/f%1").arg(i), content(i, 10)), -1, true);
    ScriptedUi ui;
    UiGuard g(&ui);
    FileOperEnv env;
    CancelToken cancel;
    env.cancel = &cancel;
    env.setBusy = [&](bool busy) { if (busy) cancel.cancel(); };
    FileOperRequest q;
    q.op = fotDelete;
    q.toRecycleBin = false;
    q.yesToAll = true;
    q.workers = 4;
    const FileOperReport rep = DoFileOper(m, 0, q, env);
    EXPECT_EQ(rep.count(FileResult::Cancelled), 100);
    EXPECT_EQ(m.count(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(QFileInfo::exists(t.abs(QStringLiteral("s/f%1").arg(i))));
}
