// Measures the result lists at a million rows: appending in search order into a sorted list,
// sorting on each column, marking all and recounting, with the memory a row costs.
// Usage: resultlist-bench [rows] [--view]   (--view also shows the list in an offscreen view)

#include "results/resulthost.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "results/sortlistview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

class BenchHost : public ResultHost {
public:
    void setTabCaption(int, const QString& caption) override { last = caption; }
    int currentTab() const override { return 1; }
    void setCurrentTab(int) override {}
    void setResultMenusEnabled(bool) override {}
    bool resultMenusEnabled() const override { return true; }
    bool showFileVersion() const override { return false; }
    void setListRedrawLocked(int, bool) override {}
    void setProgressTimer(bool) override {}
    void setProgressBar(int) override {}
    void setStatusText(const QString&) override {}
    QString last;
};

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

void Report(const char* what, const Stopwatch& t, double limit = 2.0)
{
    const double wall = t.wall();
    const bool ok = wall < limit;
    if (!ok)
        ++g_failures;
    std::printf("%-44s %8.3f s wall %8.3f s cpu  %s\n", what, wall, t.cpu(),
                ok ? "ok" : "OVER 2 s");
}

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
    BenchHost host;
    ResultLists lists(models, host);
    ResultModel& dup = *models[1];
    std::printf("%d rows%s\n", rows, withView ? ", shown in a view" : "");

    // 1. The search: lists emptied, recounted (which sorts list 1 by group), then appended in
    //    search order (groups of two to four files, group numbers rising).
    lists.ClearAll();
    lists.UpdateCount(-1);
    const long rssBefore = RssBytes();
    Stopwatch t;
    t.start();
    {
        int leader = 0;
        for (int i = 0; i < rows; ++i) {
            if (i - leader >= 2 + (leader % 3))
                leader = i;
            dup.appendFile(paths[static_cast<std::size_t>(i)], 1000 + leader, leader,
                           1'500'000'000 + i);
        }
        dup.settle();
    }
    Report("append in search order (sorted by group)", t);
    QApplication::processEvents();
    const long rssAfter = RssBytes();
    const double perRow = double(rssAfter - rssBefore) / rows;
    std::printf("%-44s %8.1f bytes per row  %s\n", "memory", perRow, perRow < 300 ? "ok" : "OVER 300");
    if (perRow >= 300)
        ++g_failures;

    // 2. Appending in an order the sort does not match: the same-name list sorted by name gets
    //    the rows in size order (merged into place in batches).
    ResultModel& same = *models[2];
    t.start();
    for (int i = 0; i < rows; ++i) {
        const int j = static_cast<int>((std::int64_t(i) * 7919) % rows);
        same.appendFile(paths[static_cast<std::size_t>(j)], 1000, 0, 1'500'000'000);
    }
    same.settle();
    Report("append out of order (sorted by name)", t);
    same.clear();

    // 3. Sorting on each column, as a header click does.
    const char* names[] = {"sort by Name", "sort by In Folder", "sort by Duplicate #",
                           "sort by Size (Bytes)", "sort by Date Modified",
                           "sort by File version"};
    for (int c = 1; c <= 6; ++c) {
        t.start();
        SortListView(dup, c, c % 2); // alternate the order so that every sort moves rows
        QApplication::processEvents();
        Report(names[c - 1], t);
    }

    // 4. Mark all, invert, and the recount after the search (sorts back by group and counts).
    t.start();
    dup.setAllMarks(true);
    QApplication::processEvents();
    Report("mark all", t);
    t.start();
    lists.UpdateCount(1);
    QApplication::processEvents();
    Report("UpdateCount (list 1)", t);
    std::printf("%-44s %s\n", "caption", qPrintable(host.last));
    t.start();
    lists.ColorGroups(1);
    QApplication::processEvents();
    Report("ColorGroups (list 1)", t);
    t.start();
    lists.ShowSrchResult();
    QApplication::processEvents();
    Report("ShowSrchResult", t);

    std::printf("%s\n", g_failures == 0 ? "all within limits" : "SOME OVER LIMIT");
    return g_failures == 0 ? 0 : 1;
}
