/*
 * Keeps the one installed Shell, falling back to a static shell that refuses every call, and holds
 * the checks shared by all shells: which address schemes may be opened and whether a path is
 * missing. openPathOrTell checks the path, hands it to shell() and reports either failure through
 * ui(). RecordingShell appends each accepted call to calls and returns result.
 */
#include "platform/shell.h"

#include "platform/nativepath.h"
#include "platform/ui.h"

#include <QUrl>

#include <cerrno>
#include <sys/stat.h>

namespace platform {

namespace {

// Starts nothing and refuses every call: what runs when no Shell has been installed.
class RefusingShell final : public Shell {
public:
    bool openAddress(const QString&) override { return false; }
    bool openPath(const QString&) override { return false; }
    bool startProgram(const QString&, const QStringList&) override { return false; }
    bool showProperties(const QString&) override { return false; }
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

bool isAbsentPath(const QString& path)
{
    struct stat st {};
    if (::stat(toNative(path).constData(), &st) == 0)
        return false;
    // stat follows links, so a dangling link gives ENOENT, and ENOTDIR means a folder on the way
    // is a file. Any other error, such as EACCES, counts as present.
    return errno == ENOENT || errno == ENOTDIR;
}

bool openPathOrTell(const QString& path)
{
    const QString crlf = QStringLiteral("\r\n");
    if (isAbsentPath(path)) {
        ui().messageBox(visibleText(path) + crlf + crlf
                            + QStringLiteral("This is not there any more: it was moved, renamed or "
                                             "deleted, so it cannot be opened."),
                        MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("Not found"));
        return false;
    }
    if (shell().openPath(path))
        return true;
    ui().messageBox(visibleText(path) + crlf + crlf
                        + QStringLiteral("This could not be handed to the desktop: no program "
                                         "to open it was found (the desktop's launcher, "
                                         "xdg-open, may be missing)."),
                    MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("Cannot open"));
    return false;
}

Shell& shell()
{
    // This also runs after setShell(nullptr), so the refusing fallback comes back instead of a
    // null reference.
    if (!g_shell) {
        static RefusingShell fallback;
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
    // A refused address is not recorded and returns false whatever result holds.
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
