#include "base/OSUtil.h"
#include <cstdio>
#include <cstring>
#include <ctime>

namespace OS {

char* StrSafeCopy(char* dst, const char* src, int size) {
    if (!dst || size <= 0) return dst;
    if (!src) src = "";
    size_t n = std::strlen(src);
    if (n > (size_t)size - 1) n = (size_t)size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
    return dst;
}

char* ToTimeStrMs(uint64_t ms, char* out, int size) {
    time_t t = (time_t)(ms / 1000);
    struct tm tmv;
    localtime_r(&t, &tmv);
    std::snprintf(out, (size_t)size, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tmv.tm_year + 1900,
                  tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, (int)(ms % 1000));
    return out;
}

} // namespace OS
