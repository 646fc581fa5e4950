// Reading a search session (the format is described in sessionfile.h); the writing is in
// sessionwrite.cpp.

#include "app/sessionfile.h"
#include "platform/nativepath.h"

#include "foundation/sidebyside.h"
#include "foundation/stringtable.h"
#include "results/resultmodelmemory.h"
#include "results/rowtext.h"
#include "app/localtimetext.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace {

const QString kVersion3 = QStringLiteral("3.0.0");
const QString kVersion1 = QStringLiteral("1.2.0");
const QString kVer = QStringLiteral("Ver");
constexpr int kErrPastEnd = 62;
constexpr int kErrMismatch = 13;
constexpr qsizetype kNameMax = 255; // bytes of one file name

// ---- Reading ------------------------------------------------------------------------------

struct Fault {
    int line;
    QString reason;
    int number;
};

class Reader {
public:
    // A reader of the whole file, which holds lineFeeds line feeds.
    Reader(QByteArrayView text, bool utf8, qint64 lineFeeds)
        : m_text(text), m_utf8(utf8), m_linesLeft(lineFeeds)
    {
    }
    // A reader of part of the file whose first line is line firstLine of the file (its lines
    // were counted by the whole file's reader).
    Reader(QByteArrayView part, bool utf8, int firstLine)
        : m_text(part), m_utf8(utf8), m_line(firstLine - 1), m_linesLeft(INT_MAX)
    {
    }

    // The next line; a Fault when none is left.
    QByteArrayView line()
    {
        QByteArrayView l;
        if (!GetNextLine(m_text, m_pos, l))
            throw Fault{m_line + 1, QStringLiteral("the file ends here, before the session does"),
                        kErrPastEnd};
        ++m_line;
        --m_linesLeft;
        if (l.contains('\r'))
            fail(QStringLiteral("a carriage return stands inside the line"));
        return l;
    }
    int lineNo() const { return m_line; }
    qsizetype pos() const { return m_pos; }
    QByteArrayView text() const { return m_text; }
    bool utf8() const { return m_utf8; }
    // Moves past lines lines that end at byte end (read by readers of parts).
    void skipTo(qsizetype end, int lines)
    {
        m_pos = end;
        m_line += lines;
        m_linesLeft -= lines;
    }
    qint64 linesLeft() const { return m_linesLeft; }
    bool atEnd() const { return m_pos >= m_text.size(); }
    QByteArrayView rest() const { return m_text.sliced(m_pos); }
    QString decode(QByteArrayView b) const
    {
        return m_utf8 ? QString::fromUtf8(b) : QString::fromLatin1(b);
    }
    // A name, folder or path text: its escaped form (a name that is not UTF-8) maps back to the
    // very bytes; a malformed escape is a fault of the line.
    QString decodeName(QByteArrayView b) const
    {
        bool ok = true;
        QString t = platform::unescapeNonUtf8(decode(b), &ok);
        if (!ok)
            fail(QStringLiteral("a name holds a malformed byte escape"));
        return t;
    }

    [[noreturn]] void fail(const QString& reason) const
    {
        throw Fault{std::max(m_line, 1), reason, kErrMismatch};
    }

    bool yesNo(QByteArrayView l) const
    {
        if (l.compare("true", Qt::CaseInsensitive) == 0)
            return true;
        if (l.compare("false", Qt::CaseInsensitive) == 0)
            return false;
        fail(QStringLiteral("\"True\" or \"False\" was expected"));
    }
    // Blanks, an optional "-", digits, blanks; within 32 bits.
    qint32 number(QByteArrayView l) const
    {
        qsizetype i = 0, n = l.size();
        while (i < n && l[i] == ' ')
            ++i;
        while (n > i && l[n - 1] == ' ')
            --n;
        bool neg = false;
        if (i < n && l[i] == '-') {
            neg = true;
            ++i;
        }
        if (i >= n)
            fail(QStringLiteral("a number was expected"));
        qint64 v = 0;
        for (; i < n; ++i) {
            const char c = l[i];
            if (c < '0' || c > '9')
                fail(QStringLiteral("a number was expected"));
            v = v * 10 + (c - '0');
            if (v > qint64(INT_MAX) + 1)
                fail(QStringLiteral("the number is too large"));
        }
        if (neg)
            v = -v;
        if (v > INT_MAX || v < INT_MIN)
            fail(QStringLiteral("the number is too large"));
        return qint32(v);
    }
    // A count of lines that follow: 0 up to the lines left.
    qint32 count(QByteArrayView l, const char* what) const
    {
        const qint32 v = number(l);
        if (v < 0)
            fail(QStringLiteral("the number of %1 is negative").arg(QLatin1String(what)));
        if (v > m_linesLeft)
            fail(QStringLiteral("the number of %1 is larger than the lines left in the file")
                     .arg(QLatin1String(what)));
        return v;
    }

private:
    QByteArrayView m_text;
    bool m_utf8;
    qsizetype m_pos = 0;
    int m_line = 0;
    qint64 m_linesLeft = 0;
};

// The fields of a line split at every "|-".
void splitFields(QByteArrayView l, std::vector<QByteArrayView>& out)
{
    out.clear();
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = l.indexOf("|-", from);
        if (at < 0) {
            out.push_back(l.sliced(from));
            return;
        }
        out.push_back(l.sliced(from, at - from));
        from = at + 2;
    }
}

bool isDotPart(QStringView part)
{
    return part == QLatin1String(".") || part == QLatin1String("..");
}

// An absolute folder ending in "/", without empty, "." or ".." parts, and without NUL.
bool folderOk(const QString& f)
{
    if (!f.startsWith(QLatin1Char('/')) || !f.endsWith(QLatin1Char('/'))
        || f.contains(QChar(u'\0')))
        return false;
    if (f.size() == 1)
        return true;
    for (QStringView part : QStringView(f).sliced(1, f.size() - 2).split(QLatin1Char('/')))
        if (part.isEmpty() || isDotPart(part))
            return false;
    return true;
}

bool nameOk(const QString& n)
{
    return !n.isEmpty() && !n.contains(QLatin1Char('/')) && !n.contains(QChar(u'\0'))
           && !isDotPart(n);
}

// The number of a right-aligned text exactly as the list writes it (GroupNoText, SizeText):
// blanks up to 10 characters, then the decimal number without leading zeros.
bool alignedNumber(QByteArrayView t, std::int64_t& v)
{
    qsizetype i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    const QByteArrayView num = t.sliced(i);
    if (num.isEmpty() || num.size() > 19)
        return false;
    qsizetype j = num[0] == '-' ? 1 : 0;
    if (j == num.size() || num.size() - j > 18) // 18 digits can never overflow
        return false;
    qint64 x = 0;
    for (; j < num.size(); ++j) {
        if (num[j] < '0' || num[j] > '9')
            return false;
        x = x * 10 + (num[j] - '0');
    }
    v = num[0] == '-' ? -x : x;
    // The decimal form of v: no leading zero (but "0" itself), no "-0".
    const qsizetype first = num[0] == '-' ? 1 : 0;
    if (num[first] == '0' && (num.size() - first > 1 || first == 1))
        return false;
    return i == qMax<qsizetype>(0, 10 - num.size());
}

PathRow readPathRow(const Reader& rd, const std::vector<QByteArrayView>& f, bool v3,
                    const PathRows& existing, QSet<QString>& texts, SessionData& data,
                    const SessionParseOptions& opt)
{
    const QString yes = LoadResString(3000), no = LoadResString(3001);
    std::vector<QString> s;
    s.reserve(f.size());
    for (QByteArrayView b : f)
        s.push_back(s.empty() ? rd.decodeName(b) : rd.decode(b));

    bool exclude = false;
    if (v3) {
        if (s.size() != 7 && s.size() != 3)
            rd.fail(QStringLiteral("a path row has %1 fields (7 or 3 expected)").arg(s.size()));
        const bool include = rd.yesNo(f.back());
        if (include != (s.size() == 7))
            rd.fail(include ? QStringLiteral("an include row has 3 fields (7 expected)")
                            : QStringLiteral("an exclusion row has 7 fields (3 expected)"));
        exclude = !include;
        s.pop_back();
    } else if (s.size() > 6) {
        rd.fail(QStringLiteral("a path row has %1 fields (at most 6 expected)").arg(s.size()));
    }
    while (s.size() < 6)
        s.push_back(QString());
    const QString& text = s[0];
    const qsizetype cut = text.lastIndexOf(QLatin1Char('/'));
    const QString folder = text.left(cut + 1);
    if (cut < 0 || !folderOk(folder))
        rd.fail(QStringLiteral("the folder of a path row is not an absolute folder"));
    if (text.contains(QChar(u'\0')))
        rd.fail(QStringLiteral("a path row holds a NUL character"));

    auto yesNoText = [&](const QString& t, bool deflt) {
        if (t.isEmpty() && !v3)
            return deflt;
        if (t != yes && t != no)
            rd.fail(QStringLiteral("\"%1\" or \"%2\" was expected in a path row").arg(yes, no));
        return t == yes;
    };
    PathRowInput in;
    in.path = folder;
    in.ext = text.mid(cut + 1);
    in.exclude = exclude;
    if (exclude) {
        if (s[1] != yes)
            rd.fail(QStringLiteral("the sub-folder column of an exclusion row is not \"%1\"").arg(yes));
    } else {
        in.subDir = yesNoText(s[1], true);
        in.minSz = s[2];
        in.maxSz = s[3];
        in.date = s[4];
        in.srchTarget = yesNoText(s[5], true);
    }

    PathRowProbes probes;
    probes.dirExists = [](const QString&) { return true; };
    // Equal rows are found through the set of texts, not by the check's walk over every row
    // before, which would make a long list cost the square of its length.
    const PathRows none;
    PathRowCheck c = CheckPathRow(in, none, probes);
    const bool unreadableDate = c.outcome == PathRowOutcome::BadDate;
    if (unreadableDate) {
        // Kept as it stands: the session may come from a system that writes dates otherwise.
        in.date.clear();
        c = CheckPathRow(in, none, probes);
    }
    switch (c.outcome) {
    case PathRowOutcome::Ok:
        break;
    case PathRowOutcome::NoFileType:
        rd.fail(QStringLiteral("an include row has no file type"));
    case PathRowOutcome::Duplicate:
        rd.fail(QStringLiteral("the same path row comes twice"));
    case PathRowOutcome::MinNegative:
    case PathRowOutcome::MinInvalid:
        rd.fail(QStringLiteral("the minimum size of a path row is not a size"));
    case PathRowOutcome::MaxNegative:
    case PathRowOutcome::MaxInvalid:
        rd.fail(QStringLiteral("the maximum size of a path row is not a size"));
    case PathRowOutcome::WrongSize:
        rd.fail(QStringLiteral("the maximum size of a path row is below its minimum"));
    case PathRowOutcome::SlashInFileType:
    case PathRowOutcome::FolderMissing:
    case PathRowOutcome::BadDate:
        rd.fail(QStringLiteral("a path row cannot be read"));
    }
    if (texts.contains(c.row.Text))
        rd.fail(QStringLiteral("the same path row comes twice"));
    texts.insert(c.row.Text);
    PathRow row = c.row;
    if (unreadableDate) {
        row.Date = s[4];
        data.unreadableDates.push_back(int(existing.size()));
    } else if (!exclude) {
        row.Date = s[4]; // the text as saved; it reads as a date here
    }
    if (opt.dirExists && !opt.dirExists(folder))
        data.missingFolders.push_back(int(existing.size()));
    return row;
}

class RowReader {
public:
    // Reads rows whose names, folders and versions go into the tables of block.
    RowReader(const Reader& rd, ResultRowBlock& block) : m_rd(rd), m_block(block) {}

    // Reads the row of the fields f into out.
    void read(const std::vector<QByteArrayView>& f, bool verTag, ResultRowRec& out)
    {
        if (f.size() != 7 && f.size() != 8)
            m_rd.fail(QStringLiteral("a result row has %1 fields (7 or 8 expected)").arg(f.size()));
        const QString name = m_rd.decodeName(f[0]);
        if (!nameOk(name))
            m_rd.fail(QStringLiteral("the name of a result row is not a file name"));
        if (f[0].size() > kNameMax / 2 && platform::toNative(name).size() > kNameMax)
            m_rd.fail(QStringLiteral("the name of a result row is longer than a file name can be"));
        std::size_t folderHash = 0;
        out.folder = folder(f[1], folderHash);
        m_fileHash = fileHash(name, folderHash);
        std::int64_t group = -1;
        if (f[2] == " ")
            group = -1;
        else if (!alignedNumber(f[2], group) || group == -1)
            m_rd.fail(QStringLiteral("the group number of a result row is not as the list writes it"));
        if (group != -1 && group != -3 && (group < 0 || group > INT_MAX))
            m_rd.fail(QStringLiteral("the group number of a result row is out of range"));
        out.group = std::int32_t(group);
        if (!alignedNumber(f[3], out.size) || out.size < -1)
            m_rd.fail(QStringLiteral("the size of a result row is not as the list writes it"));
        if (f[4].isEmpty()) {
            out.modified = kNoDate;
        } else {
            std::int64_t local = 0;
            if (!LocalTimeText::parseLocalSecs(f[4], local))
                m_rd.fail(QStringLiteral("the date of a result row is not as the list writes it"));
            out.modified = m_clock.fromLocalSecs(local);
        }
        out.ver = 0;
        const QByteArrayView key = f[f.size() - 2];
        if (f.size() == 8) {
            ResultVerCell cell;
            cell.text = m_rd.decode(f[5]);
            if (verTag)
                cell.key = m_rd.decode(key);
            else if (!key.isEmpty())
                m_rd.fail(QStringLiteral("a version key in a list without versions"));
            else
                cell.key = VerSortKey(cell.text);
            m_block.versions.push_back(std::move(cell));
            out.ver = std::uint32_t(m_block.versions.size());
        } else if (!key.isEmpty()) {
            m_rd.fail(QStringLiteral("a version key in a row without version"));
        }
        out.marked = m_rd.yesNo(f.back()) ? 1 : 0;
        out.nameLen = std::uint16_t(name.size()); // at most 255 bytes, so as many characters
        out.nameOff = m_block.names.append(reinterpret_cast<const char16_t*>(name.utf16()),
                                           std::size_t(name.size()));
        out.id = 0;
        out.color = -1;
        out.dev = 0;
        out.ino = 0;
    }

    // The hash of the file of the row read last (fileHash).
    quint32 lastFileHash() const { return m_fileHash; }

    // What tells the files of rows apart: the name hashed with the folder's hash.
    static quint32 fileHash(QStringView name, std::size_t folderHash)
    {
        return quint32(qHash(name, folderHash));
    }

private:
    // The folder's index in the block (one per folder text: rows share it) and its hash.
    std::uint32_t folder(QByteArrayView b, std::size_t& hash)
    {
        auto it = m_folders.constFind(b);
        if (it != m_folders.constEnd()) {
            hash = it->second;
            return it->first;
        }
        QString f = m_rd.decodeName(b);
        if (!folderOk(f))
            m_rd.fail(QStringLiteral("the folder of a result row is not an absolute folder"));
        hash = qHash(f);
        // Two spellings of one folder (escaped and not) are one folder.
        auto known = m_byText.constFind(f);
        std::uint32_t index;
        if (known != m_byText.constEnd()) {
            index = known.value();
        } else {
            index = std::uint32_t(m_block.folders.size());
            m_byText.insert(f, index);
            m_block.folders.push_back(std::move(f));
        }
        m_folders.insert(b, {index, hash});
        return index;
    }

    const Reader& m_rd;
    ResultRowBlock& m_block;
    LocalTimeText m_clock;
    QHash<QByteArrayView, std::pair<std::uint32_t, std::size_t>> m_folders;
    QHash<QString, std::uint32_t> m_byText;
    quint32 m_fileHash = 0;
};

// The first row of rows that names the same file as a row before it (a search lists a file
// once per list): {earlier, later}, or {-1, -1}. keys holds for each row its file's hash
// (RowReader::fileHash) above its index, sorted: rows are visited in that order, which keeps
// the work sequential in memory at a million rows.
std::pair<qint32, qint32> firstRepeatedFile(const ResultRowBlock& rows,
                                            const std::vector<quint64>& keys)
{
    std::pair<qint32, qint32> first{-1, -1};
    for (std::size_t i = 1; i < keys.size(); ++i) {
        // Within a run of one hash, rows stand in their order.
        for (std::size_t j = i; j-- > 0 && (keys[j] >> 32) == (keys[i] >> 32);) {
            const std::size_t a = std::size_t(keys[j] & 0xffffffffu);
            const std::size_t b = std::size_t(keys[i] & 0xffffffffu);
            // One folder text has one index in the block.
            if (rows.rows[a].folder == rows.rows[b].folder && rows.name(a) == rows.name(b)) {
                const qint32 later = qint32(keys[i] & 0xffffffffu);
                if (first.second < 0 || later < first.second)
                    first = {qint32(keys[j] & 0xffffffffu), later};
                break;
            }
        }
    }
    return first;
}

// The same for rows read one by one: their keys are made here, each folder's hash once.
std::pair<qint32, qint32> firstRepeatedFile(const ResultRowBlock& rows)
{
    std::vector<quint64> keys(rows.size());
    std::vector<std::size_t> folderHashes(rows.folders.size());
    for (std::size_t f = 0; f < rows.folders.size(); ++f)
        folderHashes[f] = qHash(rows.folders[f]);
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys[i] = quint64(RowReader::fileHash(rows.name(i), folderHashes[rows.rows[i].folder])) << 32
                  | quint64(i);
    std::sort(keys.begin(), keys.end());
    return firstRepeatedFile(rows, keys);
}

// The same for keys sorted within each part of the rows (keys[bounds[p]] up to keys[bounds[p + 1]]
// for part p), on a thread per part: the hashes are cut into as many ranges as there are parts,
// and each thread looks at one range of every part, so the rows of one hash meet on one thread
// and no thread waits for a merge of the whole.
std::pair<qint32, qint32> firstRepeatedFile(const ResultRowBlock& rows,
                                            const std::vector<quint64>& keys,
                                            const std::vector<std::size_t>& bounds)
{
    const int parts = int(bounds.size()) - 1;
    const auto lowest = [parts](int range) { // the lowest key of a range of hashes
        return quint64((quint64(range) << 32) / quint64(parts)) << 32;
    };
    std::vector<std::pair<qint32, qint32>> found(std::size_t(parts), {-1, -1});
    auto look = [&](int range) {
        std::vector<quint64> mine;
        for (int p = 0; p < parts; ++p) {
            const auto from = keys.begin() + std::ptrdiff_t(bounds[std::size_t(p)]);
            const auto to = keys.begin() + std::ptrdiff_t(bounds[std::size_t(p) + 1]);
            const auto b = std::lower_bound(from, to, lowest(range));
            const auto e = range + 1 == parts ? to : std::lower_bound(b, to, lowest(range + 1));
            mine.insert(mine.end(), b, e);
        }
        std::sort(mine.begin(), mine.end());
        found[std::size_t(range)] = firstRepeatedFile(rows, mine);
    };
    RunSideBySide(parts, look);
    std::pair<qint32, qint32> first{-1, -1};
    for (const auto& f : found)
        if (f.second >= 0 && (first.second < 0 || f.second < first.second))
            first = f;
    return first;
}

// Makes room for count rows in rows, its pages faulted in on several threads before the rows
// are made in it (one thread faulting in 150 MB of rows took longer than reading them).
void reserveRows(std::vector<ResultRowRec>& rows, std::size_t count)
{
    rows.reserve(count);
    PrefaultSideBySide(rows.data() + rows.size(),
                       (rows.capacity() - rows.size()) * sizeof(ResultRowRec));
}

// Reads count result rows that follow in rd on a few threads, each thread a part of the lines,
// into rows (each part's names, folders and versions into tables of its own, taken into rows'
// tables at the end); rd then stands after them. The first fault of the earliest part is thrown, as a
// reading line by line would throw it. False, with nothing read, for few rows or when the
// lines cannot be split up (the reading line by line then finds the fault). A cancel from
// opt.step sets out.status to Cancelled. keys gets each row's file hash above its index, sorted
// within each part; keyBounds the first row of each part, then count.
bool readRowsSideBySide(Reader& rd, ResultRowBlock& rows,
                        std::vector<quint64>& keys, std::vector<std::size_t>& keyBounds,
                        qint32 count, bool verTag, int block, int blocks,
                        const SessionParseOptions& opt, SessionParse& out)
{
    constexpr qint32 kRowsPerPart = 50000;
    const int parts = SideBySideParts(count, kRowsPerPart);
    if (parts < 2)
        return false;
    // Where each part begins: its first byte and line.
    const QByteArrayView text = rd.text();
    struct Part {
        qsizetype from = 0, to = 0;
        qint32 first = 0, rows = 0;
        std::optional<Fault> fault;
        ResultRowBlock tables; // the part's names, folders and versions
    };
    std::vector<Part> plan(static_cast<std::size_t>(parts));
    qsizetype pos = rd.pos();
    for (int p = 0; p < parts; ++p) {
        Part& part = plan[std::size_t(p)];
        part.first = qint32(qint64(count) * p / parts);
        part.rows = qint32(qint64(count) * (p + 1) / parts) - part.first;
        part.from = pos;
        for (qint32 i = 0; i < part.rows; ++i) {
            const void* lf = std::memchr(text.data() + pos, '\n', std::size_t(text.size() - pos));
            if (!lf)
                return false;
            pos = static_cast<const char*>(lf) - text.data() + 1;
        }
        part.to = pos;
    }
    reserveRows(rows.rows, std::size_t(count));
    rows.rows.resize(std::size_t(count));
    keys.resize(std::size_t(count));
    std::atomic<qint64> done{0};
    std::atomic<bool> stop{false};
    std::atomic<int> partsLeft{parts};
    const int firstLine = rd.lineNo() + 1;
    auto work = [&](Part& part) {
        Reader sub(text.sliced(part.from, part.to - part.from), rd.utf8(), firstLine + part.first);
        RowReader reader(sub, part.tables);
        std::vector<QByteArrayView> fields;
        try {
            for (qint32 i = 0; i < part.rows; ++i) {
                if ((i & 1023) == 0) {
                    if (stop.load(std::memory_order_relaxed))
                        return;
                    done.fetch_add(i == 0 ? 0 : 1024, std::memory_order_relaxed);
                }
                splitFields(sub.line(), fields);
                const std::size_t at = std::size_t(part.first + i);
                reader.read(fields, verTag, rows.rows[at]);
                keys[at] = quint64(reader.lastFileHash()) << 32 | quint64(at);
            }
            std::sort(keys.begin() + part.first, keys.begin() + part.first + part.rows);
        } catch (const Fault& f) {
            part.fault = f;
        } catch (const std::bad_alloc&) {
            part.fault = Fault{sub.lineNo() + 1, QStringLiteral("out of memory"), 7};
        } catch (const std::length_error&) {
            part.fault = Fault{sub.lineNo() + 1, QStringLiteral("out of memory"), 7};
        }
    };
    auto workPart = [&](Part& part) {
        work(part);
        partsLeft.fetch_sub(1, std::memory_order_acq_rel);
    };
    std::vector<std::thread> threads;
    for (int p = 1; p < parts; ++p) {
        try {
            threads.emplace_back(workPart, std::ref(plan[std::size_t(p)]));
        } catch (const std::system_error&) {
            workPart(plan[std::size_t(p)]); // no thread to be had: read it here
        }
    }
    // This thread reads the first part, then tells the progress (from this thread only) until
    // the others are done.
    workPart(plan[0]);
    while (partsLeft.load(std::memory_order_acquire) > 0) {
        if (opt.step && !stop.load()
            && !opt.step(block, blocks, done.load(std::memory_order_relaxed), count)) {
            stop.store(true);
            out.status = SessionParse::Status::Cancelled;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& t : threads)
        t.join();
    if (out.status == SessionParse::Status::Cancelled)
        return true;
    for (const Part& part : plan)
        if (part.fault)
            throw *part.fault;
    // The parts' tables become the block's, and each part's rows point into them.
    std::vector<ResultRowBlock::Shift> shifts;
    for (Part& part : plan)
        shifts.push_back(rows.takeTables(part.tables));
    RunSideBySide(parts, [&](int p) {
        const Part& part = plan[std::size_t(p)];
        const ResultRowBlock::Shift& shift = shifts[std::size_t(p)];
        for (qint32 i = 0; i < part.rows; ++i)
            ResultRowBlock::ShiftRow(rows.rows[std::size_t(part.first + i)], shift);
    });
    keyBounds.clear();
    for (const Part& part : plan)
        keyBounds.push_back(std::size_t(part.first));
    keyBounds.push_back(std::size_t(count));
    rd.skipTo(pos, count);
    return true;
}

void parseInto(Reader& rd, SessionParse& out, const SessionParseOptions& opt)
{
    SessionData& d = out.data;
    if (rd.linesLeft() == 0) {
        // Not even a first line. An empty file is a version nobody wrote; text without a line
        // feed is not a session file in any version, and says why.
        const QByteArrayView rest = rd.rest();
        if (rest.contains('\r'))
            rd.fail(QStringLiteral("the lines end with a carriage return alone; the lines of a "
                                   "session file end with CR LF"));
        if (!rest.isEmpty())
            rd.fail(QStringLiteral("the file holds no line end in its %1 bytes; the lines of a "
                                   "session file end with CR LF")
                        .arg(rest.size()));
        out.versionLine = QString();
        out.status = SessionParse::Status::WrongVersion;
        return;
    }
    QByteArrayView l = rd.line();
    out.versionLine = rd.decode(l);
    if (out.versionLine != kVersion3 && out.versionLine != kVersion1) {
        // The box shows what the first line holds, not a whole file that has no line end.
        if (out.versionLine.size() > 64)
            out.versionLine = out.versionLine.left(64) + QStringLiteral("...");
        out.status = SessionParse::Status::WrongVersion;
        return;
    }
    d.version = out.versionLine;
    const bool v3 = d.version == kVersion3;
    for (bool& t : d.srchTypes)
        t = rd.yesNo(rd.line());
    d.exactMatch = rd.number(rd.line());
    d.hidden = rd.number(rd.line());
    d.protectWinDir = rd.number(rd.line());

    const qint32 p = rd.count(rd.line(), "path rows");
    std::vector<QByteArrayView> fields;
    QSet<QString> texts;
    for (qint32 i = 0; i < p; ++i) {
        splitFields(rd.line(), fields);
        PathRow row = readPathRow(rd, fields, v3, d.pathRows, texts, d, opt);
        d.pathRows.push_back(std::move(row));
    }
    d.includeResult = v3 ? rd.yesNo(rd.line()) : true;

    const qint32 blocks = rd.number(rd.line());
    if (blocks < 0 || blocks > kSessionLists)
        rd.fail(QStringLiteral("the number of result lists is not 0 to 5"));
    d.blockCount = blocks;
    for (int k = 0; k < blocks; ++k) {
        SessionList& list = d.lists[std::size_t(k)];
        const qint32 count = rd.count(rd.line(), "result rows");
        if (count > 0 && !d.includeResult)
            rd.fail(QStringLiteral("result rows in a session saved without results"));
        const QByteArrayView tag = rd.line();
        if (!tag.isEmpty() && tag != "Ver")
            rd.fail(QStringLiteral("the tag of a result list is not \"Ver\" or empty"));
        list.tag = tag.isEmpty() ? QString() : kVer;
        const bool verTag = !tag.isEmpty();
        const int firstLine = rd.lineNo() + 1;
        std::vector<quint64> keys;
        std::vector<std::size_t> keyBounds;
        const bool sideBySide = readRowsSideBySide(rd, list.rows, keys, keyBounds, count, verTag, k,
                                                   blocks, opt, out);
        if (!sideBySide) {
            RowReader reader(rd, list.rows);
            list.rows.rows.reserve(std::size_t(count));
            for (qint32 i = 0; i < count; ++i) {
                if ((i & 4095) == 0 && opt.step && !opt.step(k, blocks, i, count)) {
                    out.status = SessionParse::Status::Cancelled;
                    return;
                }
                splitFields(rd.line(), fields);
                list.rows.rows.emplace_back();
                reader.read(fields, verTag, list.rows.rows.back());
            }
        }
        if (out.status == SessionParse::Status::Cancelled)
            return;
        const auto [earlier, later] =
            sideBySide ? firstRepeatedFile(list.rows, keys, keyBounds) : firstRepeatedFile(list.rows);
        std::vector<quint64>().swap(keys);
        if (later >= 0)
            throw Fault{firstLine + later,
                        QStringLiteral("the list holds this file already, in line %1")
                            .arg(firstLine + earlier),
                        kErrMismatch};
    }
    if (!rd.atEnd())
        throw Fault{rd.lineNo() + 1, QStringLiteral("text follows the end of the session"),
                    kErrMismatch};
    out.status = SessionParse::Status::Ok;
}

} // namespace

bool GetNextLine(QByteArrayView text, qsizetype& pos, QByteArrayView& line)
{
    if (pos >= text.size())
        return false;
    const qsizetype lf = text.indexOf('\n', pos);
    if (lf < 0)
        return false;
    qsizetype end = lf;
    if (end > pos && text[end - 1] == '\r')
        --end;
    line = text.sliced(pos, end - pos);
    pos = lf + 1;
    return true;
}

SessionParse ParseSession(QByteArrayView bytes, const SessionParseOptions& options)
{
    SessionParse out;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // A byte-order mark holds no line feed and is valid UTF-8: the facts of the whole file hold.
    const TextFacts scan = options.text ? *options.text : ScanText(bytes);
    Reader rd(bytes, scan.utf8, scan.lineFeeds);
    try {
        parseInto(rd, out, options);
    } catch (const Fault& f) {
        out.status = SessionParse::Status::Fault;
        out.fault = SessionFault{f.line, f.reason, f.number};
    } catch (const std::bad_alloc&) {
        out.status = SessionParse::Status::Fault;
        out.fault = SessionFault{rd.lineNo() + 1, QStringLiteral("out of memory"), 7};
    } catch (const std::length_error&) { // names beyond what a list can hold
        out.status = SessionParse::Status::Fault;
        out.fault = SessionFault{rd.lineNo() + 1, QStringLiteral("out of memory"), 7};
    }
    if (out.status != SessionParse::Status::Ok)
        out.data = SessionData();
    return out;
}

QString SessionFaultText(const SessionFault& fault)
{
    return QStringLiteral("line %1: %2").arg(fault.line).arg(fault.reason);
}
