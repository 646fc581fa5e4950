#include <QApplication>
#include <QMainWindow>

#include "platform/ui.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnelo"));
    QApplication::setApplicationName(QStringLiteral("Varnelo"));
    platform::setProgramTitle(QStringLiteral("Varnelo"));
    QMainWindow w;
    w.setWindowTitle(platform::programTitle());
    w.resize(800, 600);
    w.show();
    return app.exec();
}
