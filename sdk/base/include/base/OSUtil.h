#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include "base/SZString.h"

namespace OS {

// Copies src into dst of size bytes: 1 when src was cut (size-1 bytes and a NUL), else 0
// with the rest of dst zero-filled (null src fills all with zeros); -1 for null dst or size<1.
int StrSafeCopy(char* dst, const char* src, int size);
// A fixed-width field of a record (the device record's user and password among them): a text
// that reaches the field's size fills it without a NUL. FieldText reads one (up to its first
// NUL, never past its end); FieldCopy writes one, the rest zero-filled, and refuses a text
// longer than the field: -1 and the field all zeros, never a cut value. 0 when it fits.
std::string FieldText(const char* field, size_t size);
int FieldCopy(char* field, size_t size, const char* text);
// "YYYY-MM-DD hh:mm:ss.mmm" of wall-clock milliseconds, local time (runtime dumps).
char* ToTimeStrMs(uint64_t ms, char* out, int size);
// "YYYY-MM-DD hh:mm:ss-mmm" of wall-clock milliseconds (0: now), local time; buf >= 24 bytes.
char* ToTimeStrMs(char* buf, uint64_t ms);

// Splits a copy of a text at every occurrence of a separator (at most 128 parts; empty
// parts between adjacent separators are kept, a trailing separator adds none).
class StrArray {
public:
    enum { MAX_PARTS = 128 };
    StrArray();
    StrArray(const char* text, const char* sep);
    virtual ~StrArray();
    StrArray(const StrArray&) = delete;
    StrArray& operator=(const StrArray&) = delete;
    int Split(const char* text, const char* sep);
    const char* GetAt(int i) const;
    int GetCount() const { return m_count; }
private:
    int m_count;
    char* m_parts[MAX_PARTS];
    char* m_text;
};

bool StartWith(const char* text, const char* prefix);
bool EndWith(const char* text, const char* suffix);
// Just past the next line end (LF, CR or CR LF); null when the text ends first.
const char* NextLine(const char* text);
// First match of name at a position below n, ASCII letters compared without case;
// n <= 0 or >= the text length means the whole text.
const char* StrStrNoCase(const char* text, const char* name, int n = 0);
// -1 for different lengths, 0 equal ignoring ASCII case, else the first difference.
int StrCmpNoCase(const char* a, const char* b);
// In place: backslash-n and backslash-t escapes, runs of backslashes become one.
char* UnescapeStr(char* text);
int ReplaceAll(std::string& s, const char* from, const char* to);
int AppendFile(const char* path, const void* data, int len);

// Local date and time.
struct SDateTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};
time_t ToTimeT(const SDateTime& dt);
int ToSystemTime(time_t t, SDateTime& out);
// fmt receives year, month, day, hour, minute, second in that order; at most size bytes
// are written, NUL included.
char* FormatTime(time_t t, char* buf, int size, const char* fmt);
// Older form for a buffer of at least 64 bytes.
[[deprecated("pass the buffer size")]] char* FormatTime(time_t t, char* buf, const char* fmt);

int GetCPUCount();
void AtomicSet(std::atomic<int64_t>& counter, int value);
long GetFileSize(const char* path);
// Creates every folder above the last "/" (mode 0700); -1 for null or empty path.
int MakeDirs(const char* path);
// The part after the last "/" or backslash.
SZString GetFileName(const char* path);
// Size read (1..524288000 bytes) into a new[] buffer with a NUL after the data, 0 otherwise.
long ReadFile(const char* path, char** out);
// Bytes written (length <= 0: the text length); 0 when it cannot be opened; -1 null data.
int WriteFile(const char* path, const void* data, int length);
// Writes a whole file atomically (temporary file, flush, rename), mode 0600. 0 or -1.
int WriteFileAtomic(const char* path, const void* data, size_t length);

// Base64, standard alphabet with "=" padding. Encode returns the encoded length + 1;
// out must hold 4*ceil(len/3)+1 bytes.
int Base64Encode(char* out, const unsigned char* data, int len);
// New[] buffer of the decoded bytes and a NUL (caller delete[]s), null for null text or
// len < 1. outLen, when given, receives the decoded byte count.
char* Base64Decode(const char* text, int len, int* outLen = nullptr);
char* Base64DecodeStr(const char* text, int* outLen = nullptr);

} // namespace OS
