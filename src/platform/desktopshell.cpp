#include "platform/desktopshell.h"

#include "platform/filepropertiesdialog.h"
#include "platform/nativepath.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <cerrno>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

const char kFileManagerService[] = "org.freedesktop.FileManager1";

// The file: address of a path, percent-encoded from its bytes (QUrl::fromLocalFile would turn a
// byte that is not UTF-8 into another character).
QUrl fileUrl(const QString& path)
{
    if (!hasEscapedBytes(path))
        return QUrl::fromLocalFile(path);
    return QUrl::fromEncoded("file://" + toNative(path).toPercentEncoding("/"));
}

// Starts program with args given as bytes, detached (a grandchild, so that no zombie is left),
// for arguments holding bytes that are not UTF-8, which QProcess would change.
bool spawnDetached(const QString& program, const QStringList& args)
{
    std::vector<QByteArray> bytes;
    bytes.push_back(toNative(program));
    for (const QString& a : args)
        bytes.push_back(toNative(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Only calls that are safe after fork in a threaded program.
        ::setsid();
        if (::fork() == 0) {
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
                                            QStringList{fileUrl(path).toString(QUrl::FullyEncoded)}, QString());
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
    // Handed over, a path that is not there fails only in the launcher, where nobody sees it.
    if (isAbsentPath(path))
        return false;
    // False also when the desktop has no launcher to take it.
    return QDesktopServices::openUrl(fileUrl(path));
}

bool DesktopShell::startProgram(const QString& program, const QStringList& args)
{
    for (const QString& a : args)
        if (hasEscapedBytes(a))
            return spawnDetached(program, args);
    return QProcess::startDetached(program, args);
}

bool DesktopShell::showProperties(const QString& path)
{
    return fileManagerShowsProperties(path) || ownPropertiesWindow(path);
}

} // namespace platform
