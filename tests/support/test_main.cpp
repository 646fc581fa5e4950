// Main of the test programs that use widgets: runs headless in a private home (testenv.h) on a
// QApplication; installs a cautious scripted Ui and a recording shell, so that nothing is shown
// or opened. The own message box answers cautiously unless a test installs a presenter.

#include <QApplication>

#include "support/testenv.h"

int main(int argc, char** argv)
{
    testing_support::PrivateHome home;
    if (!home.isValid())
        return 2;
    QApplication app(argc, argv);
    testing_support::setTestApplicationNames();
    return testing_support::runTestsWithScriptedServices(argc, argv);
}
