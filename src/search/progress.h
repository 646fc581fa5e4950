#pragma once
// The progress protocol shared by every long loop (the search, the version fill, the marking
// preparation, the session load): the loop writes what it does and how far it is; a one-second
// timer on the main window turns that into the status line and the progress bar.
//
// Every user of the protocol starts with BeginProgress, which clears the cancel request and sets
// its own start time, so a cancelled search neither stops the next user's timer at its first
// tick nor makes it measure from the search's start.

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

struct ProgressState {
    QString ProgressMsg;          // template; "[value]" stands for the running count
    std::int64_t pbItemsCnt = 0;  // total the running count is measured against
    QString Tag;                  // the running count as decimal text; "" = no count to show
    std::chrono::steady_clock::time_point SrchStartTime{};
    int pbValue = 0;              // progress bar value 0..100 set directly by some loops
    bool barDirty = false;        // pbValue was set directly since the last redraw

    void setIndex(std::int64_t i) { Tag = QString::number(i); }
    void setBar(int value) { pbValue = value; barDirty = true; }
};

// The program-wide progress state.
ProgressState& progress();

// Starts a long operation: clears StopFlag, empties the tag, sets the template to message and
// notes the start time (now on the steady clock). keepStopRequest: a later stage of an operation
// already begun, whose cancel request must outlive the change of stage.
void BeginProgress(const QString& message = QString(), bool keepStopRequest = false);

// The elapsed time as "hh:mm:ss", hours of the day part only: the clock starts again at
// 00:00:00 after 24 hours. A negative duration counts as 0.
QString ElapsedText(std::chrono::steady_clock::duration elapsed);

// The status line of a timer tick: templ with every "[value]" replaced by tag (exact,
// case-sensitive), then " - ", ElapsedText(elapsed) and " elapsed.". A template without
// "[value]" is shown unchanged; an empty tag removes the placeholders.
QString ProgressLine(const QString& templ, const QString& tag,
                     std::chrono::steady_clock::duration elapsed);

// The bar value of a timer tick: tag / total x 100 (single precision, the fraction cut off).
// No value (the bar keeps its value) when the tag is empty or no number, when total is 0, or
// when the share lies outside 0..100.
std::optional<int> ProgressBarValue(const QString& tag, std::int64_t total);
