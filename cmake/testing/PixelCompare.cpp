/*
 * Measures how far two four-byte-per-pixel frames lie apart. One template pass gathers the counts
 * and means; Compare picks its instantiation from the channel count, and CountDiffering and
 * MeanPixelDifference each return one field of that result. MeanByteDifference and CountLit run
 * their own loops.
 */
#include "PixelCompare.h"

#include <algorithm>
#include <cstdlib>

namespace xstest {

namespace {
template <int Channels>
FrameDifference CompareAs(const uint8_t* a, const uint8_t* b, size_t bytes, int limit) {
    FrameDifference r;
    // Integer division drops a trailing partial pixel, so 10 bytes are compared as 2 pixels.
    const size_t pixels = bytes / 4;
    uint64_t largest = 0, all = 0;
    for (size_t p = 0; p < pixels; p++) {
        const uint8_t* x = a + p * 4;
        const uint8_t* y = b + p * 4;
        int d[4];
        for (int c = 0; c < 4; c++) d[c] = std::abs(x[c] - y[c]);
        int m = d[0];
        // With Channels 3, differences 3, 5, 0, 200 give m = 5, while the byte sum still takes all
        // four: 208.
        for (int c = 1; c < Channels; c++) m = std::max(m, d[c]);
        r.differing += m > limit;
        largest += (uint64_t)m;
        all += (uint64_t)(d[0] + d[1] + d[2] + d[3]);
        r.litFirst += x[3] > 0;
    }
    // Without a whole pixel the means keep their initial 0 instead of dividing by zero.
    if (pixels) {
        r.meanPixel = (double)largest / (double)pixels;
        r.meanByte = (double)all / (double)(pixels * 4);
    }
    return r;
}
}  // namespace

FrameDifference Compare(const uint8_t* a, const uint8_t* b, size_t bytes, int channels, int limit) {
    switch (channels) {
        case 1: return CompareAs<1>(a, b, bytes, limit);
        case 2: return CompareAs<2>(a, b, bytes, limit);
        case 3: return CompareAs<3>(a, b, bytes, limit);
        // Any other count, 0 or 5 say, compares all four bytes.
        default: return CompareAs<4>(a, b, bytes, limit);
    }
}

int CountDiffering(const uint8_t* a, const uint8_t* b, size_t bytes, int channels, int limit) {
    return Compare(a, b, bytes, channels, limit).differing;
}

double MeanByteDifference(const uint8_t* a, const uint8_t* b, size_t bytes) {
    if (bytes == 0) return 0;
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes; i++) sum += (uint64_t)std::abs(a[i] - b[i]);
    return (double)sum / (double)bytes;
}

double MeanPixelDifference(const uint8_t* a, const uint8_t* b, size_t bytes, int channels) {
    // The limit only affects the differing count, which is discarded here.
    return Compare(a, b, bytes, channels, 255).meanPixel;
}

int CountLit(const uint8_t* rgba, size_t bytes) {
    int n = 0;
    for (size_t i = 0; i + 4 <= bytes; i += 4) n += rgba[i + 3] > 0;
    return n;
}

}  // namespace xstest
