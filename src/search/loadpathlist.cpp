#include "search/loadpathlist.h"

#include "foundation/errors.h"
#include "foundation/stringtable.h"
#include "search/colfiles.h"
#include "search/exclusionset.h"
#include "search/progress.h"
#include "search/protectedfolders.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

constexpr int errTypeMismatch = 13;

// A KB limit as typed: "" = no limit (-1); a number with a fraction goes to the nearest whole
// number (a half to the even one). Throws AppError for a text that is no number.
std::int64_t sizeLimit(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return -1;
    bool ok = false;
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 9.0e15)
        throw AppError(errTypeMismatch, t);
    return std::int64_t(std::nearbyint(v));
}

void splitRowText(const QString& text, QString& folder, QString& patterns)
{
    const qsizetype cut = text.lastIndexOf(QLatin1Char('/'));
    folder = text.left(cut + 1);
    patterns = text.mid(cut + 1);
}

} // namespace

bool AnyExclusionRow(const PathRows& rows)
{
    for (const PathRow& r : rows)
        if (r.isExclusion())
            return true;
    return false;
}

QStringList ExclusionKeys(const PathRows& rows)
{
    QStringList keys;
    for (const PathRow& r : rows) {
        if (!r.isExclusion())
            continue;
        QString folder, patterns;
        splitRowText(r.Text, folder, patterns);
        // A folder typed through a symbolic link is excluded under its real path as well, so
        // that an include row naming the real folder does not walk into it.
        QStringList folders{folder};
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (!real.isEmpty()) {
            const QString realFolder = real.endsWith(QLatin1Char('/')) ? real : real + QLatin1Char('/');
            if (realFolder != folder)
                folders.append(realFolder);
        }
        for (const QString& f : folders) {
            bool anyPart = false;
            for (const QString& part : patterns.split(QLatin1Char(';'))) {
                const QString p = part.trimmed();
                if (p.isEmpty())
                    continue;
                anyPart = true;
                keys.append(f + p);
            }
            if (!anyPart)
                keys.append(f + QLatin1Char('*'));
        }
    }
    return keys;
}

void LoadPathList(colFiles& SrchFile, const ExclusionSet& ProtectDir, bool IsSrchTarget,
                  const PathListLoad& list)
{
    if (!list.rows)
        return;
    const PathRows& rows = *list.rows;
    try {
        const bool anyExclusion = AnyExclusionRow(rows);
        const QString yes = LoadResString(3000);
        const qsizetype count = qsizetype(rows.size());
        for (qsizetype j = 0; j < count; ++j) {
            const PathRow& row = rows[std::size_t(j)];
            if (row.isExclusion() || (row.SrchTarget == yes) != IsSrchTarget)
                continue;
            QString folder, patterns;
            splitRowText(row.Text, folder, patterns);
            const ProtectedFolders* prot = ProtectDir.Protected();
            const bool blocked = ProtectDir.MatchProtectDir(row.Text)
                                 || (prot && prot->IsProtectedPath(folder));
            if (!blocked) {
                if (list.selectRow)
                    list.selectRow(int(j));
                const std::int64_t minSz = sizeLimit(row.MinSize);
                const std::int64_t maxSz = sizeLimit(row.MaxSize);
                if (!patterns.isEmpty()) {
                    QStringList parts = patterns.split(QLatin1Char(';'));
                    for (QString& p : parts)
                        p = p.trimmed();
                    SrchFile.LoadFiles(folder, parts, minSz, maxSz, ProtectDir, anyExclusion,
                                       row.SubFolder == yes, row.Date, list.hidden,
                                       row.SrchTarget == yes, &progress().ProgressMsg);
                }
            }
            progress().setBar(int((j + 1) * 100 / count));
        }
    } catch (const AppError& e) {
        ReportError(e.number(), QStringLiteral("LoadPathList ") + LoadResStringOr(2000, QStringLiteral("Error")));
    } catch (const std::exception&) {
        ReportError(errOutOfMemory, QStringLiteral("LoadPathList ") + LoadResStringOr(2000, QStringLiteral("Error")));
    }
}
