// Unpredictable numbers from the system's random source, for identities a peer checks
// (connection numbers, generated uuids): a guessable one lets a stranger pass the check.
#pragma once
#include <cstdint>

namespace jxnat {

// 32 random bits from getrandom(); falls back to /dev/urandom.
uint32_t JxRandom32();

}  // namespace jxnat
