/*
 * Keeps the settings as an in-memory SettingsFile plus a queue of changes, and maps the typed
 * options to and from the Options keys. Each setValue or removeSection is applied to the in-memory
 * text at once and also queued. sync rereads the file, replays the queue over what it holds now
 * and writes the result whole, so keys saved by another run in between survive. LoadOptions fills
 * m_stored with the numbers read and m_options with what they mean. SaveOptions and the other
 * option writers go through storedNumbers, which keeps each stored number whose meaning is
 * unchanged.
 */
#include "app/settingsstore.h"

#include "foundation/lib.h"
#include "platform/systemfolders.h"
#include "platform/ui.h"
#include "search/eventlog.h"

#include <QLocale>
#include <QStandardPaths>

const QString HistorySeparator = QStringLiteral("__________________");

const QString SettingsStore::secOptions = QStringLiteral("Options");
const QString SettingsStore::secPathHistory = QStringLiteral("PathHistory");
const QString SettingsStore::secExtHistory = QStringLiteral("ExtHistory");
const QString SettingsStore::secPatternHistory = QStringLiteral("PatternHistory");
const QString SettingsStore::keyShowTips = QStringLiteral("Show Tips at Startup");

namespace {

// History keys run from "0" to "9": StoredHistory reads exactly this many, while SaveStoredHistory
// writes as many as it is given.
constexpr int kHistoryKeys = 10;
// With QLocale::c() "MMM" yields English month abbreviations; ParseStoreDate reads with the same
// pattern.
const QString kDateFormat = QStringLiteral("dd MMM yyyy");

// The integer options in the order they are written, with their defaults for a missing key.
struct IntOption {
    const char* key;
    int StoredOptions::*var;
    int def;
};

// The defaults apply only to a missing key; a key whose text is not a number keeps the option's
// current number (loadInt).
const IntOption kIntOptions[] = {
    {"Show Tips at Startup", &StoredOptions::ShowTipsAtStartup, 1},
    {"NoTooltips", &StoredOptions::NoTooltips, 0},
    {"SameFileExtentsion", &StoredOptions::SameFileExtentsion, 1},
    {"SameDupFileName", &StoredOptions::SameDupFileName, 0},
    {"SameDupFileCont", &StoredOptions::SameDupFileCont, 1},
    {"SameDupExactMatch", &StoredOptions::SameDupExactMatch, 1},
    {"SameDupFuzzyMatch", &StoredOptions::SameDupFuzzyMatch, 0},
    {"Preview", &StoredOptions::Preview, 1},
};

// The stored don't-show-again flags (all 0 for a missing key); DontShowTooManyFiles is never
// stored.
struct FlagKey {
    const char* key;
    int DontShowFlags::*var;
};

const FlagKey kDontShowKeys[] = {
    {"DontShowWarmProtWin", &DontShowFlags::DontShowWarmProtWin},
    {"DontShowWarmExcludedWin", &DontShowFlags::DontShowWarmExcludedWin},
    {"DontShowTipOrgNDup", &DontShowFlags::DontShowTipOrgNDup},
    {"DontShowTipOrgNDupSM", &DontShowFlags::DontShowTipOrgNDupSM},
    {"DontShowTipSmartMark", &DontShowFlags::DontShowTipSmartMark},
    {"DontShowSrchPersonal", &DontShowFlags::DontShowSrchPersonal},
    {"DontShowTipLongSrch", &DontShowFlags::DontShowTipLongSrch},
};

// contains separates a missing key from an empty one: a missing key takes def, but "" or "abc"
// fails toInt and leaves var alone, and " 2 " trims to 2.
void loadInt(const SettingsStore& store, const char* name, int def, int& var)
{
    const QString key = QString::fromLatin1(name);
    if (!store.contains(SettingsStore::secOptions, key)) {
        var = def;
        return;
    }
    bool ok = false;
    const int v = store.value(SettingsStore::secOptions, key).trimmed().toInt(&ok);
    if (ok)
        var = v; // a value that is not a number leaves the variable as it was
}

void saveInt(SettingsStore& store, const char* key, int value)
{
    store.setValue(SettingsStore::secOptions, QString::fromLatin1(key), QString::number(value));
}

} // namespace

SettingsStore::SettingsStore()
    : SettingsStore(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                    + QStringLiteral("/Varnelo/Varnelo.ini"))
{
}

// reason is "" for Missing and Regular, so only a folder-like or unreadable file sets m_problem; a
// Missing file leaves m_file empty, and every value() then returns its def.
SettingsStore::SettingsStore(const QString& iniPath) : m_path(iniPath)
{
    StoreFileRead r = ReadStoreFile(m_path);
    m_problem = r.reason;
    if (r.state == StoreFileRead::State::Regular)
        m_file = SettingsFile(r.bytes);
}

// Any changes still queued are written on destruction; a failed write is not reported here.
SettingsStore::~SettingsStore()
{
    sync();
}

QString SettingsStore::value(const QString& section, const QString& key, const QString& def) const
{
    QString text;
    return m_file.value(section, key, text) ? text : def;
}

bool SettingsStore::contains(const QString& section, const QString& key) const
{
    return m_file.contains(section, key);
}

void SettingsStore::apply(SettingsFile& file, const Change& c)
{
    if (c.removeSection)
        file.removeSection(c.section);
    else
        file.setValue(c.section, c.key, c.text);
}

void SettingsStore::setValue(const QString& section, const QString& key, const QString& text)
{
    // Applying at once lets value() see the change before sync. Queuing in order lets sync replay
    // it faithfully: removeSection then setValue in that section leaves only the new key.
    m_pending.push_back(Change{false, section, key, text});
    apply(m_file, m_pending.back());
}

void SettingsStore::removeSection(const QString& section)
{
    m_pending.push_back(Change{true, section, QString(), QString()});
    apply(m_file, m_pending.back());
}

bool SettingsStore::sync()
{
    if (!m_problem.isEmpty()) {
        m_pending.clear(); // a file that was not read is never written over
        return false;
    }
    if (m_pending.empty())
        return true;
    // What the file holds now (another run may have saved meanwhile), with this store's
    // changes over it.
    const StoreFileRead now = ReadStoreFile(m_path);
    // A path that has become a folder, FIFO or unreadable since start-up is not written; the queue
    // is kept, so a later sync can still write it.
    if (now.state != StoreFileRead::State::Missing && now.state != StoreFileRead::State::Regular)
        return false;
    // For a Missing file now.bytes is empty, so the merge starts from an empty text and holds only
    // this store's changes.
    SettingsFile merged(now.bytes);
    for (const Change& c : m_pending)
        apply(merged, c);
    if (!WriteStoreFile(m_path, merged.bytes()).isEmpty())
        return false;
    // m_file takes the merged text, so it now also holds values another run saved.
    m_file = std::move(merged);
    m_pending.clear();
    return true;
}

QString SettingsStore::fileName() const
{
    return m_path;
}

QDateTime ZeroDate()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

QString FormatStoreDate(const QDateTime& when)
{
    return QLocale::c().toString(when.date(), kDateFormat);
}

// The C locale is tried first because FormatStoreDate writes English month names; the system
// locale is a fallback for month names written in the user's language.
bool ParseStoreDate(const QString& text, QDateTime& when)
{
    const QString t = text.trimmed();
    QDate d = QLocale::c().toDate(t, kDateFormat);
    if (!d.isValid())
        d = QLocale::system().toDate(t, kDateFormat);
    if (!d.isValid())
        return false;
    when = QDateTime(d, QTime(0, 0));
    return true;
}

// Keys 0="a", 1="", 2=HistorySeparator, 3="b" yield {"a", "b"}.
QStringList StoredHistory(const SettingsStore& store, const QString& section)
{
    QStringList entries;
    for (int i = 0; i < kHistoryKeys; ++i) {
        const QString v = store.value(section, QString::number(i));
        // The separator itself never becomes a history entry, so the layout stays whole.
        if (!v.isEmpty() && v != HistorySeparator)
            entries << v;
    }
    return entries;
}

// A list longer than kHistoryKeys gets keys "10" and up, which StoredHistory does not read back.
void SaveStoredHistory(SettingsStore& store, const QString& section, const QStringList& entries)
{
    for (int i = 0; i < entries.size(); ++i)
        store.setValue(section, QString::number(i), entries[i]);
}

// In a batch run the line goes only to the batch note; otherwise the event log is opened when
// needed, written to, and a box is shown.
void ReportStoreProblem(const SettingsStore& store)
{
    if (store.problem().isEmpty())
        return;
    const QString line = QStringLiteral("The options file %1 is not used (%2): the default options are used "
                                        "and the file is left as it is.")
                             .arg(store.fileName(), store.problem());
    if (InBatch()) {
        lib().gBatch->note(line);
        return;
    }
    if (!eventLog().IsOpen())
        eventLog().Open();
    eventLog().Write(line);
    platform::ui().messageBox(line, platform::MsgButtons::OK, platform::MsgIcon::Exclamation,
                              platform::programTitle());
}

namespace {

// The stored number of an on/off option: kept while the option still reads as it did (wasOn),
// else written as the options dialog writes it, 1 for on and 0 for off.
void storeFlag(int& number, bool wasOn, bool on)
{
    // A hand-written 2 for an option that was on and is still on stays 2; turning it off writes 0.
    if (wasOn != on)
        number = on ? 1 : 0;
}

} // namespace

// was is what the numbers read last mean; now is what the program holds. Each on/off key is
// rewritten only when the two differ. NoTooltips is negated because the option stands for tooltips
// being shown.
StoredOptions SettingsStore::storedNumbers() const
{
    const UserOptions was = OptionsOf(m_stored);
    const UserOptions& now = m_options;
    StoredOptions s = m_stored;
    s.LastUpdateCheck = now.lastUpdateCheck;
    storeFlag(s.ShowTipsAtStartup, was.showTipsAtStartup, now.showTipsAtStartup);
    storeFlag(s.NoTooltips, !was.tooltips, !now.tooltips);
    storeFlag(s.SameFileExtentsion, was.sameNameWithExtension, now.sameNameWithExtension);
    storeFlag(s.SameDupFileName, was.duplicatesSameName, now.duplicatesSameName);
    storeFlag(s.SameDupFileCont, was.duplicatesByContent, now.duplicatesByContent);
    // A changed comparison writes -1 to the chosen key and 0 to the other, as the options dialog
    // does.
    if (was.comparison != now.comparison) {
        const bool fuzzy = now.comparison == ContentComparison::Fuzzy;
        s.SameDupExactMatch = fuzzy ? 0 : -1;
        s.SameDupFuzzyMatch = fuzzy ? -1 : 0;
    }
    storeFlag(s.Preview, was.preview, now.preview);
    s.MinFileSize = now.minFileSize;
    s.DefaultEditor = now.defaultEditor;
    return s;
}

void LoadOptions(SettingsStore& store)
{
    // A value that is not a number leaves the number the option has now.
    StoredOptions l = store.storedNumbers();
    const QString opt = SettingsStore::secOptions;
    if (!store.contains(opt, QStringLiteral("LastUpdateCheck"))) {
        l.LastUpdateCheck = QDateTime::currentDateTime();
    } else if (!ParseStoreDate(store.value(opt, QStringLiteral("LastUpdateCheck")), l.LastUpdateCheck)) {
        l.LastUpdateCheck = ZeroDate();
    }
    for (const IntOption& o : kIntOptions)
        loadInt(store, o.key, o.def, l.*o.var);
    l.MinFileSize = store.value(opt, QStringLiteral("MinFileSize"), QString());
    l.DefaultEditor = store.contains(opt, QStringLiteral("DefaultEditor"))
        ? store.value(opt, QStringLiteral("DefaultEditor"))
        : platform::defaultEditor();
    // m_stored is set first, so that the next storedNumbers compares the options against exactly
    // what was read.
    store.m_stored = l;
    store.m_options = OptionsOf(l);
    // DontShowTooManyFiles is not in kDontShowKeys, so it keeps its value in memory.
    for (const FlagKey& f : kDontShowKeys)
        loadInt(store, f.key, 0, store.dontShow().*f.var);
}

void SaveOptions(SettingsStore& store, bool previewChecked)
{
    StoredOptions l = store.storedNumbers();
    // The check box overrides the Preview number storedNumbers derived from options().preview.
    l.Preview = previewChecked ? 1 : 0;
    const QString opt = SettingsStore::secOptions;
    store.setValue(opt, QStringLiteral("LastUpdateCheck"), FormatStoreDate(l.LastUpdateCheck));
    for (const IntOption& o : kIntOptions)
        saveInt(store, o.key, l.*o.var);
    store.setValue(opt, QStringLiteral("MinFileSize"), l.MinFileSize);
    store.setValue(opt, QStringLiteral("DefaultEditor"), l.DefaultEditor);
    // These calls only queue the changes; the file is written by sync or by the destructor.
    for (const FlagKey& f : kDontShowKeys)
        saveInt(store, f.key, store.dontShow().*f.var);
}

bool ReadShowTipsAtStartup(SettingsStore& store)
{
    bool ok = false;
    const int show = store.value(SettingsStore::secOptions, SettingsStore::keyShowTips,
                                 QStringLiteral("1")).trimmed().toInt(&ok);
    if (!ok)
        return false;
    // Setting both m_stored and m_options means storedNumbers sees no change, so the number read
    // is what gets saved back. For example, "2" keeps stored 2 with the tips turned off.
    store.m_stored.ShowTipsAtStartup = show;
    store.m_options.showTipsAtStartup = show == 1;
    return true;
}

void SaveShowTipsAtStartup(SettingsStore& store)
{
    // Going through storedNumbers keeps a hand-written number while the option still reads the
    // same.
    saveInt(store, "Show Tips at Startup", store.storedNumbers().ShowTipsAtStartup);
}

int SessionExactMatch(const SettingsStore& store)
{
    if (store.m_options.comparison == ContentComparison::Fuzzy)
        return 0;
    // With an exact comparison whose stored SameDupExactMatch is 1, the result is 1; a stored 0
    // yields -1.
    const int exact = store.storedNumbers().SameDupExactMatch;
    return exact != 0 ? exact : -1;
}
