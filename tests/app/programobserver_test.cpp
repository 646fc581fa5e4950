// A search request and observer as the program makes them without a window.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "search/protectedfolders.h"
#include "search/workerpool.h"
#include "app/programobserver.h"

// Builds the request the program passes to a search without a window and checks that each input
// ends up in its field of the request.
TEST(ProgramSearchRequest, ReadsTheRowsTheOptionsAndTheProtectionOnce)
{
    UserOptions options;
    options.duplicatesSameName = true;
    options.comparison = ContentComparison::Fuzzy;
    PathRow inc;
    // One row can hold several patterns: the folder part is split off and the rest is split on ';'
    // into the row's pattern list.
    inc.Text = QStringLiteral("/data/*.jpg;*.png");
    inc.SubFolder = QStringLiteral("No");
    inc.MinSize = QStringLiteral("1");
    inc.SrchTarget = QStringLiteral("Yes");
    PathRow ex;
    ex.icon = PathRow::Exclude;
    ex.Text = QStringLiteral("/data/tmp/");
    ex.SubFolder = QStringLiteral("Yes");
    // The protection object is handed over by address; the request keeps the pointer only when
    // protection is asked for.
    ProtectedFolders folders;

    // The two true flags become options.hidden and options.protectSystemFolders, as the checks
    // below show.
    const SearchRequest r = ProgramSearchRequest({inc, ex}, {stDuplicates, stTruncated},
                                                 options, true, true, &folders);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].patterns, (QStringList{"*.jpg", "*.png"}));
    EXPECT_FALSE(r.rows[0].recursive);
    EXPECT_TRUE(r.rows[0].target);
    EXPECT_EQ(r.rows[0].minBytes, 513);
    EXPECT_TRUE(r.rows[1].exclude);
    // Not every row is a search target, so AllSrchTarget is false.
    EXPECT_FALSE(r.AllSrchTarget());
    EXPECT_TRUE(r.types.has(stDuplicates) && r.types.has(stTruncated));
    EXPECT_FALSE(r.types.has(stZeroSize));
    EXPECT_TRUE(r.options.hidden && r.options.protectSystemFolders);
    EXPECT_TRUE(r.options.duplicatesSameName && r.options.fuzzy);
    EXPECT_EQ(r.protectedFolders, &folders);
    // The request points at the shared pool that searchWorkers() returns, not at a pool of its
    // own.
    EXPECT_EQ(r.tuning.workers, &searchWorkers());

    // Unprotected: the folders are not consulted at all.
    EXPECT_EQ(ProgramSearchRequest({inc}, {stDuplicates}, options, false, false, &folders)
                  .protectedFolders,
              nullptr);

    // The program's observer follows the token its run was given.
    CancelToken run;
    // The counter is handed to the observer by reference.
    int tooManyFiles = 0;
    ProgramSearchObserver observer(run, tooManyFiles);
    // Compared by address: the observer holds the very token it was given, so cancelling that
    // token reaches the observer.
    EXPECT_EQ(&observer.Cancel(), &run);
}
