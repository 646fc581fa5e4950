// Truncated files of every size: a smaller file whose every byte begins a larger one is found
// from the phase's floor of 20,480 bytes on, exactly and fuzzily.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "search/filesort.h"
#include "search/phases.h"
#include "searchfakes.h"
#include "support/tempdir.h"
#include "support/testoptions.h"

#include <QFile>

using testing_support::TempTree;
using testing_support::TestRun;
using testing_support::resetTestOptions;
using testing_support::testOptions;

namespace {

class NullSink : public ResultSink {
public:
    void AddResultItem(int, const FileRec&, const QString&, const FileId*) override {}
};

struct Case {
    qint64 small;
    qint64 large;
    bool lastByteDiffers; // the smaller file differs from the larger one's beginning in its last byte
    bool exact;           // found by the exact comparison
    bool fuzzy;           // found by the fuzzy comparison
};

// Runs the truncated-file phase on the two files; true when they form one group led by the
// smaller one.
bool pairFound(const Case& c, bool fuzzy, quint32 seed)
{
    resetLib();
    resetTestOptions();
    testOptions().duplicatesByContent = true;
    testOptions().comparison = fuzzy ? ContentComparison::Fuzzy : ContentComparison::Exact;
    TempTree tree;
    const QString large = tree.writePattern(QStringLiteral("large"), c.large, seed);
    const QString small = tree.writePattern(QStringLiteral("small"), c.small, seed);
    if (c.lastByteDiffers) {
        QFile f(small);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(c.small - 1);
        char b = 0;
        f.getChar(&b);
        f.seek(c.small - 1);
        f.putChar(char(b ^ 0x01));
    }
    FileTable t;
    t.Add(large, c.large, true);
    t.Add(small, c.small, true);
    QuickSort(t, 0, 1, cfpSize);
    NullSink sink;
    TestRun run;
    SrchEnv env{run.ctx, t, sink, 2, true, {}, {}, 0};
    SrchFilePortions(env);
    return t[0].DupNo == 0 && t[1].DupNo == 0;
}

} // namespace

TEST(TruncatedFiles, FoundAtEverySizeFromTheFloor)
{
    const Case cases[] = {
        {20480, 400000, false, true, true},
        {20479, 400000, false, false, false}, // below the floor: not a candidate
        {30000, 400000, false, true, true},
        {300000, 400000, false, true, true},
        {499999, 800000, false, true, true},
        {500000, 800000, false, true, true},
        {500001, 800000, false, true, true},
        {2097152, 3000000, false, true, true},
        // The last byte of the smaller file counts for the exact comparison; the fuzzy one
        // compares whole chunks inside it only.
        {300000, 400000, true, false, true},
        {20480, 400000, true, false, true},
    };
    quint32 seed = 1;
    for (const Case& c : cases) {
        ++seed;
        SCOPED_TRACE(std::to_string(c.small) + " of " + std::to_string(c.large)
                     + (c.lastByteDiffers ? ", last byte differs" : ""));
        EXPECT_EQ(pairFound(c, false, seed), c.exact) << "exact";
        EXPECT_EQ(pairFound(c, true, seed), c.fuzzy) << "fuzzy";
    }
    resetLib();
    resetTestOptions();
}
