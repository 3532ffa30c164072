#pragma once
#include <cstdint>

// ITU-T G.711 A-law: one byte per 16-bit linear sample.
uint8_t G711_ALawEncodeSample(int16_t pcm);
// Encodes samples 16-bit samples from in into out; returns the bytes written.
int G711_ALawEncode(uint8_t* out, const int16_t* in, int samples);
