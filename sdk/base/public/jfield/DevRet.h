#pragma once
#include <cjson/cJSON.h>
#include <climits>
#include <cmath>
#include <cstdlib>

// "Ret" of a device's reply, the one reader for the SDK's network layer, its reply rule and the
// application (which gets some replies' texts whole): the member "Ret" in any letter case (as
// the JSON field model finds members), a whole JSON number or a text of an optional sign and
// decimal digits (blanks or tabs around them), within 32 bits. Anything else is no "Ret".
namespace devret {

inline bool ReadRet(const cJSON* root, int* ret) {
    const cJSON* item = cJSON_IsObject(root) ? cJSON_GetObjectItem(root, "Ret") : nullptr;
    if (cJSON_IsNumber(item)) {
        const double d = item->valuedouble;
        if (!std::isfinite(d) || d != std::trunc(d) || d < (double)INT_MIN || d > (double)INT_MAX) return false;
        if (ret) *ret = (int)d;
        return true;
    }
    if (!cJSON_IsString(item) || !item->valuestring) return false;
    const char* s = item->valuestring;
    while (*s == ' ' || *s == '\t') ++s;
    const char* b = s;
    if (*s == '-' || *s == '+') ++s;
    if (*s < '0' || *s > '9') return false;
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > (long long)INT_MAX + 1) return false;
    }
    while (*s == ' ' || *s == '\t') ++s;
    if (*s) return false;
    if (*b == '-') v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    if (ret) *ret = (int)v;
    return true;
}

} // namespace devret
