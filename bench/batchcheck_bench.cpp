// Measures the batch run's same-content check before a removal at a million marked rows: the
// duplicates list in groups of three (two marked, one kept) in 10,000 folders, the same-name
// list holding a third of the files unmarked, once with the duplicates list sorted by its groups
// (as a batch run leaves it) and once in scattered order. The file probe answers from memory and
// counts its calls: a real run adds one lstat per kept group.
// Usage: batchcheck-bench [marked rows]

#include "results/resultmodel.h"
#include "results/smartmarker.h"
#include "app/batch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

class CountingPresence final : public FilePresence {
public:
    mutable long long calls = 0;
    bool present(const QString&, std::int64_t, std::int64_t) const override
    {
        ++calls;
        return true;
    }
};

double run(long long marked, bool scattered)
{
    std::array<ResultModel, 5> models;
    const long long groups = marked / 2;
    models[1].reserveRows(groups * 3);
    for (long long g = 0; g < groups; ++g) {
        for (int k = 0; k < 3; ++k) {
            const long long n = g * 3 + k;
            const QString path = QStringLiteral("/bench/folder%1/file%2.dat").arg(n % 10000).arg(n);
            models[1].appendFile(path, 4096 + g % 4096, g * 3, 1600000000 + k, nullptr, 1, std::uint64_t(n + 1));
            if (k == 0)
                models[2].appendFile(path, 4096 + g % 4096, -1, 1600000000 + k, nullptr, 1, std::uint64_t(n + 1));
        }
    }
    models[1].updateMarks([](int row, bool) { return row % 3 != 0; });
    if (scattered)
        models[1].sortBy(ResultModel::colSize, 1);
    BatchRemovalLists lists{};
    for (int k = 0; k < 5; ++k)
        lists[std::size_t(k)] = &models[std::size_t(k)];
    CountingPresence presence;
    QElapsedTimer t;
    t.start();
    const QStringList failed = CheckKeptCopies(lists, presence);
    const double secs = double(t.nsecsElapsed()) / 1e9;
    std::printf("%-34s %8lld marked rows %9lld rows  %8.3f s  probes %lld  failed groups %lld\n",
                scattered ? "check, list in scattered order" : "check, list sorted by groups",
                (long long)models[1].markedCount(), (long long)models[1].count(), secs, presence.calls,
                (long long)failed.size());
    return secs;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const long long marked = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const double a = run(marked, false);
    const double b = run(marked, true);
    const bool ok = a < 1.0 && b < 1.0;
    std::printf("same-content check under 1 s: %s\n", ok ? "ok" : "OVER");
    return ok ? 0 : 1;
}
