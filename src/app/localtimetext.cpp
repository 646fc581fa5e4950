/*
 * Formats seconds since the epoch as "yyyy/MM/dd hh:mm:ss" local texts and reads them back using
 * integer calendar arithmetic. QDateTime is asked for the zone offset once per hour, and the
 * answer is cached in two hash maps, one keyed by UTC hour and one by local hour. Each method
 * tries the cached offset first and falls back to QDateTime or DateText when the hour holds an
 * offset change. The caches gain one entry per distinct hour met and are never cleared.
 */
#include "app/localtimetext.h"

#include "results/rowtext.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

// Division rounding toward minus infinity, so negative seconds land in the earlier hour or day:
// floorDiv(-1, 3600) is 0 from C++ division, then lowered to -1 because the remainder is nonzero
// and the signs differ.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March so the leap day ends a year; 146097 is the days in 400
    // Gregorian years: (1970,1,1) gives year 1969, era 4, yoe 369, doy 306, doe 135080, and 4 ×
    // 146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    // The inverse of daysFromCivil on the same March-based years; at the end January and February
    // move the year up by one.
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

QDateTime wallClock(std::int64_t local)
{
    std::int64_t y;
    unsigned m, d;
    const std::int64_t days = floorDiv(local, kDay);
    civilFromDays(days, y, m, d);
    const std::int64_t s = local - days * kDay;
    return QDateTime(QDate(int(y), int(m), int(d)), QTime(int(s / 3600), int(s / 60 % 60), int(s % 60)));
}

void put2(char* p, unsigned v)
{
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}

} // namespace

bool LocalTimeText::utcHourOffset(std::int64_t secs, int& offset)
{
    const std::int64_t hour = floorDiv(secs, kHour);
    auto it = m_byUtcHour.constFind(hour);
    if (it == m_byUtcHour.constEnd()) {
        // The offset is looked up at the hour's first and last second; when they differ the hour
        // is stored as kChanging, so later calls go the exact way.
        const int a = QDateTime::fromSecsSinceEpoch(hour * kHour).offsetFromUtc();
        const int b = QDateTime::fromSecsSinceEpoch(hour * kHour + kHour - 1).offsetFromUtc();
        it = m_byUtcHour.insert(hour, a == b ? a : kChanging);
    }
    offset = *it;
    return offset != kChanging;
}

bool LocalTimeText::localHourOffset(std::int64_t local, int& offset)
{
    const std::int64_t hour = floorDiv(local, kHour);
    auto it = m_byLocalHour.constFind(hour);
    if (it == m_byLocalHour.constEnd()) {
        // The hour maps onto one stretch of moments when the offset at its start holds for
        // the whole stretch (no skipped or repeated time in it).
        const QDateTime a = wallClock(hour * kHour);
        int v = kChanging;
        if (a.isValid()) {
            const int off = a.offsetFromUtc();
            // The UTC moment the local hour starts at if the offset holds: with an offset of 3600,
            // local 10:00 is UTC 09:00, and that UTC hour must show the same offset at both ends.
            const std::int64_t first = hour * kHour - off;
            if (QDateTime::fromSecsSinceEpoch(first).offsetFromUtc() == off
                && QDateTime::fromSecsSinceEpoch(first + kHour - 1).offsetFromUtc() == off)
                v = off;
        }
        it = m_byLocalHour.insert(hour, v);
    }
    offset = *it;
    return offset != kChanging;
}

std::int64_t LocalTimeText::localSecs(std::int64_t secs)
{
    int off = 0;
    if (utcHourOffset(secs, off))
        return secs + off;
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(secs);
    return secs + dt.offsetFromUtc();
}

std::int64_t LocalTimeText::fromLocalSecs(std::int64_t local)
{
    int off = 0;
    if (localHourOffset(local, off))
        return local - off;
    return wallClock(local).toSecsSinceEpoch();
}

void LocalTimeText::append(QByteArray& out, std::int64_t secs)
{
    if (secs == kNoDate)
        return;
    int off = 0;
    if (utcHourOffset(secs, off)) {
        const std::int64_t local = secs + off;
        const std::int64_t days = floorDiv(local, kDay);
        std::int64_t y;
        unsigned m, d;
        civilFromDays(days, y, m, d);
        // Only four-digit years fit the fixed 19 bytes; other years, and hours with a change, are
        // left to DateText.
        if (y >= 1000 && y <= 9999) {
            const unsigned s = unsigned(local - days * kDay);
            char buf[19];
            put2(buf, unsigned(y / 100));
            put2(buf + 2, unsigned(y % 100));
            buf[4] = '/';
            put2(buf + 5, m);
            buf[7] = '/';
            put2(buf + 8, d);
            buf[10] = ' ';
            put2(buf + 11, s / 3600);
            buf[13] = ':';
            put2(buf + 14, s / 60 % 60);
            buf[16] = ':';
            put2(buf + 17, s % 60);
            out.append(buf, 19);
            return;
        }
    }
    out.append(DateText(secs).toUtf8());
}

bool LocalTimeText::parseLocalSecs(QByteArrayView t, std::int64_t& local)
{
    if (t.size() != 19 || t[4] != '/' || t[7] != '/' || t[10] != ' ' || t[13] != ':'
        || t[16] != ':')
        return false;
    auto num = [&t](int from, int len, unsigned& v) {
        v = 0;
        for (int i = from; i < from + len; ++i) {
            const char c = t[i];
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + unsigned(c - '0');
        }
        return true;
    };
    unsigned y, mo, d, h, mi, s;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi)
        || !num(17, 2, s))
        return false;
    // QDate::isValid rejects a month outside 1..12 and a day the month lacks, leap years included.
    if (!QDate::isValid(int(y), int(mo), int(d)) || h > 23 || mi > 59 || s > 59)
        return false;
    // Plain wall-clock arithmetic with no zone: day 1 at 01:00:00 gives 86400 + 3600 = 90000.
    local = daysFromCivil(y, mo, d) * kDay + h * 3600 + mi * 60 + s;
    return true;
}
