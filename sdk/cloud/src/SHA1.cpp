/*
 * Computes SHA-1 digests and, on top of them, HMAC-SHA1. A context goes through SHA1Init, then
 * SHA1Update as often as needed, then SHA1Final; its buffer holds the bytes that do not yet fill a
 * 64-byte block, and its count tells how many those are.
 */
#include "cloud/SHA1.h"
#include <cstring>

namespace {
// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit value.
inline uint32_t Rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
} // namespace

void SHA1Transform(uint32_t state[5], const unsigned char block[64]) {
    uint32_t w[80];
    for (int i = 0; i < 16; i++)
        w[i] = (uint32_t)block[i * 4] << 24 | (uint32_t)block[i * 4 + 1] << 16 | (uint32_t)block[i * 4 + 2] << 8 |
               (uint32_t)block[i * 4 + 3];
    for (int i = 16; i < 80; i++) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; i++) {
        uint32_t f, k;
        if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
        else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
        else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
        else { f = b ^ c ^ d; k = 0xCA62C1D6; }
        uint32_t t = Rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void SHA1Init(SHA1_CTX* ctx) {
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xEFCDAB89;
    ctx->state[2] = 0x98BADCFE;
    ctx->state[3] = 0x10325476;
    ctx->state[4] = 0xC3D2E1F0;
    ctx->count = 0;
}

// Input may be split anywhere. With 60 bytes buffered and 10 arriving, 4 complete the block, which
// is hashed, and the other 6 start the next one.
void SHA1Update(SHA1_CTX* ctx, const unsigned char* data, size_t len) {
    size_t used = (size_t)(ctx->count % 64);
    ctx->count += len;
    if (used) {
        size_t take = 64 - used < len ? 64 - used : len;
        std::memcpy(ctx->buffer + used, data, take);
        data += take;
        len -= take;
        // The block is still not full, so everything stays buffered.
        if (used + take < 64) return;
        SHA1Transform(ctx->state, ctx->buffer);
    }
    for (; len >= 64; data += 64, len -= 64) SHA1Transform(ctx->state, data);
    if (len) std::memcpy(ctx->buffer, data, len);
}

void SHA1Final(unsigned char digest[20], SHA1_CTX* ctx) {
    // Taken before padding, since SHA1Update also counts the padding bytes.
    uint64_t bits = ctx->count * 8;
    unsigned char pad[72] = {0x80};
    size_t used = (size_t)(ctx->count % 64);
    // Padding ends 8 bytes short of a block, leaving room for the bit length. With 3 bytes used it
    // is 53 (3 + 53 + 8 = 64); with 56 used it is 64 and spills into another block.
    size_t padLen = used < 56 ? 56 - used : 120 - used;
    SHA1Update(ctx, pad, padLen);
    unsigned char len[8];
    for (int i = 0; i < 8; i++) len[i] = (unsigned char)(bits >> (56 - 8 * i));
    SHA1Update(ctx, len, 8);
    for (int i = 0; i < 20; i++) digest[i] = (unsigned char)(ctx->state[i / 4] >> (24 - 8 * (i % 4)));
    // Wipes the context, so it needs SHA1Init before it is used again.
    std::memset(ctx, 0, sizeof(*ctx));
}

void HMAC_SHA1(const unsigned char* key, int keyLen, const unsigned char* data, int dataLen,
               unsigned char out[20]) {
    unsigned char k[64] = {0};
    // Keys longer than a block are replaced by their 20-byte digest; the rest of k stays zero, as
    // for short keys.
    if (keyLen > 64) {
        SHA1_CTX c;
        SHA1Init(&c);
        SHA1Update(&c, key, (size_t)keyLen);
        SHA1Final(k, &c);
    } else if (keyLen > 0) {
        std::memcpy(k, key, (size_t)keyLen);
    }
    unsigned char ipad[64], opad[64];
    for (int i = 0; i < 64; i++) {
        ipad[i] = k[i] ^ 0x36;
        opad[i] = k[i] ^ 0x5c;
    }
    unsigned char inner[20];
    SHA1_CTX c;
    SHA1Init(&c);
    SHA1Update(&c, ipad, 64);
    if (dataLen > 0) SHA1Update(&c, data, (size_t)dataLen);
    SHA1Final(inner, &c);
    // The outer pass hashes the opad block and the inner digest, reusing the context that
    // SHA1Final cleared.
    SHA1Init(&c);
    SHA1Update(&c, opad, 64);
    SHA1Update(&c, inner, 20);
    SHA1Final(out, &c);
}
