// Measures search sessions and the CSV export at a million result rows whose files exist: the
// save (with its sync), the load in its steps (read and parse, re-check of every file, filling
// the lists, the display after a load), the export, and the peak memory of a load.
//
// Usage: session-bench [--rows N] [--tree FOLDER] [--keep]
// (--keep leaves the session and CSV files in the temporary folder; --load FILE times one load.)
// The tree (N empty files in N/1000 folders, one fixed modification time) is made once in
// FOLDER (default /tmp/varnelo-session-tree-N) and reused. Each load runs in a fresh child
// process, so that its peak memory is the load's own; every time is the best of three runs.

#include "platform/atomicfile.h"
#include "platform/scriptedui.h"
#include "results/resultlists.h"
#include "results/resultmodel.h"
#include "app/csvexport.h"
#include "app/filereadall.h"
#include "app/sessionfile.h"
#include "app/sessionrecheck.h"

#include "quietresulthost.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The modification time, in seconds as futimens takes it, given to every file of the tree and to
// every appended row, so the re-check of a load finds each file as the session records it.
constexpr qint64 kWhen = 1700000000;
// File i lives in folder i / 1000 under the name i % 1000; for example, i = 12345 gives
// "d0012/file-0345.dat".
constexpr int kPerFolder = 1000;

// Reads VmHWM, the process's peak resident size in kB, from /proc/self/status: mid(6) skips the
// "VmHWM:" label and the first space-separated field is the number. Returns 0 if the file cannot
// be opened or has no such line.
long PeakRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

double Seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// Ends with a slash, so NameOf can be appended directly.
QString FolderOf(const QString& tree, int i)
{
    return tree + QStringLiteral("/d%1/").arg(i / kPerFolder, 4, 10, QLatin1Char('0'));
}

QString NameOf(int i) { return QStringLiteral("file-%1.dat").arg(i % kPerFolder, 4, 10, QLatin1Char('0')); }

// Makes rows empty files (mode 0644) with both times set to kWhen. The ".complete" marker is
// written only after the last file, so an interrupted build is redone on the next run and a
// finished one is reused.
bool MakeTree(const QString& tree, int rows)
{
    const QString done = tree + QStringLiteral("/.complete");
    if (QFile::exists(done))
        return true;
    std::printf("making %d files in %s (once)...\n", rows, qPrintable(tree));
    std::fflush(stdout);
    const struct timespec times[2] = {{kWhen, 0}, {kWhen, 0}};
    for (int i = 0; i < rows; ++i) {
        // Runs only on a multiple of kPerFolder, that is, at the first file of each folder.
        if (i % kPerFolder == 0 && !QDir().mkpath(FolderOf(tree, i)))
            return false;
        const QByteArray p = QFile::encodeName(FolderOf(tree, i) + NameOf(i));
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::futimens(fd, times);
        ::close(fd);
    }
    QFile marker(done);
    return marker.open(QIODevice::WriteOnly);
}

// Members are built in declaration order and destroyed in reverse, so the ResultLists is made
// after, and destroyed before, the models and host it is given. The host reports tab 1 as current.
struct Lists {
    std::array<std::unique_ptr<ResultModel>, ResultLists::kListCount> owned;
    std::array<ResultModel*, ResultLists::kListCount> models{};
    QuietResultHost host{1};
    std::unique_ptr<ResultLists> lists;
    Lists()
    {
        for (int k = 0; k < ResultLists::kListCount; ++k) {
            owned[std::size_t(k)] = std::make_unique<ResultModel>();
            models[std::size_t(k)] = owned[std::size_t(k)].get();
        }
        lists = std::make_unique<ResultLists>(models, host);
    }
};

// One include row for the whole tree, with sub-folders and search target set, so the saved session
// names the folder its rows came from.
SessionScope Scope(const QString& tree)
{
    SessionScope s;
    s.srchTypes = {false, true, false, false, false};
    PathRow r;
    r.Text = tree + QStringLiteral("/*.*");
    r.SubFolder = QStringLiteral("Yes");
    r.SrchTarget = QStringLiteral("Yes");
    s.pathRows = {r};
    s.includeResult = true;
    return s;
}

// One load in this process: prints "parse recheck fill show peak-kb".
int LoadOnce(const QString& session)
{
    QElapsedTimer t;
    t.start();
    QByteArray bytes;
    int err = 0;
    SessionParseOptions opt;
    opt.text.emplace();
    if (!FileReadAll(session, bytes, err, &*opt.text))
        return 2;
    const double read = Seconds(t);
    SessionParse p = ParseSession(bytes, opt);
    // Frees the read buffer before the later steps, so the raw file no longer adds to the peak
    // memory while the lists are filled.
    bytes = QByteArray();
    if (p.status != SessionParse::Status::Ok) {
        std::fprintf(stderr, "load: %s\n", qPrintable(SessionFaultText(p.fault)));
        return 2;
    }
    const double parse = Seconds(t);
    // Splits the parse figure into read and parse, on standard error only, so standard output
    // keeps its five fields.
    if (qEnvironmentVariableIsSet("VARNELO_BENCH_DETAIL"))
        std::fprintf(stderr, "read %.3f s, parse %.3f s\n", read, parse - read);
    t.restart();
    SessionRecheck rc;
    RecheckSessionRows(p.data, rc);
    const double recheck = Seconds(t);
    // Printed only when nonzero; on a tree built by MakeTree and left untouched, both counts
    // should stay 0.
    if (rc.gone || rc.changed)
        std::fprintf(stderr, "re-check: %lld gone, %lld changed\n", qlonglong(rc.gone),
                     qlonglong(rc.changed));
    t.restart();
    Lists l;
    for (int k = 0; k < kSessionLists; ++k) {
        SessionList& sl = p.data.lists[std::size_t(k)];
        l.models[std::size_t(k)]->setTag(sl.tag);
        // The rows are moved out of the parsed data, so they are not held twice.
        l.models[std::size_t(k)]->appendBlock(std::move(sl.rows));
    }
    const double fill = Seconds(t);
    t.restart();
    l.lists->ShowSrchResult();
    const double show = Seconds(t);
    // main reads these five fields by position, so their order must stay parse, recheck, fill,
    // show, peak.
    std::printf("%f %f %f %f %ld\n", parse, recheck, fill, show, PeakRssKb());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::ScriptedUi ui;
    platform::UiGuard uiGuard(&ui);
    int rows = 1'000'000;
    QString tree;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        // Handled before any other option and returns at once, so the child neither builds the
        // tree nor saves anything.
        if (qstrcmp(argv[i], "--load") == 0 && i + 1 < argc)
            return LoadOnce(QString::fromLocal8Bit(argv[i + 1]));
        if (qstrcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            rows = std::atoi(argv[++i]);
        else if (qstrcmp(argv[i], "--keep") == 0)
            keep = true;
        else if (qstrcmp(argv[i], "--tree") == 0 && i + 1 < argc)
            tree = QString::fromLocal8Bit(argv[++i]);
    }
    // The row count is part of the default path, so trees of different sizes never share a folder.
    if (tree.isEmpty())
        tree = QStringLiteral("/tmp/varnelo-session-tree-%1").arg(rows);
    if (!MakeTree(tree, rows)) {
        std::fprintf(stderr, "cannot make the tree in %s\n", qPrintable(tree));
        return 2;
    }

    // The rows of a duplicate search: pairs of files in one group each.
    Lists l;
    ResultModel& dup = *l.models[1];
    for (int i = 0; i < rows; ++i)
        dup.appendFile(FolderOf(tree, i) + NameOf(i), 0, i - i % 2, kWhen);
    dup.setMarked(0, true);
    l.lists->ShowSrchResult();
    std::array<const ResultModel*, kSessionLists> views{};
    for (int k = 0; k < kSessionLists; ++k)
        views[std::size_t(k)] = l.models[std::size_t(k)];

    const QString session = QDir::tempPath() + QStringLiteral("/varnelo-bench.Varnelo");
    const QString csv = QDir::tempPath() + QStringLiteral("/varnelo-bench.csv");
    int failures = 0;
    // A figure equal to its limit passes; each miss adds one to the exit status count.
    auto report = [&failures](const char* what, double s, double limit) {
        const bool ok = s <= limit;
        failures += !ok;
        std::printf("%-34s %7.3f s   target %.1f s  %s\n", what, s, limit, ok ? "ok" : "OVER");
    };

    // Each figure keeps the best of three runs; a failed open, write or commit ends the benchmark
    // with 2.
    double save = 1e9, exportTime = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        platform::AtomicFile f(session);
        bool ok = f.open();
        ok = ok && WriteSession(Scope(tree), views, [&f](QByteArrayView b) { return f.write(b); }).ok();
        ok = ok && f.commit();
        if (!ok)
            return 2;
        save = std::min(save, Seconds(t));
        t.restart();
        platform::AtomicFile c(csv);
        ok = c.open();
        ok = ok && WriteCsv(dup, CsvColumns({true, true, true, true, true, false}),
                            [&c](QByteArrayView b) { return c.write(b); });
        ok = ok && c.commit();
        if (!ok)
            return 2;
        exportTime = std::min(exportTime, Seconds(t));
    }
    std::printf("%d rows; session %.1f MB, CSV %.1f MB\n", rows,
                double(QFileInfo(session).size()) / 1e6, double(QFileInfo(csv).size()) / 1e6);

    // Times take the minimum over runs, but memory takes the maximum, so the peak reported is the
    // worst of the three loads.
    double parse = 1e9, recheck = 1e9, fill = 1e9, show = 1e9;
    long peakKb = 0;
    for (int run = 0; run < 3; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Re-runs this same program with --load. Its standard error goes straight through, and its
        // standard output is collected for parsing.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--load"), session});
        // Gives each load up to 300000 ms, five minutes, and fails on a timeout or a nonzero exit
        // code.
        if (!child.waitForFinished(300000) || child.exitCode() != 0) {
            std::fprintf(stderr, "load failed\n");
            return 2;
        }
        const QList<QByteArray> v = child.readAllStandardOutput().trimmed().split(' ');
        if (v.size() != 5)
            return 2;
        parse = std::min(parse, v[0].toDouble());
        recheck = std::min(recheck, v[1].toDouble());
        fill = std::min(fill, v[2].toDouble());
        show = std::min(show, v[3].toDouble());
        peakKb = std::max(peakKb, v[4].toLong());
    }
    report("save (with its sync)", save, 1.0);
    std::printf("%-34s %7.3f s\n", "load: fill the lists", fill);
    std::printf("%-34s %7.3f s\n", "load: ShowSrchResult", show);
    report("load: read and parse", parse, 1.0);
    // The load as a whole, without the re-check: parse + fill + show must stay within 1.5 s.
    report("load without re-check", parse + fill + show, 1.5);
    report("load: re-check of every file", recheck, 1.0);
    report("export (with its sync)", exportTime, 1.0);
    // VmHWM is in kB, so 500 * 1024 kB is the 500 MB target.
    const bool memOk = peakKb <= 500 * 1024;
    failures += !memOk;
    std::printf("%-34s %7.0f MB  target 500 MB  %s\n", "peak RSS of a load", double(peakKb) / 1024,
                memOk ? "ok" : "OVER");
    // Only the session and CSV files are removed; the tree stays for the next run.
    if (!keep) {
        QFile::remove(session);
        QFile::remove(csv);
    }
    return failures ? 1 : 0;
}
