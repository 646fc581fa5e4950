/*
 * Builds the built-in history presets and moves the folder and file-type histories between a
 * SettingsStore and two combo boxes. LoadSettings reports any store problem, builds the presets
 * and fills each box with its stored entries, a separator and the preset descriptions, then loads
 * the options. SaveSettings writes both histories and the options and returns the result of
 * store.sync().
 */
#include "shell/settingscombos.h"

#include "foundation/stringtable.h"
#include "platform/systemfolders.h"
#include "shell/histories.h"

#include <QComboBox>

HistoryPresets BuildPresets()
{
    HistoryPresets p;
    // Five descriptions, the same count as the five patterns in FileTypeArr below.
    for (int id = 1370; id <= 1374; ++id)
        p.FileTypeDizArr << LoadResStringOr(id);
    p.FileTypeArr = {QStringLiteral("*.jpg;*.gif;*.bmp"), QStringLiteral("*.mp3;*.wav;*.rm;*.ra;*.mid"),
                     QStringLiteral("*.mpg;*.rm;*.avi;*.ram;*.mov;*.wmv;*.asf"),
                     QStringLiteral("*.exe;*.zip"), QStringLiteral("*.*")};
    // The user's documents and desktop; there is no folder of favourites to offer here.
    for (int id = 1391; id <= 1392; ++id)
        p.PathDizArr << LoadResStringOr(id);
    // Two folders, matching the two descriptions loaded just above.
    p.PathArr = {platform::specialFolderPath(platform::sfDocuments),
                 platform::specialFolderPath(platform::sfDesktop)};
    return p;
}

void LoadHistory(const SettingsStore& store, const QString& section, QComboBox& box,
                 const QStringList& presetDescriptions)
{
    // Stored entries come first, so index 0 is the most recent history item.
    box.addItems(StoredHistory(store, section));
    box.addItem(HistorySeparator);
    box.addItems(presetDescriptions);
}

void SaveHistory(SettingsStore& store, const QString& section, const QComboBox& box)
{
    QStringList entries;
    // Only the first HistoryCount(box) items are written back; items beyond that count are not
    // saved.
    const int n = HistoryCount(box);
    for (int i = 0; i < n; ++i)
        entries << box.itemText(i);
    SaveStoredHistory(store, section, entries);
}

void LoadSettings(SettingsStore& store, QComboBox& txtPath, QComboBox& txtExt,
                  HistoryPresets& presets)
{
    ReportStoreProblem(store);
    presets = BuildPresets();
    LoadHistory(store, SettingsStore::secPathHistory, txtPath, presets.PathDizArr);
    LoadHistory(store, SettingsStore::secExtHistory, txtExt, presets.FileTypeDizArr);
    LoadOptions(store);
}

bool SaveSettings(SettingsStore& store, const QComboBox& txtPath, const QComboBox& txtExt,
                  bool previewChecked)
{
    SaveHistory(store, SettingsStore::secPathHistory, txtPath);
    SaveHistory(store, SettingsStore::secExtHistory, txtExt);
    SaveOptions(store, previewChecked);
    // Reports whether the store was written out; the histories and options are already set in the
    // store either way.
    return store.sync();
}
