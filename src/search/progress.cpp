#include "search/progress.h"

#include "foundation/lib.h"

ProgressState& progress()
{
    static ProgressState state;
    return state;
}

void BeginProgress(const QString& message)
{
    ProgressState& p = progress();
    lib().StopFlag = false;
    p.Tag.clear();
    p.ProgressMsg = message;
    p.SrchStartTime = std::chrono::steady_clock::now();
}
