/*
 * Keeps the program's options and combo histories in an INI file through QSettings, addressing
 * each value as section/key. value() returns QSettings' parsed text for keys this store set, and
 * for sections it removed, in this run (m_touched). For other keys it returns the raw text of the
 * file line unless that line is in the escaped form IniEscaped produces, so hand-written commas or
 * backslashes come back as written. LoadSettings fills the two history combos and the options in
 * lib() from the store. SaveSettings writes them back in the same order and then syncs. Integer
 * options come from two tables of key, member pointer and default that load and save share.
 */
#include "shell/settingsstore.h"

#include "foundation/lib.h"
#include "foundation/stringtable.h"
#include "platform/systemfolders.h"
#include "shell/histories.h"

#include <QComboBox>
#include <QFile>
#include <QLocale>
#include <QSettings>

const QString SettingsStore::secOptions = QStringLiteral("Options");
const QString SettingsStore::secPathHistory = QStringLiteral("PathHistory");
const QString SettingsStore::secExtHistory = QStringLiteral("ExtHistory");
const QString SettingsStore::secPatternHistory = QStringLiteral("PatternHistory");
const QString SettingsStore::keyShowTips = QStringLiteral("Show Tips at Startup");

namespace {

// History keys run "0" to "9"; LoadHistory reads these ten and no more, whatever else the section
// holds.
constexpr int kHistoryKeys = 10;
// Writing always uses the C locale with this format, so month names are its abbreviations; parsing
// also tries the system locale.
const QString kDateFormat = QStringLiteral("dd MMM yyyy");

QString fullKey(const QString& section, const QString& key)
{
    // QSettings addresses a key in a section as "section/key", e.g. "Options/Preview".
    return section + QLatin1Char('/') + key;
}

// The integer options in the order they are written, with their defaults for a missing key.
struct IntOption {
    const char* key;
    // A pointer to a LibState member, applied to lib() with .*, so one table row serves both
    // loading and saving.
    int LibState::*var;
    int def;
};

// Saved in this order by SaveSettings; for the Preview row the saved value comes from the check
// box, not from lib().
const IntOption kIntOptions[] = {
    {"Show Tips at Startup", &LibState::ShowTipsAtStartup, 1},
    {"NoTooltips", &LibState::NoTooltips, 0},
    {"SameFileExtentsion", &LibState::SameFileExtentsion, 1},
    {"SameDupFileName", &LibState::SameDupFileName, 0},
    {"SameDupFileCont", &LibState::SameDupFileCont, 1},
    {"SameDupExactMatch", &LibState::SameDupExactMatch, 1},
    {"SameDupFuzzyMatch", &LibState::SameDupFuzzyMatch, 0},
    {"Preview", &LibState::Preview, 1},
};

// Loaded and saved after MinFileSize and DefaultEditor; every default here is 0.
const IntOption kDontShowOptions[] = {
    {"DontShowWarmProtWin", &LibState::DontShowWarmProtWin, 0},
    {"DontShowWarmExcludedWin", &LibState::DontShowWarmExcludedWin, 0},
    {"DontShowTipOrgNDup", &LibState::DontShowTipOrgNDup, 0},
    {"DontShowTipOrgNDupSM", &LibState::DontShowTipOrgNDupSM, 0},
    {"DontShowTipSmartMark", &LibState::DontShowTipSmartMark, 0},
    {"DontShowSrchPersonal", &LibState::DontShowSrchPersonal, 0},
    {"DontShowTipLongSrch", &LibState::DontShowTipLongSrch, 0},
};

void loadInt(const SettingsStore& store, const IntOption& o)
{
    const QString key = QString::fromLatin1(o.key);
    // Only a missing key sets the default; a key that is present is parsed.
    if (!store.contains(SettingsStore::secOptions, key)) {
        lib().*o.var = o.def;
        return;
    }
    bool ok = false;
    // Blanks around the number are dropped first, so " 1 " loads as 1; an empty value does not
    // parse.
    const int v = store.value(SettingsStore::secOptions, key).trimmed().toInt(&ok);
    if (ok)
        lib().*o.var = v; // a value that is not a number leaves the variable as it was
}

void saveInt(SettingsStore& store, const char* key, int value)
{
    store.setValue(SettingsStore::secOptions, QString::fromLatin1(key), QString::number(value));
}

} // namespace

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Varnelo"), QStringLiteral("Varnelo")))
{
}

SettingsStore::SettingsStore(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore()
{
    // Flushes what QSettings still holds; unlike sync(), the resulting status is not checked.
    m_settings->sync();
}

QString SettingsStore::value(const QString& section, const QString& key, const QString& def) const
{
    const QString full = fullKey(section, key);
    const QVariant v = m_settings->value(full);
    // An invalid QVariant means QSettings has no such key, so def is returned.
    if (!v.isValid())
        return def;
    // Unquoted commas make QSettings return a QStringList; its parts are joined again with ", ".
    const QString parsed = v.typeId() == QMetaType::QStringList
        ? v.toStringList().join(QLatin1String(", "))
        : v.toString();
    QString raw;
    // Keys set or sections removed in this run are answered from QSettings, because the file on
    // disk may still hold the old line; no file or no such line in it also gives the parsed value.
    if (m_touched.contains(full) || m_touched.contains(section) || !rawValue(section, key, raw))
        return parsed;
    // The store's own reader splits unquoted commas into a list, ends a value at ";" and reads
    // backslashes as escapes. What this store writes is either quoted, or escaped exactly as
    // the reader expects; anything else was written by hand and is taken as it stands.
    if (raw.startsWith(QLatin1Char('@')))
        return parsed; // the writer's own mark for texts that begin with "@"
    // E.g. a hand-written line x=a,b parses to the list {a, b}, so parsed is "a, b"; IniEscaped of
    // that is "\"a, b\"", which differs from the raw a,b, so a,b is returned. A line written as
    // "a, b" matches and gives the unquoted a, b.
    return IniEscaped(parsed) == raw ? parsed : raw;
}

namespace {

// Undoes the %XX and %UXXXX escapes of a key name in the file.
QString unescapeKey(const QByteArray& key)
{
    QString out;
    for (int i = 0; i < key.size(); ++i) {
        // "%U" needs four hex digits after it, so i + 5 must lie inside the key; e.g. "%U00E9"
        // becomes é, and i skips the five characters after "%".
        if (key[i] == '%' && i + 5 < key.size() && key[i + 1] == 'U') {
            bool ok = false;
            const ushort u = key.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(u);
                i += 5;
                continue;
            }
        }
        // Two hex digits give one character below 256, e.g. "%20" becomes a blank.
        if (key[i] == '%' && i + 2 < key.size()) {
            bool ok = false;
            const int b = key.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(b);
                i += 2;
                continue;
            }
        }
        // Any other byte, including a "%" not followed by hex digits, is taken as a Latin-1
        // character.
        out += QChar(uchar(key[i]));
    }
    return out;
}

} // namespace

// Reads and scans the whole file on every call; false when the file cannot be opened or section
// holds no such key.
bool SettingsStore::rawValue(const QString& section, const QString& key, QString& raw) const
{
    QFile f(m_settings->fileName());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bool inSection = false;
    bool found = false;
    for (const QByteArray& rawLine : f.readAll().split('\n')) {
        // Trimming also drops the "\r" of a CRLF line end.
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const int close = line.indexOf(']');
            // A header with no "]" ends the current section without starting another, so its keys
            // are skipped.
            inSection = close > 0 &&
                unescapeKey(line.mid(1, close - 1).trimmed()) == section;
            continue;
        }
        const int eq = line.indexOf('=');
        // eq <= 0 skips lines with no "=" and lines that begin with one and so have no key name.
        if (!inSection || eq <= 0)
            continue;
        if (unescapeKey(line.left(eq).trimmed()) != key)
            continue;
        // The text after "=" is kept with its quotes and backslashes; nothing is unescaped.
        raw = QString::fromUtf8(line.mid(eq + 1).trimmed());
        found = true; // the last line of a key wins, as for the store's own reader
    }
    return found;
}

// Gives the escaped form that value() compares with a raw file line; a match means the line is in
// this form.
QString IniEscaped(const QString& text)
{
    QString out;
    bool needsQuotes = false;
    bool escapeNextIfHexDigit = false;
    for (QChar qc : text) {
        const char16_t ch = qc.unicode();
        // A ";", "," or "=" anywhere makes the whole result quoted.
        if (ch == u';' || ch == u',' || ch == u'=')
            needsQuotes = true;
        const bool hex = (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') ||
            (ch >= u'A' && ch <= u'F');
        // After a \0 or \x escape, a hex digit is written as \x too. The flag stays set, so a
        // whole run of digits is escaped this way. E.g. U+0001 followed by "5" gives "\x1\x35",
        // not "\x15".
        if (escapeNextIfHexDigit && hex) {
            out += QStringLiteral("\\x") + QString::number(ch, 16);
            continue;
        }
        escapeNextIfHexDigit = false;
        switch (ch) {
        case u'\0': out += QStringLiteral("\\0"); escapeNextIfHexDigit = true; break;
        case u'\a': out += QStringLiteral("\\a"); break;
        case u'\b': out += QStringLiteral("\\b"); break;
        case u'\f': out += QStringLiteral("\\f"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\v': out += QStringLiteral("\\v"); break;
        case u'"':
        case u'\\':
            out += QLatin1Char('\\');
            out += qc;
            break;
        default:
            // Other control characters become \x with lower-case hex and no padding, e.g. U+001B
            // gives "\x1b".
            if (ch <= 0x1F) {
                out += QStringLiteral("\\x") + QString::number(ch, 16);
                escapeNextIfHexDigit = true;
            } else {
                out += qc;
            }
        }
    }
    // Quotes are also added when the escaped text begins or ends with a blank, e.g. " x" gives "\"
    // x\""; empty text stays empty.
    if (needsQuotes || (!out.isEmpty() && (out.front() == QLatin1Char(' ') ||
                                          out.back() == QLatin1Char(' '))))
        out = QLatin1Char('"') + out + QLatin1Char('"');
    return out;
}

bool SettingsStore::contains(const QString& section, const QString& key) const
{
    return m_settings->contains(fullKey(section, key));
}

void SettingsStore::setValue(const QString& section, const QString& key, const QString& text)
{
    // Recording the key makes value() answer from QSettings from now on, not from the file.
    m_touched.insert(fullKey(section, key));
    m_settings->setValue(fullKey(section, key), text);
}

void SettingsStore::removeSection(const QString& section)
{
    // Recording the section name covers every key in it, because value() checks the section as
    // well as the full key.
    m_touched.insert(section);
    m_settings->remove(section);
}

bool SettingsStore::sync()
{
    m_settings->sync();
    // The status after the write tells whether the file could be written; sync() itself returns
    // nothing.
    return m_settings->status() == QSettings::NoError;
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}

QDateTime ZeroDate()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

QString FormatStoreDate(const QDateTime& when)
{
    // Only the date is written, so the time of day is lost; ParseStoreDate restores it as
    // midnight.
    return QLocale::c().toString(when.date(), kDateFormat);
}

bool ParseStoreDate(const QString& text, QDateTime& when)
{
    const QString t = text.trimmed();
    // The C locale is tried first, so text written by FormatStoreDate always parses; the system
    // locale then accepts the user's own month names.
    QDate d = QLocale::c().toDate(t, kDateFormat);
    if (!d.isValid())
        d = QLocale::system().toDate(t, kDateFormat);
    if (!d.isValid())
        return false;
    when = QDateTime(d, QTime(0, 0));
    return true;
}

HistoryPresets BuildPresets()
{
    HistoryPresets p;
    // The five descriptions match the five patterns below by index: FileTypeDizArr[i] describes
    // FileTypeArr[i].
    for (int id = 1370; id <= 1374; ++id)
        p.FileTypeDizArr << LoadResStringOr(id);
    p.FileTypeArr = {QStringLiteral("*.jpg;*.gif;*.bmp"), QStringLiteral("*.mp3;*.wav;*.rm;*.ra;*.mid"),
                     QStringLiteral("*.mpg;*.rm;*.avi;*.ram;*.mov;*.wmv;*.asf"),
                     QStringLiteral("*.exe;*.zip"), QStringLiteral("*.*")};
    // The user's documents and desktop; there is no folder of favourites to offer here.
    for (int id = 1391; id <= 1392; ++id)
        p.PathDizArr << LoadResStringOr(id);
    // Both folders are asked of the platform each time the presets are built.
    p.PathArr = {platform::specialFolderPath(platform::sfDocuments),
                 platform::specialFolderPath(platform::sfDesktop)};
    return p;
}

void LoadHistory(const SettingsStore& store, const QString& section, QComboBox& box,
                 const QStringList& presetDescriptions)
{
    // Keys are read in order 0 to 9, so stored order is kept; e.g. keys 0 and 2 with 1 missing
    // give two entries with no gap.
    for (int i = 0; i < kHistoryKeys; ++i) {
        const QString v = store.value(section, QString::number(i));
        // The separator itself never becomes a history entry, so the layout stays whole.
        if (!v.isEmpty() && v != HistorySeparator)
            box.addItem(v);
    }
    // The separator is added even when the history is empty, so the presets always sit below it.
    box.addItem(HistorySeparator);
    box.addItems(presetDescriptions);
}

void SaveHistory(SettingsStore& store, const QString& section, const QComboBox& box)
{
    // E.g. a stored history of five and three entries above the separator: keys 0 to 2 are set,
    // keys 3 and 4 keep their old values, and they load again after the new three.
    const int n = HistoryCount(box);
    for (int i = 0; i < n; ++i)
        store.setValue(section, QString::number(i), box.itemText(i));
}

void LoadSettings(const SettingsStore& store, QComboBox& txtPath, QComboBox& txtExt,
                  HistoryPresets& presets)
{
    // The presets are built anew here and replace whatever the caller passed in.
    presets = BuildPresets();

    LoadHistory(store, SettingsStore::secPathHistory, txtPath, presets.PathDizArr);
    LoadHistory(store, SettingsStore::secExtHistory, txtExt, presets.FileTypeDizArr);

    LibState& l = lib();
    const QString opt = SettingsStore::secOptions;
    // A missing key counts as a check made now; a value that does not parse as a date becomes
    // ZeroDate().
    if (!store.contains(opt, QStringLiteral("LastUpdateCheck"))) {
        l.LastUpdateCheck = QDateTime::currentDateTime();
    } else if (!ParseStoreDate(store.value(opt, QStringLiteral("LastUpdateCheck")), l.LastUpdateCheck)) {
        l.LastUpdateCheck = ZeroDate();
    }
    // The order is: the integer options, then MinFileSize and DefaultEditor, then the don't-show
    // flags.
    for (const IntOption& o : kIntOptions)
        loadInt(store, o);
    // MinFileSize is kept as text; a missing key gives an empty string.
    l.MinFileSize = store.value(opt, QStringLiteral("MinFileSize"), QString());
    // A DefaultEditor key that is present but empty stays empty; only a missing key falls back to
    // the platform's editor.
    l.DefaultEditor = store.contains(opt, QStringLiteral("DefaultEditor"))
        ? store.value(opt, QStringLiteral("DefaultEditor"))
        : platform::defaultEditor();
    for (const IntOption& o : kDontShowOptions)
        loadInt(store, o);
}

bool SaveSettings(SettingsStore& store, const QComboBox& txtPath, const QComboBox& txtExt,
                  bool previewChecked)
{
    // Every write stays in QSettings until the sync at the end.
    SaveHistory(store, SettingsStore::secPathHistory, txtPath);
    SaveHistory(store, SettingsStore::secExtHistory, txtExt);

    const LibState& l = lib();
    const QString opt = SettingsStore::secOptions;
    store.setValue(opt, QStringLiteral("LastUpdateCheck"), FormatStoreDate(l.LastUpdateCheck));
    for (const IntOption& o : kIntOptions) {
        // Preview is found by member pointer, so its place in the table does not matter.
        if (o.var == &LibState::Preview)
            saveInt(store, o.key, previewChecked ? 1 : 0);
        else
            saveInt(store, o.key, l.*o.var);
    }
    store.setValue(opt, QStringLiteral("MinFileSize"), l.MinFileSize);
    store.setValue(opt, QStringLiteral("DefaultEditor"), l.DefaultEditor);
    for (const IntOption& o : kDontShowOptions)
        saveInt(store, o.key, l.*o.var);
    // On failure the values stay set in QSettings, and the destructor syncs again.
    return store.sync();
}
