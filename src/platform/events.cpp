/*
 * Throttles event runs: PumpEvents passes to PumpEventsNow only once 50 ms have passed since the
 * last run, whose end PumpEventsNow records.
 */
#include "platform/events.h"

#include <QCoreApplication>

namespace platform {

namespace {
SteadyClock::time_point g_last{};
constexpr auto kInterval = std::chrono::milliseconds(50);
} // namespace

void PumpEvents()
{
    const auto now = SteadyClock::now();
    if (now - g_last < kInterval)
        return;
    PumpEventsNow();
}

void PumpEventsNow()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    // Stamped after processing, so the 50 ms count from the end of the last run, even without an
    // application.
    g_last = SteadyClock::now();
}

} // namespace platform
