#pragma once
// Questions about single paths, with the meaning the program's callers rely on.
//
// Linux has no "system" attribute: entries that are neither regular files nor folders (FIFOs,
// sockets, devices) stand in for system files and never count. Dot-names ("hidden") count like
// any other name. A symbolic link counts as what it points to; a dangling link counts as nothing.
// Wildcards ("*", "?", see wildcard.h) are allowed in the last component of a path only; the
// entries "." and ".." never match a wildcard. A name that is not UTF-8 is matched on its
// lossless text form (fromNative, nativepath.h), like any other name.

#include <QByteArray>
#include <QString>

namespace platform {

// True when path names an existing regular file, or, with wildcards in its last component,
// when at least one regular file in that folder matches. False for folders, FIFOs, sockets,
// devices, dangling links, the empty path and any failing query.
bool fileExists(const QString& path);

// True when path names an existing regular file or folder, or, with wildcards, when at least
// one such entry matches. A folder path may end in "/". False for the empty path, for FIFOs,
// sockets and devices, and for any failing query.
bool dirExists(const QString& path);

// True when no regular file lies directly in folder (sub-folders and non-regular entries are
// not looked at). Also true when the folder does not exist or cannot be listed.
bool isEmptyDir(const QString& folder);

// The size in bytes of the regular file at path (64-bit), or -1 when path is missing, not a
// regular file, or cannot be queried. Never 0 for a failure.
qint64 fileLength(const QString& path);

// Opens the regular file at path for reading; -1 for anything else (missing, a folder, a FIFO,
// a device, a link to nothing) or on any failure. The path is looked at before it is opened,
// since opening a device may already do something; it is opened without blocking and without
// becoming a controlling terminal, and what was opened is looked at again. size, when given,
// gets the file's size. The caller closes the descriptor.
int openRegularFile(const QString& path, qint64* size = nullptr);

// File names are bytes on Linux. decodeFileName turns them into text without losing a byte
// (fromNative, nativepath.h); isRoundTripName is true when encoding that text again gives back
// exactly the same bytes, which holds for every name without a NUL.
QString decodeFileName(const QByteArray& raw);
bool isRoundTripName(const QByteArray& raw);

} // namespace platform
