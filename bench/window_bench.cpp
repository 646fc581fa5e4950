// Measures the main window during a large search, as the user meets it: the real window on the
// offscreen platform, its Search button pressed over a tree of small files. A timer asks for a
// repaint every 10 ms and an event filter notes each paint of the window; the longest gap
// between two paints while the search runs is how long the window was frozen at most. A second
// run is cancelled part-way (the Search button, answered Yes) and the time from the press to
// the end of the run is measured.
//
// Usage: window-bench [--cancel-after SECONDS] [FOLDER]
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
#include <QListWidget>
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

// Notes the time of each paint of the watched widget.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QElapsedTimer& clock) : m_clock(clock) {}
    void reset()
    {
        m_last = -1;
        m_longest = 0;
        m_paints = 0;
    }
    qint64 longest() const { return m_longest; }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const qint64 now = m_clock.elapsed();
            if (m_last >= 0)
                m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            ++m_paints;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer& m_clock;
    qint64 m_last = -1;
    qint64 m_longest = 0;
    int m_paints = 0;
};

struct RunFigures {
    double seconds = 0;
    qint64 longestGapMs = 0;
    int paints = 0;
    double cancelToEndSeconds = -1;
    int duplicateRows = 0;
};

// One press of the Search button over folder; with cancelAfter > 0, Cancel is pressed (and
// answered Yes) that many seconds into the run.
RunFigures runSearch(frmMain& w, platform::ScriptedUi& ui, PaintWatch& watch, double cancelAfter)
{
    RunFigures f;
    QElapsedTimer clock;
    QTimer repaint;
    repaint.setInterval(10);
    QObject::connect(&repaint, &QTimer::timeout, &w, [&] {
        if (w.IsSrchRunning()) {
            w.update();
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
    watch.reset();
    repaint.start();
    clock.start();
    w.SearchWidgets().cmdSrch->click();
    f.seconds = clock.elapsed() / 1000.0;
    repaint.stop();
    if (f.cancelToEndSeconds >= 0)
        f.cancelToEndSeconds = f.seconds - f.cancelToEndSeconds;
    f.longestGapMs = watch.longest();
    f.paints = watch.paints();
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
    QApplication app(argc, argv);

    double cancelAfter = 2.0;
    QString folder;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--cancel-after") && i + 1 < args.size())
            cancelAfter = args[++i].toDouble();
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
    PaintWatch watch(clock);
    w.installEventFilter(&watch);

    w.PathWidgets().txtPath->setEditText(folder);
    w.PathWidgets().txtExt->setEditText(QStringLiteral("*.*"));
    w.PathWidgets().chkSubDir->setChecked(true);
    w.PathWidgets().cmbSrchArea->setCurrentIndex(0);
    w.PathWidgets().cmdAdd->click();
    for (int i = 0; i < w.SearchWidgets().lstSrchType->count(); ++i)
        w.SearchWidgets().lstSrchType->item(i)->setCheckState(i == stDuplicates ? Qt::Checked
                                                                                : Qt::Unchecked);

    const RunFigures whole = runSearch(w, ui, watch, 0);
    std::printf("whole search: %.2f s, %d duplicate rows, %d repaints, longest gap between "
                "repaints %lld ms (target 100 ms)\n",
                whole.seconds, whole.duplicateRows, whole.paints,
                static_cast<long long>(whole.longestGapMs));
    const RunFigures cancelled = runSearch(w, ui, watch, std::min(cancelAfter, whole.seconds / 2));
    std::printf("cancelled search: Cancel pressed after %.2f s, the run ended %.3f s later "
                "(target 1 s); longest gap between repaints %lld ms\n",
                std::min(cancelAfter, whole.seconds / 2), cancelled.cancelToEndSeconds,
                static_cast<long long>(cancelled.longestGapMs));
    setMyMsgBoxPresenter(nullptr);
    const bool met = whole.longestGapMs <= 100 && cancelled.longestGapMs <= 100
                     && cancelled.cancelToEndSeconds >= 0 && cancelled.cancelToEndSeconds <= 1.0;
    std::printf("%s\n", met ? "targets met" : "targets NOT met");
    return met ? 0 : 1;
}
