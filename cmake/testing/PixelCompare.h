#pragma once
// Comparisons of two RGBA frames of the same size, for tests that hold one way of drawing
// against another. Built with optimisation and without the fuzzing build's coverage hooks:
// the tests themselves are built without, where a loop over every byte of a frame costs more
// than drawing it.
#include <cstddef>
#include <cstdint>

namespace xstest {

// Everything a comparison of two frames asks, in one pass over them.
struct FrameDifference {
  int differing = 0;         // pixels where one of the first `channels` bytes differs by more than limit
  double meanPixel = 0;      // mean over pixels of the largest difference among those bytes
  double meanByte = 0;       // mean difference of all bytes (alpha too)
  int litFirst = 0;          // pixels of the first frame with a non-zero alpha byte
};
FrameDifference Compare(const uint8_t* a, const uint8_t* b, size_t bytes, int channels, int limit);

// Pixels (four bytes each) where any of the first `channels` bytes differs by more than limit.
int CountDiffering(const uint8_t* a, const uint8_t* b, size_t bytes, int channels, int limit);
// The mean difference of all bytes.
double MeanByteDifference(const uint8_t* a, const uint8_t* b, size_t bytes);
// The mean over pixels of the largest difference among their first `channels` bytes.
double MeanPixelDifference(const uint8_t* a, const uint8_t* b, size_t bytes, int channels);
// Pixels with a non-zero alpha byte.
int CountLit(const uint8_t* rgba, size_t bytes);

}  // namespace xstest
