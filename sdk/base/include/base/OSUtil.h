#pragma once
#include <cstddef>
#include <cstdint>

namespace OS {

// Copies at most size-1 bytes and always terminates; returns the destination.
char* StrSafeCopy(char* dst, const char* src, int size);
// "YYYY-MM-DD hh:mm:ss.mmm" of wall-clock milliseconds, local time.
char* ToTimeStrMs(uint64_t ms, char* out, int size);

} // namespace OS
