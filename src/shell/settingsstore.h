#pragma once
// The per-user settings store: options, don't-show-again flags and the combo histories, kept
// between runs as text values in an INI file (sections Options, PathHistory, ExtHistory,
// PatternHistory).
//
// The program's store is ~/.config/Varnelo/Varnelo.ini (the folder follows XDG_CONFIG_HOME);
// tests give the store a file of their own. LoadSettings runs once at start-up and SaveSettings
// once at exit; in between the values live in lib() and in the combo boxes.
//
// The file is read once, when the store is made, and only when it is a regular file (or a link
// to one): a FIFO, a folder, a device, a socket, a link to one of them or to nothing, or a file
// that cannot be read is never waited on and never written over. The store then starts from the
// defaults, and LoadSettings says once why (the event log; a box in the window). A save reads
// the file again and writes the changes made through this store over what it holds then, whole
// or not at all (settingsfile.h).

#include "app/settingsfile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

class QComboBox;

// The four preset tables of the history combos: descriptions (localised) and their values.
// Description i belongs to value i.
struct HistoryPresets {
    QStringList FileTypeDizArr; // "Photos / Images", ... (five)
    QStringList FileTypeArr;    // "*.jpg;*.gif;*.bmp", ...
    QStringList PathDizArr;     // "Documents", "Desktop"
    QStringList PathArr;        // the documents and desktop folders; "" for a folder that has none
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
};


// The date that stands for "never" (30 Dec 1899, 00:00): what an unreadable LastUpdateCheck
// loads as, so that the update reminder comes up.
QDateTime ZeroDate();

// "LastUpdateCheck" as stored: "dd MMM yyyy" with English month abbreviations ("16 Dec 2026").
QString FormatStoreDate(const QDateTime& when);
// Reads a stored date back (also in the user's own month names). False when the text is not a
// date; when is then untouched.
bool ParseStoreDate(const QString& text, QDateTime& when);

// The preset tables: five file-type lists (string entries 1370-1374) and two special folders
// (1391-1392: documents and desktop; a folder the platform cannot name is "").
HistoryPresets BuildPresets();

// Fills a combo with the history of section (keys "0" to "9", newest first; empty or missing
// keys are skipped, so the entries close up), then the separator and the preset descriptions.
void LoadHistory(const SettingsStore& store, const QString& section, QComboBox& box,
                 const QStringList& presetDescriptions);
// Writes the entries above the separator to keys "0", "1", ... of section. Never writes the
// separator or a preset, never deletes a key: higher keys of a longer stored history stay.
void SaveHistory(SettingsStore& store, const QString& section, const QComboBox& box);

// Says once why the store's file is not used, when it is not: a line in the event log (the
// batch run's log in a batch run) and, outside a batch run, a box through platform::ui().
void ReportStoreProblem(const SettingsStore& store);

// Start-up: builds presets, fills txtPath (PathHistory) and txtExt (ExtHistory) with their
// histories, separators and preset descriptions, and reads the Options keys into lib() (missing
// key: its default; a value that is not a number / not a date: the variable keeps its value, or
// ZeroDate() for LastUpdateCheck). A missing DefaultEditor is platform::defaultEditor(). A store
// whose file is not used is reported (ReportStoreProblem).
// The caller switches tool tips on afterwards when lib().NoTooltips != 1.
void LoadSettings(const SettingsStore& store, QComboBox& txtPath, QComboBox& txtExt,
                  HistoryPresets& presets);

// Exit: writes both histories (entries above the separator only) and the Options keys of lib();
// "Preview" is taken from previewChecked (the preview check box), not from lib().Preview.
// Returns false when the file could not be written.
bool SaveSettings(SettingsStore& store, const QComboBox& txtPath, const QComboBox& txtExt,
                  bool previewChecked);
