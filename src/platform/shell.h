#pragma once
// Starting things outside the program: web addresses, documents, folders, programs and the
// file-properties view. Installed once by the program's main like the Ui, so that tests record
// every call instead of opening a browser or a file manager.

#include <QString>
#include <QStringList>

namespace platform {

class Shell {
public:
    virtual ~Shell() = default;

    // Opens an http, https or mailto address in the user's browser or mail client. Any other
    // scheme is refused. Returns false when refused or when nothing could be started.
    virtual bool openAddress(const QString& address) = 0;

    // Opens a file or folder with its default application. Returns false on failure: nothing at
    // path, or nothing that could take it.
    virtual bool openPath(const QString& path) = 0;

    // Starts a program with an argument vector (never through a shell string), detached.
    virtual bool startProgram(const QString& program, const QStringList& args) = 0;

    // Shows the properties of a file: the desktop file manager's properties view where one
    // answers on the session bus, else a small dialog of our own.
    virtual bool showProperties(const QString& path) = 0;
};

// The installed Shell. Never null: while nothing is installed, a shell that starts nothing
// refuses every call (each returns false). The program's main installs the desktop's one
// (DesktopShell, platform/desktopshell.h).
Shell& shell();
// Installs a Shell (the caller keeps ownership); returns the one it replaces.
Shell* setShell(Shell* newShell);

// Records every call and starts nothing. openAddress still refuses schemes other than
// http, https and mailto, like the real one.
class RecordingShell final : public Shell {
public:
    struct Call {
        QString what; // "address", "path", "program", "properties"
        QString target;
        QStringList args;
    };
    bool openAddress(const QString& address) override;
    bool openPath(const QString& path) override;
    bool startProgram(const QString& program, const QStringList& args) override;
    bool showProperties(const QString& path) override;

    QList<Call> calls;
    bool result = true; // what each accepted call returns
};

// Installs a Shell for the lifetime of the guard and puts the previous one back afterwards.
class ShellGuard {
public:
    explicit ShellGuard(Shell* s) : m_prev(setShell(s)) {}
    ~ShellGuard() { setShell(m_prev); }
    ShellGuard(const ShellGuard&) = delete;
    ShellGuard& operator=(const ShellGuard&) = delete;
private:
    Shell* m_prev;
};

// True for the address schemes the program may open: http, https, mailto.
bool isOpenableAddress(const QString& address);

// Whether nothing is at path (it, or a folder on its way, does not exist; a link to nothing
// counts as nothing). A path that merely cannot be checked is not absent.
bool isAbsentPath(const QString& path);

// Opens a file or folder with its default application (shell().openPath) and tells the user in
// a box that names it when that cannot be done: when nothing is at path any more (then it is
// not handed over at all), or when the desktop took nothing (no launcher, no program for it).
// Returns true when it was handed over.
bool openPathOrTell(const QString& path);

} // namespace platform
