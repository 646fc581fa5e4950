#pragma once
// Thin routines through which the program reaches the desktop: special folders, the folder
// browser, file versions, the properties view, the file dialogs, drive kinds, the (absent)
// registry and opening files. Every box goes through platform::ui(), every start of something
// outside through platform::shell(), so tests answer and record them.

#include <QList>
#include <QString>

#include "platform/ui.h"

class QWidget;

// The folder of a special-folder number (5 documents, 0 desktop, 6 favourites, ... see
// platform::specialFolderPath), without a trailing "/"; "" when Linux has no such folder.
QString GetSpecialPath(int folderNumber);

// Shows the folder browser titled title, opening at startFolder when it is not empty. Returns
// the chosen folder, or "" on cancel. owner is the window the browser belongs to (may be null).
QString BrowseForFolderByPath(QWidget* owner, const QString& title, const QString& startFolder);

// The file version of a Windows program or library as the result lists show it
// ("6.01.7601.17514", "1.00.0000"); "" for a file without a version resource, for a damaged
// one, for anything that is not a regular readable file.
QString GetFileVersion(const QString& path);

// Shows the properties of a file (the desktop's view, else our own window) and returns at once.
void ShowFileProperties(QWidget* owner, const QString& path);

// Shows the open (openExisting true: the file must exist) or save (asks before replacing a
// file) file dialog. fileName is the initial name, initialFolder the folder it opens in, defaultExt is
// added to a saved name without extension. Returns the chosen path exactly as chosen (no
// trimming: names may end in blanks), or "" on cancel.
QString ShowFileDialog(const QList<platform::FileFilter>& filters, QWidget* owner,
                       bool openExisting, const QString& title, const QString& fileName, const QString& defaultExt,
                       const QString& initialFolder);
// The same with the filter as description / pattern pairs, each followed by a NUL character
// (a further NUL at the end is allowed): "Sessions (*.Varnelo)\0*.Varnelo\0All Files\0*.*\0".
QString ShowFileDialog(const QString& filter, QWidget* owner, bool openExisting,
                       const QString& title, const QString& fileName, const QString& defaultExt,
                       const QString& initialFolder);

// Splits off the first item of list at the first occurrence of delimiter (exact comparison):
// returns the text before it and shortens list to the text after the whole delimiter (the
// callers use one-character delimiters). When the delimiter is empty or not found, returns ""
// and leaves list unchanged.
QString SplitFirstItem(QString& list, const QString& delimiter);

// True exactly when root (a folder, a trailing "/" allowed) is the mount root of a local disk:
// not a network, memory, optical, loop or removable device, and not a folder inside a mount.
bool IsHardDrive(const QString& root);

// Root keys of the registry.
enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users };

// Linux has no registry: always "" with resultCode set to 2 (key not found), never 0.
QString GetRegKeyValue(RegRoot root, const QString& keyPath, const QString& valueName,
                       long& resultCode);

// Stand-in for the Program Files folder on Linux (see platform::programFilesFolder): "/opt",
// no trailing "/".
QString GetProgramFilesFolder();

// Opens path: without parameters as a document or folder with its default application; with
// parameters, path is started as a program with parameters as its one argument (never through
// a shell, so blanks and quotes in it stay as they are). Failures are ignored.
void ShellOpen(const QString& path, QWidget* owner, const QString& parameters = QString());
