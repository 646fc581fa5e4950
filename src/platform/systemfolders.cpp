/*
 * Maps the program's folder questions onto Linux: special-folder numbers onto QStandardPaths
 * locations, fixed system-folder paths, the freedesktop trash folders and a text editor found by
 * name.
 */
#include "platform/systemfolders.h"

#include <QStandardPaths>

#include <cstring>

namespace platform {

namespace {
QString standardFolder(QStandardPaths::StandardLocation where)
{
    QString path = QStandardPaths::writableLocation(where);
    // Strips trailing slashes but keeps a lone "/": "/home/u//" becomes "/home/u" and "/" stays
    // "/". An empty location stays empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}
} // namespace

QString specialFolderPath(int folderNumber)
{
    switch (folderNumber) {
    case sfDesktop:
    case sfDesktopDirectory: return standardFolder(QStandardPaths::DesktopLocation);
    case sfDocuments: return standardFolder(QStandardPaths::DocumentsLocation);
    case sfMusic: return standardFolder(QStandardPaths::MusicLocation);
    case sfVideos: return standardFolder(QStandardPaths::MoviesLocation);
    case sfPictures: return standardFolder(QStandardPaths::PicturesLocation);
    case sfProfile: return standardFolder(QStandardPaths::HomeLocation);
    default: return {}; // favourites and everything else: no Linux counterpart
    }
}

const QStringList& protectedSystemFolders()
{
    // Built once, on the first call; the returned reference stays valid for the rest of the run.
    static const QStringList folders = {
        QStringLiteral("/bin/"),  QStringLiteral("/boot/"),  QStringLiteral("/dev/"),
        QStringLiteral("/etc/"),  QStringLiteral("/lib/"),   QStringLiteral("/lib32/"),
        QStringLiteral("/lib64/"), QStringLiteral("/libx32/"), QStringLiteral("/opt/"),
        QStringLiteral("/proc/"), QStringLiteral("/run/"),   QStringLiteral("/sbin/"),
        QStringLiteral("/snap/"), QStringLiteral("/sys/"),   QStringLiteral("/usr/"),
        QStringLiteral("/var/"),
    };
    return folders;
}

QString systemFolder() { return QStringLiteral("/usr"); }

QString programFilesFolder() { return QStringLiteral("/opt"); }

QString defaultEditorIn(const QStringList& searchFolders)
{
    static const char* const editors[] = {"gedit", "gnome-text-editor", "kate", "kwrite",
                                           "mousepad", "xed", "pluma"};
    // The list order is the preference: the first editor found wins, even when later ones exist
    // too. An empty searchFolders makes findExecutable search PATH.
    for (const char* name : editors) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name), searchFolders);
        if (!found.isEmpty())
            return found;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"), searchFolders);
    // If xdg-open is not found either, the bare name is returned and left for the launcher to
    // resolve.
    return opener.isEmpty() ? QStringLiteral("xdg-open") : opener;
}

QString defaultEditor() { return defaultEditorIn({}); }

QString homeTrashFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Returns empty rather than "/Trash" when no data location is known.
    return data.isEmpty() ? QString() : data + QStringLiteral("/Trash");
}

bool isTopTrashName(const char* name, std::size_t len)
{
    static constexpr char kTrash[] = ".Trash";
    constexpr std::size_t n = sizeof(kTrash) - 1;
    // name need not end in a NUL, since only len bytes are read. For example, ".Trash-1000" (len
    // 11) matches the prefix, has "-" at index 6 and only digits after it, so it is true;
    // ".Trash-" and ".Trashy" give false.
    if (len < n || std::memcmp(name, kTrash, n) != 0)
        return false;
    if (len == n)
        return true;
    if (name[n] != '-' || len == n + 1)
        return false;
    for (std::size_t i = n + 1; i < len; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

} // namespace platform
