#pragma once
// The request signature of the signed web services (device list, authorisation codes, square),
// as the cloud recomputes it to check a request: the key prefix of the variant, the request time
// in milliseconds (decimal) and the payload, cut to 255 characters; that text dealt out by
// position (variant 1: the characters at positions 3, 0, 4, 1, 2 modulo 5, each group in text
// order; variant 2: positions 2, 0, 3, 1 modulo 4); the MD5 of the result as 32 lower-case
// hexadecimal digits. The simulator's own code: a fault in the client's signing cannot pass
// because the server signs the same wrong way.
#include <cstdint>
#include <string>

namespace cloudsim {

// The prefixes the clients ship with (settings on both sides).
extern const char kSignPrefixV1[];  // 14 characters
extern const char kSignPrefixV2[];  // 16 characters

std::string RequestSignature(int variant, uint64_t timeMs, const std::string& payload,
                             const std::string& prefix);

}  // namespace cloudsim
