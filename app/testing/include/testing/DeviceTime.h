#pragma once
// A second since 1970 as a device's request names it ("2026-12-17 10:01:02", local time).
#include <cstdio>
#include <ctime>
#include <string>

namespace devicetime {

inline std::string TimeText(time_t t) {
    struct tm lt;
    localtime_r(&t, &lt);
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                  lt.tm_hour, lt.tm_min, lt.tm_sec);
    return b;
}

} // namespace devicetime
