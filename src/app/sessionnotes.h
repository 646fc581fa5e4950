#pragma once
// What the user is told when a session is saved or loaded but not everything of it could be
// kept as it was: rows the format cannot hold, files gone or changed, path rows whose folders
// or dates do not hold here.

#include "app/sessionrecheck.h"

#include <QString>

// The box after a save that left count result rows out (count > 0), with the first of them.
QString RowsLeftOutText(qint64 count, const QString& first);

// The box after a load: one paragraph for each thing that could not be taken over as it was
// saved (files gone, files changed, missing folders, unreadable dates); "" when all was.
QString SessionLoadNotes(const SessionData& data, const SessionRecheck& recheck);
