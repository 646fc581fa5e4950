// Starts Varnelo: the application object, the program's title, and the main window, whose load
// handler performs the whole start-up.

#include <QApplication>

#include "platform/ui.h"
#include "shell/frmmain.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnelo"));
    QApplication::setApplicationName(QStringLiteral("Varnelo"));
    platform::setProgramTitle(QStringLiteral("Varnelo"));

    frmMain w;
    w.Form_Load();
    if (!w.isVisible())
        return 0; // a batch run has ended, or the window closed itself
    return app.exec();
}
