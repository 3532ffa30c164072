#pragma once
#include <string>

namespace cloud_internal {
// MD5 (RFC 1321) of text as 32 lower-case hexadecimal digits.
std::string Md5Hex(const std::string& text);
}
