// Base64 text from a server (cloud replies, device lists) decoded as the cloud side decodes it:
// whatever comes, a clear null or the decoded bytes with their NUL, never a read or write past
// a buffer. Decoded bytes encoded again decode to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "base/OSUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text((const char*)data, size);
    int len = 0;
    char* out = OS::Base64Decode(text.data(), (int)text.size(), &len);
    if (!out) return 0;
    if (len < 0 || out[len] != 0) std::abort();
    if (len == 0) {  // nothing to encode again: an empty text decodes to nothing (null)
        delete[] out;
        return 0;
    }
    std::vector<char> again(4 * ((size_t)len + 2) / 3 + 4);
    OS::Base64Encode(again.data(), (const unsigned char*)out, len);
    int len2 = 0;
    char* back = OS::Base64DecodeStr(again.data(), &len2);
    if (!back || len2 != len || std::memcmp(back, out, (size_t)len) != 0) std::abort();
    delete[] back;
    delete[] out;
    return 0;
}
