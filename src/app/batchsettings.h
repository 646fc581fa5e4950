#pragma once
// The batch settings file: an INI file that tells a batch run what to search, how to mark and
// what to do with the marked files.
//
// Sections and keys (names without regard to case):
//   [Id]                    File Type = Varnelo Batch, Version = 3.1 (both exactly)
//   [Search Options]        Zero Size, Duplicates, Same File Name, Portions (search types 0-3,
//                           default yes); Hidden Folders And Files (no); Protect System Folder
//                           (yes); Show File Version (no); Simple Fuzzy Match (no; read, unused)
//   [Search Path]           Path1, Path2, ...: "folder/pattern;sub;min KB;max KB;date;target;
//                           exclude[;ignored]", read up to the first missing key or "NULL"
//   [Zovir Ozovuz - NAME]   NAME one of Zero Size, Duplicates, Same File Name, Portions: Date
//                           (newer/older), Size (larger/smaller), Version (newer/older),
//                           Pattern (";"-separated), Folder1, Folder2, ..., Subfolder (yes),
//                           Keep at least one ("", "yes", or "date choice;version choice")
//   [Removal]               Action (delete/move/copy, empty: none), Response Yes to All (no),
//                           Destination (delete: "delete permanently" or the trash; move and
//                           copy: an existing absolute folder, used as written), Directory
//                           Structure (no), Remove empty directories (no)
//
// The reader is strict, because the run that follows removes files unattended: every value is
// checked once, before anything runs, and a file with any fault is refused whole. Yes/no values
// take "yes" or "no" in any case (a missing key keeps its default); choices take their words in
// any case, or "", "unspecified" or "(unspecified)" for none; an unknown key of a known section,
// a key or section given twice, a line without "=", a value longer than 254 characters, a
// numbered key after the end of its list, a folder that is not absolute and a pattern that does
// not compile are all faults. Unknown sections and harmless oddities become notes.

#include "results/smartmarker.h"
#include "search/pathrow.h"
#include "search/pathrowcheck.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// The names of search types 0-3 in the settings file ("Portions" is the truncated search).
extern const std::array<QString, 4> kBatchTargets;

struct BatchSettings {
    std::array<bool, 4> types{true, true, true, true}; // search types 0-3
    bool hidden = false;
    bool protectSystemFolders = true;
    bool showVersion = false;
    bool simpleFuzzy = false;          // read and logged; the run always compares exactly
    PathRows rows;                     // checked rows, in file order
    std::array<MarkRules, 4> marking;  // result lists 0-3
    enum class Action { None, Delete, Move, Copy };
    Action action = Action::None;
    bool yesToAll = false;
    bool toRecycleBin = true;          // delete
    QString destination;               // move, copy: an existing absolute folder
    bool dirStruct = false;
    bool removeEmptyDirs = false;
};

// One fault of a settings file: where, what was written and why it is refused.
struct BatchFault {
    QString section;
    QString key;
    QString value;
    QString reason;
    // "[section] key=value: reason" (key and value left out when empty).
    QString text() const;
};

// Why a settings file is not run.
enum class BatchRefusal {
    None,         // the file can run
    NotFound,     // no regular file at the path
    NotBatchFile, // [Id] File Type is not "Varnelo Batch"
    Version,      // [Id] Version is not "3.1"
    Faults,       // one or more faults (see faults)
};

struct BatchRead {
    QString path;
    BatchRefusal refusal = BatchRefusal::None;
    BatchSettings settings;            // complete only when refusal is None
    std::vector<BatchFault> faults;    // every fault found (only for Faults)
    QStringList notes;                 // lines to log: skipped rows, ignored parts, unknown sections
};

// Reads and checks the settings file at path (absolute). Each path row goes through
// CheckPathRow with probes; an equal row is skipped with a note. A run without a search type,
// an include row or a search-target row is a fault. Changes nothing anywhere.
BatchRead ReadBatchSettings(const QString& path, const PathRowProbes& probes);
// The same with the file system's probes.
BatchRead ReadBatchSettings(const QString& path);

// The message of a refusal of the Id checks, as the user is told before interactive mode
// starts; "" for None and Faults.
QString BatchRefusalText(BatchRefusal refusal, const QString& path);
