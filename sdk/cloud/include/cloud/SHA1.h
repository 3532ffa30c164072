#pragma once
#include <cstddef>
#include <cstdint>

// SHA-1 (FIPS 180) and HMAC-SHA1 (RFC 2104).
struct SHA1_CTX {
    uint32_t state[5];
    uint64_t count;          // message length in bytes so far
    unsigned char buffer[64];
};

void SHA1Init(SHA1_CTX* ctx);
void SHA1Update(SHA1_CTX* ctx, const unsigned char* data, size_t len);
void SHA1Final(unsigned char digest[20], SHA1_CTX* ctx);
void SHA1Transform(uint32_t state[5], const unsigned char block[64]);

void HMAC_SHA1(const unsigned char* key, int keyLen, const unsigned char* data, int dataLen,
               unsigned char out[20]);
