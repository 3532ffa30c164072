/*
 * Converts between local calendar fields and seconds since the epoch, with the C library and the
 * machine's time zone. Both directions go through one helper each, which keeps the offsets of
 * struct tm in step.
 */
#include "shell/SystemTime.h"
#include <ctime>

namespace SystemTime {

static int64_t LocalToTime(int y, int mo, int d, int h, int mi, int s) {
    struct tm tmv {};
    tmv.tm_year = y - 1900;
    // Months count from 0 and years from 1900 here, so March 2024 is stored as 2 and 124.
    tmv.tm_mon = mo - 1;
    tmv.tm_mday = d;
    tmv.tm_hour = h;
    tmv.tm_min = mi;
    tmv.tm_sec = s;
    tmv.tm_isdst = -1;  // the flag of that moment, not of now
    // Fields out of range are carried over by mktime, so 32 January becomes 1 February.
    return int64_t(mktime(&tmv));
}

int64_t SystemTimeToTime(const SDK_SYSTEM_TIME& t) {
    return LocalToTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

static struct tm Local(int64_t t) {
    struct tm tmv {};
    const time_t tt = time_t(t);
    localtime_r(&tt, &tmv);
    return tmv;
}

void TimeToFindTime(int64_t t, SDVRTime6* out) {
    if (!out) return;
    const struct tm l = Local(t);
    *out = SDVRTime6{l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour, l.tm_min, l.tm_sec};
}

void TimeToSystemTime(int64_t t, SDK_SYSTEM_TIME* out) {
    if (!out) return;
    const struct tm l = Local(t);
    *out = SDK_SYSTEM_TIME{l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_wday, l.tm_hour, l.tm_min, l.tm_sec, 0};
}

int64_t LocalMidnight(int year, int month, int day) {
    return LocalToTime(year, month, day, 0, 0, 0);
}

}  // namespace SystemTime
