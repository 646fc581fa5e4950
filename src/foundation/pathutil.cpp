/*
 * Implements the path, file-probe, date, size, wait and string-table helpers declared with it. The
 * splitters are plain index arithmetic on "/" and "."; the probes forward to the platform layer.
 * Routines that catch a std::exception report it through ReportFailure with their own caption,
 * then return an empty or false value. IsValidDate relies on ParseUserDate for text values.
 */
#include "foundation/pathutil.h"

#include "foundation/errors.h"
#include "foundation/stringtable.h"
#include "platform/fileprobe.h"
#include "platform/systemfolders.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

namespace {

constexpr QChar kSep = QLatin1Char('/');
constexpr QChar kDot = QLatin1Char('.');

// Where the extension's "." is: after the last "/", or -1.
qsizetype extensionDot(const QString& path)
{
    // "a/b.c" gives 3. "a.b/c" gives -1 because the dot lies before the slash. "abc" gives -1
    // because -1 is not greater than -1.
    const qsizetype dot = path.lastIndexOf(kDot);
    return dot > path.lastIndexOf(kSep) ? dot : -1;
}

} // namespace

void ReportFailure(const std::exception& e, int captionId, const QString& fallbackCaption)
{
    try {
        // Errors raised while reporting are swallowed so that a failure path cannot throw again.
        ReportError(ErrNumberOf(e), LoadResStringOr(captionId, fallbackCaption));
    } catch (...) {
    }
}

QString FileNameParts(const QString& path, int flags)
{
    try {
        // Without a "/" the index is -1: the folder becomes empty and the name is the whole path.
        const qsizetype slash = path.lastIndexOf(kSep);
        const QString folder = path.left(slash + 1);
        const QString name = path.mid(slash + 1);
        // The dot is searched in the name only. For "/d/x.tar.gz": flag 2 gives "gz", flag 1 gives
        // "x.tar", and 5 gives "/d/x.tar". For ".bashrc" the base is empty and the extension is
        // "bashrc".
        const qsizetype dot = name.lastIndexOf(kDot);
        const QString base = dot < 0 ? name : name.left(dot);

        QString result;
        if (flags & fnFolder)
            result += folder;
        if (flags & fnBaseName)
            result += base;
        if ((flags & fnExtension) && dot >= 0) {
            // With folder and extension alone, "/d/x.gz" gives "/d/.gz".
            if (flags & (fnBaseName | fnFolder))
                result += kDot;
            result += name.mid(dot + 1);
        }
        return result;
    } catch (const std::exception& e) {
        ReportFailure(e, 2069, QStringLiteral("sFileName error."));
        return {};
    }
}

// With no "/", -1 + 1 is 0, so the whole path is returned.
QString GetFileName(const QString& path) { return path.mid(path.lastIndexOf(kSep) + 1); }

QString GetBaseName(const QString& path)
{
    const qsizetype dot = extensionDot(path);
    if (dot < 0)
        return GetFileName(path);
    const qsizetype start = path.lastIndexOf(kSep) + 1;
    // For "/d/x.tar.gz", start is 3 and dot is 8, giving "x.tar".
    return path.mid(start, dot - start);
}

QString GetFilePath(const QString& path) { return path.left(path.lastIndexOf(kSep) + 1); }

QString GetFileExt(const QString& path)
{
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? QString() : path.mid(dot + 1);
}

QString EnsureSuffix(const QString& text, const QString& suffix)
{
    try {
        return text.endsWith(suffix, Qt::CaseSensitive) ? text : text + suffix;
    } catch (const std::exception& e) {
        ReportFailure(e, 2070, QStringLiteral("sAppend error."));
        return {};
    }
}

QString UpToNul(const QString& text)
{
    try {
        const qsizetype nul = text.indexOf(QChar(0));
        return nul < 0 ? text : text.left(nul);
    } catch (const std::exception& e) {
        ReportFailure(e, 2071, QStringLiteral("sNT error."));
        return {};
    }
}

qint64 GetFileLen(const QString& path) { return platform::fileLength(path); }

bool FileExists(const QString& path) { return platform::fileExists(path); }

bool DirExists(const QString& path) { return platform::dirExists(path); }

bool IsEmptyDir(const QString& folder)
{
    try {
        return platform::isEmptyDir(folder);
    } catch (const std::exception& e) {
        ReportFailure(e, -1, QStringLiteral("IsEmptyDir error."));
        return false;
    }
}

QDateTime ParseUserDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // The default locale supplies the user's date formats.
    const QLocale locale;

    // Date-and-time forms first, then date-only forms (midnight).
    QStringList withTime = {locale.dateTimeFormat(QLocale::ShortFormat),
                            locale.dateTimeFormat(QLocale::LongFormat),
                            QStringLiteral("yyyy/M/d H:mm:ss"), QStringLiteral("yyyy/M/d H:mm"),
                            QStringLiteral("yyyy-M-d H:mm:ss"), QStringLiteral("yyyy-M-d H:mm")};
    QStringList dateOnly = {locale.dateFormat(QLocale::ShortFormat),
                            locale.dateFormat(QLocale::LongFormat), QStringLiteral("yyyy/M/d"),
                            QStringLiteral("yyyy-M-d")};
    // Short formats often carry a two-digit year: accept four digits there too, tried first.
    auto widen = [](QStringList& formats) {
        QStringList wide;
        for (const QString& f : formats)
            if (f.contains(QLatin1String("yy")) && !f.contains(QLatin1String("yyyy")))
                wide << QString(f).replace(QLatin1String("yy"), QLatin1String("yyyy"));
        formats = wide + formats;
    };
    widen(withTime);
    widen(dateOnly);

    // A two-digit year means 1930 to 2029.
    auto century = [](QDateTime dt, const QString& format) {
        // A two-digit year parsed into the 1900s is moved up when it falls below 1930: "25"
        // becomes 2025, while "45" stays 1945.
        if (dt.isValid() && format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy")) &&
            dt.date().year() < 1930)
            dt = dt.addYears(100);
        return dt;
    };
    // Each list is tried in order and the first valid parse wins.
    for (const QString& f : withTime) {
        const QDateTime dt = locale.toDateTime(t, f);
        if (dt.isValid())
            return century(dt, f);
    }
    for (const QString& f : dateOnly) {
        const QDate d = locale.toDate(t, f);
        if (d.isValid())
            return century(QDateTime(d, QTime(0, 0)), f);
    }
    // The last resort is ISO text such as "2024-03-05T10:20:00"; otherwise an invalid QDateTime is
    // returned.
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
    return iso;
}

bool IsValidDate(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().isValid();
    case QMetaType::QDateTime: return value.toDateTime().isValid();
    case QMetaType::QString: return ParseUserDate(value.toString()).isValid();
    // Numbers and every other type are never dates.
    default: return false;
    }
}

QString FormatSize(qint64 byteCount)
{
    static const char* const units[] = {"KB", "MB", "GB"};
    double number = double(byteCount);
    int steps = 0;
    // The test is strict, so 1024 stays "1024 Bytes" and 1025 becomes "1.00 KB". Negative counts
    // never enter the loop.
    while (number > 1024.0) {
        number /= 1024.0;
        ++steps;
    }
    if (steps == 0)
        return QStringLiteral("%1 Bytes").arg(byteCount);
    // More than three divisions means above 1024 GB.
    if (steps > 3)
        return {};
    QLocale locale;
    // Without group separators the text reads "1024.00 KB", not "1,024.00 KB".
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(number, 'f', 2) + QLatin1Char(' ') + QLatin1String(units[steps - 1]);
}

void Wait(double seconds)
{
    using Clock = std::chrono::steady_clock;
    // A zero or negative time sets the end to now, so only one round of pending events runs.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds > 0 ? seconds : 0));
    // Without an application object there is no event loop, so the thread simply sleeps.
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_until(end);
        return;
    }
    QCoreApplication::processEvents();
    while (Clock::now() < end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        QEventLoop loop;
        // Each slice lasts 1 to 50 ms, so the steady clock is rechecked often. Under 1 ms left
        // rounds to 0, which is clamped to 1 ms so the timer still fires.
        QTimer::singleShot(std::clamp<int>(int(left.count()), 1, 50), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QString MyGetWinDir()
{
    try {
        return platform::systemFolder();
    } catch (const std::exception& e) {
        ReportFailure(e, 2067, QStringLiteral("MyGetWinDir error."));
        return {};
    }
}

QString LoadResStringCrLf(int id)
{
    // The pattern is a backslash followed by n (two characters), not a newline. The text a\nb
    // becomes "a", CR LF, "b".
    return LoadResString(id).replace(QLatin1String("\\n"), QLatin1String("\r\n"));
}
