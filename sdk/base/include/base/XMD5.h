#pragma once
#include <cstdint>

// MD5 (RFC 1321).
struct XMD5Context {
    uint32_t count[2]; // bit count, low word first
    uint32_t state[4];
    unsigned char buffer[64];
};

void MD5Init(XMD5Context* ctx);
void MD5Update(XMD5Context* ctx, const unsigned char* input, unsigned int len);
void MD5Final(unsigned char digest[16], XMD5Context* ctx);
void MD5Transform(uint32_t state[4], const unsigned char block[64]);
// Little-endian conversion between 32-bit words and bytes; len counts bytes.
void MD5Encode(unsigned char* out, const uint32_t* in, unsigned int len);
void MD5Decode(uint32_t* out, const unsigned char* in, unsigned int len);
// MD5 of the NUL-terminated text as 32 lower-case hex digits and a NUL (out: 33 bytes).
// The length argument is not used: the text's own length is. Returns 0.
int MD5_HexString(char* out, const char* text, int len = 0);
// MD5 of len bytes as 32 lower-case hex digits and a NUL.
int MD5_HexBytes(char* out, const void* data, unsigned int len);
