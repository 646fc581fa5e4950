// Speed of the file operations: the engine (no window) against the command-line tools on fresh,
// identical trees.
//
//   fileops-bench [--files N] [--folders F] [--runs R] [--work DIR] [--other DIR] [--ops LIST]
//
// Each run builds N files of 100 to 4195 bytes with unique names in F folders under DIR (a disk
// folder), plus an unmarked copy of each in a second tree, lists them as 2N rows of the
// duplicate list (each group: the marked file and its unmarked copy) and times one operation
// on the N marked files; the same N files, built beside them before either side runs, go to
// the tool (the order of the two alternates from run to run):
//   trash  - the engine to the trash          / gio trash FILE...
//   delete - the engine, deleting for good     / rm -f FILE...
//   move   - the engine, same file system      / mv -n -t DEST FILE...
//   movex  - the engine, DIR to OTHER          / mv -n -t OTHER/... FILE...
//   copy   - the engine, same file system      / cp -n -t DEST FILE...
//   copyx  - the engine, DIR to OTHER          / cp -n -t OTHER/... FILE...
// (the tools get their files through xargs, so they start once per few thousand files). OTHER
// is a folder on another file system (default /dev/shm). Each line prints the best of R runs of
// both, their ratio, the rows removed and the model changes the removal made, and the peak
// memory of the process.

#include "foundation/lib.h"
#include "platform/fileops.h"
#include "platform/scriptedui.h"
#include "platform/shell.h"
#include "results/fileoper.h"
#include "results/resultmodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Options {
    int files = 100000;
    int folders = 1000;
    int runs = 3;
    QString work;
    QString other = QStringLiteral("/dev/shm");
    QStringList ops{QStringLiteral("trash"), QStringLiteral("delete"), QStringLiteral("move"),
                    QStringLiteral("movex"), QStringLiteral("copy"), QStringLiteral("copyx")};
};

// The resident memory now, in MB.
long currentRssMb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

long peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// Writes the tree: root/dNNN/fNNNNNN.dat, size 100..4195 from the index. Returns the paths.
QStringList buildTree(const QString& root, const Options& o)
{
    QStringList paths;
    paths.reserve(o.files);
    std::vector<char> buf(4200);
    for (int f = 0; f < o.folders; ++f)
        QDir().mkpath(QStringLiteral("%1/d%2").arg(root).arg(f, 4, 10, QLatin1Char('0')));
    for (int i = 0; i < o.files; ++i) {
        const QString p = QStringLiteral("%1/d%2/f%3.dat")
                              .arg(root)
                              .arg(i % o.folders, 4, 10, QLatin1Char('0'))
                              .arg(i, 7, 10, QLatin1Char('0'));
        const int size = 100 + int((quint64(i) * 2654435761u) % 4096);
        for (int k = 0; k < size; ++k)
            buf[std::size_t(k)] = char((i * 131 + k * 7) & 0xff);
        const int fd = ::open(QFile::encodeName(p).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0) {
            if (::write(fd, buf.data(), std::size_t(size)) != size)
                std::fprintf(stderr, "short write %s\n", qPrintable(p));
            ::close(fd);
        }
        paths << p;
    }
    return paths;
}

// Empties a folder the benchmark made (its own files only).
void wipe(const QString& dir)
{
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), dir});
}

double runTool(const QString& program, const QStringList& args, const QStringList& files)
{
    QByteArray input;
    for (const QString& f : files) {
        input += QFile::encodeName(f);
        input += '\0';
    }
    QProcess p;
    QStringList xargs{QStringLiteral("-0"), QStringLiteral("-n"), QStringLiteral("5000"), program};
    xargs += args;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("xargs"), xargs);
    p.waitForStarted();
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     p.readAllStandardError().left(300).constData());
    return s;
}

struct Result {
    double ours = 1e9;
    double tool = 1e9;
    int rowsRemoved = 0;
    int removeSignals = 0;
    int notDone = 0;
    long extraMb = 0; // peak memory during the engine's run above what the process held before
};

Result runOnce(const QString& op, const Options& o, const QString& base, bool toolFirst)
{
    Result r;
    const bool xdev = op.endsWith(QLatin1Char('x'));
    const QString src = base + QStringLiteral("/src");
    const QString keep = base + QStringLiteral("/keep");
    const QString srcTool = base + QStringLiteral("/srctool");
    const QString destBase = xdev ? o.other : base;
    const QString dest = destBase + QStringLiteral("/dest");
    const QString destTool = destBase + QStringLiteral("/desttool");

    // Both trees first, then one sync, so that neither side pays for the other's writes.
    const QStringList files = buildTree(src, o);
    const QStringList copies = buildTree(keep, o);
    const QStringList toolFiles = buildTree(srcTool, o);
    QDir().mkpath(dest);
    QDir().mkpath(destTool);
    ResultModel m;
    for (int i = 0; i < files.size(); ++i) {
        for (const QString& p : {files[i], copies[i]}) {
            // The file's and its folder's identity, as a search lists them.
            struct stat st {}, dir {};
            ::stat(QFile::encodeName(p).constData(), &st);
            ::stat(QFile::encodeName(p.section(QLatin1Char('/'), 0, -2)).constData(), &dir);
            m.appendFile(p, st.st_size, i, st.st_mtim.tv_sec, nullptr, st.st_dev, st.st_ino,
                         dir.st_dev, dir.st_ino);
        }
    }
    m.settle();
    for (int row = 0; row < m.count(); row += 2)
        m.setMarked(row, true);
    QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [&] { ++r.removeSignals; });
    QObject::connect(&m, &QAbstractItemModel::layoutChanged, [&] { ++r.removeSignals; });
    ::sync();

    auto ours = [&] {
        const int before = m.count();
        const long rssBefore = currentRssMb();
        QElapsedTimer t;
        t.start();
        FileOperRequest q{.yesToAll = true};
        if (op == QLatin1String("trash") || op == QLatin1String("delete")) {
            q.op = fotDelete;
            q.toRecycleBin = op == QLatin1String("trash");
        } else {
            q.op = op.startsWith(QLatin1String("move")) ? fotMove : fotCopy;
            q.destination = dest;
        }
        const FileOperReport rep = DoFileOper(m, 1, q); // the duplicates list
        r.ours = t.nsecsElapsed() / 1e9;
        r.extraMb = peakRssMb() - rssBefore; // an upper bound when an earlier peak was higher
        r.rowsRemoved = before - m.count();
        r.notDone = int(rep.items.size()) - rep.count(platform::FileResult::Done);
    };
    auto tool = [&] {
        if (op == QLatin1String("trash"))
            r.tool = runTool(QStringLiteral("gio"), {QStringLiteral("trash")}, toolFiles);
        else if (op == QLatin1String("delete"))
            r.tool = runTool(QStringLiteral("rm"), {QStringLiteral("-f")}, toolFiles);
        else if (op.startsWith(QLatin1String("move")))
            r.tool = runTool(QStringLiteral("mv"), {QStringLiteral("-n"), QStringLiteral("-t"), destTool}, toolFiles);
        else
            r.tool = runTool(QStringLiteral("cp"), {QStringLiteral("-n"), QStringLiteral("-t"), destTool}, toolFiles);
    };
    if (toolFirst) {
        tool();
        ours();
    } else {
        ours();
        tool();
    }
    for (const QString& d : {src, keep, srcTool, dest, destTool, base + QStringLiteral("/home")})
        wipe(d);
    QDir().mkpath(base + QStringLiteral("/home/.local/share"));
    ::sync();
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList a = app.arguments();
    for (int i = 1; i + 1 < a.size(); ++i) {
        if (a[i] == QLatin1String("--files"))
            o.files = a[++i].toInt();
        else if (a[i] == QLatin1String("--folders"))
            o.folders = a[++i].toInt();
        else if (a[i] == QLatin1String("--runs"))
            o.runs = a[++i].toInt();
        else if (a[i] == QLatin1String("--work"))
            o.work = a[++i];
        else if (a[i] == QLatin1String("--other"))
            o.other = a[++i];
        else if (a[i] == QLatin1String("--ops"))
            o.ops = a[++i].split(QLatin1Char(','));
    }
    QTemporaryDir tmp(o.work.isEmpty() ? QDir::tempPath() + QStringLiteral("/varnelo-fileops-XXXXXX")
                                       : o.work + QStringLiteral("/varnelo-fileops-XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 2;
    }
    const QString base = tmp.path();
    // The trash of this run lives in the work folder (same file system as the files).
    QDir().mkpath(base + QStringLiteral("/home/.local/share"));
    qputenv("HOME", QFile::encodeName(base + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/home/.local/share")));

    platform::ScriptedUi ui(platform::ScriptedUi::Fallback::Accept);
    platform::setUi(&ui);
    platform::RecordingShell shell;
    platform::setShell(&shell);

    const long rssStart = peakRssMb();
    std::printf("%d files in %d folders, best of %d runs\n", o.files, o.folders, o.runs);
    std::printf("%-7s %10s %10s %7s %8s %8s %6s %9s\n", "op", "varnelo", "tool", "ratio", "rows",
                "changes", "left", "extra-mb");
    for (const QString& op : o.ops) {
        Result best;
        for (int run = 0; run < o.runs; ++run) {
            const Result r = runOnce(op, o, base, run % 2 == 1); // the order alternates
            best.ours = std::min(best.ours, r.ours);
            best.tool = std::min(best.tool, r.tool);
            best.rowsRemoved = r.rowsRemoved;
            best.removeSignals = r.removeSignals;
            best.notDone = r.notDone;
            best.extraMb = std::max(best.extraMb, r.extraMb);
        }
        std::printf("%-7s %9.2fs %9.2fs %7.2f %8d %8d %6d %9ld\n", qPrintable(op), best.ours,
                    best.tool, best.ours / best.tool, best.rowsRemoved, best.removeSignals,
                    best.notDone, best.extraMb);
        std::fflush(stdout);
    }
    std::printf("peak memory: %ld MB (at start %ld MB)\n", peakRssMb(), rssStart);
    platform::setUi(nullptr);
    platform::setShell(nullptr);
    return 0;
}
