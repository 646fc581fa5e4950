#include "platform/desktopshell.h"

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

} // namespace

bool DesktopShell::openAddress(const QString& address)
{
    if (!isOpenableAddress(address))
        return false;
    return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

bool DesktopShell::openPath(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopShell::startProgram(const QString& program, const QStringList& args)
{
    return QProcess::startDetached(program, args);
}

bool DesktopShell::showProperties(const QString& path)
{
    return fileManagerShowsProperties(path) || ownPropertiesWindow(path);
}

} // namespace platform
