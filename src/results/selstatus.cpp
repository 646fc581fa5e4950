/*
 * Computes and words the status line for a result list's marks and selection. CountSelStats walks
 * the model once for the marked rows, then walks the selection's row ranges, counting each row
 * once however many ranges cover it. SelStatusText joins three file counts, each with its size
 * from StatusSizeText, and pieces of text from the string table.
 */
#include "results/selstatus.h"

#include "foundation/pathutil.h"
#include "foundation/stringtable.h"
#include "results/resultmodel.h"

#include <QItemSelection>
#include <QLocale>
#include <algorithm>
#include <utility>
#include <vector>

SelStats CountSelStats(const ResultModel& model, const QItemSelection& selection)
{
    SelStats s;
    const int n = model.count();
    std::int64_t markSize = 0;
    std::int32_t markCount = 0;
    for (int r = 0; r < n; ++r) {
        if (model.isMarked(r)) {
            ++markCount;
            markSize += std::max<std::int64_t>(model.size(r), 0);
        }
    }
    s.MarkCount = markCount;
    s.MarkSize = markSize;

    // Ranges are clamped to the model's rows, since a range can reach past n - 1, and sorted by
    // top, so overlaps can be skipped with one cursor.
    std::vector<std::pair<int, int>> ranges;
    ranges.reserve(static_cast<std::size_t>(selection.size()));
    for (const QItemSelectionRange& range : selection) {
        const int top = std::max(range.top(), 0);
        const int bottom = std::min(range.bottom(), n - 1);
        if (top <= bottom)
            ranges.emplace_back(top, bottom);
    }
    std::sort(ranges.begin(), ranges.end());
    int next = 0; // rows before next are counted already
    for (const auto& [top, bottom] : ranges) {
        // Starting at max(top, next) skips rows an earlier range counted already. Ranges (2,5) and
        // (4,8) count rows 2..5 and then 6..8, seven rows in all. A range (3,4) lying inside (1,9)
        // counts nothing.
        for (int r = std::max(top, next); r <= bottom; ++r) {
            ++s.SelCount;
            s.SelSize += std::max<std::int64_t>(model.size(r), 0);
        }
        next = std::max(next, bottom + 1);
    }
    return s;
}

QString StatusSizeText(std::int64_t bytes)
{
    const QString text = FormatSize(bytes);
    if (!text.isEmpty())
        return text;
    // Fallback when FormatSize gives no text: gigabytes with two decimals and no group separator,
    // so 2^41 bytes reads "2048.00 GB", written with the default locale's decimal mark.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(double(bytes) / (1024.0 * 1024.0 * 1024.0), 'f', 2) +
           QStringLiteral(" GB");
}

QString FilesAndSizeText(std::int64_t count, std::int64_t bytes)
{
    const QString files = count == 1 ? QStringLiteral("file") : LoadResStringOr(3029);
    return QString::number(count) + QLatin1Char(' ') + files + QLatin1Char(' ') + LoadResStringOr(4007)
           + StatusSizeText(bytes) + LoadResStringOr(4008);
}

QString SelStatusText(const SelStats& stats, int rowCount)
{
    // "1 file", "0 files", "2 files".
    const auto files = [](qint64 n) {
        return QString::number(n) + QLatin1Char(' ')
               + (n == 1 ? LoadResStringOr(3040, QStringLiteral("file")) : LoadResStringOr(3029));
    };
    const QString open = LoadResStringOr(4007);
    const QString close = LoadResStringOr(4008);
    const QString space = QStringLiteral(" ");
    return files(stats.MarkCount) + space + open + StatusSizeText(stats.MarkSize) + close +
           LoadResStringOr(1060) + files(stats.SelCount) + space + open +
           StatusSizeText(stats.SelSize) + close + LoadResStringOr(1061) + files(rowCount) +
           LoadResStringOr(4001);
}
