#include "platform/shell.h"

#include "platform/filepropertiesdialog.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace platform {

namespace {

const char kFileManagerService[] = "org.freedesktop.FileManager1";

// Asks the desktop's file manager to show the properties of path. False when no file manager
// is registered on the session bus or the call fails.
bool fileManagerShowsProperties(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString service = QString::fromLatin1(kFileManagerService);
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(service);
    if (!registered.isValid() || !registered.value())
        return false;
    QDBusInterface manager(service, QStringLiteral("/org/freedesktop/FileManager1"), service, bus);
    if (!manager.isValid())
        return false;
    manager.setTimeout(3000);
    const QDBusMessage reply = manager.call(QStringLiteral("ShowItemProperties"),
                                            QStringList{QUrl::fromLocalFile(path).toString()}, QString());
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Our own properties window, for desktops without such a file manager. It lives until closed.
bool ownPropertiesWindow(const QString& path)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    auto* dialog = new FilePropertiesDialog(path, QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return true;
}

// The real shell over the desktop services.
class DesktopShell final : public Shell {
public:
    bool openAddress(const QString& address) override
    {
        if (!isOpenableAddress(address))
            return false;
        return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
    }
    bool openPath(const QString& path) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    bool startProgram(const QString& program, const QStringList& args) override
    {
        return QProcess::startDetached(program, args);
    }
    bool showProperties(const QString& path) override
    {
        return fileManagerShowsProperties(path) || ownPropertiesWindow(path);
    }
};

Shell* g_shell = nullptr;

} // namespace

bool isOpenableAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

Shell& shell()
{
    if (!g_shell) {
        static DesktopShell fallback;
        g_shell = &fallback;
    }
    return *g_shell;
}

Shell* setShell(Shell* newShell)
{
    Shell* prev = g_shell;
    g_shell = newShell;
    return prev;
}

bool RecordingShell::openAddress(const QString& address)
{
    if (!isOpenableAddress(address))
        return false;
    calls.push_back({QStringLiteral("address"), address, {}});
    return result;
}

bool RecordingShell::openPath(const QString& path)
{
    calls.push_back({QStringLiteral("path"), path, {}});
    return result;
}

bool RecordingShell::startProgram(const QString& program, const QStringList& args)
{
    calls.push_back({QStringLiteral("program"), program, args});
    return result;
}

bool RecordingShell::showProperties(const QString& path)
{
    calls.push_back({QStringLiteral("properties"), path, {}});
    return result;
}

} // namespace platform
