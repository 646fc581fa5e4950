// Writing a search session: the scope, then the result lists in chunks of about 1 MiB
// (the format is described in sessionfile.h).

#include "app/sessionfile.h"

#include "app/localtimetext.h"
#include "platform/nativepath.h"
#include "results/rowtext.h"

#include <QStringEncoder>

namespace {

const QString kVer = QStringLiteral("Ver");
constexpr qsizetype kChunk = 1 << 20;

class Out {
public:
    // The Stateless flag makes each text() call encode on its own, with nothing carried over from
    // the previous call.
    explicit Out(const SessionSink& sink) : m_sink(sink), m_enc(QStringEncoder::Utf8, QStringConverter::Flag::Stateless)
    {
        // The extra reserve leaves room for the line that carries the buffer past kChunk before
        // eol flushes it.
        m_buf.reserve(kChunk + 4096);
    }

    void text(QStringView s)
    {
        // requiredSpace gives an upper bound on the UTF-8 bytes. The buffer is grown by that much
        // first and then cut back to the bytes actually written.
        const qsizetype need = m_enc.requiredSpace(s.size());
        const qsizetype at = m_buf.size();
        m_buf.resize(at + need);
        char* end = m_enc.appendToBuffer(m_buf.data() + at, s);
        m_buf.truncate(end - m_buf.constData());
    }
    void raw(const char* s, qsizetype n) { m_buf.append(s, n); }
    void sep() { m_buf.append("|-", 2); }
    void eol()
    {
        m_buf.append("\r\n", 2);
        // A flush happens only at a line end, so no line is split between two pieces. Each piece
        // is kChunk plus at most the line that crossed it.
        if (m_buf.size() >= kChunk)
            flush();
    }
    void yesNo(bool v) { v ? raw("True", 4) : raw("False", 5); }
    // The print form of a number: blank or minus, digits, blank.
    void number(qint64 v)
    {
        // For example, 5 becomes " 5 ", -1 becomes "-1 " and 0 becomes " 0 ".
        m_buf.append(v < 0 ? '-' : ' ');
        m_buf.append(QByteArray::number(v < 0 ? -v : v));
        m_buf.append(' ');
    }
    // Right-aligned in 10 characters, as the list shows group numbers and sizes.
    void aligned(qint64 v)
    {
        char digits[24];
        int n = 0;
        const bool neg = v < 0;
        // The magnitude is taken in unsigned arithmetic, and the digits are collected last digit
        // first. For example, -42 gives '2', '4', '-', then seven blanks, then "-42". A value
        // longer than ten characters is written whole with no blanks.
        quint64 u = neg ? quint64(0) - quint64(v) : quint64(v);
        do {
            digits[n++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        if (neg)
            digits[n++] = '-';
        for (int i = n; i < 10; ++i)
            m_buf.append(' ');
        while (n)
            m_buf.append(digits[--n]);
    }
    QByteArray& buffer() { return m_buf; }

    bool flush()
    {
        // Once the sink has refused a piece, later flushes drop their bytes without calling it
        // again. The buffer is cleared either way.
        if (!m_failed && !m_buf.isEmpty() && !m_sink(QByteArrayView(m_buf)))
            m_failed = true;
        m_buf.clear();
        return !m_failed;
    }
    bool failed() const { return m_failed; }

private:
    const SessionSink& m_sink;
    QStringEncoder m_enc;
    QByteArray m_buf;
    bool m_failed = false;
};

bool rowWritable(const ResultModel& m, int r)
{
    if (!SessionFieldOk(m.nameView(r)) || !SessionFieldOk(m.folder(r)))
        return false;
    // A row without a version needs only a clean name and folder. A versioned row also needs a
    // clean version text and version key.
    return !m.hasVersion(r) || (SessionFieldOk(m.versionText(r)) && SessionFieldOk(m.versionKey(r)));
}

} // namespace

bool SessionFieldOk(QStringView text)
{
    const QChar* p = text.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        // Only the pair "|-", the field separator, is refused; a lone "|" passes. For example,
        // "a|b" is accepted and "a|-b" is not.
        if (c == u'\r' || c == u'\n' || (c == u'|' && i + 1 < n && p[i + 1].unicode() == u'-'))
            return false;
    }
    return true;
}

namespace {

// The first path row that the format cannot hold (-1: none).
int firstBadPathRow(const PathRows& rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PathRow& r = rows[i];
        // Exclusion rows write only their text and sub-folder, so only those two fields are
        // checked for them.
        bool ok = SessionFieldOk(r.Text) && SessionFieldOk(r.SubFolder);
        if (!r.isExclusion())
            ok = ok && SessionFieldOk(r.MinSize) && SessionFieldOk(r.MaxSize)
                 && SessionFieldOk(r.Date) && SessionFieldOk(r.SrchTarget);
        if (!ok)
            return int(i);
    }
    return -1;
}

// Which rows of the lists can be written, counted before their count lines are: skip marks
// (per list, empty when none) the rows left out, which rep counts and names.
struct Writable {
    std::array<std::vector<bool>, kSessionLists> skip;
    std::array<qint64, kSessionLists> counts{};
};
Writable countWritable(const std::array<const ResultModel*, kSessionLists>& lists,
                       SessionWriteReport& rep)
{
    Writable w;
    for (int k = 0; k < kSessionLists; ++k) {
        const ResultModel* m = lists[std::size_t(k)];
        if (!m)
            continue;
        std::vector<bool>& s = w.skip[std::size_t(k)];
        for (int r = 0; r < m->count(); ++r) {
            if (rowWritable(*m, r)) {
                ++w.counts[std::size_t(k)];
                continue;
            }
            if (s.empty())
                s.assign(std::size_t(m->count()), false);
            s[std::size_t(r)] = true;
            // The post-increment makes firstLeftOut the very first row left out across all lists,
            // in list order.
            if (rep.rowsLeftOut++ == 0)
                rep.firstLeftOut = m->fullPath(r);
        }
    }
    return w;
}

// The version line, the search types and options, and the path rows.
void writeScope(Out& o, const SessionScope& scope)
{
    // This order must match the format: version, search-type flags, the three option numbers, then
    // the path-row count and the rows.
    o.raw("3.0.0", 5);
    o.eol();
    for (bool t : scope.srchTypes) {
        o.yesNo(t);
        o.eol();
    }
    for (int v : {scope.exactMatch, scope.hidden, scope.protectWinDir}) {
        o.number(v);
        o.eol();
    }
    o.number(qint64(scope.pathRows.size()));
    o.eol();
    for (const PathRow& r : scope.pathRows) {
        // Only the path text goes through escapeNonUtf8; the other path-row fields are encoded as
        // they are.
        o.text(platform::escapeNonUtf8(r.Text));
        o.sep();
        o.text(r.SubFolder);
        if (!r.isExclusion()) {
            for (const QString* s : {&r.MinSize, &r.MaxSize, &r.Date, &r.SrchTarget}) {
                o.sep();
                o.text(*s);
            }
        }
        o.sep();
        // The closing True or False separates include rows from exclusion rows, so an include row
        // has seven fields and an exclusion row three.
        o.yesNo(!r.isExclusion());
        o.eol();
    }
}

// One result row; verTag: the list carries the version sort keys.
inline void writeRow(Out& o, LocalTimeText& clock, const ResultModel& m, int r, bool verTag)
{
    // A name or folder that is not UTF-8 goes in its escaped form, byte for byte.
    o.text(platform::escapeNonUtf8(m.nameView(r)));
    o.sep();
    o.text(platform::escapeNonUtf8(m.folder(r)));
    o.sep();
    const qint64 g = m.groupNo(r);
    // Group -1 is written as a single blank. Any other group number, negative ones included, goes
    // right-aligned in ten characters.
    if (g == -1)
        o.raw(" ", 1);
    else
        o.aligned(g);
    o.sep();
    o.aligned(m.size(r));
    o.sep();
    // The clock appends the date text straight into the buffer, bypassing the UTF-8 encoder of
    // text().
    clock.append(o.buffer(), m.modified(r));
    if (m.hasVersion(r)) {
        o.sep();
        o.text(m.versionText(r));
    }
    o.sep();
    // The key field is always written, and it is left empty in a list not tagged "Ver".
    if (verTag)
        o.text(m.versionKey(r));
    o.sep();
    o.yesNo(m.isMarked(r));
    o.eol();
}

} // namespace

SessionWriteReport WriteSession(const SessionScope& scope,
                                const std::array<const ResultModel*, kSessionLists>& lists,
                                const SessionSink& sink)
{
    SessionWriteReport rep;
    // Path rows are checked before any byte reaches the sink, so a bad one leaves the sink
    // untouched.
    rep.badPathRow = firstBadPathRow(scope.pathRows);
    if (rep.badPathRow >= 0)
        return rep;
    // Counting first lets each block's count line come before its rows. Without results every
    // count stays 0, and no row is reported as left out.
    const Writable writable = scope.includeResult ? countWritable(lists, rep) : Writable{};

    Out o(sink);
    writeScope(o, scope);
    o.yesNo(scope.includeResult);
    o.eol();
    o.number(kSessionLists);
    o.eol();
    LocalTimeText clock;
    for (int k = 0; k < kSessionLists; ++k) {
        const ResultModel* m = lists[std::size_t(k)];
        // A null list still gets a count line of 0 and an empty tag line, so the file always holds
        // kSessionLists blocks.
        o.number(writable.counts[std::size_t(k)]);
        o.eol();
        const bool verTag = m && m->tag() == kVer;
        if (m)
            o.text(m->tag());
        o.eol();
        if (!scope.includeResult || !m)
            continue;
        const std::vector<bool>& s = writable.skip[std::size_t(k)];
        // Row writing stops once the sink refuses. The remaining count and tag lines are still
        // buffered, and flush drops them.
        for (int r = 0; r < m->count() && !o.failed(); ++r) {
            if (s.empty() || !s[std::size_t(r)])
                writeRow(o, clock, *m, r, verTag);
        }
    }
    // The last piece, smaller than kChunk, goes out here; failed() reflects every flush made so
    // far.
    o.flush();
    rep.sinkFailed = o.failed();
    return rep;
}
