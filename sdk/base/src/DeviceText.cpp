/*
 * Checks text for UTF-8 and converts it to and from GB18030. DeviceTextToUtf8 keeps input that
 * passes ValidUtf8 and sends the rest through iconv as GB18030; CopyUtf8 puts a text into a fixed
 * buffer without cutting a character in half.
 */
#include "base/DeviceText.h"
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>

namespace OS {

bool ValidUtf8(const void* bytes, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            i++;
            continue;
        }
        int more;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) more = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) more = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) more = 3, cp = c & 0x07;
        else return false;
        // The sequence would run past the end, so a text cut in the middle of a character is
        // invalid.
        if (i + (size_t)more >= n) return false;
        for (int k = 1; k <= more; k++) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            // For the bytes E4 B8 AD, cp goes from 4 to 0x138 to 0x4E2D.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF.
        if ((more == 1 && cp < 0x80) || (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += (size_t)more + 1;
    }
    return true;
}

namespace {
bool Convert(const char* to, const char* from, const char* in, size_t n, std::string* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return false;
    // Cleared before in is read, so in must not point into *out. After a failed conversion *out
    // holds what was converted up to the bad sequence.
    out->clear();
    char* src = const_cast<char*>(in);
    size_t left = n;
    char buf[1024];
    bool ok = true;
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out->append(buf, (size_t)(dst - buf));
        // A sequence the encoding lacks (EILSEQ) or cut at the end (EINVAL); E2BIG only wants room.
        if (r == (size_t)-1 && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}
} // namespace

bool Gb18030ToUtf8(const char* in, size_t n, std::string* out) { return in && out && Convert("UTF-8", "GB18030", in, n, out); }
bool Utf8ToGb18030(const char* in, size_t n, std::string* out) { return in && out && Convert("GB18030", "UTF-8", in, n, out); }

bool DeviceTextToUtf8(const char* in, size_t n, std::string* out, bool* wasGb18030) {
    if (!in || !out) return false;
    if (wasGb18030) *wasGb18030 = false;
    // UTF-8 is tried first because many UTF-8 texts would also decode as GB18030, into different
    // characters.
    if (ValidUtf8(in, n)) {
        out->assign(in, n);
        return true;
    }
    if (!Gb18030ToUtf8(in, n, out)) return false;
    if (wasGb18030) *wasGb18030 = true;
    return true;
}

void CopyUtf8(char* dst, size_t size, const char* src) {
    if (!dst || size == 0) return;
    // Clearing the whole buffer also provides the closing zero, which the copy below does not
    // write.
    std::memset(dst, 0, size);
    if (!src) return;
    size_t n = std::strlen(src);
    if (n > size - 1) {
        // With size 4 and "ab" followed by a three-byte character, n starts at 3, falls on a
        // continuation byte and goes back to 2: only "ab" is copied.
        n = size - 1;
        // Back to the first byte of the character that does not fit.
        while (n > 0 && ((unsigned char)src[n] & 0xC0) == 0x80) --n;
    }
    std::memcpy(dst, src, n);
}

bool HasNonAscii(const void* bytes, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n; ++i)
        if (p[i] >= 0x80) return true;
    return false;
}

} // namespace OS
