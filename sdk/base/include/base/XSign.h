#pragma once
#include <cstdint>
#include "base/SZString.h"

namespace XBASIC {

// Signature of a cloud request: MD5 of a keyed, rearranged text built from the time and
// the payload. Returns the wall-clock ms that went into it (sent with the request).
uint64_t SignRequestV1(const char* payload, SZString& out);
uint64_t SignRequestV2(const char* payload, SZString& out);
// The same at a given time (the web service and tests recompute a signature).
void SignRequestAt(int variant, uint64_t timeMs, const char* payload, SZString& out);

// The key prefixes are settings: the cloud side loads them from its configuration
// (variant 1 takes 14 characters, variant 2 takes 16). Null restores the default.
void SetSignPrefix(int variant, const char* prefix);

} // namespace XBASIC
