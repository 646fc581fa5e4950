// Measures the result lists at a million rows: appending in search order into a sorted list,
// sorting on each column, marking all and recounting, with the memory a row costs.
// Usage: resultlist-bench [rows] [--view]   (--view also shows the list in an offscreen view)

#include "platform/scriptedui.h"
#include "platform/shell.h"
#include "results/resulthost.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "results/sortlistview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include "quietresulthost.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

long RssBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * sysconf(_SC_PAGESIZE) : 0;
}

int g_failures = 0;

// Wall time and the process's CPU time since start(): on a busy machine the CPU time is the
// fairer figure; both are printed, the limit is checked on the wall time.
class Stopwatch {
public:
    void start()
    {
        m_wall.start();
        m_cpu = std::clock();
    }
    double wall() const { return m_wall.nsecsElapsed() / 1e9; }
    double cpu() const { return double(std::clock() - m_cpu) / CLOCKS_PER_SEC; }

private:
    QElapsedTimer m_wall;
    std::clock_t m_cpu = 0;
};

// The best of several runs of one measurement.
class Best {
public:
    void take(const Stopwatch& t)
    {
        m_wall = std::min(m_wall, t.wall());
        m_cpu = std::min(m_cpu, t.cpu());
    }
    // A figure with a target counts against the exit status when it misses it; the others
    // are shown for information.
    void report(const char* what, bool target = true, double limit = 2.0) const
    {
        const bool ok = m_wall < limit;
        if (!ok && target)
            ++g_failures;
        std::printf("%-44s %8.3f s wall %8.3f s cpu  %s\n", what, m_wall, m_cpu,
                    target ? (ok ? "ok" : "OVER LIMIT") : "(information)");
    }

private:
    double m_wall = 1e9;
    double m_cpu = 1e9;
};

// A path of the search: files of about 5000 folders, names like a camera's.
QString PathOf(int i)
{
    return QStringLiteral("/home/user/Pictures/%1/album %2/IMG_%3.JPG")
        .arg(2000 + (i / 50000))
        .arg((i * 7) % 5000)
        .arg(i, 7, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Nothing is shown or started: every box gets the cautious answer.
    platform::ScriptedUi ui;
    platform::UiGuard uiGuard(&ui);
    platform::RecordingShell shell;
    platform::setShell(&shell);
    int rows = 1'000'000;
    bool withView = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--view") == 0)
            withView = true;
        else
            rows = std::atoi(argv[i]);
    }

    // Paths are made before measuring, as the search has them in its file table.
    std::vector<QString> paths(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i)
        paths[static_cast<std::size_t>(i)] = PathOf(i);

    std::array<std::unique_ptr<ResultListView>, 6> views;
    std::array<std::unique_ptr<ResultModel>, 6> owned;
    std::array<ResultModel*, 6> models{};
    for (int k = 0; k < 6; ++k) {
        if (withView) {
            views[static_cast<std::size_t>(k)] = std::make_unique<ResultListView>(k);
            models[static_cast<std::size_t>(k)] = views[static_cast<std::size_t>(k)]->resultModel();
        } else {
            owned[static_cast<std::size_t>(k)] = std::make_unique<ResultModel>();
            models[static_cast<std::size_t>(k)] = owned[static_cast<std::size_t>(k)].get();
        }
    }
    if (withView) {
        views[1]->resize(1000, 700);
        views[1]->show();
        QApplication::processEvents();
    }
    QuietResultHost host(1);
    ResultLists lists(models, host);
    ResultModel& dup = *models[1];
    std::printf("%d rows%s\n", rows, withView ? ", shown in a view" : "");

    // Each figure is the best of three runs (the machine is shared); memory is taken on the
    // first run, as RSS after minus RSS before the appending.
    constexpr int kRuns = 3;
    Stopwatch t;

    // 1. The search: the lists emptied and recounted (which sorts list 1 by group), then the rows
    //    appended in search order (groups of two to four files, group numbers rising).
    double perRow = 0;
    Best best;
    for (int run = 0; run < kRuns; ++run) {
        lists.ClearAll();
        lists.UpdateCount(-1);
        QApplication::processEvents();
        const long rssBefore = RssBytes();
        t.start();
        int leader = 0;
        for (int i = 0; i < rows; ++i) {
            if (i - leader >= 2 + (leader % 3))
                leader = i;
            dup.appendFile(paths[static_cast<std::size_t>(i)], 1000 + leader, leader,
                           1'500'000'000 + i);
        }
        dup.settle();
        QApplication::processEvents();
        best.take(t);
        if (run == 0)
            perRow = double(RssBytes() - rssBefore) / rows;
    }
    best.report("append in search order (sorted by group)");
    std::printf("%-44s %8.1f bytes per row  %s\n", "memory", perRow,
                perRow < 300 ? "ok" : "OVER 300");
    if (perRow >= 300)
        ++g_failures;

    // 2. Appending in an order the sort does not match: the same-name list sorted by name gets
    //    the rows in another order and merges them into place in batches.
    ResultModel& same = *models[2];
    best = Best();
    for (int run = 0; run < kRuns; ++run) {
        same.clear();
        same.sortBy(ResultModel::colName, 0);
        t.start();
        for (int i = 0; i < rows; ++i) {
            const int j = static_cast<int>((std::int64_t(i) * 7919) % rows);
            same.appendFile(paths[static_cast<std::size_t>(j)], 1000, 0, 1'500'000'000);
        }
        same.settle();
        QApplication::processEvents();
        best.take(t);
    }
    best.report("append out of order (sorted by name)", false);
    // The same-name list's recount and colours compare each name with the one before it.
    best = Best();
    for (int run = 0; run < kRuns; ++run) {
        t.start();
        lists.UpdateCount(2);
        QApplication::processEvents();
        best.take(t);
    }
    best.report("UpdateCount (list 2, names)");
    std::printf("%-44s %s\n", "caption", qPrintable(host.last));
    best = Best();
    t.start();
    lists.ColorGroups(2);
    best.take(t);
    best.report("ColorGroups (list 2, names)", false);
    same.clear();

    // 3. Sorting on each column, as a header click does (ascending and descending, alternating,
    //    so that every sort moves rows).
    const char* names[] = {"sort by Name", "sort by In Folder", "sort by Duplicate #",
                           "sort by Size (Bytes)", "sort by Date Modified",
                           "sort by File version"};
    for (int c = 1; c <= 6; ++c) {
        best = Best();
        for (int run = 0; run < kRuns; ++run) {
            t.start();
            SortListView(dup, c, run % 2);
            QApplication::processEvents();
            best.take(t);
        }
        best.report(names[c - 1]);
    }

    // 4. Mark all, and the recount after the search (sorts back by group and counts).
    best = Best();
    for (int run = 0; run < kRuns; ++run) {
        t.start();
        dup.setAllMarks(run % 2 == 0);
        QApplication::processEvents();
        best.take(t);
    }
    best.report("mark all");
    best = Best();
    for (int run = 0; run < kRuns; ++run) {
        SortListView(dup, 4, 1);
        t.start();
        lists.UpdateCount(1);
        QApplication::processEvents();
        best.take(t);
    }
    best.report("UpdateCount (list 1, after a sort by size)");
    std::printf("%-44s %s\n", "caption", qPrintable(host.last));
    best = Best();
    for (int run = 0; run < kRuns; ++run) {
        t.start();
        lists.ColorGroups(1);
        QApplication::processEvents();
        best.take(t);
    }
    best.report("ColorGroups (list 1)", false);
    best = Best();
    for (int run = 0; run < kRuns; ++run) {
        SortListView(dup, 4, 1);
        t.start();
        lists.ShowSrchResult();
        QApplication::processEvents();
        best.take(t);
    }
    best.report("ShowSrchResult (after a sort by size)", false);

    // 5. Dropping the rows of removed files: every other row, as after deleting all but one
    //    file of each pair (one pass and one change, whatever the spread).
    t.start();
    const int dropped = dup.removeRowsIf([](int r) { return r % 2 == 0; });
    QApplication::processEvents();
    best = Best();
    best.take(t);
    best.report("remove every other row (once)", false);
    std::printf("%-44s %d\n", "rows removed", dropped);

    // 6. After a delete: 300,000 removed files whose rows are in the duplicates list (all the
    //    rows) and in the same-name list leave both, and the groups left with one row are
    //    dropped, each list recounted (the end of every file operation).
    best = Best();
    for (int run = 0; run < kRuns; ++run) {
        lists.ClearAll();
        int leader = 0;
        for (int i = 0; i < rows; ++i) {
            if (i - leader >= 2 + (leader % 3))
                leader = i;
            dup.appendFile(paths[static_cast<std::size_t>(i)], 1000 + leader, leader,
                           1'500'000'000 + i);
        }
        QStringList removed;
        const int gone = std::min(rows, 300'000);
        for (int i = 0; i < gone; ++i) {
            const QString& p = paths[static_cast<std::size_t>(i * (rows / gone))];
            removed << p;
            same.appendFile(p, 1000, 0, 1'500'000'000);
        }
        lists.UpdateCount(-1);
        QApplication::processEvents();
        t.start();
        lists.AfterFileAction(removed);
        QApplication::processEvents();
        best.take(t);
    }
    best.report("after a delete of 300,000 rows (both lists)", true, 1.0);
    std::printf("%-44s %d + %d\n", "rows left (duplicates + same name)", dup.count(), same.count());

    std::printf("%s\n", g_failures == 0 ? "all within limits" : "SOME OVER LIMIT");
    platform::setShell(nullptr);
    return g_failures == 0 ? 0 : 1;
}
