#pragma once
// The per-user settings store: options, don't-show-again flags and the histories, kept between
// runs as text values in an INI file (sections Options, PathHistory, ExtHistory,
// PatternHistory).
//
// The program's store is ~/.config/Varnelo/Varnelo.ini (the folder follows XDG_CONFIG_HOME);
// tests give the store a file of their own. The options are read once at start-up
// (LoadOptions) and written once at exit (SaveOptions); in between they live in the store
// itself, typed as the program acts on them (options()), and so do the don't-show-again flags
// (dontShow()), which it hands to the boxes. The
// window keeps its histories in its combo boxes (shell/settingscombos.h); a batch run keeps them
// as stored (StoredHistory).
//
// The file is read once, when the store is made, and only when it is a regular file (or a link
// to one): a FIFO, a folder, a device, a socket, a link to one of them or to nothing, or a file
// that cannot be read is never waited on and never written over. The store then starts from the
// defaults, and LoadSettings says once why (the event log; a box in the window). A save reads
// the file again and writes the changes made through this store over what it holds then, whole
// or not at all (settingsfile.h).

#include "app/settingsfile.h"
#include "foundation/lib.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

// The separator entry between a history and its presets (18 underscores); never a history
// entry of its own.
extern const QString HistorySeparator;

// The don't-show-again flags, named after their settings keys: 1 means the box is not shown
// again. Each box takes the one flag it reads and sets (MyMsgBoxNSettings).
struct DontShowFlags {
    int DontShowWarmProtWin = 0;
    int DontShowWarmExcludedWin = 0;
    int DontShowTipOrgNDup = 0;
    int DontShowTipOrgNDupSM = 0;
    int DontShowTipSmartMark = 0;
    int DontShowSrchPersonal = 0;
    int DontShowTipLongSrch = 0;
    int DontShowTooManyFiles = 0; // memory only, 0 at each start
};

class SettingsStore {
public:
    // Section and key names.
    static const QString secOptions;        // "Options"
    static const QString secPathHistory;    // "PathHistory"
    static const QString secExtHistory;     // "ExtHistory"
    static const QString secPatternHistory; // "PatternHistory"
    static const QString keyShowTips;       // "Show Tips at Startup"

    // The program's own store: ~/.config/Varnelo/Varnelo.ini.
    SettingsStore();
    // A store in the INI file at iniPath (made on the first write).
    explicit SettingsStore(const QString& iniPath);
    // Writes what is still pending (sync()).
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The text of section/key, or def when the key is missing. A value written by hand into the
    // file comes back exactly as it stands there (outer blanks aside): commas, ";", "#", quotes
    // and backslashes are part of it, as they are for the program's original store; a value
    // written through this store comes back as it was written.
    QString value(const QString& section, const QString& key, const QString& def = QString()) const;
    bool contains(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& text);
    // Removes a whole section (the options dialog's history clearing).
    void removeSection(const QString& section);
    // Writes pending changes to the file. False when the file could not be written, and
    // always while problem() is not empty (the file is then left as it is).
    bool sync();
    // The file behind the store.
    QString fileName() const;
    // Why the file is not used ("" when it was read or is not there yet): the store then holds
    // the defaults and never writes the file.
    QString problem() const { return m_problem; }

    // The options as the program acts on them: read from the file by LoadOptions, written by
    // SaveOptions. Before LoadOptions they are what stored numbers of 0 read as.
    UserOptions& options() { return m_options; }
    const UserOptions& options() const { return m_options; }

    // The don't-show-again flags: read from the file by LoadOptions, written by SaveOptions.
    DontShowFlags& dontShow() { return m_dontShow; }
    const DontShowFlags& dontShow() const { return m_dontShow; }

private:
    struct Change {
        bool removeSection = false;
        QString section, key, text;
    };
    static void apply(SettingsFile& file, const Change& c);

    QString m_path;
    QString m_problem;
    SettingsFile m_file;
    std::vector<Change> m_pending; // made through this store since the last save, in order
    DontShowFlags m_dontShow;
    UserOptions m_options;
    // The Options keys as they were read, so that a save writes back the number the file held
    // for each option that still means the same (a "2" written by hand for NoTooltips stays).
    StoredOptions m_stored;

    // The stored numbers of the options now (see SaveOptions).
    StoredOptions storedNumbers() const;

    friend void LoadOptions(SettingsStore& store);
    friend void SaveOptions(SettingsStore& store, bool previewChecked);
    friend bool ReadShowTipsAtStartup(SettingsStore& store);
    friend void SaveShowTipsAtStartup(SettingsStore& store);
    friend int SessionExactMatch(const SettingsStore& store);
};


// The date that stands for "never" (30 Dec 1899, 00:00): what an unreadable LastUpdateCheck
// loads as, so that the update reminder comes up.
QDateTime ZeroDate();

// "LastUpdateCheck" as stored: "dd MMM yyyy" with English month abbreviations ("16 Dec 2026").
QString FormatStoreDate(const QDateTime& when);
// Reads a stored date back (also in the user's own month names). False when the text is not a
// date; when is then untouched.
bool ParseStoreDate(const QString& text, QDateTime& when);

// The history of section as stored: the values of keys "0" to "9", newest first, without the
// empty keys and the separator (the entries close up).
QStringList StoredHistory(const SettingsStore& store, const QString& section);
// Writes entries to keys "0", "1", ... of section. Never deletes a key: higher keys of a longer
// stored history stay.
void SaveStoredHistory(SettingsStore& store, const QString& section, const QStringList& entries);

// Says once why the store's file is not used, when it is not: a line in the event log (the
// batch run's log in a batch run) and, outside a batch run, a box through platform::ui().
void ReportStoreProblem(const SettingsStore& store);

// Start-up: reads the Options keys into store.options() and the don't-show-again flags into
// store.dontShow(). Each integer key is read as a number (a missing key: its default; a value
// that is not a number: the option keeps the number it has), then as the options dialog shows
// it (OptionsOf). "LastUpdateCheck" is a date (missing: now; not a date: ZeroDate()); a
// missing DefaultEditor is platform::defaultEditor().
void LoadOptions(SettingsStore& store);

// Exit: writes the Options keys of store.options() and the stored don't-show-again flags of
// store.dontShow(). An option that still reads as it was loaded keeps the number the file held
// (an odd value written by hand included); one that changed is written as the options dialog
// writes it: 0 or 1, and -1 / 0 for the chosen / other comparison in SameDupExactMatch and
// SameDupFuzzyMatch. "Preview" is taken from previewChecked (the preview check box), 0 or 1.
// Nothing is written to the file until store.sync().
void SaveOptions(SettingsStore& store, bool previewChecked);

// Start-up's own look at "Show Tips at Startup" (the key read again, "1" when it is missing):
// the option takes the number read. False when the text is not a number; the option is then
// left as it is.
bool ReadShowTipsAtStartup(SettingsStore& store);
// Writes "Show Tips at Startup" of store.options() to the file at once (the tip window's check
// box), as SaveOptions would write it.
void SaveShowTipsAtStartup(SettingsStore& store);

// The comparison as a search session file stores it (its SameDupExactMatch line): 0 for fuzzy
// comparison, else the number SaveOptions would write for SameDupExactMatch, or -1 when that is 0.
int SessionExactMatch(const SettingsStore& store);
