#pragma once
// The progress protocol shared by every long loop (the search, the version fill, the marking
// preparation, the session load): the loop writes what it does and how far it is; a one-second
// timer on the main window turns that into the status line and the progress bar.

#include <QString>
#include <chrono>
#include <cstdint>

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

// Starts a long operation: clears StopFlag, empties the tag and notes the start time.
void BeginProgress(const QString& message = QString());
