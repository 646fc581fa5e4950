#pragma once
// Program-wide state: the option flags, the don't-show-again flags and the batch status. Kept
// in one object so that tests can reset it between cases (resetLib()).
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

struct LibState {
    // Options, named after their settings keys; 0 means off. The two comparison choices hold
    // -1 for the option chosen in the options dialog, and 1 / 0 as store defaults.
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

    // Don't-show-again flags: 1 means the box is not shown again.
    int DontShowWarmProtWin = 0;
    int DontShowWarmExcludedWin = 0;
    int DontShowTipOrgNDup = 0;
    int DontShowTipOrgNDupSM = 0;
    int DontShowTipSmartMark = 0;
    int DontShowSrchPersonal = 0;
    int DontShowTipLongSrch = 0;
    int DontShowTooManyFiles = 0; // memory only, 0 at each start

    // The batch run, when one exists (not owned).
    const BatchStatus* gBatch = nullptr;
};

// The one program-wide state object.
LibState& lib();

// Puts every program-wide value back to its start-of-program state.
void resetLib();

// True while a batch run is in progress.
bool InBatch();
