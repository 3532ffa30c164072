/*
 * Gathers helpers for C strings, fixed-width fields, local time and files, which other SDK code
 * calls through namespace OS. Text helpers work on plain char pointers and report a null or
 * oversized input through their return value. The writers that work on a descriptor share
 * WriteAll, which finishes short writes, and they create files that only the owner may read.
 * WriteFileAtomic goes further: it fills a temporary file beside the target, syncs it and renames
 * it into place.
 */
#include "base/OSUtil.h"
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "base/XClock.h"

namespace OS {

// Returns 0 when src fits, 1 when it was cut and -1 without a usable destination. The unused rest
// of dst is filled with zeros, so size must be the real capacity even for a short text. With size
// 4, "abc" returns 0, while "abcd" is stored as "abc" and returns 1.
int StrSafeCopy(char* dst, const char* src, int size) {
    if (!dst || size < 1) return -1;
    if (!src) {
        std::memset(dst, 0, (size_t)size);
        return 0;
    }
    size_t n = strnlen(src, (size_t)size);
    if (n >= (size_t)size) {
        std::memcpy(dst, src, (size_t)size - 1);
        dst[size - 1] = 0;
        return 1;
    }
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, (size_t)size - n);
    return 0;
}

// A field may use its full width without a terminator, so the length is bounded by size and not
// left to strlen.
std::string FieldText(const char* field, size_t size) {
    if (!field) return std::string();
    return std::string(field, strnlen(field, size));
}

// Counterpart of FieldText: text of exactly size bytes is accepted and leaves no terminator, so
// strlen must not be used on the field. Longer text returns -1 with the field already zeroed,
// never a cut copy. Null text clears the field and returns 0.
int FieldCopy(char* field, size_t size, const char* text) {
    if (!field) return -1;
    std::memset(field, 0, size);
    const size_t n = text ? std::strlen(text) : 0;
    if (n > size) return -1;
    if (n) std::memcpy(field, text, n);
    return 0;
}

char* ToTimeStrMs(uint64_t ms, char* out, int size) {
    time_t t = (time_t)(ms / 1000);
    struct tm tmv;
    localtime_r(&t, &tmv);
    std::snprintf(out, (size_t)size, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tmv.tm_year + 1900,
                  tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, (int)(ms % 1000));
    return out;
}

// Unlike the overload above, 0 stands for the current time and a dash precedes the milliseconds.
// buf must hold 24 bytes: 23 characters and the terminator.
char* ToTimeStrMs(char* buf, uint64_t ms) {
    if (!buf) return buf;
    if (ms == 0) ms = XBASIC::NowMs();
    time_t t = (time_t)(ms / 1000);
    struct tm tmv;
    localtime_r(&t, &tmv);
    char tmp[80];
    std::snprintf(tmp, sizeof tmp, "%04d-%02d-%02d %02d:%02d:%02d-%03d", tmv.tm_year + 1900,
                  tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, (int)(ms % 1000));
    StrSafeCopy(buf, tmp, 24);
    return buf;
}

// ---- StrArray ----

StrArray::StrArray() : m_count(0), m_text(nullptr) { std::memset(m_parts, 0, sizeof m_parts); }

// Delegating first gives Split a null m_text, which it can delete.
StrArray::StrArray(const char* text, const char* sep) : StrArray() { Split(text, sep); }

StrArray::~StrArray() { delete[] m_text; }

// Copies text once and cuts the copy in place, so the parts point into m_text and die at the next
// Split or with the array. For the same reason text must not be one of this array's own parts.
// Splitting "a,,b," at "," gives "a", "" and "b": an empty part before a separator counts, an
// empty tail does not. Whatever follows the first MAX_PARTS parts is dropped.
int StrArray::Split(const char* text, const char* sep) {
    delete[] m_text;
    m_text = nullptr;
    m_count = 0;
    std::memset(m_parts, 0, sizeof m_parts);
    if (!text || !*text || !sep || !*sep) return 0;
    size_t n = std::strlen(text), sl = std::strlen(sep);
    m_text = new char[n + 1];
    std::memcpy(m_text, text, n + 1);
    char* p = m_text;
    while (m_count < MAX_PARTS) {
        char* hit = std::strstr(p, sep);
        if (!hit) break;
        *hit = 0;
        m_parts[m_count++] = p;
        p = hit + sl;
    }
    if (*p && m_count < MAX_PARTS) m_parts[m_count++] = p;
    return m_count;
}

const char* StrArray::GetAt(int i) const { return (i >= 0 && i < m_count) ? m_parts[i] : nullptr; }

// ---- text ----

bool StartWith(const char* text, const char* prefix) {
    // Null text matches nothing, not even a null prefix; a null prefix matches like an empty one.
    if (!text) return false;
    if (!prefix) return true;
    size_t pl = std::strlen(prefix);
    return std::strlen(text) >= pl && std::memcmp(text, prefix, pl) == 0;
}

bool EndWith(const char* text, const char* suffix) {
    if (!text) return false;
    if (!suffix) return true;
    size_t tl = std::strlen(text), sl = std::strlen(suffix);
    return tl >= sl && std::memcmp(text + tl - sl, suffix, sl) == 0;
}

// Returns the start of the next line, or null when no line break is left. "\r\n" counts as one
// break. After a final break the result points at an empty string, so a loop must test for both
// ends.
const char* NextLine(const char* text) {
    if (!text) return nullptr;
    const char* p = text + std::strcspn(text, "\r\n");
    if (!*p) return nullptr;
    if (p[0] == '\r' && p[1] == '\n') return p + 2;
    return p + 1;
}

namespace {
// Only A to Z are folded, whatever the locale; bytes above 127 must match exactly.
inline int FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
} // namespace

// The whole match must lie within the first n bytes; n of 0 or less searches all of text. Looking
// for "host" in "xxHost" fails with n 5 and finds offset 2 with n 6.
const char* StrStrNoCase(const char* text, const char* name, int n) {
    if (!text || !name) return nullptr;
    size_t tl = std::strlen(text), nl = std::strlen(name);
    size_t limit = (n <= 0 || (size_t)n >= tl) ? tl : (size_t)n;
    if (limit < nl) return nullptr;
    for (size_t i = 0; i + nl <= limit; ++i) {
        size_t k = 0;
        while (k < nl && FoldAscii((unsigned char)text[i + k]) == FoldAscii((unsigned char)name[k])) ++k;
        if (k == nl) return text + i;
    }
    return nullptr;
}

// Tests equality and cannot be used for sorting: texts of different length give -1 whichever comes
// first. At equal length the result is the difference of the first unequal bytes, taken before
// case folding.
int StrCmpNoCase(const char* a, const char* b) {
    if (!a || !b) return (a == b) ? 0 : -1;
    size_t al = std::strlen(a), bl = std::strlen(b);
    if (al != bl) return -1;
    for (size_t i = 0; i < al; ++i) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x == y) continue;
        if (IsAsciiLetter(x) && IsAsciiLetter(y) && FoldAscii(x) == FoldAscii(y)) continue;
        return (int)x - (int)y;
    }
    return 0;
}

// Works in place, which is possible because w never overtakes r. A run of several backslashes
// shrinks to one and the letter behind it stays: a, two backslashes, n becomes a, one backslash,
// n, with no line feed.
char* UnescapeStr(char* text) {
    if (!text) return text;
    size_t r = 0, w = 0;
    while (text[r]) {
        char c = text[r];
        if (c != '\\') {
            text[w++] = c;
            ++r;
            continue;
        }
        char nx = text[r + 1];
        if ((nx == 'n' || nx == 't') && r > 0 && text[r - 1] != '\\') {
            text[w++] = nx == 'n' ? '\n' : '\t';
            r += 2;
            continue;
        }
        text[w++] = '\\';
        while (text[r] == '\\') ++r;
    }
    text[w] = 0;
    return text;
}

// An empty from is refused because it would match at every position without end.
int ReplaceAll(std::string& s, const char* from, const char* to) {
    if (!from || !*from) return -1;
    if (!to) to = "";
    size_t fl = std::strlen(from), tl = std::strlen(to), pos = 0;
    while ((pos = s.find(from, pos, fl)) != std::string::npos) {
        s.replace(pos, fl, to, tl);
        // Resuming behind the inserted text lets a replacement contain from: "a" can become "aa"
        // without looping.
        pos += tl;
    }
    return 0;
}

namespace {
bool WriteAll(int fd, const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t r = ::write(fd, p, len);
        if (r < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as failure, otherwise the loop could spin.
        if (r <= 0) return false;
        p += r;
        len -= (size_t)r;
    }
    return true;
}
} // namespace

// With no data the file is still created and 0 returned.
int AppendFile(const char* path, const void* data, int len) {
    if (!path) return -1;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    bool ok = (len <= 0 || !data) ? true : WriteAll(fd, data, (size_t)len);
    ::close(fd);
    return ok ? 0 : -1;
}

// ---- time ----

time_t ToTimeT(const SDateTime& dt) {
    time_t now = (time_t)(XBASIC::NowMs() / 1000);
    struct tm tmv;
    localtime_r(&now, &tmv);
    // struct tm counts years from 1900 and months from 0, so year 2000, month 3 becomes 100 and 2.
    tmv.tm_year = dt.year - 1900;
    tmv.tm_mon = dt.month - 1;
    tmv.tm_mday = dt.day;
    tmv.tm_hour = dt.hour;
    tmv.tm_min = dt.minute;
    tmv.tm_sec = dt.second;
    return mktime(&tmv);
}

int ToSystemTime(time_t t, SDateTime& out) {
    struct tm tmv;
    localtime_r(&t, &tmv);
    out.year = tmv.tm_year + 1900;
    out.month = tmv.tm_mon + 1;
    out.day = tmv.tm_mday;
    out.hour = tmv.tm_hour;
    out.minute = tmv.tm_min;
    out.second = tmv.tm_sec;
    return 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// fmt is a printf format, not a strftime one. It receives year, month, day, hour, minute and
// second in that order and may use fewer, as "%04d%02d" does.
char* FormatTime(time_t t, char* buf, int size, const char* fmt) {
    if (!buf || size <= 0) return buf;
    if (!fmt) {
        buf[0] = 0;
        return buf;
    }
    SDateTime d;
    ToSystemTime(t, d);
    std::snprintf(buf, (size_t)size, fmt, d.year, d.month, d.day, d.hour, d.minute, d.second);
    return buf;
}

// buf must have room for 64 bytes.
char* FormatTime(time_t t, char* buf, const char* fmt) { return FormatTime(t, buf, 64, fmt); }
#pragma GCC diagnostic pop

// ---- files ----

int GetCPUCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : (int)n;
}

void AtomicSet(std::atomic<int64_t>& counter, int value) { counter.store(value); }

// An empty file gives 0 and one that cannot be opened gives -1.
long GetFileSize(const char* path) {
    if (!path) return -1;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    long r = (fstat(fd, &st) == 0) ? (long)st.st_size : -1;
    ::close(fd);
    return r;
}

// Creates only directories that are followed by a slash: "/a/b/log.txt" makes /a and /a/b and
// leaves log.txt alone. Results of mkdir are ignored, as existing directories fail too, so 0 does
// not prove that the path exists.
int MakeDirs(const char* path) {
    if (!path || !*path) return -1;
    char buf[260];
    StrSafeCopy(buf, path, sizeof buf);
    for (char* p = buf + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = 0;
        ::mkdir(buf, 0700);
        *p = '/';
    }
    return 0;
}

SZString GetFileName(const char* path) {
    if (!path) return SZString("");
    const char* a = std::strrchr(path, '/');
    const char* b = std::strrchr(path, '\\');
    const char* p = a > b ? a : b;
    return SZString(p ? p + 1 : path);
}

// On success the caller owns *out and frees it with delete[]. Five zero bytes follow the content,
// so text can be used as a C string. A missing, empty, non-regular or larger than 524288000 byte
// file returns 0 with *out null.
long ReadFile(const char* path, char** out) {
    if (out) *out = nullptr;
    if (!path || !out) return 0;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1 || st.st_size > 524288000) {
        ::close(fd);
        return 0;
    }
    size_t size = (size_t)st.st_size;
    char* buf = new char[size + 5];
    size_t got = 0;
    while (got < size) {
        ssize_t r = ::read(fd, buf + got, size - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += (size_t)r;
    }
    ::close(fd);
    if (got == 0) {
        delete[] buf;
        return 0;
    }
    std::memset(buf + got, 0, size + 5 - got);
    *out = buf;
    return (long)got;
}

// A length of 0 or less means that data is a terminated string. The old content is gone once open
// succeeds.
int WriteFile(const char* path, const void* data, int length) {
    if (!data) return -1;
    if (!path) return 0;
    size_t len = length > 0 ? (size_t)length : std::strlen(static_cast<const char*>(data));
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    bool ok = WriteAll(fd, data, len);
    ::close(fd);
    return ok ? (int)len : 0;
}

namespace {
// A new file beside path, opened for writing only if no file had its name (as mkstemp does,
// but through open(): the thread checker follows descriptors that open() makes and lost track
// of mkstemp's, taking a reused number for a race with its last owner).
int CreateUniqueBeside(const std::string& path, std::string* name) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; attempt++) {
        char suffix[64];
        // A name left by an earlier process with this number is skipped by O_EXCL.
        std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", (int)::getpid(), serial.fetch_add(1));
        *name = path + suffix;
        int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Only a taken name is worth another try; other errors would repeat.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}
} // namespace

// Readers of path find the old content or the complete new one. The temporary file shares the
// directory because rename cannot cross file systems.
int WriteFileAtomic(const char* path, const void* data, size_t length) {
    if (!path || !*path || (!data && length)) return -1;
    std::string tmp;
    int fd = CreateUniqueBeside(path, &tmp);
    if (fd < 0) return -1;
    bool ok = ::fchmod(fd, 0600) == 0 && (length == 0 || WriteAll(fd, data, length)) &&
              ::fsync(fd) == 0;
    // close comes first in the expression so that it runs even after a failed write.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), path) != 0) {
        ::unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

} // namespace OS
