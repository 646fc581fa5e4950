#pragma once
// The update check of the Help menu ("Check for Update") and its start-up reminder, asked once
// 45 or more day boundaries have passed since the last one (the rule in updatereminder.h).

#include "foundation/lib.h"

#include <QDateTime>

#include <functional>

class UpdateCheck {
public:
    // options: the settings store's, whose lastUpdateCheck the reminder reads and sets (not
    // owned); now is the clock the reminder reads.
    UpdateCheck(UserOptions& options, std::function<QDateTime()> now)
        : m_options(options), m_now(std::move(now))
    {
    }

    // Opens the update-check page with the program's version; a failure is skipped.
    void CheckNow();
    // The start-up reminder: when due, asks and on Yes runs CheckNow; with either answer
    // lastUpdateCheck becomes now. Not shown in a batch run without a display. Returns true
    // when the question was asked.
    bool RunReminder();

private:
    UserOptions& m_options;
    std::function<QDateTime()> m_now;
};
