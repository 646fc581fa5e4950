// Main of the test programs that need QtCore alone (the search engine's): the same private home
// as the widget tests (testenv.h) on a QCoreApplication, with a cautious scripted Ui and a
// recording shell installed. The program fails when a widget or GUI library is loaded.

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
    const QString gui = testing_support::loadedGuiLibrary();
    if (!gui.isEmpty()) {
        std::fprintf(stderr, "%s is loaded into a program that must run on QtCore alone\n",
                     qPrintable(gui));
        rc = 1;
    }
    return rc;
}
