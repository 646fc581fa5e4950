#pragma once
// What every stage of one search run reaches besides its file table: the observer (progress,
// cancel request, boxes, log), the options taken when the run started and the worker threads.

#include "search/searchrequest.h"

class WorkerPool;

struct RunContext {
    SearchObserver& observer;
    const SearchOptions& options;
    WorkerPool& workers;

    bool cancelled() const { return observer.Cancel().isSet(); }
    CancelToken& cancel() const { return observer.Cancel(); }
    ProgressState& progress() const { return observer.Progress(); }
    void log(const QString& line) const { observer.Log(line); }
};
