#pragma once
// What every test main does before the tests run: HOME and the XDG folders point at a private
// temporary folder, so that no test reads or writes the user's settings, trash or data, and the
// platform is offscreen.

#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class PrivateHome {
public:
    PrivateHome();
    bool isValid() const { return m_home.isValid(); }

private:
    QTemporaryDir m_home;
};

// The organisation and application names the tests run under (the settings file's place).
void setTestApplicationNames();

// Runs every test (argc and argv as given to main; gtest takes its own arguments out of them)
// with a cautious scripted Ui and a recording shell installed, so that nothing is shown or
// opened, and takes both down again. Returns what RUN_ALL_TESTS returned. The application
// object must exist already.
int runTestsWithScriptedServices(int& argc, char** argv);

// The name of a widget or GUI library of Qt loaded into this process, or "" when none is (read
// from /proc/self/maps; "" where that cannot be read). With qtGuiAllowed only the widget library
// counts (the result lists bring QtGui for their colours, and nothing more of it is used).
QString loadedGuiLibrary(bool qtGuiAllowed = false);

} // namespace testing_support
