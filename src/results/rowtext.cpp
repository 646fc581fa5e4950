/*
 * Turns a row's raw values into its column texts and parses them back, builds version sort keys,
 * makes names displayable, splits paths, and compares file names as the same-name search does.
 */
#include "results/rowtext.h"

#include "platform/nativepath.h"

#include "results/resultmodel.h"
#include "search/filesort.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace {
// DateText and ParseDateText share this format, so a written date parses back to the same second
// in local time.
const QString kDateFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");

QString RightAligned10(std::int64_t value)
{
    return QString::number(value).rightJustified(10, QLatin1Char(' '));
}
} // namespace

QString GroupNoText(std::int64_t dupNo)
{
    if (dupNo == -1)
        return QStringLiteral(" ");
    return RightAligned10(dupNo);
}

QString SizeText(std::int64_t size)
{
    return RightAligned10(size);
}

QString DateText(std::int64_t secsSinceEpoch)
{
    if (secsSinceEpoch == kNoDate)
        return QString();
    return QDateTime::fromSecsSinceEpoch(secsSinceEpoch).toString(kDateFormat);
}

bool ParseGroupNoText(const QString& text, std::int64_t& out)
{
    const QString t = text.trimmed();
    // A blank or all-space text reads as -1, matching the " " that GroupNoText writes.
    if (t.isEmpty()) {
        out = -1;
        return true;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (ok)
        out = v;
    return ok;
}

bool ParseSizeText(const QString& text, std::int64_t& out)
{
    bool ok = false;
    // Trimming removes the leading spaces that RightAligned10 pads with before the number is
    // parsed.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (ok)
        out = v;
    return ok;
}

bool ParseDateText(const QString& text, std::int64_t& out)
{
    // Only an exactly empty text is kNoDate, and any other text that fails the format returns
    // false.
    if (text.isEmpty()) {
        out = kNoDate;
        return true;
    }
    const QDateTime dt = QDateTime::fromString(text, kDateFormat);
    if (!dt.isValid())
        return false;
    out = dt.toSecsSinceEpoch();
    return true;
}

QString VerSortKey(const QString& sVer)
{
    QString key;
    if (sVer.isEmpty())
        return key;
    key.reserve(sVer.size() + 16);
    // Each piece is handled separately and the dots are dropped. For example, "1.a.10" gives
    // "0001", then "a" kept as it is, then "0010", so the key is "0001a0010".
    for (QStringView piece : QStringView(sVer).split(QLatin1Char('.'))) {
        const QStringView digits = piece.trimmed();
        bool allDigits = !digits.isEmpty();
        for (QChar c : digits)
            allDigits = allDigits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!allDigits) {
            key += piece;
            continue;
        }
        // A number: drop its leading zeros, then pad to at least four digits.
        qsizetype first = 0;
        // The scan stops one short of the end, so "000" keeps a single "0" and pads to "0000",
        // while "00012" becomes "12" and then "0012".
        while (first < digits.size() - 1 && digits[first] == QLatin1Char('0'))
            ++first;
        const QStringView number = digits.mid(first);
        for (qsizetype i = number.size(); i < 4; ++i)
            key += QLatin1Char('0');
        key += number;
    }
    return key;
}

QString VisibleNameText(const QString& text)
{
    auto isControl = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; };
    // When there are no escaped bytes and no control characters, the text is returned as it
    // stands.
    const bool escaped = platform::hasEscapedBytes(text);
    if (!escaped && std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString out = escaped ? platform::visibleText(text) : text;
    for (QChar& c : out) {
        // Each unit below 0x20 maps to U+2400 plus its value, so tab (0x09) becomes U+2409. This
        // runs on the output of visibleText when that was applied.
        if (c.unicode() < 0x20)
            c = QChar(char16_t(0x2400 + c.unicode()));
        else if (c.unicode() == 0x7f)
            c = QChar(char16_t(0x2421));
    }
    return out;
}

QString ResultFileName(const QString& path)
{
    // With no "/", lastIndexOf gives -1, so this returns the whole text and ResultFolder returns
    // "". For example, "a/b/c.txt" splits into "c.txt" and "a/b/".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ResultFolder(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool SameFileName(QStringView name1, QStringView name2, bool withExt)
{
    if (!withExt) {
        // The base name ends before the last ".", so ".bashrc" compares as "".
        const qsizetype dot1 = name1.lastIndexOf(QLatin1Char('.'));
        const qsizetype dot2 = name2.lastIndexOf(QLatin1Char('.'));
        if (dot1 >= 0)
            name1 = name1.left(dot1);
        if (dot2 >= 0)
            name2 = name2.left(dot2);
    }
    // Plain ASCII names are the same exactly when equal without regard to case; others are
    // told by the same-name search's own identity.
    auto ascii = [](QStringView s) {
        // Control characters and units at or above 0x7f send both names to the SameNameKey
        // comparison instead.
        for (QChar c : s)
            if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
                return false;
        return true;
    };
    if (ascii(name1) && ascii(name2))
        return name1.compare(name2, Qt::CaseInsensitive) == 0;
    return SameNameKey(name1, true) == SameNameKey(name2, true);
}

bool NamesWithExtension(const ResultModel& m)
{
    // A list whose namesWithExtension holds no value counts as comparing with extensions.
    return m.namesWithExtension().value_or(true);
}
