#pragma once
// Program-wide state: the batch status. Kept in one object so that tests can reset it between
// cases (resetLib()).
// The user's options live in the settings store (app/settingsstore.h), which reads them from its
// file as the stored numbers below and hands them to the program as UserOptions.
// Subsystem-specific program-wide state (the file table, the result statistics) lives with its
// subsystem and offers its own reset.

#include <QDateTime>
#include <QString>

// Asked by the message boxes and the search whether a batch run is in progress.
class BatchStatus {
public:
    virtual ~BatchStatus() = default;
    virtual bool isBatch() const = 0;
    // Writes one line to the batch run's log.
    virtual void note(const QString& line) const { (void)line; }
};

// How duplicates are compared by content.
enum class ContentComparison { Exact, Fuzzy };

// The options as the program acts on them: each stored value read the one way the options
// dialog shows it (OptionsOf). Readers use these, never the stored numbers. The defaults are
// what stored numbers of 0 and empty texts read as.
struct UserOptions {
    QDateTime lastUpdateCheck;
    bool showTipsAtStartup = false;     // ShowTipsAtStartup == 1
    bool tooltips = true;               // NoTooltips != 1
    bool sameNameWithExtension = false; // SameFileExtentsion == 1: names compared with extensions
    bool duplicatesSameName = false;    // SameDupFileName == 1: duplicates share their names too
    bool duplicatesByContent = false;   // SameDupFileCont != 0: else by size alone
    ContentComparison comparison = ContentComparison::Exact; // Fuzzy exactly when SameDupFuzzyMatch == -1
    bool preview = false;               // Preview != 0
    QString minFileSize;                // MinFileSize as stored
    QString defaultEditor;              // DefaultEditor as stored

    bool operator==(const UserOptions&) const = default;
};

// The options as the settings file holds them, named after their keys; 0 means off. The two
// comparison choices hold -1 for the option chosen in the options dialog, and 1 / 0 as store
// defaults. Only the settings store maps them, when it loads and saves.
struct StoredOptions {
    QDateTime LastUpdateCheck;
    int ShowTipsAtStartup = 0;
    int NoTooltips = 0;
    int SameFileExtentsion = 0;
    int SameDupFileName = 0;
    int SameDupFileCont = 0;
    int SameDupExactMatch = 0;
    int SameDupFuzzyMatch = 0;
    int Preview = 0;
    QString MinFileSize;
    QString DefaultEditor;
};

// The stored options as the program acts on them.
UserOptions OptionsOf(const StoredOptions& stored);

// The program-wide state.
struct LibState {
    // The batch run, when one exists (not owned).
    const BatchStatus* gBatch = nullptr;
};

// The one program-wide state object.
LibState& lib();

// Puts every program-wide value back to its start-of-program state.
void resetLib();

// True while a batch run is in progress.
bool InBatch();
