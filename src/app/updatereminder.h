#pragma once
// The start-up reminder to look for a new version: due once 45 or more day boundaries have
// passed since the last reminder. The clock is passed in, so that the rule is tested with any
// date.

#include <QDateTime>
#include <QString>

namespace updatereminder {

inline constexpr int kReminderDays = 45;

// Number of midnights between from and to (calendar days, the time of day does not count):
// 23:59 to 00:01 the next day is 1, 00:01 to 23:59 the same day is 0. Negative when to lies
// before from.
qint64 DayBoundaries(const QDateTime& from, const QDateTime& to);

// True when the reminder is due: at least kReminderDays day boundaries from last to now. A last
// reminder that is not a valid date (a stored value that could not be read) makes it due.
bool ReminderDue(const QDateTime& last, const QDateTime& now);

// The reminder's question: entries 1004, "45", 1005, two line breaks (CR LF), 1006.
// Throws StringTableError when an entry is missing.
QString ReminderText();
// Its title (entry 1007). Throws StringTableError when missing.
QString ReminderTitle();

// True when a display is available (DISPLAY or WAYLAND_DISPLAY is set).
bool HasDisplay();

// Whether the start-up dialogs that wait for the user (the update reminder, the tip window) may
// come up: always in an interactive run; in a batch run only when there is a display, so that a
// batch run without one is neither blocked nor kept alive by them.
bool StartupDialogsAllowed(bool inBatch, bool hasDisplay);

} // namespace updatereminder
