// varnelo-bench: runs the search of the program on folders given on the command line, with no
// window, and reports the wall time of each phase and the peak memory.
//
//   varnelo-bench [--types 0,1,2,3,4] [--hidden] [--fuzzy] [--print] FOLDER...
//
// Each FOLDER becomes one include row ("FOLDER/" with the pattern "*.*", sub-folders, search
// target, no size or date limit). --types selects the search types (0 zero size, 1 duplicates,
// 2 same file name, 3 truncated, 4 non-duplicates; default 1). --hidden also walks dot-names.
// The options are the defaults of a fresh installation (exact content comparison; --fuzzy
// compares content by similarity instead) and every box is answered with OK. --print writes every result row to standard output as
//   list<TAB>duplicate #<TAB>size<TAB>full path
// (the duplicate # trimmed, empty when none). Standard error gets one line per phase with its
// wall time, the files in the table, the candidates it handed to a comparison and the megabytes
// it read, then "files: N  seconds: S  peak-rss-mb: M".

#include "quietresulthost.h"
#include "platform/scriptedui.h"
#include "platform/shell.h"
#include "results/resulthost.h"
#include "results/resultlists.h"
#include "results/resultmodel.h"
#include "search/protectedfolders.h"
#include "search/srchrun.h"
#include "search/workerpool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <set>
#include <sys/resource.h>
#include <vector>

namespace {

// Answers every box with OK and prints each stage's figures beside its time.
class BenchObserver final : public SearchObserver {
public:
    explicit BenchObserver(platform::Ui& ui) : m_ui(ui) {}
    platform::Ui& Ui() override { return m_ui; }
    bool ConfirmTooManyFiles(const QString&, const QString&) override { return true; }
    void ReportError(int number, const QString& caption) override
    {
        std::fprintf(stderr, "failure %d: %s\n", number, qPrintable(caption));
    }
    int AskReadError(int, const QString&) override { return platform::ansIgnore; }
    void StageEnded(const StageFigures& f) override
    {
        std::fprintf(stderr, "phase %-15s %8.3f s  files: %lld  candidates: %lld  read-mb: %.1f\n",
                     f.stage, f.seconds, (long long)f.files, (long long)f.candidates,
                     double(f.bytesRead) / (1024.0 * 1024.0));
    }

private:
    platform::Ui& m_ui;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: varnelo-bench [--types 0,1,2,3,4] [--hidden] [--fuzzy] [--print] FOLDER...\n");
    return 2;
}

double peakRssMb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The search runs without a window: a widget or graphics library in the process means a
    // wrong link (loading them is a good part of a short run's time).
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        const QByteArray loaded = maps.readAll();
        for (const char* lib : {"libQt6Widgets", "libQt6Gui"}) {
            if (loaded.contains(lib)) {
                std::fprintf(stderr, "varnelo-bench: %s is loaded; the search must run without it\n",
                             lib);
                return 3;
            }
        }
    }
    const QStringList args = app.arguments().mid(1);
    std::set<int> types;
    bool hidden = false, print = false, fuzzy = false;
    QStringList folders;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--types") && i + 1 < args.size()) {
            for (const QString& t : args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const int v = t.trimmed().toInt(&ok);
                if (!ok || v < stZeroSize || v > stNonDuplicates)
                    return usage();
                types.insert(v);
            }
        } else if (a == QLatin1String("--hidden")) {
            hidden = true;
        } else if (a == QLatin1String("--fuzzy")) {
            fuzzy = true;
        } else if (a == QLatin1String("--print")) {
            print = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            folders << a;
        }
    }
    if (folders.isEmpty())
        return usage();
    if (types.empty())
        types.insert(stDuplicates);

    // The options of a fresh installation: exact content comparison.
    platform::ScriptedUi ui(platform::ScriptedUi::Fallback::Accept);
    platform::UiGuard uiGuard(&ui);
    platform::RecordingShell shell; // nothing outside the program is started
    platform::setShell(&shell);

    SearchRequest request;
    request.options.hidden = hidden;
    request.options.protectSystemFolders = true;
    request.options.sameNameWithExtension = true;
    request.options.duplicatesByContent = true;
    request.options.fuzzy = fuzzy;
    request.tuning.workers = &searchWorkers(); // the program's own pool, as a search in it uses
    for (int t : types)
        request.types.add(SrchType(t));
    ProtectedFolders protectedFolders;
    request.protectedFolders = &protectedFolders;
    for (const QString& f : folders) {
        ScopeRow r;
        QString dir = QDir::cleanPath(QFileInfo(f).absoluteFilePath());
        if (!dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
        r.folder = dir;
        r.patterns = QStringList{QStringLiteral("*.*")};
        r.recursive = true;
        r.target = true;
        request.rows.push_back(r);
    }

    std::array<std::unique_ptr<ResultModel>, ResultLists::kListCount> models;
    std::array<ResultModel*, ResultLists::kListCount> ptrs{};
    for (std::size_t i = 0; i < models.size(); ++i) {
        models[i] = std::make_unique<ResultModel>();
        ptrs[i] = models[i].get();
    }
    QuietResultHost resultHost;
    ResultLists lists(ptrs, resultHost);
    BenchObserver observer(ui);

    const auto start = std::chrono::steady_clock::now();
    const std::int64_t n = ExecSrch(request, observer, lists).filesSearched;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (print) {
        // The folders' and group numbers' texts are made once each, not once per row.
        QByteArray out;
        out.reserve(1 << 21);
        for (int k = 0; k < ResultLists::kListCount; ++k) {
            const ResultModel& m = lists.list(k);
            std::vector<QByteArray> folderText(std::size_t(m.folderCount()));
            std::int64_t lastGroup = INT64_MIN;
            QByteArray groupText;
            for (int r = 0; r < m.count(); ++r) {
                if (m.groupNo(r) != lastGroup) {
                    lastGroup = m.groupNo(r);
                    groupText = m.cellText(r, ResultModel::colGroup).trimmed().toUtf8();
                }
                QByteArray& folder = folderText[std::size_t(m.folderIndex(r))];
                if (folder.isEmpty())
                    folder = m.folder(r).toUtf8();
                out += QByteArray::number(k);
                out += '\t';
                out += groupText;
                out += '\t';
                out += QByteArray::number(qlonglong(m.size(r)));
                out += '\t';
                out += folder;
                out += m.nameView(r).toUtf8();
                out += '\n';
                if (out.size() > (1 << 20)) {
                    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
                    out.clear();
                }
            }
        }
        std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
        std::fflush(stdout);
    }
    std::fprintf(stderr, "files: %lld  seconds: %.3f  peak-rss-mb: %.1f\n", (long long)n, seconds,
                 peakRssMb());
    platform::setShell(nullptr);
    return 0;
}
