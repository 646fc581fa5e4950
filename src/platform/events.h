#pragma once
// Letting pending window events run from inside a long loop on the user-interface thread.

#include <chrono>

namespace platform {

// Runs pending window events, but at most about every 50 ms: calls in between return at once.
// Long loops call it at every point where the program lets events run.
void PumpEvents();

// Runs pending window events now, whatever the time since the last call.
void PumpEventsNow();

// The clock of the program for elapsed times: steady, so a change of the time of day neither
// ends nor stretches a wait.
using SteadyClock = std::chrono::steady_clock;

} // namespace platform
