// The comparison opens each file relative to a handle on the folder the walk listed. Two
// folders exchanged after the walk: with room for the handles, the files are still read from
// the folders the walk listed and grouped as they were measured; without it, by their paths,
// each file reached there is another one and counts as changed, never as a duplicate.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "search/protectedfolders.h"
#include "search/resultsink.h"
#include "search/srchrun.h"
#include "searchfakes.h"
#include "support/fsfixture.h"
#include "support/searchfixture.h"
#include "support/tempdir.h"
#include "support/testoptions.h"

#include <QFile>

#include <fcntl.h>
#include <set>
#include <stdio.h>
#include <sys/resource.h>

using testing_support::includeRow;
using testing_support::RecordingSink;
using testing_support::Row;
using testing_support::TempTree;
using testing_support::testOptions;

namespace {

class FolderHandlesTest : public testing_support::SearchBoxesTest {
protected:
    void SetUp() override
    {
        SearchBoxesTest::SetUp();
        sink.hidden = &observer.hiddenLists;
    }

    // Searches tree for duplicates by content; the two folders a and b are exchanged after
    // the walk.
    void execExchanging()
    {
        testOptions().duplicatesByContent = true;
        SearchRequest request;
        request.rows = ParseScopeRows({includeRow(tree.path() + "/*.*")}, "Yes");
        request.types.add(SrchType(stDuplicates));
        request.options = SearchOptionsOf(testOptions(), true, true);
        request.protectedFolders = &folders;
        observer.afterWalk = [this] {
            const QByteArray a = QFile::encodeName(tree.abs("a")), b = QFile::encodeName(tree.abs("b"));
            exchanged = ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0;
        };
        ExecSrch(request, observer, sink);
    }

    TempTree tree;
    ProtectedFolders folders;
    RecordingSink sink;
    testing_support::TestObserver observer;
    bool exchanged = false;
};

} // namespace

TEST_F(FolderHandlesTest, FoldersExchangedAfterTheWalkAreReadWhereTheWalkListedThem)
{
    // In a, pairs of copies (small, and large enough to be read in many blocks); in b, files of
    // the same names and sizes that differ from each other.
    for (const qint64 size : {3000, 600000}) {
        const QString n = QString::number(size);
        tree.write("a/x" + n, QByteArray(size, 'a'));
        tree.write("a/y" + n, QByteArray(size, 'a'));
        tree.write("b/x" + n, QByteArray(size, 'b'));
        tree.write("b/y" + n, QByteArray(size, 'c'));
    }
    struct Case {
        const char* name;
        rlim_t limit; // the open-file limit of the run, 0: as it is
        bool grouped; // the pairs of a are found; else every file is a read error
    };
    const Case cases[] = {
        {"room for the folder handles", 0, true},
        {"no room for them: opened by path", 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = testing_support::runInChild([&]() -> QString {
            rlimit limit{};
            if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
                return QStringLiteral("SKIP: no open-file limit to read");
            if (c.limit == 0 && limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 4096)
                return QStringLiteral("SKIP: the open-file limit leaves no room for folder handles");
            if (c.limit != 0) {
                limit = {c.limit, c.limit};
                if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                    return QStringLiteral("SKIP: cannot lower the open-file limit");
            }
            execExchanging();
            if (!exchanged)
                return QStringLiteral("SKIP: the folders could not be exchanged");
            std::set<QString> dups, errors;
            for (const Row& r : sink.rows)
                (r.list == rfDuplicates ? dups : errors).insert(r.path);
            const std::set<QString> pairs{tree.abs("a/x3000"), tree.abs("a/y3000"), tree.abs("a/x600000"),
                                          tree.abs("a/y600000")};
            QString out;
            if (c.grouped && (dups != pairs || !errors.empty()))
                out += QStringLiteral("expected the pairs of a alone\n");
            if (!c.grouped && (!dups.empty() || errors.size() != 8))
                out += QStringLiteral("expected eight read errors\n");
            if (!out.isEmpty())
                for (const Row& r : sink.rows)
                    out += QStringLiteral("list %1: %2\n").arg(r.list).arg(r.path);
            return out;
        });
        if (res.kind == testing_support::ChildResult::Skipped) {
            GTEST_SKIP() << res.text.toStdString();
        }
        EXPECT_EQ(res.kind, testing_support::ChildResult::Ok) << res.text.toStdString();
    }
}
