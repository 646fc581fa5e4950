#include "platform/profilestring.h"

#include <QFile>
#include <QStringConverter>
#include <QStringDecoder>

namespace platform {

namespace {

// A value inside one pair of matching double or single quotes loses them.
QString unquoted(const QString& value)
{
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
    const qsizetype room = qMax(0, bufferSize - 1);
    r.cut = text.size() > room;
    r.text = r.cut ? text.left(room) : text;
    return r;
}

} // namespace

QString decodeProfileText(const QByteArray& data)
{
    QByteArrayView bytes(data);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), bytes.size());
}

ProfileString profileStringFromData(const QByteArray& data, const QString& section, const QString& key,
                                    const QString& defaultText, int bufferSize)
{
    const QString wantSection = section.trimmed();
    const QString wantKey = key.trimmed();
    if (wantSection.isEmpty() || wantKey.isEmpty())
        return fitted(defaultText, false, bufferSize);

    const QString text = decodeProfileText(data);
    bool inSection = false;
    bool sectionSeen = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed(); // also drops the CR of CR LF
        if (line.startsWith(QLatin1Char('['))) {
            if (sectionSeen)
                break; // only the first section of the name is searched
            const qsizetype close = line.indexOf(QLatin1Char(']'));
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
        return fitted(unquoted(line.mid(eq + 1).trimmed().toString()), true, bufferSize);
    }
    return fitted(defaultText, false, bufferSize);
}

ProfileString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultText,
                                      const QString& path, int bufferSize)
{
    QByteArray data;
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
        data = file.readAll();
    return profileStringFromData(data, section, key, defaultText, bufferSize);
}

} // namespace platform
