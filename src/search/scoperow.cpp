#include "search/scoperow.h"

#include "search/folderwalk.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace {

// A KB text: nullopt for "" (no limit); the number to the nearest whole number (a half to the
// even one). bad is set for a text that is no number.
std::optional<std::int64_t> readKB(const QString& text, bool& bad)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 9.0e15) {
        bad = true;
        return std::nullopt;
    }
    return std::int64_t(std::nearbyint(v));
}

// The smallest length whose size in whole KB is at least kb (kb >= 1): the half-way length
// rounds up only towards an even number of KB.
std::int64_t firstBytesOfKB(std::int64_t kb)
{
    return kb * 1024 - (kb % 2 == 0 ? 512 : 511);
}

} // namespace

std::int64_t MinBytesOfKB(std::int64_t minKB)
{
    return minKB <= 0 ? 0 : firstBytesOfKB(minKB);
}

std::int64_t MaxBytesOfKB(std::int64_t maxKB)
{
    if (maxKB == -1)
        return ScopeRow::kNoMaxBytes;
    if (maxKB < 0)
        return -1;
    return firstBytesOfKB(maxKB + 1) - 1;
}

ScopeRow ParseScopeRow(const PathRow& row, const QString& yes)
{
    ScopeRow s;
    const qsizetype cut = row.Text.lastIndexOf(QLatin1Char('/'));
    s.folder = row.Text.left(cut + 1);
    const QString patterns = row.Text.mid(cut + 1);
    if (!patterns.isEmpty()) {
        s.patterns = patterns.split(QLatin1Char(';'));
        for (QString& p : s.patterns)
            p = p.trimmed();
    }
    s.exclude = row.isExclusion();
    s.recursive = row.SubFolder == yes;
    if (s.exclude)
        return s;
    s.target = row.SrchTarget == yes;

    bool badSize = false;
    const std::optional<std::int64_t> minKB = readKB(row.MinSize, badSize);
    const std::optional<std::int64_t> maxKB = readKB(row.MaxSize, badSize);
    if (badSize) {
        s.fault = ScopeRowFault::Size;
        return s;
    }
    s.minBytes = MinBytesOfKB(minKB.value_or(-1));
    s.maxBytes = MaxBytesOfKB(maxKB.value_or(-1));

    if (!row.Date.trimmed().isEmpty()) {
        s.since = FolderWalk::ParseModDate(row.Date);
        if (!s.since.isValid())
            s.fault = ScopeRowFault::Date;
    }
    return s;
}

ScopeRows ParseScopeRows(const PathRows& rows, const QString& yes)
{
    ScopeRows out;
    out.reserve(rows.size());
    for (const PathRow& r : rows)
        out.push_back(ParseScopeRow(r, yes));
    return out;
}
