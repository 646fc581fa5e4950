#pragma once
// The search run: collect the candidate files, load the file table, run the chosen phases in
// their fixed order. ExecSrch is the one entry point of a search: it reads everything from its
// request and reaches the user only through its observer.

#include "search/resultsink.h"
#include "search/searchrequest.h"

// The run: walks the request's rows into the file table, loads it, runs the chosen phases in
// their fixed order and hands every listed file to sink. filesSearched is the number of files
// loaded into the file table; 0 when nothing was found, when the run was cancelled before its
// last phase, when the too-many-files warning was answered Cancel (end Stopped), and on a
// stopping failure. A failure inside a step is told through the observer ("ExecSrch Error.")
// and the run goes on with its next step. Each stage's figures go to observer.StageEnded.
SearchOutcome ExecSrch(const SearchRequest& request, SearchObserver& observer, ResultSink& sink);

