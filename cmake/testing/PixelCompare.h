#pragma once
// Comparisons of two RGBA frames of the same size, for tests that hold one way of drawing
// against another. Built with the library code's optimisation: the tests themselves are built
// without, where a loop over every byte of a frame costs more than drawing it.
#include <cstddef>
#include <cstdint>

namespace xstest {

// Pixels (four bytes each) where any of the first `channels` bytes differs by more than limit.
int CountDiffering(const uint8_t* a, const uint8_t* b, size_t bytes, int channels, int limit);
// The mean difference of all bytes.
double MeanByteDifference(const uint8_t* a, const uint8_t* b, size_t bytes);
// The mean over pixels of the largest difference among their first `channels` bytes.
double MeanPixelDifference(const uint8_t* a, const uint8_t* b, size_t bytes, int channels);
// Pixels with a non-zero alpha byte.
int CountLit(const uint8_t* rgba, size_t bytes);

}  // namespace xstest
