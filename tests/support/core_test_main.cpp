// Main of the test programs that need QtCore alone (the search engine's, the application
// layer's): the same private home as the widget tests (testenv.h) on a QCoreApplication, with a
// cautious scripted Ui and a recording shell installed. The program fails when a widget or GUI
// library is loaded (a program built with VARNELO_TESTS_ALLOW_QTGUI may hold QtGui, which the
// result lists link for their colours).

#include <QCoreApplication>

#include <cstdio>

#include "support/testenv.h"

int main(int argc, char** argv)
{
    testing_support::PrivateHome home;
    if (!home.isValid())
        return 2;
    QCoreApplication app(argc, argv);
    testing_support::setTestApplicationNames();

    int rc = testing_support::runTestsWithScriptedServices(argc, argv);
#ifdef VARNELO_TESTS_ALLOW_QTGUI
    const QString gui = testing_support::loadedGuiLibrary(true);
#else
    const QString gui = testing_support::loadedGuiLibrary();
#endif
    if (!gui.isEmpty()) {
        std::fprintf(stderr, "%s is loaded into a program that must run on QtCore alone\n",
                     qPrintable(gui));
        rc = 1;
    }
    return rc;
}
