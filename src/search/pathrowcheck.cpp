#include "search/pathrowcheck.h"

#include "foundation/stringtable.h"
#include "platform/ui.h"
#include "search/folderwalk.h"
#include "search/protectedfolders.h"

#include <QDir>
#include <QLocale>

#include <cmath>

namespace {

const QString kSep = QStringLiteral("/");

bool hasRow(const PathRows& rows, const QString& text)
{
    for (const PathRow& r : rows)
        if (r.Text == text)
            return true;
    return false;
}

// A regional format with its year widened to four digits.
QString fourDigitYear(QString format)
{
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

} // namespace

QString RowFolder(const QString& typed, const QString& currentDir)
{
    QString folder = typed;
    if (!folder.endsWith(kSep))
        folder += kSep;
    if (!QDir::isAbsolutePath(folder)) {
        const QDir base(currentDir.isEmpty() ? QDir::currentPath() : currentDir);
        folder = QDir::cleanPath(base.absoluteFilePath(folder));
        if (!folder.endsWith(kSep))
            folder += kSep;
    }
    return folder;
}

double LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    const qsizetype digitsFrom = i;
    while (i < n && text.at(i).isDigit())
        ++i;
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && text.at(i).isDigit())
            ++i;
    }
    if (i == digitsFrom || (i == digitsFrom + 1 && text.at(digitsFrom) == QLatin1Char('.')))
        return 0.0;
    bool ok = false;
    const double v = QLocale::c().toDouble(text.mid(start, i - start), &ok);
    return ok ? v : 0.0;
}

std::optional<qint32> SizeTextValue(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    const double r = std::nearbyint(v);
    if (r < -2147483648.0 || r > 2147483647.0)
        return std::nullopt;
    return qint32(r);
}

SizeTextCheck CheckSizeText(const QString& text)
{
    if (text.trimmed().isEmpty())
        return SizeTextCheck::Ok;
    if (LeadingNumber(text) < 0.0)
        return SizeTextCheck::Negative;
    const std::optional<qint32> v = SizeTextValue(text);
    if (!v)
        return SizeTextCheck::Invalid;
    return *v < 0 ? SizeTextCheck::Negative : SizeTextCheck::Ok;
}

QDateTime ReadRowDate(const QString& text)
{
    return FolderWalk::ParseModDate(text);
}

QString RowDateText(const QDateTime& when)
{
    if (!when.isValid())
        return QString();
    const QLocale loc;
    const QTime t = when.time();
    const bool withTime = t != QTime(0, 0);
    const QDateTime wanted(when.date(), QTime(t.hour(), t.minute(), t.second()));
    const QString text =
        withTime ? loc.toString(wanted, fourDigitYear(loc.dateTimeFormat(QLocale::ShortFormat)))
                 : loc.toString(wanted.date(), fourDigitYear(loc.dateFormat(QLocale::ShortFormat)));
    if (ReadRowDate(text) == wanted)
        return text;
    return withTime ? wanted.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                    : wanted.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString RowDateText(const QDate& day)
{
    return RowDateText(QDateTime(day, QTime(0, 0)));
}

PathRowCheck CheckPathRow(const PathRowInput& in, const PathRows& existing,
                          const PathRowProbes& probes)
{
    PathRowCheck c;
    auto stop = [&c](PathRowOutcome o) {
        c.outcome = o;
        return c;
    };
    if (!in.exclude && in.ext.isEmpty())
        return stop(PathRowOutcome::NoFileType);
    if (in.ext.contains(QLatin1Char('/')))
        return stop(PathRowOutcome::SlashInFileType);
    c.folder = RowFolder(in.path, probes.currentDir);
    if (!probes.dirExists || !probes.dirExists(c.folder))
        return stop(PathRowOutcome::FolderMissing);
    const QString text = c.folder + in.ext;
    if (hasRow(existing, text))
        return stop(PathRowOutcome::Duplicate);

    c.row.Text = text;
    if (in.exclude) {
        c.row.icon = PathRow::Exclude;
        c.row.SubFolder = LoadResString(3000);
        return c;
    }

    const SizeTextCheck minCheck = CheckSizeText(in.minSz);
    if (minCheck != SizeTextCheck::Ok)
        return stop(minCheck == SizeTextCheck::Negative ? PathRowOutcome::MinNegative
                                                        : PathRowOutcome::MinInvalid);
    const SizeTextCheck maxCheck = CheckSizeText(in.maxSz);
    if (maxCheck != SizeTextCheck::Ok)
        return stop(maxCheck == SizeTextCheck::Negative ? PathRowOutcome::MaxNegative
                                                        : PathRowOutcome::MaxInvalid);
    const std::optional<qint32> minV = SizeTextValue(in.minSz), maxV = SizeTextValue(in.maxSz);
    if (minV && maxV && *maxV < *minV)
        return stop(PathRowOutcome::WrongSize);

    QDateTime date;
    if (!in.date.isEmpty()) {
        date = ReadRowDate(in.date);
        if (!date.isValid())
            return stop(PathRowOutcome::BadDate);
    }

    c.wholeDrive = probes.isHardDrive && probes.isHardDrive(c.folder);
    c.row.icon = PathRow::Include;
    c.row.SubFolder = LoadResString(in.subDir ? 3000 : 3001);
    c.row.MinSize = in.minSz;
    c.row.MaxSize = in.maxSz;
    c.row.Date = in.date.isEmpty() ? QString() : RowDateText(date);
    c.row.SrchTarget = LoadResString(in.srchTarget ? 3000 : 3001);
    if (probes.protectedFolders)
        c.protectedFolder = probes.protectedFolders().IsProtectedPath(c.folder);
    return c;
}

QString SlashInFileTypeText()
{
    return QStringLiteral("File types cannot contain the character '/'. Type the folder in the "
                          "folder box and only file names or patterns here, separated by ';' "
                          "(for instance *.doc;*.xls).");
}

void ShowPathRowMessage(PathRowOutcome outcome, const PathRowInput& in)
{
    using platform::MsgButtons;
    using platform::MsgIcon;
    platform::Ui& u = platform::ui();
    const QString title = platform::programTitle();
    switch (outcome) {
    case PathRowOutcome::Ok:
    case PathRowOutcome::Duplicate:
        return;
    case PathRowOutcome::NoFileType:
        u.messageBox(LoadResString(1013), MsgButtons::OK, MsgIcon::Exclamation, title);
        return;
    case PathRowOutcome::SlashInFileType:
        u.messageBox(SlashInFileTypeText(), MsgButtons::OK, MsgIcon::Exclamation, title);
        return;
    case PathRowOutcome::FolderMissing:
        u.messageBox(LoadResString(1014) + in.path + LoadResString(1015), MsgButtons::OK,
                     MsgIcon::Exclamation, LoadResString(1016));
        return;
    case PathRowOutcome::MinNegative:
        u.messageBox(LoadResString(1086), MsgButtons::OK, MsgIcon::None, title);
        return;
    case PathRowOutcome::MaxNegative:
        u.messageBox(LoadResString(3025), MsgButtons::OK, MsgIcon::None, title);
        return;
    case PathRowOutcome::MinInvalid:
    case PathRowOutcome::MaxInvalid:
        u.messageBox(LoadResString(3024), MsgButtons::OK, MsgIcon::Exclamation, title);
        return;
    case PathRowOutcome::WrongSize:
        u.messageBox(LoadResString(1017) + in.maxSz + LoadResString(1018) + in.minSz
                         + LoadResString(1019),
                     MsgButtons::OK, MsgIcon::Exclamation, LoadResString(1020));
        return;
    case PathRowOutcome::BadDate:
        u.messageBox(LoadResString(1021), MsgButtons::OK, MsgIcon::Critical, LoadResString(1022));
        return;
    }
}
