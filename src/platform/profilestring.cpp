/*
 * Reads INI files the way the profile functions do. readRegularFile loads the whole file,
 * decodeProfileText turns the bytes into text, and two scanners walk the lines split at LF and
 * trimmed, which also drops the CR of CR LF. profileStringFromData looks up one key and passes its
 * value, or the default, through fitted to apply the buffer limit. profileLayoutFromData instead
 * records every section and line with its line number. The path-taking functions reread the file
 * on every call and keep no state.
 */
#include "platform/profilestring.h"

#include "platform/fileprobe.h"

#include <QList>
#include <QStringConverter>
#include <QStringDecoder>

#include <cerrno>

#include <unistd.h>

namespace platform {

namespace {

// A value inside one pair of matching double or single quotes loses them.
QString unquoted(const QString& value)
{
    // A lone quote is kept, "''" becomes "", and mismatched quotes such as "'a\"" stay as they
    // are.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

ProfileString fitted(const QString& text, bool found, int bufferSize)
{
    ProfileString r;
    r.found = found;
    // Example: bufferSize 5 and "abcdefg" give "abcd" with cut set; bufferSize 0 or below gives ""
    // with cut set whenever the text was not empty.
    const qsizetype room = qMax(0, bufferSize - 1);
    r.cut = text.size() > room;
    r.text = r.cut ? text.left(room) : text;
    return r;
}

// The bytes of the regular file at path; nothing for anything else. A FIFO without a writer or a
// device is never opened for real reading, so it cannot block or stream without end.
QByteArray readRegularFile(const QString& path)
{
    QByteArray data;
    const int fd = openRegularFile(path);
    // A file that cannot be opened gives empty data, which reads as an empty INI file and so as
    // the default.
    if (fd < 0)
        return data;
    char buffer[64 * 1024];
    for (;;) {
        // Reads until end of file; an error other than an interrupt stops the loop and keeps what
        // was read so far.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    ::close(fd);
    return data;
}

} // namespace

QString decodeProfileText(const QByteArray& data)
{
    QByteArrayView bytes(data);
    // A byte-order mark of UTF-16 or UTF-32 ("Unicode" files of Windows) decides the encoding.
    const auto marked = QStringConverter::encodingForData(bytes);
    if (marked && *marked != QStringConverter::Utf8)
        return QStringDecoder(*marked).decode(bytes); // the mark itself is skipped
    // The UTF-8 byte-order mark is skipped here rather than above, so that invalid UTF-8 after it
    // still falls back to Latin-1 without the mark's bytes.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Latin-1 maps each byte to one character and cannot fail, so the whole file is read this way
    // once any UTF-8 error is seen.
    return QString::fromLatin1(bytes.data(), bytes.size());
}

ProfileString profileStringFromData(const QByteArray& data, const QString& section, const QString& key,
                                    const QString& defaultText, int bufferSize)
{
    const QString wantSection = section.trimmed();
    const QString wantKey = key.trimmed();
    // Names are trimmed first, so a name of only blanks gives the default with found false.
    if (wantSection.isEmpty() || wantKey.isEmpty())
        return fitted(defaultText, false, bufferSize);

    const QString text = decodeProfileText(data);
    bool inSection = false;
    bool sectionSeen = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed(); // also drops the CR of CR LF
        if (line.startsWith(QLatin1Char('['))) {
            // sectionSeen is set only once the wanted section has been entered, so any later
            // header ends the search and a later section of the same name is never read.
            if (sectionSeen)
                break; // only the first section of the name is searched
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // The name runs from after "[" to the first "]", or to the end of the line without
            // one; "[ Main ]x" gives "Main".
            const QStringView name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inSection = name.compare(wantSection, Qt::CaseInsensitive) == 0;
            sectionSeen = inSection;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(wantKey, Qt::CaseInsensitive) != 0)
            continue;
        // The first matching key wins, and the value is not cut at ";". For example, "  Path =
        // 'C:\x' " gives "C:\x".
        return fitted(unquoted(line.mid(eq + 1).trimmed().toString()), true, bufferSize);
    }
    return fitted(defaultText, false, bufferSize);
}

ProfileString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultText,
                                      const QString& path, int bufferSize)
{
    return profileStringFromData(readRegularFile(path), section, key, defaultText, bufferSize);
}

ProfileLayout profileLayoutFromData(const QByteArray& data)
{
    ProfileLayout layout;
    const QString text = decodeProfileText(data);
    int number = 0;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Counted before any line is skipped, so number is the 1-based line in the file, blank and
        // comment lines included.
        ++number;
        line = line.trimmed();
        // Unlike the key reader, this keeps lines without "=" and records them with hasEquals
        // false.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            ProfileSectionLayout s;
            s.name = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toString();
            s.line = number;
            layout.sections.push_back(std::move(s));
            continue;
        }
        ProfileLine l;
        l.line = number;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        l.hasEquals = eq >= 0;
        l.key = (eq < 0 ? line : line.left(eq).trimmed()).toString();
        (layout.sections.empty() ? layout.outside : layout.sections.back().lines).push_back(std::move(l));
    }
    return layout;
}

ProfileLayout GetPrivateProfileLayout(const QString& path)
{
    return profileLayoutFromData(readRegularFile(path));
}

} // namespace platform
