/*
 * Keeps one process-wide progress state and turns it into text. BeginProgress clears the tag, sets
 * the message template and records the start time; ProgressLine fills "[value]" and appends the
 * elapsed time. ElapsedText shows 3725 seconds as "01:02:05".
 */
#include "search/progress.h"

#include <cmath>

ProgressState& progress()
{
    static ProgressState state;
    return state;
}

void BeginProgress(const QString& message)
{
    ProgressState& p = progress();
    p.Tag.clear();
    p.ProgressMsg = message;
    p.SrchStartTime.store(std::chrono::steady_clock::now());
}

QString ElapsedText(std::chrono::steady_clock::duration elapsed)
{
    using namespace std::chrono;
    long long secs = duration_cast<seconds>(elapsed).count();
    if (secs < 0)
        secs = 0;
    const long long h = (secs / 3600) % 24, m = (secs / 60) % 60, s = secs % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

QString ProgressLine(const QString& templ, const QString& tag,
                     std::chrono::steady_clock::duration elapsed)
{
    QString line = templ;
    line.replace(QStringLiteral("[value]"), tag, Qt::CaseSensitive);
    return line + QStringLiteral(" - ") + ElapsedText(elapsed) + QStringLiteral(" elapsed.");
}

// Gives a percentage truncated toward zero: 3 of 8 gives 37. There is no value without a count,
// for a total of 0, or when the share is not finite or lies outside 0..100.
std::optional<int> ProgressBarValue(std::optional<std::int64_t> count, std::int64_t total)
{
    if (!count || total == 0)
        return std::nullopt;
    const float share = float(*count) / float(total) * 100.0f;
    if (!std::isfinite(share) || share < 0.0f || share > 100.0f)
        return std::nullopt;
    return int(share);
}
