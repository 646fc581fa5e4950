#pragma once
// The real Shell over the desktop services: the browser, the default applications, detached
// programs and the file manager's properties view (our own window where none answers on the
// session bus). The program's main installs one (platform::setShell); it needs QtGui, QtDBus
// and, for the properties window, a QApplication.

#include "platform/shell.h"

namespace platform {

class DesktopShell final : public Shell {
public:
    bool openAddress(const QString& address) override;
    bool openPath(const QString& path) override;
    bool startProgram(const QString& program, const QStringList& args) override;
    bool showProperties(const QString& path) override;
};

} // namespace platform
