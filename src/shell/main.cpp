// Starts Varnelo: the application object, the program's title, the real boxes, dialogs and
// desktop services, and the main window, whose load handler performs the whole start-up.
//
// The command line is checked before the application object exists: --help and --version are
// answered (exit 0) and anything the program does not know is refused (exit 2), with or without
// a display. A batch switch is looked at then too: without a display the program runs on Qt's
// offscreen platform, and every box is answered cautiously by script and logged. The program's
// exit code is then the batch run's.

#include <QApplication>
#include <QDir>

#include "foundation/frmmymsgbox.h"
#include "foundation/lib.h"
#include "platform/desktopshell.h"
#include "platform/qtui.h"
#include "platform/scriptedui.h"
#include "shell/batch.h"
#include "shell/frmmain.h"
#include "app/programargs.h"
#include "app/updatereminder.h"

#include <cstdio>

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
    if (batchSwitch && !display)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnelo"));
    QApplication::setApplicationName(QStringLiteral("Varnelo"));
    platform::setProgramTitle(QStringLiteral("Varnelo"));

    // Nothing below falls back to widgets on its own: the program installs what it shows.
    platform::QtUi qtUi;
    platform::ScriptedUi cautious(platform::ScriptedUi::Fallback::Cautious);
    const QString qpa = QGuiApplication::platformName();
    const bool headless = !display || qpa == QLatin1String("offscreen") || qpa == QLatin1String("minimal");
    std::unique_ptr<platform::Ui> batchUi;
    platform::Ui* ui = &qtUi;
    if (batchSwitch) {
        batchUi = MakeBatchUi(headless ? static_cast<platform::Ui&>(cautious) : qtUi);
        ui = batchUi.get();
    }
    platform::DesktopShell desktop;
    DialogMyMsgBoxPresenter msgBoxes;
    platform::setUi(ui);
    platform::setShell(&desktop);
    setMyMsgBoxPresenter(&msgBoxes);

    cBatch batch;
    if (batchSwitch) {
        InstallBatchSignalHandlers();
        batch.ParseCmdLine(arguments, !headless, QDir::currentPath());
        lib().gBatch = &batch;
    }

    int rc = 0;
    {
        frmMain w;
        w.setBatch(&batch);
        w.Form_Load();
        // A batch run has ended, or the window closed itself, when it is not shown.
        if (w.isVisible())
            rc = app.exec();
    }
    if (batch.IsBatchMode())
        rc = batch.ExitCode();
    lib().gBatch = nullptr;
    setMyMsgBoxPresenter(nullptr);
    platform::setShell(nullptr);
    platform::setUi(nullptr);
    return rc;
}
