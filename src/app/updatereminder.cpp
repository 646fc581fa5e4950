/*
 * Decides when the update reminder is due by counting calendar-date changes, builds its text from
 * the string table, and tells whether start-up dialogs may appear.
 */
#include "app/updatereminder.h"

#include "foundation/stringtable.h"

namespace updatereminder {

qint64 DayBoundaries(const QDateTime& from, const QDateTime& to)
{
    return from.date().daysTo(to.date());
}

bool ReminderDue(const QDateTime& last, const QDateTime& now)
{
    if (!last.isValid())
        return true;
    // A last reminder 44 dates back is not due, 45 is; a now before last gives a negative count
    // and is not due.
    return DayBoundaries(last, now) >= kReminderDays;
}

QString ReminderText()
{
    return LoadResString(1004) + QString::number(kReminderDays) + LoadResString(1005) +
           QStringLiteral("\r\n\r\n") + LoadResString(1006);
}

QString ReminderTitle() { return LoadResString(1007); }

bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool StartupDialogsAllowed(bool inBatch, bool hasDisplay) { return !inBatch || hasDisplay; }

} // namespace updatereminder
