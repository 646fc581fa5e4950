#pragma once
// The window's side of the settings store: the history combos (folders txtPath, file types
// txtExt) with their preset tables, filled from the store at start-up and written back at exit
// together with the options (app/settingsstore.h).

#include "app/settingsstore.h"

#include <QString>
#include <QStringList>

class QComboBox;

// The four preset tables of the history combos: descriptions (localised) and their values.
// Description i belongs to value i.
struct HistoryPresets {
    QStringList FileTypeDizArr; // "Photos / Images", ... (five)
    QStringList FileTypeArr;    // "*.jpg;*.gif;*.bmp", ...
    QStringList PathDizArr;     // "Documents", "Desktop"
    QStringList PathArr;        // the documents and desktop folders; "" for a folder that has none
};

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

// Start-up: builds presets, fills txtPath (PathHistory) and txtExt (ExtHistory) with their
// histories, separators and preset descriptions, and reads the options (LoadOptions). A store
// whose file is not used is reported (ReportStoreProblem).
// The caller switches tool tips on afterwards when the options say so (store.options().tooltips).
void LoadSettings(SettingsStore& store, QComboBox& txtPath, QComboBox& txtExt,
                  HistoryPresets& presets);

// Exit: writes both histories (entries above the separator only) and the options
// (SaveOptions, "Preview" from previewChecked). Returns false when the file could not be
// written.
bool SaveSettings(SettingsStore& store, const QComboBox& txtPath, const QComboBox& txtExt,
                  bool previewChecked);
