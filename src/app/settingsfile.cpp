/*
 * Keeps an INI-style settings file as a list of lines, so that changing one value replaces only
 * its line. Comments, order and other keys stay as they were. The constructor splits the bytes at
 * LF and parses each line as a section header, a key with its section and raw value, or plain
 * text. find searches from the end, and setValue either replaces the line it finds or inserts a
 * new one into the section. Keys and values are written with an escaping that the matching readers
 * undo; a value that does not fit that escaping is taken as it stands. ReadStoreFile and
 * WriteStoreFile handle the whole file and refuse paths that are not regular files or exceed
 * kMaxStoreFileSize.
 */
#include "app/settingsfile.h"

#include "platform/atomicfile.h"
#include "platform/nativepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::hexDigitValue;

// ---- Names and values ------------------------------------------------------------------------

namespace {

// These characters stay as they are in a key. Every other character becomes %XX or %UXXXX, and '/'
// becomes a backslash.
bool keptInKey(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
        ch == u'_' || ch == u'-' || ch == u'.';
}

// Undoes IniEscaped(); false when raw is not in a form that IniEscaped() could give.
bool unescapeValue(const QString& raw, QString& out)
{
    QStringView s(raw);
    // The surrounding quotes are stripped only when both ends hold one. A quote left inside means
    // the text is not in IniEscaped's form.
    if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"')
        s = s.mid(1, s.size() - 2);
    out.clear();
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t ch = s[i].unicode();
        if (ch == u'"')
            return false;
        if (ch != u'\\') {
            out += s[i];
            continue;
        }
        // A backslash at the very end has nothing to escape, so the text is rejected.
        if (++i >= s.size())
            return false;
        switch (s[i].unicode()) {
        case u'0': out += QChar(u'\0'); break;
        case u'a': out += QChar(u'\a'); break;
        case u'b': out += QChar(u'\b'); break;
        case u'f': out += QChar(u'\f'); break;
        case u'n': out += QChar(u'\n'); break;
        case u'r': out += QChar(u'\r'); break;
        case u't': out += QChar(u'\t'); break;
        case u'v': out += QChar(u'\v'); break;
        case u'"': out += QChar(u'"'); break;
        case u'\\': out += QChar(u'\\'); break;
        case u'x': {
            // Every hex digit that follows belongs to the number.
            uint code = 0;
            qsizetype digits = 0;
            // Hex digits are taken greedily while the code is at most 0xFFFF. For example, "\x41"
            // gives 'A', while "\x10000" reaches code 0x10000 and is rejected. IniEscaped escapes
            // a hex digit that follows a \x escape, so that greedy reading stops in the right
            // place.
            while (i + 1 < s.size() && hexDigitValue(s[i + 1].unicode()) >= 0 && code <= 0xFFFF) {
                code = code * 16 + uint(hexDigitValue(s[++i].unicode()));
                ++digits;
            }
            if (digits == 0 || code > 0xFFFF)
                return false;
            out += QChar(char16_t(code));
            break;
        }
        default: return false;
        }
    }
    return true;
}

} // namespace

QString IniEscaped(const QString& text)
{
    QString out;
    bool needsQuotes = false;
    // Set after a \0 or \x escape. A hex digit that follows is then written as \x as well. For
    // example, code 1 followed by "ab" gives "\x1\x61\x62", and the flag holds until a non-hex
    // character.
    bool escapeNextIfHexDigit = false;
    for (QChar qc : text) {
        const char16_t ch = qc.unicode();
        if (ch == u';' || ch == u',' || ch == u'=')
            needsQuotes = true;
        if (escapeNextIfHexDigit && hexDigitValue(ch) >= 0) {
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
            if (ch <= 0x1F) {
                out += QStringLiteral("\\x") + QString::number(ch, 16);
                escapeNextIfHexDigit = true;
            } else {
                out += qc;
            }
        }
    }
    // Quotes are added for ';', ',' or '=', and for a leading or trailing blank, because parseLine
    // trims blanks around a value.
    if (needsQuotes || (!out.isEmpty() && (out.front() == QLatin1Char(' ') ||
                                          out.back() == QLatin1Char(' '))))
        out = QLatin1Char('"') + out + QLatin1Char('"');
    return out;
}

QByteArray IniEscapedKey(const QString& name)
{
    // For example, "a b/c" becomes "a%20b\c", 'é' (0xE9) becomes "%E9", and U+20AC becomes
    // "%U20AC".
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    for (QChar qc : name) {
        const char16_t ch = qc.unicode();
        if (ch == u'/') {
            out += '\\';
        } else if (keptInKey(ch)) {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += kHex[ch / 16];
            out += kHex[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(ch >> shift) & 0xF];
        }
    }
    return out;
}

QString IniUnescapedKey(const QByteArray& key)
{
    QString out;
    for (qsizetype i = 0; i < key.size(); ++i) {
        // "%U" needs four more characters after it. When they are not hex, the '%' is tried as a
        // two-digit escape, and failing that it is kept as a plain character.
        if (key[i] == '%' && i + 5 < key.size() && key[i + 1] == 'U') {
            bool ok = false;
            const ushort u = key.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(u);
                i += 5;
                continue;
            }
        }
        if (key[i] == '%' && i + 2 < key.size()) {
            bool ok = false;
            const int b = key.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(b);
                i += 2;
                continue;
            }
        }
        // Other bytes become characters one for one as Latin-1, and a backslash turns back into
        // '/'.
        out += key[i] == '\\' ? QChar(u'/') : QChar(uchar(key[i]));
    }
    return out;
}

QByteArray IniValueText(const QString& text)
{
    // A text that starts with '@' gets a second '@', so IniValueOf does not take it for one of the
    // '@' marks it reads.
    return platform::toNative(IniEscaped(text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text));
}

bool IniValueOf(const QByteArray& rawBytes, QString& text)
{
    // UTF-8, and a byte that is not part of it kept as the escape a file name gets.
    const QString raw = platform::fromNative(rawBytes);
    QString t;
    // The value counts as escaped only when unescaping succeeds and escaping the result again
    // gives the same raw text. Otherwise, for example a hand-written "C:\dir", the raw text is
    // used.
    if (!unescapeValue(raw, t) || IniEscaped(t) != raw)
        t = raw; // written by hand: taken as it stands
    if (t.startsWith(QLatin1Char('@'))) {
        // The writer's marks: "@@" for a text that begins with "@", and typed values.
        if (t.startsWith(QLatin1String("@@")))
            t.remove(0, 1);
        else if (t == QLatin1String("@Invalid()"))
            return false;
        else if (t.endsWith(QLatin1Char(')')) && t.startsWith(QLatin1String("@String(")))
            t = t.mid(8, t.size() - 9);
        else if (t.endsWith(QLatin1Char(')')) && t.startsWith(QLatin1String("@ByteArray(")))
            t = t.mid(11, t.size() - 12);
    }
    text = t;
    return true;
}

// ---- The text in memory ----------------------------------------------------------------------

SettingsFile::Line SettingsFile::parseLine(const QByteArray& text, const QString& section)
{
    Line l;
    l.text = text;
    // The line's text is kept untrimmed so bytes() gives it back exactly; only the parsed parts
    // use the trimmed form.
    const QByteArray t = text.trimmed();
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('#'))
        return l;
    if (t.startsWith('[')) {
        const qsizetype close = t.indexOf(']');
        // A '[' line without a later ']' stays a plain text line and does not change the current
        // section.
        if (close > 0) {
            l.kind = Line::Kind::Section;
            l.name = IniUnescapedKey(t.mid(1, close - 1).trimmed());
        }
        return l;
    }
    const qsizetype eq = t.indexOf('=');
    // A line without '=', or with '=' as its first character, is kept only as text.
    if (eq <= 0)
        return l;
    l.kind = Line::Kind::Key;
    l.name = IniUnescapedKey(t.left(eq).trimmed());
    l.section = section;
    l.raw = t.mid(eq + 1).trimmed();
    return l;
}

SettingsFile::SettingsFile(const QByteArray& bytes)
{
    QByteArray all = bytes;
    if (all.startsWith("\xEF\xBB\xBF"))
        all.remove(0, 3);
    QList<QByteArray> lines = all.split('\n');
    // A trailing LF leaves an empty last piece, which is dropped so bytes() adds no extra line. A
    // CR before an LF stays in the line's text.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // the line end of the last line
    QString section;
    for (const QByteArray& text : lines) {
        m_lines.push_back(parseLine(text, section));
        // Key lines take the section of the latest header above them, and keys before any header
        // get an empty section.
        if (m_lines.back().kind == Line::Kind::Section)
            section = m_lines.back().name;
    }
}

qsizetype SettingsFile::find(const QString& section, const QString& key) const
{
    // The search runs from the end, so when a key repeats within a section, the last occurrence is
    // the one read and the one replaced.
    for (qsizetype i = qsizetype(m_lines.size()) - 1; i >= 0; --i) {
        const Line& l = m_lines[std::size_t(i)];
        if (l.kind == Line::Kind::Key && l.name == key && l.section == section)
            return i;
    }
    return -1;
}

bool SettingsFile::value(const QString& section, const QString& key, QString& text) const
{
    const qsizetype i = find(section, key);
    // A key whose value is "@Invalid()" reads as absent, so contains() is false for it too.
    return i >= 0 && IniValueOf(m_lines[std::size_t(i)].raw, text);
}

bool SettingsFile::contains(const QString& section, const QString& key) const
{
    QString ignored;
    return value(section, key, ignored);
}

void SettingsFile::setValue(const QString& section, const QString& key, const QString& text)
{
    // The new line is built through parseLine, so it carries kind, name and raw value the same way
    // a line read from a file does.
    Line line = parseLine(IniEscapedKey(key) + '=' + IniValueText(text), section);
    const qsizetype at = find(section, key);
    if (at >= 0) {
        m_lines[std::size_t(at)] = line;
        return;
    }
    // After the last key line of the section's last block, or right after its header.
    qsizetype insertAt = -1;
    for (qsizetype i = 0; i < qsizetype(m_lines.size()); ++i) {
        const Line& l = m_lines[std::size_t(i)];
        // Each header of this section resets insertAt, so the insert lands after the last key of
        // the section's last block, before any comments or blanks that follow it.
        if (l.kind == Line::Kind::Section && l.name == section)
            insertAt = i + 1;
        else if (l.kind == Line::Kind::Key && l.section == section && insertAt >= 0)
            insertAt = i + 1;
    }
    if (insertAt < 0) {
        // A new section is set off by one empty line, unless the file is empty or already ends
        // with a blank line.
        if (!m_lines.empty() && !m_lines.back().text.trimmed().isEmpty())
            m_lines.push_back(parseLine(QByteArray(), QString()));
        m_lines.push_back(parseLine('[' + IniEscapedKey(section) + ']', QString()));
        m_lines.push_back(line);
        return;
    }
    m_lines.insert(m_lines.begin() + insertAt, line);
}

void SettingsFile::removeSection(const QString& section)
{
    std::vector<Line> kept;
    bool inside = false;
    for (Line& l : m_lines) {
        // Every line from a header of this section up to the next different header is dropped,
        // headers and comments included. Lines before the first header are kept.
        if (l.kind == Line::Kind::Section)
            inside = l.name == section;
        if (!inside)
            kept.push_back(std::move(l));
    }
    m_lines = std::move(kept);
}

QByteArray SettingsFile::bytes() const
{
    QByteArray out;
    for (const Line& l : m_lines) {
        out += l.text;
        // Every line, the last one included, ends with LF, so a file read without a final LF gains
        // one when written back.
        out += '\n';
    }
    return out;
}

// ---- Reading and writing the file ------------------------------------------------------------

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO (named pipe)");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    return QStringLiteral("not a regular file");
}

QString errorText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

bool isLink(const QByteArray& path)
{
    struct stat lst {};
    return ::lstat(path.constData(), &lst) == 0 && S_ISLNK(lst.st_mode);
}

// What the path is when it is not a regular file, "" when it is one.
QString notRegular(const QByteArray& path, mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    const QString kind = kindOf(mode);
    // stat followed any link, so mode is the target's; isLink only tells whether the path reached
    // it through a link.
    return isLink(path) ? QStringLiteral("it is a symbolic link to ") + kind : QStringLiteral("it is ") + kind;
}

QString tooLarge()
{
    // The limit is shown in whole MiB, rounded down by the shift.
    return QStringLiteral("it is larger than %1 MB, too large for a settings file").arg(kMaxStoreFileSize >> 20);
}

} // namespace

StoreFileRead ReadStoreFile(const QString& path)
{
    using State = StoreFileRead::State;
    StoreFileRead r;
    const QByteArray p = QFile::encodeName(path);
    auto fail = [&](State s, const QString& reason) {
        r.state = s;
        r.reason = reason;
        r.bytes.clear();
        return r;
    };
    struct stat st {};
    // stat follows links, so a dangling link fails like a missing file; lstat tells the two apart.
    if (::stat(p.constData(), &st) != 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR) {
            if (isLink(p))
                return fail(State::NotRegular, QStringLiteral("it is a symbolic link to a file that does not exist"));
            return r; // not there yet
        }
        return fail(State::Unreadable, errorText(e));
    }
    if (const QString why = notRegular(p, st.st_mode); !why.isEmpty())
        return fail(State::NotRegular, why);
    // The size is checked before the file is opened, so an oversized file is refused without
    // reading any of it.
    if (st.st_size > kMaxStoreFileSize)
        return fail(State::Unreadable, tooLarge());

    // The path may have been swapped since it was looked at: what counts is what was opened.
    const int fd = ::open(p.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        // A file removed between stat and open is treated like a missing one.
        return e == ENOENT ? StoreFileRead{} : fail(State::Unreadable, errorText(e));
    }
    // Closer closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0)
        return fail(State::Unreadable, errorText(errno));
    if (!S_ISREG(st.st_mode))
        return fail(State::NotRegular, QStringLiteral("it is ") + kindOf(st.st_mode));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(State::Unreadable, errorText(errno));
        if (n == 0)
            break;
        // The size is checked again while reading, since the file may grow after the fstat.
        if (r.bytes.size() + n > kMaxStoreFileSize)
            return fail(State::Unreadable, tooLarge());
        r.bytes.append(buf, n);
    }
    r.state = State::Regular;
    return r;
}

QString WriteStoreFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    // An existing path must lead to a regular file, directly or through a link. A missing path has
    // its folder made first.
    if (::stat(p.constData(), &st) == 0) {
        if (const QString why = notRegular(p, st.st_mode); !why.isEmpty())
            return why;
    } else if (errno != ENOENT) {
        return errorText(errno);
    } else if (isLink(p)) {
        return QStringLiteral("it is a symbolic link to a file that does not exist");
    } else {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            return QStringLiteral("cannot make the folder %1").arg(folder);
    }
    platform::AtomicFile f(path);
    // Open, write and commit stop at the first failure. AtomicFile's own error text is returned
    // when it has one, otherwise a fixed text.
    if (!f.open() || !f.write(bytes) || !f.commit())
        return f.errorString().isEmpty() ? QStringLiteral("cannot write the file") : f.errorString();
    return QString();
}
