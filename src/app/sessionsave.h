#pragma once
// Saving a search session to its file, whole or not at all: the session is written beside the
// file and put in its place in one step (platform::AtomicFile); a save that fails leaves the old
// file as it was.

#include "app/sessionfile.h"

#include <QString>
#include <array>

namespace platform {
class AtomicFile;
}

struct SessionSave {
    bool ok = false;
    SessionWriteReport report; // the rows left out; a path row the format cannot hold
    int failureNumber = 0;     // why the write failed (ok false and no such path row)
};

// Writes scope and lists to path (WriteSession). A path row the format cannot hold
// (report.badPathRow) writes nothing.
SessionSave SaveSessionFile(const QString& path, const SessionScope& scope,
                            const std::array<const ResultModel*, kSessionLists>& lists);

// Tests: saves fail after this many bytes, as on a full disk (negative: never, the default).
void SetSessionWriteLimit(qint64 bytes);

// The error number of a failed AtomicFile: from errno when the failing call set it, else from
// the file error; a device error when neither tells.
int AtomicFileFailureNumber(const platform::AtomicFile& file);
