/*
 * Builds log packets as one heap block: four little-endian 32-bit words (magic, type, value, body
 * length), then the body. The caller owns the block and frees it with delete[].
 */
#include "base/XLogPacket.h"
#include <cstdint>
#include <cstring>

namespace XBASIC {

namespace {
void PutLE32(char* p, uint32_t v) {
    p[0] = (char)(v & 0xFF);
    p[1] = (char)((v >> 8) & 0xFF);
    p[2] = (char)((v >> 16) & 0xFF);
    p[3] = (char)((v >> 24) & 0xFF);
}
} // namespace

char* NewLogPacket(int& outLen, int type, int value, const void* data, int len) {
    if (len < 0 || !data) len = 0;
    char* buf = new char[(size_t)len + XLOG_PACKET_HEAD];
    std::memset(buf, 0, XLOG_PACKET_HEAD);
    PutLE32(buf, XLOG_PACKET_MAGIC);
    PutLE32(buf + 4, (uint32_t)type);
    PutLE32(buf + 8, (uint32_t)value);
    PutLE32(buf + 12, (uint32_t)len);
    if (len) std::memcpy(buf + XLOG_PACKET_HEAD, data, (size_t)len);
    outLen = len + XLOG_PACKET_HEAD;
    return buf;
}

char* NewLogTextPacket(int number, int& outLen, const char* text) {
    if (!text) text = "";
    // The terminating NUL is part of the body, so "abc" gives a length of 4 and an empty text 1.
    return NewLogPacket(outLen, 1, number, text, (int)std::strlen(text) + 1);
}

} // namespace XBASIC
