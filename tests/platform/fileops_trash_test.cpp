// The layer's own trash: which trash folder a file goes to (the home trash, a mount's shared
// .Trash/$uid, its .Trash-$uid), which folders are refused (a .Trash without the sticky bit or
// a link falls to .Trash-$uid; a .Trash-$uid that is a link or belongs to another user leaves
// the file in place), the record it writes (Path percent-encoded, absolute or relative to the
// mount's top folder, DeletionDate), names taken in files/ or info/, a full disk at the record
// and names that are not UTF-8. Each case runs in a child with a private mount namespace; a
// second file system is a small ext2 image, as in the other tests of the layer.

#include <gtest/gtest.h>

#include "platform/fileops.h"
#include "fileops_swapfixture.h"
#include "support/casename.h"
#include "support/fsfixture.h"
#include "support/tempdir.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <thread>
#include <vector>

#include <cerrno>
#include <unistd.h>

using namespace platform;
using testing_support::ChildResult;
using swap_fixture::exists;
using swap_fixture::readBytes;

namespace {

enum class Setup {
    Home,             // the file lies on the home trash's device
    Shared,           // ext2: $top/.Trash with the sticky bit
    SharedNotSticky,  // ext2: $top/.Trash without it
    SharedIsLink,     // ext2: $top/.Trash a link to a sticky folder
    SharedIsFile,     // ext2: $top/.Trash a file
    SharedUidForeign, // ext2: $top/.Trash/$uid belongs to another user
    UidIsLink,        // ext2: $top/.Trash-$uid a link to a folder
    UidForeign,       // ext2: $top/.Trash-$uid belongs to another user
    Tmpfs,            // a tmpfs: no trash there
    TakenInFiles,     // home: files/NAME taken
    TakenInInfo,      // home: info/NAME.trashinfo taken
    FullAtRecord,     // home: the write of the record fails with ENOSPC
    ShortWrites,      // home: every write moves one byte
};

struct TrashCase {
    const char* name;
    Setup setup;
    const char* file;   // its name (bytes)
    FileResult want;
    const char* where;  // where it goes, below the test's folder ("" when it stays)
    const char* record; // the Path of its record ("/" first: below the test's folder)
};
void PrintTo(const TrashCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

const TrashCase kTrash[] = {
    {"home", Setup::Home, "f.txt", FileResult::Done, "home/.local/share/Trash/files/f.txt", "/src/a/f.txt"},
    {"home_odd_name", Setup::Home, "caf\xe9 100%.txt", FileResult::Done,
     "home/.local/share/Trash/files/caf\xe9 100%.txt", "/src/a/caf%E9%20100%25.txt"},
    {"shared_sticky", Setup::Shared, "f.txt", FileResult::Done, "m/.Trash/0/files/f.txt", "a/f.txt"},
    {"shared_not_sticky", Setup::SharedNotSticky, "f.txt", FileResult::Done, "m/.Trash-0/files/f.txt", "a/f.txt"},
    {"shared_is_link", Setup::SharedIsLink, "f.txt", FileResult::Done, "m/.Trash-0/files/f.txt", "a/f.txt"},
    {"shared_is_file", Setup::SharedIsFile, "f.txt", FileResult::Done, "m/.Trash-0/files/f.txt", "a/f.txt"},
    {"shared_uid_foreign", Setup::SharedUidForeign, "\xff.bin", FileResult::Done,
     "m/.Trash-0/files/\xff.bin", "a/%FF.bin"},
    {"uid_is_link", Setup::UidIsLink, "f.txt", FileResult::Failed, "", ""},
    {"uid_foreign", Setup::UidForeign, "f.txt", FileResult::Failed, "", ""},
    {"tmpfs", Setup::Tmpfs, "f.txt", FileResult::Failed, "", ""},
    {"taken_in_files", Setup::TakenInFiles, "f.txt", FileResult::Done,
     "home/.local/share/Trash/files/f (2).txt", "/src/a/f.txt"},
    {"taken_in_info", Setup::TakenInInfo, "archive.tar.gz", FileResult::Done,
     "home/.local/share/Trash/files/archive.tar (2).gz", "/src/a/archive.tar.gz"},
    {"full_at_record", Setup::FullAtRecord, "f.txt", FileResult::Failed, "", ""},
    {"short_writes", Setup::ShortWrites, "f.txt", FileResult::Done, "home/.local/share/Trash/files/f.txt",
     "/src/a/f.txt"},
};

const QByteArray kContent = "the bytes of the file to trash";

bool onExt2(Setup s)
{
    return s == Setup::Shared || s == Setup::SharedNotSticky || s == Setup::SharedIsLink
           || s == Setup::SharedIsFile || s == Setup::SharedUidForeign || s == Setup::UidIsLink
           || s == Setup::UidForeign;
}

int mk(const QByteArray& p, mode_t mode = 0755) { return ::mkdir(p.constData(), mode) == 0 ? 0 : errno; }

// The folders of the case around the file's mount top m.
QString prepare(const TrashCase& c, const QByteArray& root, const QByteArray& m)
{
    const QByteArray trash = root + "/home/.local/share/Trash";
    const int nobody = int(testing_support::kNobody);
    switch (c.setup) {
    case Setup::Shared:
        if (mk(m + "/.Trash") || ::chmod((m + "/.Trash").constData(), 01777) != 0)
            return QStringLiteral("cannot make .Trash");
        break;
    case Setup::SharedNotSticky: mk(m + "/.Trash", 0777); break;
    case Setup::SharedIsLink:
        mk(m + "/sticky");
        ::chmod((m + "/sticky").constData(), 01777);
        ::symlink("sticky", (m + "/.Trash").constData());
        break;
    case Setup::SharedIsFile: swap_fixture::writeBytes(m + "/.Trash", "not a folder"); break;
    case Setup::SharedUidForeign:
        mk(m + "/.Trash");
        ::chmod((m + "/.Trash").constData(), 01777);
        mk(m + "/.Trash/0", 0700);
        if (::chown((m + "/.Trash/0").constData(), nobody, nobody) != 0)
            return QStringLiteral("cannot give a folder away");
        break;
    case Setup::UidIsLink:
        mk(m + "/elsewhere");
        ::symlink("elsewhere", (m + "/.Trash-0").constData());
        break;
    case Setup::UidForeign:
        mk(m + "/.Trash-0", 0700);
        if (::chown((m + "/.Trash-0").constData(), nobody, nobody) != 0)
            return QStringLiteral("cannot give a folder away");
        break;
    case Setup::TakenInFiles:
    case Setup::TakenInInfo:
        QDir().mkpath(fromNative(trash + "/files"));
        QDir().mkpath(fromNative(trash + "/info"));
        if (c.setup == Setup::TakenInFiles)
            swap_fixture::writeBytes(trash + "/files/" + c.file, "trashed before");
        else
            swap_fixture::writeBytes(trash + "/info/" + c.file + ".trashinfo", "[Trash Info]\n");
        break;
    default: break;
    }
    return QString();
}

// The record of a trashed file: its Path and a DeletionDate of the right form.
QString checkRecord(const QByteArray& finalPath, const QByteArray& wantPath)
{
    QByteArray info = finalPath;
    info.replace("/files/", "/info/");
    const QByteArray text = readBytes(info + ".trashinfo");
    static const QRegularExpression form(
        QStringLiteral("^\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$"));
    const auto m = form.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return QStringLiteral("the record is not as the trash has it: %1").arg(QString::fromLatin1(text));
    if (m.captured(1).toLatin1() != wantPath)
        return QStringLiteral("the record names %1, not %2").arg(m.captured(1), QString::fromLatin1(wantPath));
    return QString();
}

QString runTrashCase(const TrashCase& c, testing_support::TempTree& t)
{
    const QByteArray root = toNative(t.path());
    ::chmod(root.constData(), 0755);
    qputenv("HOME", root + "/home");
    qputenv("XDG_DATA_HOME", root + "/home/.local/share");
    mk(root + "/home");
    QByteArray top = root;
    if (onExt2(c.setup) || c.setup == Setup::Tmpfs) {
        top = root + "/m";
        const QString e = c.setup == Setup::Tmpfs ? testing_support::mountTmpfs(fromNative(top), 4096)
                                                  : testing_support::mountExt2(fromNative(top), 8192);
        if (!e.isEmpty())
            return QStringLiteral("SKIP: ") + e;
    } else {
        mk(root + "/src");
        top = root + "/src";
    }
    const QString problem = prepare(c, root, top);
    if (!problem.isEmpty())
        return problem;
    mk(top + "/a");
    const QByteArray file = top + "/a/" + c.file;
    if (!swap_fixture::writeBytes(file, kContent))
        return QStringLiteral("cannot write the file");
    const testing_support::Snapshot before = testing_support::snapshot({t.path()});
    FileStamp s;
    if (!stampOf(fromNative(file), s))
        return QStringLiteral("no stamp");

    CountingHook hook;
    if (c.setup == Setup::FullAtRecord) {
        hook.failOp = SysOp::Write;
        hook.failAt = 1;
        hook.failError = ENOSPC;
    } else if (c.setup == Setup::ShortWrites) {
        hook.failOp = SysOp::Write;
        hook.failAt = 1;
        hook.failAlways = true;
        hook.failError = SysHook::kShort;
    }
    forgetFolderHandles();
    SysHook* old = setSysHook(&hook);
    const FileOutcome o = trashFile(fromNative(file), s);
    setSysHook(old);

    QStringList faults;
    if (o.result != c.want)
        faults << QStringLiteral("%1 (%2), expected %3").arg(resultName(o.result), o.reason, resultName(c.want));
    if (!o.done() && o.reason.isEmpty())
        faults << QStringLiteral("no reason given");
    const bool stays = readBytes(file) == kContent;
    if (stays == o.done())
        faults << QStringLiteral("the file %1").arg(stays ? "is still in its place" : "left its place");
    if (o.done()) {
        const QByteArray want = root + '/' + c.where;
        if (toNative(o.finalPath) != want)
            faults << QStringLiteral("it went to %1, not %2").arg(visibleText(o.finalPath), visibleText(fromNative(want)));
        if (readBytes(toNative(o.finalPath)) != kContent)
            faults << QStringLiteral("%1 does not hold the file").arg(visibleText(o.finalPath));
        const QByteArray wantPath = c.record[0] == '/' ? root + c.record : QByteArray(c.record);
        QByteArray encodedRoot;
        for (const char ch : root) // the test's folder as the record encodes it
            encodedRoot += ch == '/' || QChar::isLetterOrNumber(uchar(ch)) || ch == '-' || ch == '_' || ch == '.'
                               ? QByteArray(1, ch)
                               : "%" + QByteArray::number(uchar(ch), 16).toUpper();
        QByteArray recordWant = wantPath;
        if (c.record[0] == '/')
            recordWant = encodedRoot + c.record;
        const QString r = checkRecord(toNative(o.finalPath), recordWant);
        if (!r.isEmpty())
            faults << r;
    }
    // Nothing else changed: what was there is there, and new files are the trashed file and
    // its record only.
    const testing_support::Snapshot after = testing_support::snapshot({t.path()});
    const QString lost = testing_support::checkNothingLost(before, after);
    if (!lost.isEmpty())
        faults << lost;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()) && it.key() != o.finalPath
            && !(o.done() && it.key().endsWith(QLatin1String(".trashinfo"))))
            faults << QStringLiteral("stray file %1").arg(it.key());
    if (c.setup == Setup::UidIsLink && !swap_fixture::contents(top + "/elsewhere").isEmpty())
        faults << QStringLiteral("something was put behind the link");
    testing_support::removeContents(t.path());
    return faults.join(QLatin1Char('\n'));
}

class FileOpsTrash : public ::testing::TestWithParam<TrashCase> {};

} // namespace

TEST_P(FileOpsTrash, GoesToItsTrashWithItsRecord)
{
    const TrashCase& c = GetParam();
    testing_support::TempTree t;
    const ChildResult r = testing_support::runInChild([&] { return runTrashCase(c, t); });
    if (r.kind == ChildResult::Skipped)
        GTEST_SKIP() << r.text.toStdString();
    EXPECT_EQ(r.kind, ChildResult::Ok) << c.name << ":\n" << r.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, FileOpsTrash, ::testing::ValuesIn(kTrash), testing_support::CaseName());

// Many files of one name trashed side by side from several folders: each takes its own name in
// the trash, with its own record.
TEST(FileOpsTrashNames, OneNameFromManyFoldersSideBySide)
{
    testing_support::TempTree t;
    const ChildResult r = testing_support::runInChild([&]() -> QString {
        const QByteArray root = toNative(t.path());
        qputenv("HOME", root + "/home");
        qputenv("XDG_DATA_HOME", root + "/home/.local/share");
        mk(root + "/home");
        constexpr int kFiles = 60;
        std::vector<QString> paths;
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray d = root + "/d" + QByteArray::number(i);
            mk(d);
            paths.push_back(fromNative(d + "/same.txt"));
            swap_fixture::writeBytes(d + "/same.txt", "content " + QByteArray::number(i));
        }
        std::vector<FileOutcome> out(kFiles);
        std::vector<std::thread> threads;
        for (int w = 0; w < 4; ++w)
            threads.emplace_back([&, w] {
                for (int i = w; i < kFiles; i += 4) {
                    FileStamp s;
                    stampOf(paths[std::size_t(i)], s);
                    out[std::size_t(i)] = trashFile(paths[std::size_t(i)], s);
                }
            });
        for (std::thread& th : threads)
            th.join();
        QStringList faults;
        QSet<QString> seen;
        for (int i = 0; i < kFiles; ++i) {
            const FileOutcome& o = out[std::size_t(i)];
            if (!o.done() || seen.contains(o.finalPath)
                || readBytes(toNative(o.finalPath)) != "content " + QByteArray::number(i))
                faults << QStringLiteral("%1: %2 (%3) %4").arg(i).arg(resultName(o.result), o.reason, o.finalPath);
            seen.insert(o.finalPath);
            QByteArray info = toNative(o.finalPath);
            info.replace("/files/", "/info/");
            if (!readBytes(info + ".trashinfo").contains("Path=" + root + "/d" + QByteArray::number(i) + "/same.txt\n"))
                faults << QStringLiteral("%1: no record of it").arg(i);
        }
        testing_support::removeContents(t.path());
        return faults.join(QLatin1Char('\n'));
    });
    EXPECT_EQ(r.kind, ChildResult::Ok) << r.text.toStdString();
}
