/*
 * Hands text to the MD5 routine and returns its hex digits.
 */
#include "CloudDigest.h"
#include "base/XMD5.h"

namespace cloud_internal {
std::string Md5Hex(const std::string& text) {
    char hex[33];
    MD5_HexBytes(hex, text.data(), (unsigned int)text.size());
    return hex;
}
} // namespace cloud_internal
