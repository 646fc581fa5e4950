#pragma once
// Inside the file-operation layer: the acts on held files that several public calls share.

#include "platform/fileopsfolder.h"

#include <optional>

namespace platform::fileops_detail {

// Compares the held file with the kept file of the proof (both opened through no-follow folder
// handles, each checked against its stamp). Done when the content is confirmed; Changed (with
// the reason) when it differs, when either file changed or cannot be read, or when the kept
// file is the held file itself.
FileOutcome confirmContent(const Held& h, const ContentProof& proof);

// Move (keepSource false) or copy of the held file into destFolder under destName (its own
// name when empty); see moveFile and copyFile.
FileOutcome transfer(const Held& h, const QString& destFolder, const QString& destName,
                     bool keepSource, bool sync, std::optional<std::uint64_t> folderDev,
                     const ContentProof* proof);

// After a rename of the held file to name in folder: Done (finalPath) when name holds the
// held inode; else what is there goes back to the held name and the outcome is Changed.
FileOutcome arrivedAt(const Held& h, const Folder& folder, const QByteArray& name,
                      const QString& finalPath);

// Removes a file of our own (a copy this run made) from folder; keeps errno.
void dropOwn(const Folder& folder, const QByteArray& name);

// Opens a destination folder (or the folder of a copy): without following links and without
// an identity to check. Failed (never Gone) when it cannot be opened; what names the folder in
// the reason.
FileOutcome openPlainFolder(const QString& folder, const QString& what, FolderRef& out);

} // namespace platform::fileops_detail
