#pragma once
// Folders the program needs to know about, as they stand on Linux.

#include <QString>
#include <QStringList>
#include <cstddef>

namespace platform {

// Special-folder numbers the program asks for (the shell's numbering).
enum SpecialFolder : int {
    sfDesktop = 0,
    sfDocuments = 5,
    sfFavourites = 6,
    sfMusic = 13,
    sfVideos = 14,
    sfDesktopDirectory = 16,
    sfPictures = 39,
    sfProfile = 40,
};

// The folder path of a special-folder number, without a trailing "/", through QStandardPaths:
// documents (5), desktop (0 and 16), music (13), videos (14), pictures (39) and the home folder
// (40). Favourites (6) have no Linux counterpart and give "", as does every other number.
QString specialFolderPath(int folderNumber);

// The protected system folders, each with a trailing "/", in a fixed order:
// /bin/ /boot/ /dev/ /etc/ /lib/ /lib32/ /lib64/ /libx32/ /opt/ /proc/ /run/ /sbin/ /snap/
// /sys/ /usr/ /var/. Callers compare them with canonical paths.
const QStringList& protectedSystemFolders();

// Stand-in for the Windows folder: "/usr", where the system's own programs and libraries live.
// No trailing "/". It is one of the protected system folders.
QString systemFolder();

// Stand-in for the Program Files folder: "/opt", where add-on application packages are
// installed. No trailing "/". It is one of the protected system folders.
QString programFilesFolder();

// The freedesktop trash folders, which hold files the user threw away: the home trash
// ("Trash" in the data home, $XDG_DATA_HOME/Trash, no trailing "/"), and on other file systems
// ".Trash" (with a folder per user) and ".Trash-<uid>" at the top of the mount.
QString homeTrashFolder();
// True for a folder name that is a trash at the top of a mount: ".Trash" or ".Trash-" followed
// by digits.
bool isTopTrashName(const char* name, std::size_t len);

// The default text editor: the full path of the first of gedit, gnome-text-editor, kate, kwrite,
// mousepad, xed and pluma found on PATH; else the path of xdg-open when found; else "xdg-open".
QString defaultEditor();
// The same search in the given folders instead of PATH (for tests).
QString defaultEditorIn(const QStringList& searchFolders);

} // namespace platform
