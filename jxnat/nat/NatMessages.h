// Control codes and byte layouts of the NAT traversal exchanges.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "UdpSafeHelper/UdpSafeSlice.h"

namespace jxnat {

// Each datagram opens with one of these codes as four little-endian bytes, so WANIP_REQ travels as
// 12 20 E8 03; the helpers below read the code and move text in and out of fixed-size fields.
enum : uint32_t {
  WANIP_REQ = 0x03E82012,
  WANIP_RSP = 0x03E92012,
  UUIDREG_REQ = 0x03EA2012,
  UUIDREG_RSP = 0x03EB2012,
  CONNECT_REQ = 0x03EC2012,
  CONNECT_RSP = 0x03ED2012,
  SEVLIST_REQ = 0x05F02012,
  SEVLIST_RSP = 0x05F12012,
  PROBE_REQ = 0x07D02012,
  PROBE_RSP = 0x07D12012,
  HEARTBEAT = 0x07D22012,
  PEER_DATA = 0x07D32012,
  PEER_CLOSE = 0x07D42012,
  PEER_SLEEP = 0x07D52014,
  WAKEUP_REQ = 0x07D62014,
  WAKEUP_RSP = 0x07D72014,
  PROXY_REG_REQ = 0x0BB92012,
  PROXY_REG_RSP = 0x0BBA2012,
  PROXY_REG_FULL = 0x0BBA2013,
  NATTEST_CONE_REQ = 0x11202014,
  NATTEST_CONE_RSP = 0x11212014,
  NATTEST_PORT_REQ = 0x11222014,
  NATTEST_PORT_RSP = 0x11232014,
  UUIDADDR_REQ = 0xB0002015,
  UUIDADDR_RSP = 0xB0012015,
};

enum : int {
  // CPeerConnect starts with request resending off when its server port is this one.
  kPortServerList = 8000,
  kPortServer = 8765,
  kPortUuidAddr = 8777,
  kPortNatTest = 10001,
  kPortNatTest2 = 10002,
};

constexpr int kConnectReqLen = 360;
// Stops before the skip value at offset 356, so a receiver must accept this shorter form too.
constexpr int kConnectReqRepeatLen = 356;
// 4 code + 4 connection number + 100 uuid + 4 count or flags.
constexpr int kProbeLen = 112;
constexpr int kProxyRegLen = 212;
constexpr int kUuidAddrRspLen = 140;

// Under four bytes gives 0, which matches no code above.
inline uint32_t CodeOf(const uint8_t* p, int n) { return n >= 4 ? GetLe32(p) : 0; }

// Copies a NUL-padded text field, always terminated.
inline std::string FieldText(const uint8_t* p, size_t size) {
  size_t n = 0;
  while (n < size && p[n]) ++n;
  // A field without a NUL yields all size bytes.
  return std::string(reinterpret_cast<const char*>(p), n);
}
inline void PutText(uint8_t* p, size_t size, const char* text) {
  // Clearing first keeps the last byte NUL, so a 16-byte field carries at most 15 characters; size
  // must be at least 1.
  memset(p, 0, size);
  if (text) strncpy(reinterpret_cast<char*>(p), text, size - 1);
}

// Copies src into a fixed char array, always terminated.
template <size_t N>
inline void CopyText(char (&dst)[N], const char* src) {
  if (!src) src = "";
  strncpy(dst, src, N - 1);
  dst[N - 1] = 0;
}

}  // namespace jxnat
