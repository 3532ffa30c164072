#include "TeskSDK/TeskEnvSecret.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The original environment block as the kernel shows it: fields 50 and 51 (env_start,
// env_end) of /proc/self/stat. The fields after the command name are counted from its closing
// parenthesis, since the name itself may hold spaces and parentheses.
bool OriginalBlock(char** begin, char** end) {
    FILE* f = std::fopen("/proc/self/stat", "re");
    if (!f) return false;
    char buf[2048];
    const size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    if (!p) return false;
    p++;
    unsigned long long start = 0, stop = 0;
    for (int field = 3; field <= 51 && *p; field++) {
        while (*p == ' ') p++;
        char* after = nullptr;
        const unsigned long long v = std::strtoull(p, &after, 10);
        if (field == 50) start = v;
        if (field == 51) stop = v;
        while (*p && *p != ' ') p++;
    }
    if (start == 0 || stop <= start) return false;
    *begin = reinterpret_cast<char*>(start);
    *end = reinterpret_cast<char*>(stop);
    return true;
}

// Overwrites every "name=value" entry of the original block with NUL bytes.
void WipeOriginal(const char* name, size_t nameLen) {
    char* p = nullptr;
    char* end = nullptr;
    if (!OriginalBlock(&p, &end)) return;
    while (p < end) {
        size_t len = 0;
        while (p + len < end && p[len]) len++;
        if (len > nameLen && std::memcmp(p, name, nameLen) == 0 && p[nameLen] == '=') explicit_bzero(p, len);
        p += len + 1;
    }
}

} // namespace

extern "C" char* TESK_TakeEnvSecret(const char* name) {
    if (!name || !*name || std::strchr(name, '=')) return nullptr;
    const char* v = std::getenv(name);
    char* copy = v ? strdup(v) : nullptr;
    ::unsetenv(name);
    WipeOriginal(name, std::strlen(name));
    return copy;
}

extern "C" void TESK_FreeEnvSecret(char* secret) {
    if (!secret) return;
    explicit_bzero(secret, std::strlen(secret));
    std::free(secret);
}
