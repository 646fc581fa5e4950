// A cancel request stops the comparisons and the head reads within a few blocks, whatever the
// size of the files: measured with a slow reader (every read waits) that raises the request
// itself after the first reads of a big group.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "search/filesort.h"
#include "search/phases.h"
#include "search/rawfile.h"
#include "search/workerpool.h"
#include "searchfakes.h"
#include "support/tempdir.h"
#include "support/testoptions.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using testing_support::TempTree;
using testing_support::TestRun;
using testing_support::resetTestOptions;
using testing_support::testOptions;

namespace {

class NullSink : public ResultSink {
public:
    void AddResultItem(int, const FileRec&, const QString&, const FileId*) override {}
};

std::atomic<int> g_reads{0};         // reads so far
std::atomic<int> g_cancelAfter{0};   // the read after which the cancel request is raised
std::atomic<int> g_readsAfter{0};    // reads begun after the request
std::atomic<std::int64_t> g_largest{0};
std::atomic<CancelToken*> g_token{nullptr}; // the cancel request of the run being measured

void slowRead(std::int64_t len)
{
    CancelToken* token = g_token.load();
    if (token && token->isSet())
        ++g_readsAfter;
    g_largest = std::max<std::int64_t>(g_largest.load(), len);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    if (++g_reads == g_cancelAfter.load() && token)
        token->cancel();
}

// A file of size bytes, all zeros but for a mark at its end: files with equal marks are equal.
QString sparse(TempTree& tree, const QString& name, qint64 size, char mark)
{
    const QString p = tree.abs(name);
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_TRUE(f.resize(size));
    f.seek(size - 1);
    f.putChar(mark);
    return p;
}

struct Outcome {
    int readsAfter;
    double seconds;
};

// Runs phase on the table with the slow reader, the request raised after cancelAfter reads.
Outcome cancelled(FileTable& t, int cancelAfter, const std::function<void(SrchEnv&)>& phase)
{
    g_reads = 0;
    g_readsAfter = 0;
    g_cancelAfter = cancelAfter;
    QuickSort(t, 0, std::int64_t(t.size()) - 1, cfpSize);
    NullSink sink;
    TestRun run;
    g_token = &run.observer.cancel;
    SrchEnv env{run.ctx, t, sink, std::int64_t(t.size()), true, {}, {}, 0};
    rawfile::SetReadHook(&slowRead);
    const auto start = std::chrono::steady_clock::now();
    phase(env);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rawfile::SetReadHook(nullptr);
    g_token = nullptr;
    EXPECT_TRUE(run.observer.cancel.isSet()) << "the request was never raised";
    return {g_readsAfter.load(), seconds};
}

class Cancel : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLib();
        resetTestOptions();
        testOptions().duplicatesByContent = true;
    }
    void TearDown() override
    {
        rawfile::SetReadHook(nullptr);
        resetLib();
        resetTestOptions();
    }
    // Every reader may finish the read it is in and begin one more before it looks.
    static int fewBlocks() { return 2 * int(searchWorkers().size() + 1); }
    TempTree tree;
};

} // namespace

TEST_F(Cancel, StopsTheComparisonOfBigFilesWithinAFewBlocks)
{
    struct Case {
        const char* what;
        int groups;   // groups of equal-size files
        int perGroup; // files in each
        bool fuzzy;
    };
    const Case cases[] = {
        {"one group, compared on the calling thread", 1, 4, false},
        {"three groups, compared side by side", 3, 3, false},
        {"one group, fuzzy", 1, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testOptions().comparison = c.fuzzy ? ContentComparison::Fuzzy : ContentComparison::Exact;
        FileTable t;
        for (int g = 0; g < c.groups; ++g)
            for (int k = 0; k < c.perGroup; ++k) {
                const qint64 size = (qint64(256) << 20) + g;
                t.Add(sparse(tree, QStringLiteral("%1_%2_%3").arg(c.fuzzy).arg(g).arg(k), size, 'm'), size, true);
            }
        const Outcome o = cancelled(t, 3, [](SrchEnv& env) { SrchDupFiles(env, 0, false); });
        EXPECT_LE(o.readsAfter, fewBlocks());
        for (const FileRec& r : t)
            EXPECT_EQ(r.DupNo, dnNone); // nothing decided when the request came
        std::printf("%s: %d reads after the request, %.2f s\n", c.what, o.readsAfter, o.seconds);
    }
}

TEST_F(Cancel, StopsTruncatedFilesWithinAFewBlocks)
{
    FileTable t;
    for (int k = 0; k < 3; ++k) {
        const qint64 size = (qint64(128) << 20) * (k + 1);
        t.Add(sparse(tree, QStringLiteral("p%1").arg(k), size, char('a' + k)), size, true);
    }
    // The heads (three reads) come first; the request comes with the first content block.
    const Outcome o = cancelled(t, 4, [](SrchEnv& env) { SrchFilePortions(env); });
    EXPECT_LE(o.readsAfter, fewBlocks());
    std::printf("truncated: %d reads after the request, %.2f s\n", o.readsAfter, o.seconds);
}

TEST_F(Cancel, StopsTheHeadReadsOfALongRun)
{
    FileTable t;
    for (int k = 0; k < 600; ++k)
        t.Add(tree.writePattern(QStringLiteral("h/%1").arg(k), 30000, quint32(k)), 30000, true);
    const Outcome o = cancelled(t, 10, [](SrchEnv& env) { SrchFilePortions(env); });
    EXPECT_LE(o.readsAfter, fewBlocks());
    for (const FileRec& r : t)
        EXPECT_NE(r.DupNo, dnReadError); // heads left unread are no read errors
    std::printf("head reads: %d reads after the request, %.2f s\n", o.readsAfter, o.seconds);
}
