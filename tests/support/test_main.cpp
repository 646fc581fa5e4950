// Main of the test programs that use widgets: runs headless in a private home (testenv.h) on a
// QApplication; installs a cautious scripted Ui and a recording shell, so that nothing is shown
// or opened. The own message box answers cautiously unless a test installs a presenter.

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/scriptedui.h"
#include "platform/shell.h"
#include "support/testenv.h"

int main(int argc, char** argv)
{
    testing_support::PrivateHome home;
    if (!home.isValid())
        return 2;
    QApplication app(argc, argv);
    testing_support::setTestApplicationNames();

    platform::ScriptedUi ui;
    platform::RecordingShell shell;
    platform::setUi(&ui);
    platform::setShell(&shell);

    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    platform::setUi(nullptr);
    platform::setShell(nullptr);
    return rc;
}
