// An overlay mount and its layer folders in one search: every stored file is found under one
// name only, so a file never poses as its own duplicate. The overlays are mounted in a private
// mount namespace of a child process.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "platform/mounttable.h"
#include "platform/nativepath.h"
#include "search/overlaylayers.h"
#include "search/protectedfolders.h"
#include "search/srchrun.h"
#include "searchfakes.h"
#include "support/fsfixture.h"
#include "support/searchfixture.h"
#include "support/tempdir.h"
#include "support/testoptions.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <set>
#include <sys/mount.h>
#include <unistd.h>

using testing_support::includeRow;
using testing_support::RecordingSink;
using testing_support::Row;
using testing_support::TempTree;
using testing_support::testOptions;

namespace {

// Fixture around one temporary tree. search() runs the whole search and turns every mismatch into
// a line of text, so a case can run in a child process and hand back only a string.
class OverlayTest : public testing_support::SearchBoxesTest {
protected:
    // The whole search over rows (folders of the tree, relative; "" the tree), duplicates and
    // non-duplicates; "" when every file was found once under the names expected and the log
    // names each folder in skippedLog (relative, with "/"), else the faults.
    QString search(const QStringList& rows, const QStringList& expected,
                   const QStringList& skippedLog)
    {
        // A fresh observer, sink and empty protected set on each call, so log lines and rows from
        // one case never carry into the next.
        testing_support::TestObserver observer;
        RecordingSink sink;
        ProtectedFolders none{QStringList{}};
        SearchRequest request;
        PathRows pathRows;
        for (const QString& r : rows)
            pathRows.push_back(includeRow((r.isEmpty() ? tree.path() : tree.abs(r)) + "/*.*"));
        request.rows = ParseScopeRows(pathRows, "Yes");
        request.types.add(stDuplicates);
        request.types.add(stNonDuplicates);
        request.options = SearchOptionsOf(testOptions(), true, false);
        request.protectedFolders = &none;
        ExecSrch(request, observer, sink);
        QStringList found, faults;
        // Each row must land in the non-duplicates list. A duplicate row means a stored file was
        // reached under two names, and any other list is a fault too.
        for (const Row& r : sink.rows) {
            if (r.list == rfDuplicates)
                faults << "listed as a duplicate: " + r.path;
            else if (r.list == rfNonDuplicates)
                found << r.path.mid(tree.path().size() + 1);
            else
                faults << QStringLiteral("listed in list %1: ").arg(r.list) + r.path;
        }
        // Both lists are sorted so the order in which the search lists its rows does not matter.
        found.sort();
        QStringList want = expected;
        want.sort();
        if (found != want)
            faults << "found " + found.join(',') + ", expected " + want.join(',');
        for (const QString& folder : skippedLog) {
            // The told entries carry more than a folder name, so the prefix reaches into the
            // message. For example, "lower/ (the lower" gives "Folder not searched: <tree>/lower/
            // (the lower".
            const QString head = "Folder not searched: " + tree.abs(folder);
            bool logged = false;
            for (const QString& line : observer.logged)
                logged = logged || (line.startsWith(head) && line.contains("of the overlay mounted at "));
            if (!logged)
                faults << "not told: " + head + " in " + observer.logged.join(" | ");
        }
        // Empty when nothing was wrong.
        return faults.join('\n');
    }

    TempTree tree;
};

} // namespace

TEST_F(OverlayTest, LayersOfAMergedFolderInTheScopeAreNeverCollectedBesideIt)
{
    tree.write("lower/f.txt", "lower file");
    tree.write("lower/sub/g.txt", "in the lower sub-folder");
    tree.write("upper/u.txt", "upper");
    tree.mkdir("work");
    tree.mkdir("merged");
    // A link to the upper layer checks that a row reaching a layer through another name is still
    // told as that layer.
    ASSERT_EQ(::symlink(QFile::encodeName(tree.abs("upper")).constData(),
                        QFile::encodeName(tree.abs("to-upper")).constData()), 0);
    // The merged view shows the lower's f.txt and sub/g.txt beside the upper's u.txt. Every case
    // with merged in scope expects exactly these names.
    const QStringList merged{"merged/f.txt", "merged/sub/g.txt", "merged/u.txt"};
    const struct {
        const char* label;
        QStringList rows, expected, told;
    } cases[] = {
        {"merged and lower", {"merged", "lower"}, merged, {"lower/ (the lower"}},
        {"lower and merged", {"lower", "merged"}, merged, {"lower/ (the lower"}},
        {"merged and upper", {"merged", "upper"}, merged, {"upper/ (the upper"}},
        {"upper through a link", {"merged", "to-upper"}, merged, {"to-upper/ (the upper"}},
        {"a row inside the lower folder", {"merged", "lower/sub"}, merged,
         {"lower/sub/ (inside " + tree.abs("lower") + ", the lower"}},
        {"the folder that holds them all", {""}, merged,
         {"lower/ (the lower", "upper/ (the upper", "work/ (the work"}},
        {"merged only", {"merged"}, merged, {}},
        {"lower only", {"lower"}, {"lower/f.txt", "lower/sub/g.txt"}, {}},
        {"lower and upper without merged", {"lower", "upper"},
         {"lower/f.txt", "lower/sub/g.txt", "upper/u.txt"}, {}},
    };
    // The mount and every search happen inside the child, so the mount never shows outside it.
    // Only the collected text comes back.
    const auto res = testing_support::runInChild([&]() -> QString {
        // These are the kernel's overlay options: read-only lower layer, writable upper layer, and
        // the work folder the overlay needs beside them.
        const QByteArray options = "lowerdir=" + QFile::encodeName(tree.abs("lower"))
                                   + ",upperdir=" + QFile::encodeName(tree.abs("upper"))
                                   + ",workdir=" + QFile::encodeName(tree.abs("work"));
        // Without permission for the mount, the child answers with a text starting "SKIP:" rather
        // than a failure.
        if (::mount("overlay", QFile::encodeName(tree.abs("merged")).constData(), "overlay", 0,
                    options.constData()) != 0)
            return QStringLiteral("SKIP: the kernel refuses the overlay mount (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        QString out;
        // Faults are gathered under each case's label, so one failing case does not hide the
        // others. Empty output means all passed.
        for (const auto& c : cases) {
            const QString faults = search(c.rows, c.expected, c.told);
            if (!faults.isEmpty())
                out += QString::fromLatin1(c.label) + ":\n" + faults + '\n';
        }
        return out;
    });
    if (res.kind == testing_support::ChildResult::Skipped)
        GTEST_SKIP() << res.text.toStdString();
    EXPECT_EQ(res.kind, testing_support::ChildResult::Ok) << res.text.toStdString();
}

TEST(OverlayLayerSet, WhichRowsReachAMergedFolder)
{
    const struct {
        const char* row;
        bool recursive, hidden;
        const char* merged;
        bool reaches;
    } cases[] = {
        {"/a", true, true, "/a/m", true},
        {"/a", false, true, "/a/m", false},   // sub-folders are not searched
        {"/a/m", false, true, "/a/m", true},  // the merged folder itself
        {"/a/m/x", false, true, "/a/m", true}, // inside it
        {"/a", true, false, "/a/.h/m", false}, // below a dot-name, hidden ones not searched
        {"/a", true, true, "/a/.h/m", true},
        {"/a", true, false, "/a/h/.m", false},
        {"/", true, false, "/m", true},
        {"/x", true, true, "/", true},          // an overlay on the root holds every row
        {"/ab", true, true, "/a/m", false},
        {"/a/mm", true, true, "/a/m", false},
        {"/a/m2", true, true, "/a/m", false},
    };
    // "/ab", "/a/mm" and "/a/m2" share letters with "/a/m" but are expected not to reach it, so
    // whole folder names decide. A non-recursive row reaches only the merged folder itself or a
    // folder inside it.
    for (const auto& c : cases)
        EXPECT_EQ(OverlayLayerSet::Reaches(c.row, c.recursive, c.hidden, c.merged), c.reaches)
            << c.row << " " << c.merged << " recursive " << c.recursive << " hidden " << c.hidden;
}
