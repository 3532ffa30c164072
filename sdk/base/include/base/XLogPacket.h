#pragma once

namespace XBASIC {

enum { XLOG_PACKET_MAGIC = 121209, XLOG_PACKET_HEAD = 36 };

// A log-server packet: 36-byte head (magic, type, value, data length, 20 zero bytes; all
// little-endian) and the data. New[] buffer of len+36 bytes; outLen receives its size.
char* NewLogPacket(int& outLen, int type, int value, const void* data, int len);
// A text-line packet (type 1): the text with its NUL.
char* NewLogTextPacket(int number, int& outLen, const char* text);

} // namespace XBASIC
