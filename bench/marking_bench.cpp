// Measures marking by rules at a million rows: a full DoSmartMarker run (three folders with
// sub-folders, three name patterns, keep newest, mark by date, size and version, the final keep
// pass) on the duplicates list (groups of three, versions filled) and on the same-name list, in
// 10,000 folders, with an in-memory presence probe; the dialog's folder list; the selection
// status with every row marked and selected; the memory a run adds; and how the cost grows with
// the folder texts and the rows.
// Usage: marking-bench [rows]

#include "platform/scriptedui.h"
#include "results/resultmodel.h"
#include "results/rowtext.h"
#include "results/selstatus.h"
#include "results/smartmarker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelection>
#include <QSet>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {

int g_failures = 0;

void Check(const char* what, double value, double limit, const char* unit)
{
    const bool ok = value < limit;
    if (!ok)
        ++g_failures;
    std::printf("%-52s %10.3f %s  %s (limit %.3g)\n", what, value, unit, ok ? "ok" : "OVER", limit);
}

long StatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Resets the peak resident size, so that VmHWM afterwards is the peak of what follows.
bool ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Every file is present but one in a hundred (by path).
class MemoryPresence : public FilePresence {
public:
    QSet<QString> absent;
    bool present(const QString& path, std::int64_t size, std::int64_t) const override
    {
        return size >= 0 && !absent.contains(path);
    }
};

QString FolderOf(int i) // 10,000 folders in 100 albums of 100 under one home
{
    const int folder = i % 10'000;
    return QStringLiteral("/home/user/Pictures/%1/album %2/").arg(folder / 100).arg(folder % 100);
}

QString NameOf(int i)
{
    switch (i % 4) {
    case 0: return QStringLiteral("IMG_%1.JPG").arg(i, 7, 10, QLatin1Char('0'));
    case 1: return QStringLiteral("a%1.gif").arg(i);
    case 2: return QStringLiteral("holiday %1.png").arg(i);
    default: return QStringLiteral("notes-%1.txt").arg(i);
    }
}

// The duplicates list: groups of three (group numbers rising), each file in another folder,
// dates and sizes varying within a group, versions on every row; appended unsorted.
void FillDuplicates(ResultModel& m, int rows, MemoryPresence& probe)
{
    for (int i = 0; i < rows; ++i) {
        const int group = i / 3;
        const QString path = FolderOf(i * 37) + NameOf(group);
        m.appendFile(path, 1000 + (i % 3), group, 1'500'000'000 + ((i * 7919) % 100'000));
        if (i % 100 == 7)
            probe.absent.insert(path);
    }
    m.settle();
    for (int r = 0; r < rows; ++r) {
        const QString ver = QStringLiteral("1.%1.%2").arg(r % 7).arg(r % 13);
        m.setVersion(r, ver, VerSortKey(ver));
    }
    m.setTag(QStringLiteral("Ver"));
}

// The same-name list: the same names in three folders, spelled in two cases.
void FillSameNames(ResultModel& m, int rows, MemoryPresence& probe)
{
    for (int i = 0; i < rows; ++i) {
        QString name = NameOf(i / 3);
        if (i % 3 == 1)
            name = name.toUpper();
        const QString path = FolderOf(i * 53) + name;
        m.appendFile(path, 1000 + (i % 5), -1, 1'500'000'000 + ((i * 7919) % 100'000));
        if (i % 100 == 11)
            probe.absent.insert(path);
    }
    m.settle();
}

MarkRules FullRules()
{
    MarkRules r;
    r.colFolders = {QStringLiteral("/home/user/Pictures/1/"), QStringLiteral("/home/user/Pictures/42/album 7/"),
                    QStringLiteral("/home/user/Pictures/77")};
    r.bSubFolder = true;
    r.sPattern = QStringLiteral("*.jpg; a*.gif; IMG_#[0-4]*");
    r.LeaveAtLeast1 = true;
    r.iLeaveDate = mcNewerLarger;
    r.iDate = mcNewerLarger;
    r.iSize = mcOlderSmaller;
    r.iVer = mcOlderSmaller;
    return r;
}

// How the list stands when a run starts: unmarked and sorted as a search leaves it (list 2 by
// name, the others by group number), or sorted by folder, as after a click on that column.
enum class Start { AfterSearch, ByFolder };

void Prepare(ResultModel& m, int frame, Start start)
{
    m.setAllMarks(false);
    m.sortBy(start == Start::ByFolder ? ResultModel::colFolder
             : frame == 2             ? ResultModel::colName
                                      : ResultModel::colGroup,
             0);
}

double RunOnce(ResultModel& m, int frame, const MarkRules& rules, const FilePresence& probe,
               MarkStepTimes* steps = nullptr, Start start = Start::AfterSearch)
{
    Prepare(m, frame, start);
    QElapsedTimer t;
    t.start();
    if (!DoSmartMarker(m, frame, rules, probe, steps))
        ++g_failures;
    return t.nsecsElapsed() / 1e9;
}

double BestOf(int runs, const std::function<double()>& run)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, run());
    return best;
}

void FullRun(const char* title, ResultModel& m, int frame, const FilePresence& probe)
{
    // Memory a run adds: the peak resident size during the run over the size before it, with
    // the memory freed earlier handed back first, so that the run cannot hide in it.
    Prepare(m, frame, Start::ByFolder);
    malloc_trim(0);
    if (ResetPeak()) {
        const long before = StatusKb("VmRSS:");
        DoSmartMarker(m, frame, FullRules(), probe);
        const long peak = StatusKb("VmHWM:");
        Check("  peak memory added by a run", double(peak - before) * 1024.0 / m.count(), 64,
              "bytes/row");
    } else {
        std::printf("  peak memory: /proc/self/clear_refs not writable, not measured\n");
    }

    MarkStepTimes steps;
    RunOnce(m, frame, FullRules(), probe, &steps); // warm-up, steps printed below
    const double best = BestOf(3, [&] { return RunOnce(m, frame, FullRules(), probe); });
    std::printf("%s: %d rows, %d marked; steps of one run:\n", title, m.count(), m.markedCount());
    for (const auto& [name, secs] : steps)
        std::printf("    %-20s %8.3f s\n", name, secs);
    Check("  DoSmartMarker, whole run (best of 3)", best, 1.0, "s");
    const double byFolder = BestOf(3, [&] {
        return RunOnce(m, frame, FullRules(), probe, nullptr, Start::ByFolder);
    });
    std::printf("%-52s %10.3f s  (information: the run also re-sorts the list)\n",
                "  the same, list sorted by folder before", byFolder);
    steps.clear();
    RunOnce(m, frame, FullRules(), probe, &steps, Start::ByFolder);
    std::printf("    steps:");
    for (const auto& [name, secs] : steps)
        std::printf(" %s %.3f", name, secs);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::ScriptedUi ui; // a failure box is answered, never shown
    platform::UiGuard uiGuard(&ui);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1'000'000;

    MemoryPresence dupProbe, sameProbe;
    ResultModel dup, same;
    FillDuplicates(dup, rows, dupProbe);
    FillSameNames(same, rows, sameProbe);

    FullRun("duplicates list", dup, 1, dupProbe);
    FullRun("same-name list", same, 2, sameProbe);

    // The dialog's folder list: collected and put into a list control.
    const double folders = BestOf(3, [&] {
        QElapsedTimer t;
        t.start();
        QTreeWidget list;
        QList<QTreeWidgetItem*> items;
        for (const QString& f : MarkFolderList(dup))
            items << new QTreeWidgetItem(QStringList{f});
        list.addTopLevelItems(items);
        return t.nsecsElapsed() / 1e9;
    });
    std::printf("folder list: %d folders\n", int(MarkFolderList(dup).size()));
    Check("dialog folder list", folders, 0.3, "s");

    // The status recount with every row marked and selected.
    dup.setAllMarks(true);
    QItemSelection all(dup.index(0, 0), dup.index(dup.count() - 1, ResultModel::kColumnCount - 1));
    const double stats = BestOf(3, [&] {
        QElapsedTimer t;
        t.start();
        const SelStats s = CountSelStats(dup, all);
        if (s.SelCount != dup.count() || s.MarkCount != dup.count())
            ++g_failures;
        return t.nsecsElapsed() / 1e9;
    });
    Check("CountSelStats, all marked and selected", stats, 0.05, "s");

    // Growth: 100 folder texts against one (the folder step alone), and rows.
    MarkRules one;
    one.colFolders = {QStringLiteral("/home/user/Pictures/5/")};
    MarkRules hundred;
    for (int i = 0; i < 100; ++i)
        hundred.colFolders << QStringLiteral("/home/user/Pictures/%1/album %2/").arg(i).arg(i);
    const double tOne = BestOf(3, [&] { return RunOnce(dup, 1, one, dupProbe); });
    const double tHundred = BestOf(3, [&] { return RunOnce(dup, 1, hundred, dupProbe); });
    std::printf("folder step: 1 text %.3f s, 100 texts %.3f s\n", tOne, tHundred);
    Check("100 folder texts / 1", tHundred / tOne, 2.0, "x");

    if (rows >= 4) {
        MemoryPresence smallProbe;
        ResultModel small;
        FillDuplicates(small, rows / 4, smallProbe);
        const double tSmall = BestOf(3, [&] { return RunOnce(small, 1, FullRules(), smallProbe); });
        const double tLarge = BestOf(3, [&] { return RunOnce(dup, 1, FullRules(), dupProbe); });
        std::printf("full run: %d rows %.3f s, %d rows %.3f s\n", rows / 4, tSmall, rows, tLarge);
        Check("rows x4: time ratio", tLarge / tSmall, 5.0, "x");
    }
    std::printf("%s\n", g_failures ? "SOME TARGETS MISSED" : "all targets met");
    return g_failures ? 1 : 0;
}
