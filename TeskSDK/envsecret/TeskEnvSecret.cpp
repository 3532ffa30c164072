#include "TeskSDK/TeskEnvSecret.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <climits>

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

// The longest secret read from a descriptor, and how long its writer may take to close it: a
// launcher writes the few bytes at once, so a writer that never closes is a fault, not a wait.
constexpr size_t kMaxFdSecret = 4096;
constexpr int kFdWaitMs = 10000;

// Reads the whole secret from fd (until end of file) and closes it; null when fd is not an open
// descriptor, the text is too long or holds a NUL, or the writer did not close in time. One
// trailing newline (as `echo` adds) is dropped.
char* ReadSecretFd(int fd) {
    std::string got;
    char buf[256];
    bool ok = false;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        const int pr = ::poll(&p, 1, kFdWaitMs);
        if (pr < 0 && errno == EINTR) continue;
        if (pr <= 0 || (p.revents & POLLNVAL)) break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (n == 0) {
            ok = true;
            break;
        }
        got.append(buf, (size_t)n);
        if (got.size() > kMaxFdSecret) break;
    }
    explicit_bzero(buf, sizeof buf);
    ::close(fd);
    if (!got.empty() && got.back() == '\n') got.pop_back();
    char* copy = nullptr;
    if (ok && got.find('\0') == std::string::npos) copy = strdup(got.c_str());
    if (!got.empty()) explicit_bzero(got.data(), got.size());
    return copy;
}

// The descriptor number in NAME_FD (3 and above: never standard input, output or error).
int SecretFd(const char* fdName) {
    const char* v = std::getenv(fdName);
    if (!v || !*v) return -1;
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(v, &end, 10);
    if (errno || *end || fd < 3 || fd > INT_MAX) return -1;
    return (int)fd;
}

} // namespace

extern "C" char* TESK_TakeEnvSecret(const char* name) {
    if (!name || !*name || std::strchr(name, '=')) return nullptr;
    const char* v = std::getenv(name);
    char* copy = v ? strdup(v) : nullptr;
    ::unsetenv(name);
    WipeOriginal(name, std::strlen(name));
    const std::string fdName = std::string(name) + "_FD";
    const int fd = SecretFd(fdName.c_str());
    ::unsetenv(fdName.c_str());
    if (fd >= 0) {
        char* fromFd = ReadSecretFd(fd);
        if (!copy) copy = fromFd;
        else TESK_FreeEnvSecret(fromFd);
    }
    return copy;
}

extern "C" void TESK_FreeEnvSecret(char* secret) {
    if (!secret) return;
    explicit_bzero(secret, std::strlen(secret));
    std::free(secret);
}
