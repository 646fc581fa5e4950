/*
 * Holds the one program-wide LibState, maps stored option numbers to UserOptions, and tells
 * whether a batch run is in progress.
 */
#include "foundation/lib.h"

namespace {
LibState g_lib;
}

LibState& lib() { return g_lib; }

// Assigns a fresh LibState, which drops the batch pointer.
void resetLib() { g_lib = LibState(); }

UserOptions OptionsOf(const StoredOptions& l)
{
    UserOptions o;
    o.lastUpdateCheck = l.LastUpdateCheck;
    o.showTipsAtStartup = l.ShowTipsAtStartup == 1;
    o.tooltips = l.NoTooltips != 1;
    o.sameNameWithExtension = l.SameFileExtentsion == 1;
    o.duplicatesSameName = l.SameDupFileName == 1;
    o.duplicatesByContent = l.SameDupFileCont != 0;
    // Only -1 gives Fuzzy; the store default of 1 reads as Exact.
    o.comparison = l.SameDupFuzzyMatch == -1 ? ContentComparison::Fuzzy : ContentComparison::Exact;
    o.preview = l.Preview != 0;
    o.minFileSize = l.MinFileSize;
    o.defaultEditor = l.DefaultEditor;
    return o;
}

// False when no batch status is installed.
bool InBatch() { return g_lib.gBatch && g_lib.gBatch->isBatch(); }
