#pragma once
// What one search run is given (SearchRequest), whom it tells what it does (SearchObserver) and
// how it ended (SearchOutcome). The window, batch mode, session loading and the benchmark all
// build a request and run it through ExecSrch; nothing of a run is read from program-wide
// state.

#include "foundation/canceltoken.h"
#include "search/progress.h"
#include "search/resultsink.h"
#include "search/scoperow.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

class ProtectedFolders;
class WorkerPool;
struct UserOptions;

namespace platform {
class Ui;
}

// The chosen search types (SrchType values).
class SearchTypes {
public:
    SearchTypes() = default;
    SearchTypes(std::initializer_list<SrchType> types)
    {
        for (SrchType t : types)
            add(t);
    }
    SearchTypes& add(SrchType t)
    {
        if (t >= stZeroSize && t < kSrchTypeCount)
            m_bits |= 1u << unsigned(t);
        return *this;
    }
    bool has(SrchType t) const
    {
        return t >= stZeroSize && t < kSrchTypeCount && (m_bits & (1u << unsigned(t))) != 0;
    }
    bool any() const { return m_bits != 0; }
    bool operator==(const SearchTypes&) const = default;

private:
    unsigned m_bits = 0;
};

// The options of a run, taken once when it starts. Each stored option is read the one way the
// options dialog shows it (see SearchOptionsOf).
struct SearchOptions {
    bool hidden = false;                // "Hidden Folders and Files": dot-names are walked
    bool protectSystemFolders = true;   // "Protect System Folder": those folders are left out
    bool sameNameWithExtension = false; // same-name list: names compared with their extensions
    bool duplicatesSameName = false;    // duplicates must have the same name as well
    bool duplicatesByContent = true;    // duplicates are compared by content (else by size)
    bool fuzzy = false;                 // content compared by similarity instead of exactly
};

// The search's part of the user's options; hidden and protectSystemFolders are the window's two
// boxes.
SearchOptions SearchOptionsOf(const UserOptions& typed, bool hidden, bool protectSystemFolders);

// Knobs of a run that tests and the benchmark set; the program uses the defaults.
struct SrchRunTuning {
    // More collected files than this show the "Too many files" warning.
    std::int64_t tooManyFiles = 200000;
    // When the warning kept the run waiting at least this long, the files are measured again
    // as they are loaded (a file removed meanwhile counts as gone).
    std::chrono::milliseconds remeasureAfterWait{1000};
    // The threads for parallel file reads (not owned); nullptr: the run starts its own.
    WorkerPool* workers = nullptr;
};

struct SearchRequest {
    ScopeRows rows;                 // the path list in list order (ParseScopeRows)
    SearchTypes types;
    SearchOptions options;
    // The protected system folders, consulted when options.protectSystemFolders (not owned).
    const ProtectedFolders* protectedFolders = nullptr;
    SrchRunTuning tuning;

    // True when every row (exclusion rows included) is a search target.
    bool AllSrchTarget() const;
};

// The figures of one stage of a run, reported as it ends.
struct StageFigures {
    const char* stage = "";        // "walk", "load", "same-name", "sort", "zero-size",
                                   // "duplicates", "non-duplicates", "truncated"
    double seconds = 0;            // wall time of the stage
    std::int64_t files = 0;        // files in the file table (the walk: files collected)
    std::int64_t candidates = 0;   // records the stage handed on to a comparison
    std::int64_t bytesRead = 0;    // bytes read from the files during the stage
};

// Whom a run tells what it does, and asks when it must. The window, batch mode, tests and the
// benchmark each give their own. Everything is called on the thread that runs ExecSrch.
class SearchObserver {
public:
    virtual ~SearchObserver() = default;

    // The status line.
    virtual void Status(const QString& text) { (void)text; }
    // The progress timer on or off (it shows Progress() once a second while on).
    virtual void ProgressTimer(bool on) { (void)on; }
    // Row index (0-based, path-list order) of the path list is about to be walked.
    virtual void RowWalking(int index) { (void)index; }
    // Result list (a ResultFrame) is hidden (visible false) while a phase adds its rows, so that
    // it is not redrawn for every batch of them, and shown again (true) when the phase ends.
    virtual void ShowList(int list, bool visible) { (void)list; (void)visible; }
    // Where the loops write what they do and how far they are.
    virtual ProgressState& Progress() { return m_progress; }
    // The cancel request the run follows; the caller's Cancel sets it.
    virtual CancelToken& Cancel() { return m_cancel; }

    // Boxes: the retry and failure boxes of the phases.
    virtual platform::Ui& Ui() = 0;
    // The "Too many files" warning (message and title given); true to go on.
    virtual bool ConfirmTooManyFiles(const QString& message, const QString& title) = 0;
    // An unexpected failure, told as ReportError does.
    virtual void ReportError(int number, const QString& caption) = 0;
    // A file that cannot be read during a comparison, asked as AskReadError does.
    virtual int AskReadError(int number, const QString& detail) = 0;
    // One line for the event log.
    virtual void Log(const QString& line) { (void)line; }

    // A stage has ended.
    virtual void StageEnded(const StageFigures& figures) { (void)figures; }

private:
    ProgressState m_progress;
    CancelToken m_cancel;
};

// How a run ended, with the counts its summary needs.
struct SearchOutcome {
    enum class End {
        Completed,  // every chosen phase ran (also when no file was found)
        Stopped,    // a check stopped it: the "Too many files" warning was answered Cancel,
                    // or the Search command's checks or questions did not let it start
        Cancelled,  // the cancel request was set
        Failed,     // an unexpected failure ended it
    };
    End end = End::Completed;
    std::int64_t filesSearched = 0;    // files loaded into the file table (0 unless Completed)
    std::int64_t filesCollected = 0;   // files the walk collected
    std::int64_t unreadable = 0;       // files listed with the read errors for their names
    std::int64_t foldersUnreadable = 0; // folders that could not be read (each told in the log)
    std::int64_t elapsedMs = 0;        // wall time of the run

    bool completed() const { return end == End::Completed; }
};
