#pragma once
#include <cstddef>
#include <cstdint>

// The analysis record of a fisheye stream: an 8-byte head, then seven rectangles of four
// little-endian 16-bit values (left, top, right, bottom in a 8192 x 8192 space) at 4 + 8 x n.
// A record of another length names no rectangle (all zeros). Returns false when the record
// must be ignored: a rectangle number outside 0..6, or fewer bytes than the record says.
inline bool AnalysisRect(int length, int site, const uint8_t* data, size_t size, int out[4]) {
    constexpr int kRecordLength = 72;
    for (int i = 0; i < 4; ++i) out[i] = 0;
    if (length != kRecordLength) return true;
    if (site < 0 || site > 6 || !data || size < size_t(kRecordLength)) return false;
    const uint8_t* p = data + 8 + 4 + 8 * site;
    for (int i = 0; i < 4; ++i) out[i] = int(p[2 * i]) | (int(p[2 * i + 1]) << 8);
    return true;
}
