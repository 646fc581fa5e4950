// Measures the main window during a large search, as the user meets it: the real window on the
// offscreen platform, its Search button pressed over a tree of small files. A timer asks every
// 10 ms for a repaint of what a search changes (the status line and the duplicates list) and an
// event filter notes each paint of the status line, which is always in view; the longest gap
// between two of its paints while the search runs is how long the window was frozen at most.
// Paints of the whole window that the program itself causes fall inside those gaps and are
// counted. A second run is cancelled part-way (the Search button, answered Yes) and the time
// from the press to the end of the run is measured.
//
// Usage: window-bench [--cancel-after SECONDS] [--gaps MS] [--list-hidden] [--whole-window]
//                     [--grab FILE] [FOLDER]
//   The duplicates list is in front while the search runs, as a user watches it fill;
//   --list-hidden leaves the first list in front instead (a list out of view is not laid out).
//   --whole-window: the timer asks for a repaint of the whole window instead (as when another
//   window is dragged across it without a compositor) and the gaps are those between the
//   window's paints; every one of them then costs a paint of every control.
//   --gaps MS: writes each gap between repaints longer than MS to standard error, with the time
//   into the run at which it ended, each event that held the window's thread longer than MS/2,
//   each paint of the whole window, and at the end the widgets whose paints took longest.
//   --grab FILE: saves a picture of the window at the end of the whole search (PNG).
//   FOLDER: the tree to search; without it, 1,000,000 files in 20,000 folders are made with
//   bench/maketree.py in a temporary folder first (and removed at the end).
// Targets: longest gap between repaints 100 ms, Cancel to the end of the run 1 s.

#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "platform/scriptedui.h"
#include "results/resultlistview.h"
#include "results/resultlists.h"
#include "results/resultmodel.h"
#include "search/resultsink.h"
#include "shell/frmmain.h"
#include "shell/mainwidgets.h"
#include "shell/pathlistmodel.h"
#include "app/settingsstore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPaintEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Answers every advice box (the patience tip, the too-many-files warning) with OK.
class AcceptAdvice final : public MyMsgBoxPresenter {
public:
    int show(const QString&, const QString&, int) override { return mmrOK; }
};

// Notes the time of each paint of the probe (the widget whose paints are timed), and counts the
// paints of the whole window (a paint of the top level that covers most of it).
class PaintWatch final : public QObject {
public:
    PaintWatch(QElapsedTimer& clock, QWidget* probe, QWidget* window)
        : m_clock(clock), m_probe(probe), m_window(window)
    {
    }
    // Each gap longer than ms is written to standard error with its end (0: none).
    void reportGapsOver(qint64 ms) { m_report = ms; }
    void reset()
    {
        m_start = m_clock.elapsed();
        m_last = -1;
        m_longest = 0;
        m_lastGap = 0;
        m_paints = 0;
        m_wholePaints = 0;
    }
    qint64 longest() const { return m_longest; }
    qint64 lastGap() const { return m_lastGap; }
    int paints() const { return m_paints; }
    int wholeWindowPaints() const { return m_wholePaints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == m_window) {
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            const QRect all = m_window->rect();
            if (qint64(r.width()) * r.height() * 10 >= qint64(all.width()) * all.height() * 9) {
                ++m_wholePaints;
                if (m_report)
                    std::fprintf(stderr, "paint of the whole window at %.3f s\n",
                                 (m_clock.elapsed() - m_start) / 1000.0);
            }
        }
        if (event->type() == QEvent::Paint && watched == m_probe) {
            const qint64 now = m_clock.elapsed();
            if (m_last >= 0) {
                m_lastGap = now - m_last;
                m_longest = std::max(m_longest, now - m_last);
                if (m_report && now - m_last > m_report)
                    std::fprintf(stderr, "gap %lld ms ending at %.3f s\n",
                                 static_cast<long long>(now - m_last), (now - m_start) / 1000.0);
            }
            m_last = now;
            ++m_paints;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer& m_clock;
    QWidget* m_probe;
    QWidget* m_window;
    qint64 m_start = 0;
    qint64 m_last = -1;
    qint64 m_longest = 0;
    qint64 m_lastGap = 0;
    qint64 m_report = 0;
    int m_paints = 0;
    int m_wholePaints = 0;
};

// The application, timing each event it delivers from the event loop: with --gaps, each one
// that took longer than the threshold is written to standard error (receiver, event type,
// milliseconds), so a long gap can be traced to what held the window's thread.
class TimedApp final : public QApplication {
public:
    using QApplication::QApplication;
    qint64 reportOver = 0;
    QElapsedTimer* clock = nullptr;
    QHash<QString, qint64> paintNs;
    QHash<QString, int> paintCount;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (reportOver > 0 && m_depth > 0 && event->type() == QEvent::Paint) {
            QElapsedTimer t;
            t.start();
            const QString key = QString::fromLatin1(receiver->metaObject()->className())
                                + QLatin1Char(' ') + receiver->objectName();
            const bool r = QApplication::notify(receiver, event);
            paintNs[key] += t.nsecsElapsed();
            ++paintCount[key];
            return r;
        }
        if (reportOver <= 0 || m_depth > 0)
            return QApplication::notify(receiver, event);
        QElapsedTimer took;
        took.start();
        const int type = event->type(); // the event may be gone once delivered
        ++m_depth;
        const bool done = QApplication::notify(receiver, event);
        --m_depth;
        if (took.elapsed() > reportOver)
            std::fprintf(stderr, "event %d to %s \"%s\" took %lld ms, ending at %.3f s\n", type,
                         receiver->metaObject()->className(),
                         qPrintable(receiver->objectName()),
                         static_cast<long long>(took.elapsed()),
                         clock ? clock->elapsed() / 1000.0 : 0.0);
        return done;
    }

private:
    int m_depth = 0;
};

struct RunFigures {
    double seconds = 0;
    qint64 longestGapMs = 0;
    int paints = 0;
    int wholeWindowPaints = 0;
    double cancelToEndSeconds = -1;
    int duplicateRows = 0;
    qint64 endGapMs = 0; // the last gap: the end of the run until the window repainted
};

// One press of the Search button over folder; with cancelAfter > 0, Cancel is pressed (and
// answered Yes) that many seconds into the run.
RunFigures runSearch(frmMain& w, platform::ScriptedUi& ui, PaintWatch& watch, double cancelAfter,
                     bool showList, QWidget* probe)
{
    RunFigures f;
    QElapsedTimer clock;
    QTimer repaint;
    repaint.setInterval(10);
    QObject::connect(&repaint, &QTimer::timeout, &w, [&] {
        if (w.IsSrchRunning()) {
            probe->update();
            w.ResultWidgets().lstResult[rfDuplicates]->viewport()->update();
        }
        if (cancelAfter > 0 && f.cancelToEndSeconds < 0 && w.IsSrchRunning()
            && clock.elapsed() >= qint64(cancelAfter * 1000)) {
            f.cancelToEndSeconds = clock.elapsed() / 1000.0; // the press; the end follows
            ui.expectMessage(platform::ansYes, QStringLiteral("Are you sure to cancel searching?"));
            w.SearchWidgets().cmdSrch->click();
        }
    });
    w.setSessionOpen(false);
    ui.clear();
    // The duplicates list in front, as a user watches the rows come in (a list out of view is
    // not laid out until it is shown).
    if (showList)
        w.ResultWidgets().tabMain->setCurrentIndex(rfDuplicates);
    watch.reset();
    repaint.start();
    clock.start();
    w.SearchWidgets().cmdSrch->click();
    f.seconds = clock.elapsed() / 1000.0;
    repaint.stop();
    // What ends the run on the window's thread (sorting, colouring and counting the lists)
    // holds the window too: the first repaint after it closes the run's last gap.
    const int paintsBefore = watch.paints();
    probe->update();
    QElapsedTimer wait;
    wait.start();
    while (watch.paints() == paintsBefore && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    f.endGapMs = watch.lastGap();
    if (f.cancelToEndSeconds >= 0)
        f.cancelToEndSeconds = f.seconds - f.cancelToEndSeconds;
    f.longestGapMs = watch.longest();
    f.paints = watch.paints();
    f.wholeWindowPaints = watch.wholeWindowPaints();
    f.duplicateRows = w.Results().list(rfDuplicates).count();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    // The program's options and event log go to the temporary folder, not to the user's.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    TimedApp app(argc, argv);

    double cancelAfter = 2.0;
    qint64 reportGaps = 0;
    bool showList = true;
    bool wholeWindow = false;
    QString grab;
    QString folder;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--cancel-after") && i + 1 < args.size())
            cancelAfter = args[++i].toDouble();
        else if (args[i] == QLatin1String("--list-hidden"))
            showList = false;
        else if (args[i] == QLatin1String("--whole-window"))
            wholeWindow = true;
        else if (args[i] == QLatin1String("--grab") && i + 1 < args.size())
            grab = args[++i];
        else if (args[i] == QLatin1String("--gaps") && i + 1 < args.size())
            reportGaps = args[++i].toLongLong();
        else
            folder = args[i];
    }
    if (folder.isEmpty()) {
        folder = home.filePath(QStringLiteral("tree"));
        std::fprintf(stderr, "making 1,000,000 files in 20,000 folders in %s ...\n",
                     qPrintable(folder));
        const int rc = QProcess::execute(
            QStringLiteral("python3"),
            {QStringLiteral(VARNELO_SOURCE_DIR "/bench/maketree.py"), folder,
             QStringLiteral("--files"), QStringLiteral("1000000"), QStringLiteral("--folders"),
             QStringLiteral("20000")});
        if (rc != 0) {
            std::fprintf(stderr, "maketree.py failed (%d)\n", rc);
            return 2;
        }
    }

    platform::ScriptedUi ui(platform::ScriptedUi::Fallback::Accept);
    platform::UiGuard guard{&ui};
    AcceptAdvice advice;
    setMyMsgBoxPresenter(&advice);
    const QString ini = home.filePath(QStringLiteral("Varnelo.ini"));
    {
        SettingsStore store(ini);
        store.setValue(SettingsStore::secOptions, SettingsStore::keyShowTips, QStringLiteral("0"));
        store.sync();
    }
    frmMain w{nullptr, std::make_unique<SettingsStore>(ini)};
    w.Form_Load();
    w.resize(1000, 700);
    QElapsedTimer clock;
    clock.start();
    QWidget* probe = wholeWindow ? static_cast<QWidget*>(&w) : w.StatusWidgets().msgBar;
    PaintWatch watch(clock, probe, &w);
    watch.reportGapsOver(reportGaps);
    app.reportOver = reportGaps / 2;
    app.clock = &clock;
    w.installEventFilter(&watch);
    if (probe != &w)
        probe->installEventFilter(&watch);

    w.PathWidgets().txtPath->setEditText(folder);
    w.PathWidgets().txtExt->setEditText(QStringLiteral("*.*"));
    w.PathWidgets().chkSubDir->setChecked(true);
    w.PathWidgets().cmbSrchArea->setCurrentIndex(0);
    w.PathWidgets().cmdAdd->click();
    for (int i = 0; i < w.SearchWidgets().lstSrchType->count(); ++i)
        w.SearchWidgets().lstSrchType->item(i)->setCheckState(i == stDuplicates ? Qt::Checked
                                                                                : Qt::Unchecked);

    std::printf("repaints asked for: %s\n",
                wholeWindow ? "the whole window" : "the status line and the duplicates list");
    const RunFigures whole = runSearch(w, ui, watch, 0, showList, probe);
    std::printf("whole search: %.2f s, %d duplicate rows, %d repaints, longest gap between "
                "repaints %lld ms (target 100 ms), of which the end of the run until the next "
                "repaint %lld ms; %d paints of the whole window\n",
                whole.seconds, whole.duplicateRows, whole.paints,
                static_cast<long long>(whole.longestGapMs),
                static_cast<long long>(whole.endGapMs), whole.wholeWindowPaints);
    if (!grab.isEmpty() && !w.grab().save(grab))
        std::fprintf(stderr, "cannot save the picture to %s\n", qPrintable(grab));
    const RunFigures cancelled =
        runSearch(w, ui, watch, std::min(cancelAfter, whole.seconds / 2), showList, probe);
    std::printf("cancelled search: Cancel pressed after %.2f s, the run ended %.3f s later "
                "(target 1 s); longest gap between repaints %lld ms, the end of the run until "
                "the next repaint %lld ms; %d paints of the whole window\n",
                std::min(cancelAfter, whole.seconds / 2), cancelled.cancelToEndSeconds,
                static_cast<long long>(cancelled.longestGapMs),
                static_cast<long long>(cancelled.endGapMs), cancelled.wholeWindowPaints);
    setMyMsgBoxPresenter(nullptr);
    // With --gaps: the widgets whose paints took longest over both runs.
    for (auto it = app.paintNs.cbegin(); it != app.paintNs.cend(); ++it)
        if (it.value() > 50'000'000)
            std::fprintf(stderr, "paint %s: %.3f s in %d paints\n", qPrintable(it.key()),
                         it.value() / 1e9, app.paintCount.value(it.key()));
    const bool met = whole.longestGapMs <= 100 && cancelled.longestGapMs <= 100
                     && cancelled.cancelToEndSeconds >= 0 && cancelled.cancelToEndSeconds <= 1.0;
    std::printf("%s\n", met ? "targets met" : "targets NOT met");
    return met ? 0 : 1;
}
