/*
 * Reads a batch settings INI file through a Reader that wraps one cInifile and records every fault
 * and note into a single BatchRead. ReadBatchSettings first checks that the file exists and that
 * both [Id] values match. Then checkLayout walks the raw profile layout for repeated sections and
 * keys, unknown keys and numbered keys. Only after that are the sections read in turn: search
 * options, search paths, the four marking sections and removal. The numbers of the numbered keys
 * found by checkLayout go to the readers, so numbered() can flag keys that stand past the end of a
 * list. Once the Id checks pass, any fault at all makes the result a Faults refusal.
 */
#include "app/batchsettings.h"

#include "foundation/inifile.h"
#include "platform/profilestring.h"
#include "results/fileoper.h"
#include "results/likepattern.h"
#include "search/protectedfolders.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

// The order fixes the index of each search type. types[k], marking[k] and the marking section
// kMarkPrefix + kBatchTargets[k] all use the same k.
const std::array<QString, 4> kBatchTargets = {QStringLiteral("Zero Size"), QStringLiteral("Duplicates"),
                                              QStringLiteral("Same File Name"), QStringLiteral("Portions")};

// Example: section Removal, key Action, value erase gives "[Removal] Action=erase: reason". A key
// with an empty value still shows "key=", while an empty key drops both and gives "[Search Path]:
// reason".
QString BatchFault::text() const
{
    QString t = QLatin1Char('[') + section + QLatin1Char(']');
    if (!key.isEmpty())
        t += QLatin1Char(' ') + key + QLatin1Char('=') + value;
    return t + QStringLiteral(": ") + reason;
}

QString BatchRefusalText(BatchRefusal refusal, const QString& path)
{
    // Only the three refusals raised by the Id checks have a message; None and Faults fall through
    // to the empty string.
    switch (refusal) {
    case BatchRefusal::NotFound:
        return QStringLiteral("Batch settings file '") + path
            + QStringLiteral("' not found! Interactive mode is used.");
    case BatchRefusal::NotBatchFile:
        return QStringLiteral("The file '") + path
            + QStringLiteral("' is not Varnelo batch settings file! Interactive mode is used.");
    case BatchRefusal::Version:
        return QStringLiteral("Batch settings file version not supported. Interactive mode is used.");
    case BatchRefusal::None:
    case BatchRefusal::Faults: break;
    }
    return QString();
}

namespace {

// Section names are matched against these in lower case, both in knownKeys and in the numbers map.
const QString kId = QStringLiteral("Id");
const QString kOptions = QStringLiteral("Search Options");
const QString kPaths = QStringLiteral("Search Path");
const QString kRemoval = QStringLiteral("Removal");
// Prefix of the four marking section names; each full name is this prefix plus one entry of
// kBatchTargets.
const QString kMarkPrefix = QStringLiteral("Zovir Ozovuz - ");
// Ends a numbered list. It is also the default passed to value(), so a missing key and an explicit
// "NULL" both stop the list.
const QString kNull = QStringLiteral("NULL");

// Every word comparison below goes through this, so blanks around a value and its case never
// matter.
QString lower(const QString& s) { return s.trimmed().toLower(); }

// Expects a value already passed through lower(); all three spellings mean no choice.
bool isNone(const QString& l)
{
    return l.isEmpty() || l == QLatin1String("unspecified") || l == QLatin1String("(unspecified)");
}

// The keys a known section may hold; numbered keys ("Path1", "Folder2") by their stem.
struct SectionKeys {
    QStringList plain;
    QString numbered; // "" when the section has none
};

std::optional<SectionKeys> knownKeys(const QString& section)
{
    // Lower-cases the name so "[search path]" and "[Search Path]" match alike. Any other section
    // gives nullopt, which checkLayout turns into a note rather than a fault. Only [Search Path]
    // and the marking sections have a numbered stem.
    const QString s = section.toLower();
    if (s == kId.toLower())
        return SectionKeys{{QStringLiteral("File Type"), QStringLiteral("Version")}, {}};
    if (s == kOptions.toLower()) {
        QStringList keys(kBatchTargets.begin(), kBatchTargets.end());
        keys << QStringLiteral("Hidden Folders And Files") << QStringLiteral("Protect System Folder")
             << QStringLiteral("Show File Version") << QStringLiteral("Simple Fuzzy Match");
        return SectionKeys{keys, {}};
    }
    if (s == kPaths.toLower())
        return SectionKeys{{}, QStringLiteral("Path")};
    for (const QString& t : kBatchTargets)
        if (s == (kMarkPrefix + t).toLower())
            return SectionKeys{{QStringLiteral("Date"), QStringLiteral("Size"), QStringLiteral("Version"),
                                QStringLiteral("Pattern"), QStringLiteral("Subfolder"),
                                QStringLiteral("Keep at least one")},
                               QStringLiteral("Folder")};
    if (s == kRemoval.toLower())
        return SectionKeys{{QStringLiteral("Action"), QStringLiteral("Response Yes to All"),
                            QStringLiteral("Destination"), QStringLiteral("Directory Structure"),
                            QStringLiteral("Remove empty directories")},
                           {}};
    return std::nullopt;
}

// The number of a numbered key ("Path12" with stem "Path" gives 12); 0 when key is not one.
int keyNumber(const QString& key, const QString& stem)
{
    // An empty stem means the section has no numbered keys, so nothing counts as one. The stem,
    // like every key, matches without regard to case.
    if (stem.isEmpty() || !key.startsWith(stem, Qt::CaseInsensitive))
        return 0;
    // The rest must be 1 to 9 digits without a leading zero, so it always fits in int. "Path12"
    // gives 12, while "Path0", "Path012" and "Path" give 0 and are reported as unknown keys by
    // checkLayout.
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,8}$"));
    const QString rest = key.mid(stem.size());
    return digits.match(rest).hasMatch() ? rest.toInt() : 0;
}

// Wraps one cInifile on the settings file and sends every fault and note into the BatchRead it was
// built with; that BatchRead must outlive the Reader. Each read sets section, key and default
// before asking for the value.
class Reader {
public:
    Reader(const QString& path, BatchRead& out) : m_out(out) { m_ini.Path(path); }

    // The value of key, or def when missing; found tells which. A value the reader had to cut
    // is a fault.
    QString value(const QString& section, const QString& key, const QString& def, bool* found = nullptr)
    {
        m_ini.Section(section);
        m_ini.key(key);
        m_ini.Default(def);
        const QString v = m_ini.value();
        if (found)
            *found = m_ini.wasFound();
        // The value is still returned after being cut. The fault shows it with "..." appended to
        // mark where the cut fell.
        if (m_ini.wasCut())
            fault(section, key, v + QStringLiteral("..."), QStringLiteral("the value is longer than 254 characters"));
        return v;
    }

    bool yesNo(const QString& section, const QString& key, bool def)
    {
        bool found = false;
        const QString v = value(section, key, QString(), &found);
        // Only a missing key yields def. A key that is present but empty is neither yes nor no, so
        // it is a fault, and def is returned after it.
        if (!found)
            return def;
        const QString l = lower(v);
        if (l == QLatin1String("yes"))
            return true;
        if (l == QLatin1String("no"))
            return false;
        fault(section, key, v, QStringLiteral("must be \"yes\" or \"no\""));
        return def;
    }

    // A choice: "" / "unspecified" / "(unspecified)" 0, word1 1, word2 2.
    int choice(const QString& section, const QString& key, const char* word1, const char* word2)
    {
        // A missing key reads as the empty default and so counts as unspecified, exactly like
        // writing "unspecified".
        const QString v = value(section, key, QString());
        const QString l = lower(v);
        if (isNone(l))
            return mcUnspecified;
        // word1 always maps to mcNewerLarger and word2 to mcOlderSmaller, so Date "newer" and Size
        // "larger" give the same number.
        if (l == QLatin1String(word1))
            return mcNewerLarger;
        if (l == QLatin1String(word2))
            return mcOlderSmaller;
        fault(section, key, v,
              QStringLiteral("must be \"%1\", \"%2\" or \"unspecified\"").arg(QLatin1String(word1), QLatin1String(word2)));
        return mcUnspecified;
    }

    // Values of stem1, stem2, ... up to the first missing key or "NULL". A later numbered key
    // of the section that holds a value is a fault: it would be left out silently.
    QStringList numbered(const QString& section, const QString& stem, const std::vector<int>& present)
    {
        QStringList values;
        // Reads stem1, stem2, ... until a key is missing or holds NULL; n ends as that key's
        // number. Example: with keys 1, 2 and 4, the values are those of 1 and 2 and n = 3, and
        // the loop below reports key 4 unless it is empty or NULL.
        int n = 1;
        for (;; ++n) {
            bool found = false;
            const QString v = value(section, stem + QString::number(n), kNull, &found);
            if (!found || v == kNull)
                break;
            values << v;
        }
        // present holds only keys that actually stand in the file, as found by checkLayout. m == n
        // is the key that ended the list, so it is skipped as well.
        for (int m : present) {
            if (m <= n)
                continue;
            const QString key = stem + QString::number(m);
            const QString v = value(section, key, kNull);
            if (!v.isEmpty() && v != kNull)
                fault(section, key, v,
                      QStringLiteral("the list ends at %1%2, so this key would be left out").arg(stem).arg(n));
        }
        return values;
    }

    void fault(const QString& section, const QString& key, const QString& value, const QString& reason)
    {
        // Faults are kept in the order found and do not stop reading; ReadBatchSettings refuses
        // the file at the end if any exist.
        m_out.faults.push_back({section, key, value, reason});
    }
    // Notes are logged only and never refuse the file.
    void note(const QString& line) { m_out.notes << line; }

private:
    cInifile m_ini;
    BatchRead& m_out;
};

// Checks the layout: sections and keys given twice, unknown keys of known sections, lines
// without "=". Returns the numbers of the numbered keys present, by section name (lower case).
QHash<QString, std::vector<int>> checkLayout(const platform::ProfileLayout& layout, Reader& r)
{
    // numbers maps a lower-cased section name to its numbered keys' numbers in file order.
    // sections holds the known sections met so far.
    QHash<QString, std::vector<int>> numbers;
    QSet<QString> sections;
    // Lines before the first section are only noted.
    for (const platform::ProfileLine& l : layout.outside)
        r.note(QStringLiteral("line %1 lies before any section and is not read").arg(l.line));
    for (const platform::ProfileSectionLayout& s : layout.sections) {
        const QString id = s.name.toLower();
        const std::optional<SectionKeys> known = knownKeys(s.name);
        if (!known) {
            r.note(QStringLiteral("unknown section [%1] (line %2) is not read").arg(s.name).arg(s.line));
            continue;
        }
        // A repeated section is a fault for each repeat, and its lines are not checked again.
        if (sections.contains(id)) {
            r.fault(s.name, {}, {}, QStringLiteral("the section is given twice (line %1)").arg(s.line));
            continue;
        }
        sections.insert(id);
        QSet<QString> keys;
        for (const platform::ProfileLine& l : s.lines) {
            // A line without "=" is reported, and its text is not counted for duplicates or
            // unknown keys.
            if (!l.hasEquals) {
                r.fault(s.name, {}, {}, QStringLiteral("line %1 \"%2\" is not \"key=value\"").arg(l.line).arg(l.key));
                continue;
            }
            const QString k = l.key.toLower();
            // Keys are compared in lower case, so "Key=1" followed by "key=2" is one key given
            // twice.
            if (keys.contains(k)) {
                r.fault(s.name, l.key, {}, QStringLiteral("the key is given twice (line %1)").arg(l.line));
                continue;
            }
            keys.insert(k);
            bool ok = false;
            // Plain keys are tried first. Only a key that is none of them may count as numbered,
            // and its number is recorded for numbered().
            for (const QString& p : known->plain)
                ok = ok || k == p.toLower();
            if (!ok) {
                if (const int n = keyNumber(l.key, known->numbered)) {
                    numbers[id].push_back(n);
                    ok = true;
                }
            }
            if (!ok)
                r.fault(s.name, l.key, {}, QStringLiteral("unknown key (line %1)").arg(l.line));
        }
    }
    return numbers;
}

QString rowReason(PathRowOutcome o)
{
    // Ok and Duplicate carry no reason because they are not faults; readPaths turns Duplicate into
    // a note. The text after the switch covers any value outside the listed cases.
    switch (o) {
    case PathRowOutcome::Ok:
    case PathRowOutcome::Duplicate: return QString();
    case PathRowOutcome::NoFileType: return QStringLiteral("no file pattern follows the folder");
    case PathRowOutcome::SlashInFileType: return QStringLiteral("the file pattern holds a \"/\"");
    case PathRowOutcome::FolderMissing: return QStringLiteral("the folder does not exist");
    case PathRowOutcome::MinNegative: return QStringLiteral("the minimum size is negative");
    case PathRowOutcome::MaxNegative: return QStringLiteral("the maximum size is negative");
    case PathRowOutcome::MinInvalid: return QStringLiteral("the minimum size is no valid size");
    case PathRowOutcome::MaxInvalid: return QStringLiteral("the maximum size is no valid size");
    case PathRowOutcome::WrongSize: return QStringLiteral("the maximum size is below the minimum size");
    case PathRowOutcome::BadDate: return QStringLiteral("the date is no valid date");
    }
    return QStringLiteral("the row cannot be added");
}

// A yes/no field of a path row: "yes" or "no" in any case, or empty for def.
std::optional<bool> rowYesNo(const QString& field, bool def)
{
    // Unlike Reader::yesNo, an empty field here means def and is no fault. Any other word gives
    // nullopt, which readPaths turns into a fault.
    const QString l = lower(field);
    if (l.isEmpty())
        return def;
    if (l == QLatin1String("yes"))
        return true;
    if (l == QLatin1String("no"))
        return false;
    return std::nullopt;
}

void readPaths(Reader& r, const std::vector<int>& present, const PathRowProbes& probes, BatchSettings& s)
{
    // Each row is checked against the rows already accepted into s.rows, so file order decides
    // which of two equal rows is kept.
    const QStringList values = r.numbered(kPaths, QStringLiteral("Path"), present);
    for (int i = 0; i < values.size(); ++i) {
        // The key can be rebuilt from the index because numbered() returns a list that runs
        // without gaps from Path1.
        const QString key = QStringLiteral("Path") + QString::number(i + 1);
        const QString& v = values[i];
        const QStringList f = v.split(QLatin1Char(';'));
        if (f.size() != 7 && f.size() != 8) {
            r.fault(kPaths, key, v, QStringLiteral("a path row has 7 fields separated by \";\", not %1").arg(f.size()));
            continue;
        }
        const QString text = f[0].trimmed();
        if (!text.startsWith(QLatin1Char('/'))) {
            r.fault(kPaths, key, v, QStringLiteral("the folder must be a full path, beginning with \"/\""));
            continue;
        }
        // Empty fields 2 and 6 default to yes, and an empty field 7 defaults to no.
        const std::optional<bool> sub = rowYesNo(f[1], true);
        const std::optional<bool> target = rowYesNo(f[5], true);
        const std::optional<bool> exclude = rowYesNo(f[6], false);
        if (!sub || !target || !exclude) {
            r.fault(kPaths, key, v,
                    QStringLiteral("fields 2, 6 and 7 must be \"yes\", \"no\" or empty"));
            continue;
        }
        const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
        PathRowInput in;
        in.path = text.left(slash + 1);
        in.ext = text.mid(slash + 1);
        in.exclude = *exclude;
        in.subDir = *sub;
        in.minSz = f[2].trimmed();
        in.maxSz = f[3].trimmed();
        in.date = f[4].trimmed();
        in.srchTarget = *target;
        // Limits on an exclusion row are only noted and are still passed on to CheckPathRow.
        if (in.exclude && (!in.minSz.isEmpty() || !in.maxSz.isEmpty() || !in.date.isEmpty()))
            r.note(key + QStringLiteral(": an exclusion row has no size or date limits; they are not used"));
        // Gets the row checked against the rows accepted so far; only an Ok outcome is added.
        const PathRowCheck c = CheckPathRow(in, s.rows, probes);
        if (c.outcome == PathRowOutcome::Duplicate) {
            r.note(key + QStringLiteral(": the same row is given before; skipped"));
            continue;
        }
        if (c.outcome != PathRowOutcome::Ok) {
            r.fault(kPaths, key, v, rowReason(c.outcome));
            continue;
        }
        s.rows.push_back(c.row);
    }
}

void readMarking(Reader& r, int k, const std::vector<int>& present, MarkRules& m)
{
    // Fills m for result list k. A missing section leaves choices unspecified, the pattern empty,
    // no folders, Subfolder yes and keeping off.
    const QString sec = kMarkPrefix + kBatchTargets[std::size_t(k)];
    m.iDate = r.choice(sec, QStringLiteral("Date"), "newer", "older");
    m.iSize = r.choice(sec, QStringLiteral("Size"), "larger", "smaller");
    m.iVer = r.choice(sec, QStringLiteral("Version"), "newer", "older");
    const QString pattern = r.value(sec, QStringLiteral("Pattern"), QString());
    // Each ";"-separated piece is compiled only to find faults, while m.sPattern keeps the whole
    // string as written. An empty Pattern still gives one empty piece to compile.
    for (const QString& piece : pattern.split(QLatin1Char(';'))) {
        QString why;
        if (!LikePattern::compile(piece.trimmed(), &why))
            r.fault(sec, QStringLiteral("Pattern"), pattern,
                    QStringLiteral("\"%1\" is not a valid pattern: %2").arg(piece.trimmed(), why));
    }
    m.sPattern = pattern;
    const QStringList folders = r.numbered(sec, QStringLiteral("Folder"), present);
    // The key name comes from i + 1, because the list runs without gaps from Folder1.
    for (int i = 0; i < folders.size(); ++i) {
        const QString f = folders[i].trimmed();
        if (!f.startsWith(QLatin1Char('/'))) {
            r.fault(sec, QStringLiteral("Folder") + QString::number(i + 1), folders[i],
                    f.isEmpty() ? QStringLiteral("the folder is empty")
                                : QStringLiteral("the folder must be a full path, beginning with \"/\""));
            continue;
        }
        // A trailing "/" is added when missing, so "/data" and "/data/" are both stored as
        // "/data/".
        m.colFolders << (f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
    }
    m.bSubFolder = r.yesNo(sec, QStringLiteral("Subfolder"), true);

    const QString keep = r.value(sec, QStringLiteral("Keep at least one"), QString());
    const QString lk = lower(keep);
    // Any non-empty value turns keeping on: "yes" gives no further choice, otherwise there are one
    // or two ";"-separated choices. "older" gives iLeaveDate older and iLeaveVer unspecified.
    // ";newer" gives date unspecified and version newer. "unspecified" as a part is a fault.
    m.LeaveAtLeast1 = !lk.isEmpty();
    m.iLeaveDate = m.iLeaveVer = mcUnspecified;
    if (lk.isEmpty() || lk == QLatin1String("yes"))
        return;
    const QStringList parts = lk.split(QLatin1Char(';'));
    for (int i = 0; i < parts.size() && i < 2; ++i) {
        const QString p = parts[i].trimmed();
        int c = mcUnspecified;
        if (p == QLatin1String("newer"))
            c = mcNewerLarger;
        else if (p == QLatin1String("older"))
            c = mcOlderSmaller;
        else if (!p.isEmpty())
            r.fault(sec, QStringLiteral("Keep at least one"), keep,
                    QStringLiteral("part %1 \"%2\" must be \"newer\", \"older\" or empty").arg(i + 1).arg(p));
        (i == 0 ? m.iLeaveDate : m.iLeaveVer) = c;
    }
    // Parts past the second are only noted, so they do not refuse the file.
    if (parts.size() > 2)
        r.note(QLatin1Char('[') + sec + QStringLiteral("] Keep at least one: the parts after the second are not used: ")
               + parts.mid(2).join(QLatin1Char(';')));
}

void readRemoval(Reader& r, BatchSettings& s)
{
    const QString action = r.value(kRemoval, QStringLiteral("Action"), QString());
    const QString la = lower(action);
    // An unknown action is a fault and leaves s.action as it was, so no Destination is read for
    // it.
    if (la.isEmpty())
        s.action = BatchSettings::Action::None;
    else if (la == QLatin1String("delete"))
        s.action = BatchSettings::Action::Delete;
    else if (la == QLatin1String("move"))
        s.action = BatchSettings::Action::Move;
    else if (la == QLatin1String("copy"))
        s.action = BatchSettings::Action::Copy;
    else
        r.fault(kRemoval, QStringLiteral("Action"), action, QStringLiteral("must be \"delete\", \"move\", \"copy\" or empty"));
    // All three flags default to no when their keys are missing.
    s.yesToAll = r.yesNo(kRemoval, QStringLiteral("Response Yes to All"), false);
    s.dirStruct = r.yesNo(kRemoval, QStringLiteral("Directory Structure"), false);
    s.removeEmptyDirs = r.yesNo(kRemoval, QStringLiteral("Remove empty directories"), false);

    // Destination is read only for an action that uses it, so a Destination beside an empty action
    // is never checked.
    if (s.action == BatchSettings::Action::Delete) {
        const QString d = r.value(kRemoval, QStringLiteral("Destination"), QStringLiteral("Recycle Bin"));
        // Compared in lower case only to tell a permanent delete from the trash.
        s.toRecycleBin = lower(d) != QLatin1String("delete permanently");
        // An empty value or "recycle bin" are the expected spellings for the trash. Any other text
        // also means the trash and only draws a note.
        if (s.toRecycleBin && lower(d) != QLatin1String("recycle bin") && !d.trimmed().isEmpty())
            r.note(QStringLiteral("[Removal] Destination=") + d
                   + QStringLiteral(": not \"delete permanently\", so the files go to the trash"));
    } else if (s.action == BatchSettings::Action::Move || s.action == BatchSettings::Action::Copy) {
        // Used as written: folder names are case-sensitive.
        const QString d = r.value(kRemoval, QStringLiteral("Destination"), QString());
        // A destination is checked for existence as a directory only after DestinationProblem
        // accepts it.
        QString problem = DestinationProblem(d);
        if (problem.isEmpty() && !QFileInfo(d).isDir())
            problem = QStringLiteral("the destination folder does not exist");
        if (!problem.isEmpty())
            r.fault(kRemoval, QStringLiteral("Destination"), d, problem);
        // The destination is stored even when it has a fault; the whole file is refused in that
        // case anyway.
        s.destination = d;
    }
}

} // namespace

BatchRead ReadBatchSettings(const QString& path, const PathRowProbes& probes)
{
    BatchRead out;
    out.path = path;
    const QFileInfo fi(path);
    // A directory or a missing path at path both count as NotFound.
    if (!fi.isFile()) {
        out.refusal = BatchRefusal::NotFound;
        return out;
    }
    Reader r(path, out);
    // Compared exactly, case included, and before any layout check, so a file of another kind gets
    // only this refusal.
    if (r.value(kId, QStringLiteral("File Type"), QString()) != QLatin1String("Varnelo Batch")) {
        out.refusal = BatchRefusal::NotBatchFile;
        // Drops any fault the Id reads may have raised, such as a cut value, so an Id refusal
        // carries no faults.
        out.faults.clear();
        return out;
    }
    if (r.value(kId, QStringLiteral("Version"), QString()) != QLatin1String("3.1")) {
        out.refusal = BatchRefusal::Version;
        out.faults.clear();
        return out;
    }

    // Layout faults are collected first, and the values are still read after them, so one pass
    // lists every fault.
    const QHash<QString, std::vector<int>> numbers = checkLayout(platform::GetPrivateProfileLayout(path), r);
    BatchSettings& s = out.settings;
    // Each search type defaults to yes when its key is missing.
    for (int k = 0; k < 4; ++k)
        s.types[std::size_t(k)] = r.yesNo(kOptions, kBatchTargets[std::size_t(k)], true);
    s.hidden = r.yesNo(kOptions, QStringLiteral("Hidden Folders And Files"), false);
    s.protectSystemFolders = r.yesNo(kOptions, QStringLiteral("Protect System Folder"), true);
    s.showVersion = r.yesNo(kOptions, QStringLiteral("Show File Version"), false);
    s.simpleFuzzy = r.yesNo(kOptions, QStringLiteral("Simple Fuzzy Match"), false);
    if (s.simpleFuzzy)
        r.note(QStringLiteral("[Search Options] Simple Fuzzy Match is not used: contents are compared exactly"));

    // numbers.value gives an empty vector for a section without numbered keys, so numbered() then
    // flags nothing.
    readPaths(r, numbers.value(kPaths.toLower()), probes, s);
    for (int k = 0; k < 4; ++k)
        readMarking(r, k, numbers.value((kMarkPrefix + kBatchTargets[std::size_t(k)]).toLower()),
                    s.marking[std::size_t(k)]);
    readRemoval(r, s);

    // These checks of the whole file run after every section, so they see the final types and
    // accepted rows.
    bool anyType = false;
    for (bool t : s.types)
        anyType = anyType || t;
    if (!anyType)
        r.fault(kOptions, {}, {}, QStringLiteral("no search type is chosen"));
    bool anyInclude = false, anyTarget = false;
    for (const PathRow& row : s.rows) {
        anyInclude = anyInclude || !row.isExclusion();
        // Exclusion rows never count. A target row needs SrchTarget to equal "Yes" exactly.
        anyTarget = anyTarget || (!row.isExclusion() && row.SrchTarget == QLatin1String("Yes"));
    }
    if (!anyInclude)
        r.fault(kPaths, {}, {}, QStringLiteral("no folder to search is given"));
    else if (!anyTarget)
        r.fault(kPaths, {}, {}, QStringLiteral("no folder to search is a search target"));

    // Past the Id checks, the refusal depends only on whether any fault was recorded.
    if (!out.faults.empty())
        out.refusal = BatchRefusal::Faults;
    return out;
}

BatchRead ReadBatchSettings(const QString& path)
{
    // The shared pointer lets every copy of the lambda share one ProtectedFolders. It is built at
    // most once, and only when a probe first asks for it.
    auto folders = std::make_shared<std::unique_ptr<ProtectedFolders>>();
    return ReadBatchSettings(path, SystemPathRowProbes([folders]() -> const ProtectedFolders& {
                                 if (!*folders)
                                     *folders = std::make_unique<ProtectedFolders>();
                                 return **folders;
                             }));
}
