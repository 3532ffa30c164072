#include "PixelCompare.h"

#include <algorithm>
#include <cstdlib>

namespace xstest {

namespace {
int LargestDifference(const uint8_t* a, const uint8_t* b, int channels) {
    int d = 0;
    for (int c = 0; c < channels; c++) d = std::max(d, std::abs(a[c] - b[c]));
    return d;
}
}  // namespace

int CountDiffering(const uint8_t* a, const uint8_t* b, size_t bytes, int channels, int limit) {
    int n = 0;
    for (size_t i = 0; i + 4 <= bytes; i += 4) n += LargestDifference(a + i, b + i, channels) > limit;
    return n;
}

double MeanByteDifference(const uint8_t* a, const uint8_t* b, size_t bytes) {
    if (bytes == 0) return 0;
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes; i++) sum += (uint64_t)std::abs(a[i] - b[i]);
    return (double)sum / (double)bytes;
}

double MeanPixelDifference(const uint8_t* a, const uint8_t* b, size_t bytes, int channels) {
    const size_t pixels = bytes / 4;
    if (pixels == 0) return 0;
    uint64_t sum = 0;
    for (size_t i = 0; i + 4 <= bytes; i += 4) sum += (uint64_t)LargestDifference(a + i, b + i, channels);
    return (double)sum / (double)pixels;
}

int CountLit(const uint8_t* rgba, size_t bytes) {
    int n = 0;
    for (size_t i = 0; i + 4 <= bytes; i += 4) n += rgba[i + 3] > 0;
    return n;
}

}  // namespace xstest
