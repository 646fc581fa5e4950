/*
 * Opens the update-check page and runs its start-up reminder. RunReminder returns early when
 * start-up dialogs are not allowed or the reminder is not due by m_options.lastUpdateCheck and the
 * injected clock. Otherwise it asks, runs CheckNow on Yes and records the time.
 */
#include "shell/updatecheck.h"

#include "foundation/lib.h"
#include "foundation/navigate.h"
#include "platform/ui.h"
#include "shell/helplinks.h"
#include "app/programversion.h"
#include "shell/skiponfailure.h"
#include "app/updatereminder.h"

void UpdateCheck::CheckNow()
{
    skipOnFailure([&] {
        NavigateURL(helplinks::UpdateCheckAddress(
            QString::fromLatin1(helplinks::kUpdateCheckPage), programversion::kMajor,
            programversion::kMinor, programversion::kRevision));
    });
}

bool UpdateCheck::RunReminder()
{
    if (!updatereminder::StartupDialogsAllowed(InBatch(), updatereminder::HasDisplay()))
        return false;
    // The clock is read once, so the due test and the stored time use the same moment.
    const QDateTime now = m_now();
    if (!updatereminder::ReminderDue(m_options.lastUpdateCheck, now))
        return false;
    const int answer = platform::ui().messageBox(
        updatereminder::ReminderText(), platform::MsgButtons::YesNo, platform::MsgIcon::Question,
        updatereminder::ReminderTitle());
    if (answer == platform::ansYes)
        CheckNow();
    // The time is stored whatever the answer, so a No also starts the wait for the next reminder.
    m_options.lastUpdateCheck = now;
    return true;
}
