#pragma once
#include <cstdint>
#include "base/SZString.h"

namespace XBASIC {

// Signature of a cloud request: the key prefix, the time in ms (decimal) and the payload,
// cut to 255 characters; that text reordered by position (variant 1: the characters at
// positions 3, 0, 4, 1, 2 modulo 5, each group in text order; variant 2: positions 2, 0, 3, 1
// modulo 4); the MD5 of the result as 32 lower-case hex digits. The cloud side recomputes it
// from this description alone. Returns the wall-clock ms that went into it (sent with the
// request).
uint64_t SignRequestV1(const char* payload, SZString& out);
uint64_t SignRequestV2(const char* payload, SZString& out);
// The same at a given time (the web service and tests recompute a signature).
void SignRequestAt(int variant, uint64_t timeMs, const char* payload, SZString& out);

// The key prefixes are settings: the cloud side loads them from its configuration
// (variant 1 takes 14 characters, variant 2 takes 16). Null restores the default.
void SetSignPrefix(int variant, const char* prefix);

} // namespace XBASIC
