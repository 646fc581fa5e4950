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

// The name of a widget or GUI library of Qt loaded into this process, or "" when none is (read
// from /proc/self/maps; "" where that cannot be read).
QString loadedGuiLibrary();

} // namespace testing_support
