// Built from every object of the application layer with the core libraries and QtCore (see
// tests/CMakeLists.txt): linking proves that the layer needs no widget library; running it on a
// QCoreApplication proves that none is loaded and that no platform plugin is needed.

#include "linkcheck.h"

#include "app/programargs.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    linkcheck::Checks c("app_link_check");
    c.check(CheckProgramArgs({QStringLiteral("--version")}).action == ProgramArgs::Action::Version,
            "--version is not answered");
    c.checkCautiousAnswers();
    c.checkNotLoaded({{"libQt6Widgets", "libQt6Widgets is loaded"},
                      {"/platforms/", "a platform plugin is loaded"}});
    return c.finish("the application layer runs without widgets");
}
