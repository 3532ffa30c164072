// Slice head of the reliable UDP layer and sequence arithmetic.
#pragma once
#include <cstdint>
#include <cstring>

namespace jxnat {

constexpr int kSliceHeadLen = 12;
constexpr uint8_t kSliceFlagAck = 1;
constexpr uint8_t kSliceFlagData = 2;
constexpr uint8_t kSliceFlagFirst = 4;
constexpr uint8_t kSliceFlagLast = 8;
constexpr int kMaxSafeMessage = 40992;
constexpr uint32_t kSeqWindow = 100000;

// Reads four bytes without a length check, so the caller must know that at least four are there.
inline bool HasSliceMagic(const void* p) { return memcmp(p, "ZQIP", 4) == 0; }

inline void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
inline uint32_t GetLe32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline uint16_t GetLe16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// Fills exactly kSliceHeadLen bytes: magic at 0, little-endian seq at 4, count at 8, flags at 9,
// then two zero bytes.
inline void WriteSliceHead(uint8_t* p, uint32_t seq, uint8_t count, uint8_t flags) {
  memcpy(p, "ZQIP", 4);
  PutLe32(p + 4, seq);
  p[8] = count;
  p[9] = flags;
  p[10] = 0;
  p[11] = 0;
}

// x is after y: modulo 2^32 with a window of 100000.
inline bool SeqAfter(uint32_t x, uint32_t y) {
  if (x == y) return false;
  // A distance beyond the window is taken as a wrap, and the order is turned round: for x = 5 and
  // y = 4294967290 the distance is 4294967285, so x < y makes x the later one.
  uint32_t dist = x > y ? x - y : y - x;
  return dist <= kSeqWindow ? x > y : x < y;
}
inline bool SeqBefore(uint32_t x, uint32_t y) { return x != y && !SeqAfter(x, y); }

}  // namespace jxnat
