// Starts Varnelo: the application object, the program's title, the real boxes, dialogs and
// desktop services, and the main window, whose load handler performs the whole start-up.

#include <QApplication>

#include "foundation/frmmymsgbox.h"
#include "platform/desktopshell.h"
#include "platform/qtui.h"
#include "shell/frmmain.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnelo"));
    QApplication::setApplicationName(QStringLiteral("Varnelo"));
    platform::setProgramTitle(QStringLiteral("Varnelo"));

    // Nothing below falls back to widgets on its own: the program installs what it shows.
    platform::QtUi ui;
    platform::DesktopShell desktop;
    DialogMyMsgBoxPresenter msgBoxes;
    platform::setUi(&ui);
    platform::setShell(&desktop);
    setMyMsgBoxPresenter(&msgBoxes);

    int rc = 0;
    {
        frmMain w;
        w.Form_Load();
        // A batch run has ended, or the window closed itself, when it is not shown.
        if (w.isVisible())
            rc = app.exec();
    }
    setMyMsgBoxPresenter(nullptr);
    platform::setShell(nullptr);
    platform::setUi(nullptr);
    return rc;
}
