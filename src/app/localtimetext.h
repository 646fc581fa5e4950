#pragma once
// Fast local-time texts for a million result rows: the "yyyy/MM/dd hh:mm:ss" texts of
// DateText and their reading back, with the local time zone's offset looked up once per hour
// instead of once per row. An hour in which the offset changes (a daylight-saving switch) and a
// year outside 1000..9999 go the slow, exact way, so the results always equal DateText and
// QDateTime's own reading.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>

class LocalTimeText {
public:
    // Appends DateText(secs) as UTF-8 to out (nothing for kNoDate).
    void append(QByteArray& out, std::int64_t secs);
    // The local wall-clock time of secs as seconds counted from 1970-01-01 00:00:00 of the
    // same wall clock ("local seconds").
    std::int64_t localSecs(std::int64_t secs);
    // The moment whose local time is the given local seconds; for a wall-clock time that occurs
    // twice, one of the two; for one that is skipped, the moment QDateTime gives.
    std::int64_t fromLocalSecs(std::int64_t local);

    // Reads "yyyy/MM/dd hh:mm:ss" (exactly, digits and separators in place, a real date and a
    // time of day) into local seconds. False for anything else.
    static bool parseLocalSecs(QByteArrayView text, std::int64_t& local);

private:
    // Offset of local time from UTC during the UTC hour of secs; false when it changes in it.
    bool utcHourOffset(std::int64_t secs, int& offset);
    bool localHourOffset(std::int64_t local, int& offset);

    static constexpr int kChanging = INT32_MIN;
    QHash<std::int64_t, int> m_byUtcHour;
    QHash<std::int64_t, int> m_byLocalHour;
};
