#pragma once
#include <cstddef>
#include <cstring>
#include "devvalue/Readers.h"

// Dates and times in device answers and in the names of device files, read as the system's
// scans read them (scanf patterns of %d fields), and only dates the calendar has.
namespace devvalue {

// The scanf reading of `text` by a pattern of %d and %c conversions (a width may follow the
// "%", "%04d" is a width of 4), white space (any run of blanks in the text, none too) and other
// characters (each matched as it is). A %d field skips blanks, takes a sign and digits, within
// its width when it has one, and holds what strtol gives cut to an int; %c takes one character
// as it is. Returns how many fields were read before the pattern stopped matching; `out`
// receives them in order (at most `most`). Whatever follows the pattern is not looked at.
inline int Scan(const char* text, const char* pattern, int* out, int most) {
    if (!text || !pattern) return 0;
    const char* p = text;
    int got = 0;
    for (const char* f = pattern; *f;) {
        if (detail::Space(*f)) {
            while (detail::Space(*f)) ++f;
            while (detail::Space(*p)) ++p;
            continue;
        }
        if (*f != '%') {
            if (*p != *f) return got;
            ++p, ++f;
            continue;
        }
        ++f;
        size_t width = 0;
        while (*f >= '0' && *f <= '9') width = width * 10 + (size_t)(*f++ - '0');
        const char conv = *f ? *f++ : '\0';
        if (conv == 'c') {
            if (!*p) return got;
            if (got < most) out[got] = (unsigned char)*p;
            ++p, ++got;
            continue;
        }
        if (conv != 'd') return got;
        while (detail::Space(*p)) ++p;
        const size_t room = width ? width : (size_t)-1;
        const char* start = p;
        size_t used = 0;
        if (used < room && (*p == '+' || *p == '-')) ++p, ++used;
        const char* digits = p;
        while (used < room && *p >= '0' && *p <= '9') ++p, ++used;
        if (p == digits) return got;
        const Reading r = Atoi(start, (size_t)(p - start));
        if (got < most) out[got] = r.value;
        ++got;
    }
    return got;
}

// A date and time as devices write it.
struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Whether the calendar has that moment: months 1 to 12, the days the month has (29 February in
// leap years), 00:00:00 to 23:59:59, years 1970 to 2100.
inline bool OnCalendar(const DateTime& t) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    return t.year >= 1970 && t.year <= 2100 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0) && t.hour >= 0 && t.hour <= 23 &&
           t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// The times of answers (a file list's begin and end, a build time): the scan
// "%4d-%02d-%02d %02d:%02d:%02d" (a zone or anything else after the seconds is not read), and a
// moment the calendar has.
inline bool ReadTime(const char* text, DateTime* out) {
    int v[6] = {};
    if (Scan(text, "%4d-%02d-%02d %02d:%02d:%02d", v, 6) != 6) return false;
    const DateTime t{v[0], v[1], v[2], v[3], v[4], v[5]};
    if (!OnCalendar(t)) return false;
    if (out) *out = t;
    return true;
}

// A recording's file name as devices name them: "/ide<disk letter><disk>/<date>/<channel
// directory>/<begin>-<end>", the date "%04d-%02d-%02d", the times "%02d.%02d.%02d"; or, for an
// SD card, "/mnt/sd<letter>/<date>/<channel directory>/..." (no times read from it). The channel
// directory counts from 1.
struct FileNameTimes {
    bool hasDay = false;    // the date and the channel directory were read
    bool hasTimes = false;  // begin and end too (disk names only)
    DateTime begin, end;    // the date with each time
    int channelDir = 0;
};
inline FileNameTimes ReadFileName(const char* name) {
    FileNameTimes r;
    if (!name) return r;
    int v[12] = {};
    if (std::strncmp(name, "/ide", 4) == 0) {
        const int n = Scan(name, "/ide%c%d/%04d-%02d-%02d/%03d/%02d.%02d.%02d-%02d.%02d.%02d", v, 12);
        if (n < 6) return r;
        r.hasDay = true;
        r.channelDir = v[5];
        r.begin = r.end = DateTime{v[2], v[3], v[4], 0, 0, 0};
        if (n == 12) {
            r.begin.hour = v[6], r.begin.minute = v[7], r.begin.second = v[8];
            r.end.hour = v[9], r.end.minute = v[10], r.end.second = v[11];
            r.hasTimes = OnCalendar(r.begin) && OnCalendar(r.end);
        }
    } else if (std::strncmp(name, "/mnt", 4) == 0) {
        if (Scan(name, "/mnt/sd%c/%04d-%02d-%02d/%03d", v, 5) != 5) return r;
        r.hasDay = true;
        r.channelDir = v[4];
        r.begin = r.end = DateTime{v[1], v[2], v[3], 0, 0, 0};
    }
    return r;
}

// A picture file of the device's record pictures: 23 characters ending in ".jpg" that begin
// with the moment scanned as "%d-%d-%d-%d-%d-%d", one the calendar has.
inline bool ReadPictureName(const char* name, DateTime* out) {
    if (!name) return false;
    const size_t n = std::strlen(name);
    if (n != 23 || std::strcmp(name + 19, ".jpg") != 0) return false;
    int v[6] = {};
    if (Scan(name, "%d-%d-%d-%d-%d-%d", v, 6) != 6) return false;
    const DateTime t{v[0], v[1], v[2], v[3], v[4], v[5]};
    if (!OnCalendar(t)) return false;
    if (out) *out = t;
    return true;
}

} // namespace devvalue
