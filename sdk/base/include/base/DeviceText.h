#pragma once
#include <cstddef>
#include <string>

// Texts as devices write them: UTF-8, or GB 18030 from older devices. Every device text is read
// as UTF-8 and, when its bytes are not UTF-8, as GB 18030; a device that writes GB 18030 is
// written to in GB 18030.
namespace OS {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool ValidUtf8(const void* bytes, size_t n);
// Conversions between the two; false (and *out unspecified) on any sequence the source
// encoding does not have.
bool Gb18030ToUtf8(const char* in, size_t n, std::string* out);
bool Utf8ToGb18030(const char* in, size_t n, std::string* out);
// A device's text as UTF-8: UTF-8 bytes as they are, other bytes read as GB 18030. False when
// they are neither; *wasGb18030 (when given) tells which it was.
bool DeviceTextToUtf8(const char* in, size_t n, std::string* out, bool* wasGb18030 = nullptr);
// Copies a UTF-8 text into a field of `size` bytes, NUL-terminated and zero-filled, cut before
// a character that would not fit whole (never in the middle of one).
void CopyUtf8(char* dst, size_t size, const char* src);
// Whether a byte beyond ASCII is among them (a text the two encodings write alike when not).
bool HasNonAscii(const void* bytes, size_t n);

} // namespace OS
