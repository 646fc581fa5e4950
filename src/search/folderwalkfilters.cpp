// The row's filters as the walk reads them: the settings of one row's walk, the size in whole
// KB and the date text.

#include "search/folderwalk.h"

#include "foundation/pathutil.h"
#include "search/scoperow.h"

#include <QLocale>

WalkSettings WalkSettings::Of(const ScopeRow& row, const WalkScope& scope)
{
    WalkSettings s;
    s.minBytes = row.minBytes;
    s.maxBytes = row.maxBytes;
    s.ProtectDir = scope.exclusions;
    s.AnyExclusion = scope.anyExclusion;
    s.bRecursive = row.recursive;
    s.anyDate = row.since.isValid();
    s.minSecs = s.anyDate ? row.since.toSecsSinceEpoch() : 0;
    s.badDate = row.fault == ScopeRowFault::Date;
    s.bHidden = scope.hidden;
    s.bSrchTarget = row.target;
    s.pb = scope.progressText;
    s.cancel = scope.cancel;
    s.report = scope.report;
    s.unreadableFolder = scope.unreadableFolder;
    s.folderSkipped = scope.folderSkipped;
    s.overlays = scope.overlays && !scope.overlays->empty() ? scope.overlays : nullptr;
    s.listAhead = scope.listAhead;
    return s;
}

std::int64_t FolderWalk::SizeInKB(std::int64_t bytes)
{
    if (bytes <= 0)
        return 0;
    const std::int64_t q = bytes / 1024, r = bytes % 1024;
    if (r > 512 || (r == 512 && (q % 2) == 1))
        return q + 1;
    return q;
}

QDateTime FolderWalk::ParseModDate(const QString& text)
{
    // The program's date reader first; then the system's own forms, since a row's date was
    // written under the user's regional settings.
    if (const QDateTime dt = ParseUserDate(text); dt.isValid())
        return dt;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QLocale locales[] = {QLocale::system(), QLocale()};
    auto fixYear = [](QDate d, const QString& fmt) {
        // A two-digit year reads as 1900-1999; dates of files are later than 1950.
        if (d.isValid() && !fmt.contains(QLatin1String("yyyy")) && d.year() < 1950)
            d = d.addYears(100);
        return d;
    };
    for (const QLocale& loc : locales) {
        for (QLocale::FormatType ft : {QLocale::ShortFormat, QLocale::LongFormat}) {
            const QString dtf = loc.dateTimeFormat(ft);
            QDateTime dt = loc.toDateTime(t, dtf);
            if (dt.isValid())
                return QDateTime(fixYear(dt.date(), dtf), dt.time());
            const QString df = loc.dateFormat(ft);
            const QDate d = loc.toDate(t, df);
            if (d.isValid())
                return QDateTime(fixYear(d, df), QTime(0, 0));
        }
    }
    if (const QDateTime dt = QDateTime::fromString(t, Qt::ISODate); dt.isValid())
        return dt;
    for (const char* f : {"yyyy-MM-dd", "yyyy/MM/dd", "d MMM yyyy", "d/M/yyyy", "M/d/yyyy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    for (const char* f : {"yyyy/MM/dd hh:mm:ss", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return {};
}
