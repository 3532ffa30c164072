/*
 * Encodes 16-bit linear PCM as G.711 A-law, one byte per sample.
 */
#include "device/G711.h"

uint8_t G711_ALawEncodeSample(int16_t pcm) {
    // 13-bit magnitude, segment by the highest set bit, 4 mantissa bits, even bits inverted.
    int v = pcm;
    uint8_t sign = 0x80;
    if (v < 0) {
        sign = 0;
        // Maps -1 to 0 and -32768 to 32767, so the magnitude always fits 15 bits.
        v = -v - 1;
    }
    v >>= 3;
    if (v > 0xFFF) v = 0xFFF;
    uint8_t out;
    if (v < 32) {
        out = (uint8_t)(v >> 1);
    } else {
        int seg = 1;
        // For pcm 1000, v is 125 and t starts at 3, so seg ends at 2; the mantissa is 15, out is
        // 0x2F, and the final byte 0xFA.
        for (int t = v >> 5; t > 1; t >>= 1) seg++;
        out = (uint8_t)((seg << 4) | ((v >> seg) & 0x0F));
    }
    return (uint8_t)((out | sign) ^ 0x55);
}

int G711_ALawEncode(uint8_t* out, const int16_t* in, int samples) {
    if (!out || !in || samples <= 0) return 0;
    for (int i = 0; i < samples; i++) out[i] = G711_ALawEncodeSample(in[i]);
    return samples;
}
