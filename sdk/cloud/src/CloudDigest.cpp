#include "CloudDigest.h"
#include <openssl/evp.h>

namespace cloud_internal {
std::string Md5Hex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    std::string out;
    if (EVP_Digest(text.data(), text.size(), md, &n, EVP_md5(), nullptr) != 1) return out;
    static const char hex[] = "0123456789abcdef";
    for (unsigned i = 0; i < n; i++) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}
} // namespace cloud_internal
