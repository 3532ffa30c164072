#pragma once
// A synthetic fisheye picture for demos and benchmarks: inside the image circle the hue
// turns with the angle and the brightness rings with the radius, so dewarping is visible;
// outside it is black.
#include <cmath>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> MakeFisheyePicture(int w, int h, int frame = 0) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(w / 2) * (h / 2));
  const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) / 2.0 - 2;
  uint8_t* Y = p.data();
  uint8_t* U = Y + static_cast<size_t>(w) * h;
  uint8_t* V = U + static_cast<size_t>(w / 2) * (h / 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
      uint8_t luma = 16;
      if (d < r) {
        const int ring = static_cast<int>(d / r * 8);
        const bool line = std::fmod(d + frame, r / 8) < 2 || std::abs(dx) < 1.5 || std::abs(dy) < 1.5;
        luma = line ? 235 : static_cast<uint8_t>(80 + 12 * ring);
      }
      Y[static_cast<size_t>(y) * w + x] = luma;
    }
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      const double dx = 2 * x - cx, dy = 2 * y - cy;
      const bool inside = dx * dx + dy * dy < r * r;
      const double a = std::atan2(dy, dx);
      U[static_cast<size_t>(y) * (w / 2) + x] = inside ? static_cast<uint8_t>(128 + 90 * std::cos(a)) : 128;
      V[static_cast<size_t>(y) * (w / 2) + x] = inside ? static_cast<uint8_t>(128 + 90 * std::sin(a)) : 128;
    }
  return p;
}
