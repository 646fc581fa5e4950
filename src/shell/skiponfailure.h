#pragma once
// Steps of a window command that may fail without stopping the steps after them. A failure is
// not shown, but it is written to the event log, so that a step that keeps failing can be found.

#include "foundation/errors.h"
#include "search/eventlog.h"

#include <exception>

// The event-log line of a skipped step's failure.
inline QString SkippedFailureText(const std::exception* e)
{
    if (!e)
        return QStringLiteral("A window step failed and was skipped.");
    const int number = ErrNumberOf(*e);
    return QStringLiteral("Error ") + QString::number(number) + QStringLiteral(": ")
           + ErrDescription(number) + QStringLiteral(" - a window step was skipped.");
}

// Runs a step; a failure (an exception) is logged and skipped so that the next step runs.
template <typename F>
void skipOnFailure(F&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        try {
            eventLog().Write(SkippedFailureText(&e));
        } catch (...) {
        }
    } catch (...) {
        try {
            eventLog().Write(SkippedFailureText(nullptr));
        } catch (...) {
        }
    }
}
