#pragma once
// Inside the file-operation layer: handles on folders, opened without following links, checked
// against the folder the search saw, and kept in a small cache per thread; and the held file
// (a folder handle and a name in it, checked against its stamp), through which every act goes.

#include "platform/fileops.h"
#include "platform/fileopssys.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <sys/stat.h>

namespace platform::fileops_detail {

// An open handle (O_PATH) on a folder.
struct Folder {
    int fd = -1;
    QByteArray path;        // the bytes it was opened by (for messages and the hook)
    dev_t dev = 0;
    ino_t ino = 0;
    bool viaLink = false;   // opened following a link, taken for its checked identity
    std::int64_t openedMs = 0;
    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();
};
using FolderRef = std::shared_ptr<const Folder>;

// The identity the folder must have (as the search opened it), when known.
struct FolderExpect {
    bool known = false;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
};

// Opens the folder at path (absolute, no ".." level): without following a link anywhere in it,
// or, only when expect is known and the path holds a link, following links and taking the
// handle only when its identity is the expected one. Done with out set; Gone when a level is
// missing (ENOENT, ENOTDIR); Changed when the path holds a link ("a folder of its path is a
// link now") or the folder has another identity ("its folder was replaced"); Failed otherwise.
// Taken from the calling thread's cache when it holds the folder (see fileopsfolder.cpp).
FileOutcome openFolder(const QByteArray& path, const FolderExpect& expect, FolderRef& out,
                       bool useCache = true);

// Drops the calling thread's cached handle of path (it was found stale or was removed).
void dropCachedFolder(const QByteArray& path);

// Opens path as a folder without following any link in it and without the cache: an O_PATH
// handle, or -1 with errno (ELOOP when a level is a link). Gated as OpenFolder.
int openFolderNoFollow(const QByteArray& path);

// The kernel's path of the folder now (readlink of its /proc/self/fd entry); "" when unknown.
QByteArray currentPath(const Folder& f);

// Splits an absolute path into its folder ("/" for a file in the root) and its name. False when
// it names no file (relative, ends with "/", or the name is "." or "..").
bool splitPath(const QByteArray& p, QByteArray& folder, QByteArray& name);

// A file the layer acts on: its folder's handle, its name there and what fstatat found.
struct Held {
    FolderRef folder;
    QByteArray name;
    struct stat st {};
    QString path;
    int dir() const { return folder->fd; }
    const QByteArray& folderPath() const { return folder->path; }
    const char* cname() const { return name.constData(); }
};

// Opens the file's folder (checked against the stamp's folder identity) and checks the file in
// it against the stamp. Done when it is the listed file, unchanged.
FileOutcome hold(const QString& path, const FileStamp& stamp, Held& h);

// Looks at the held name again: true when it still is the inode held.
bool stillHeld(const Held& h);

// For tests: false makes the layer open folders one level at a time, as on a kernel without
// openat2.
void setUseOpenat2(bool use);

} // namespace platform::fileops_detail
