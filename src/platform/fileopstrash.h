#pragma once
// Inside the file-operation layer: the freedesktop trash, written on folder handles.

#include "platform/fileopsfolder.h"

namespace platform::fileops_detail {

// Moves the held file (checked against its stamp, and its content confirmed when asked) into
// its trash: the record first, then a rename from the held folder into the trash's files/.
// Done: finalPath is where it lies in the trash. Failed with the file in place when it has no
// usable trash; Changed when what the rename took was not the inode held (it is put back).
FileOutcome trashHeld(const Held& h);

// Drops the trash folders this process found (their handles are closed).
void forgetTrashFolders();

} // namespace platform::fileops_detail
