// Starts Varnelo: the application object, the program's title, the real boxes, dialogs and
// desktop services, and the main window, whose load handler performs the whole start-up.
//
// The command line is checked before the application object exists: --help and --version are
// answered (exit 0) and anything the program does not know is refused (exit 2), with or without
// a display. A batch switch is looked at then too: batch mode never makes a window. Without a
// display it runs on a QCoreApplication alone (no platform plugin is loaded) and every box is
// answered cautiously by script and logged; with one, a QApplication is made for the real
// boxes. The program's exit code is then the batch run's.

#include <QApplication>
#include <QDateTime>
#include <QDir>

#include "app/batch.h"
#include "app/batchsearch.h"
#include "app/programargs.h"
#include "app/settingsstore.h"
#include "app/updatereminder.h"
#include "foundation/frmmymsgbox.h"
#include "foundation/lib.h"
#include "platform/desktopshell.h"
#include "platform/qtui.h"
#include "platform/scriptedui.h"
#include "shell/frmmain.h"
#include "shell/updatecheck.h"

#include <cstdio>
#include <memory>

namespace {

void setNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Varnelo"));
    QCoreApplication::setApplicationName(QStringLiteral("Varnelo"));
    platform::setProgramTitle(QStringLiteral("Varnelo"));
}

// The services the program installs for its run, and takes back at its end.
class Services {
public:
    explicit Services(platform::Ui* ui, bool widgets)
    {
        if (widgets) {
            m_shell = std::make_unique<platform::DesktopShell>();
            m_msgBoxes = std::make_unique<DialogMyMsgBoxPresenter>();
            platform::setShell(m_shell.get());
            setMyMsgBoxPresenter(m_msgBoxes.get());
        }
        platform::setUi(ui);
    }
    ~Services()
    {
        setMyMsgBoxPresenter(nullptr);
        platform::setShell(nullptr);
        platform::setUi(nullptr);
    }
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

private:
    std::unique_ptr<platform::DesktopShell> m_shell;
    std::unique_ptr<DialogMyMsgBoxPresenter> m_msgBoxes;
};

// The window's run: the window loads, and the program ends when it closes.
int runWindow(QApplication& app)
{
    frmMain w;
    w.Form_Load();
    // The window closed itself when it is not shown.
    return w.isVisible() ? app.exec() : 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ProgramArgs checked = CheckProgramArgs(arguments);
    switch (checked.action) {
    case ProgramArgs::Action::Help:
        std::fputs(UsageText().toLocal8Bit().constData(), stdout);
        return 0;
    case ProgramArgs::Action::Version:
        std::fputs(VersionText().toLocal8Bit().constData(), stdout);
        return 0;
    case ProgramArgs::Action::Refuse:
        std::fputs((QStringLiteral("varnelo: ") + checked.error + QStringLiteral("\n\n") + UsageText())
                       .toLocal8Bit()
                       .constData(),
                   stderr);
        return kArgsRefusedExit;
    case ProgramArgs::Action::Run: break;
    }
    const bool batchSwitch = ParseBatchArgs(arguments).present;
    const bool display = updatereminder::HasDisplay();

    // Batch mode without a display needs no window system at all.
    std::unique_ptr<QCoreApplication> app;
    if (batchSwitch && !display)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    setNames();
    auto* widgets = qobject_cast<QApplication*>(app.get());
    const QString qpa = widgets ? QGuiApplication::platformName() : QString();
    const bool headless = !widgets || qpa == QLatin1String("offscreen") || qpa == QLatin1String("minimal");

    // Nothing below falls back to widgets on its own: the program installs what it shows.
    std::unique_ptr<platform::QtUi> qtUi = widgets ? std::make_unique<platform::QtUi>() : nullptr;
    platform::ScriptedUi cautious(platform::ScriptedUi::Fallback::Cautious);
    std::unique_ptr<platform::Ui> batchUi;
    platform::Ui* ui = qtUi.get();
    if (batchSwitch) {
        batchUi = MakeBatchUi(headless ? static_cast<platform::Ui&>(cautious) : *qtUi);
        ui = batchUi.get();
    }
    Services services(ui, widgets != nullptr);

    int rc = 0;
    cBatch batch;
    if (batchSwitch) {
        InstallBatchSignalHandlers();
        batch.setPlatformName(widgets ? qpa : QStringLiteral("no platform plugin"));
        batch.ParseCmdLine(arguments, !headless, QDir::currentPath());
    }
    if (batch.IsBatchMode()) {
        lib().gBatch = &batch;
        SettingsStore store;
        BatchSearch front;
        UpdateCheck reminder(store.options(), [] { return QDateTime::currentDateTime(); });
        rc = RunBatchMode(batch, store, front, [&reminder] { reminder.RunReminder(); });
        lib().gBatch = nullptr;
    } else if (widgets) {
        rc = runWindow(*widgets);
    }
    return rc;
}
