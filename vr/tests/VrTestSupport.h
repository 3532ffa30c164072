#pragma once
// Helpers shared by the VR library's tests: capturing the library's output lines, a lens
// configuration with a known texture, and synthetic I420 pictures.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vr/FishEyeConfig.h"
#include "vr/VrLog.h"

class VrLogCapture {
 public:
  VrLogCapture() { VrLog_SetSink(&VrLogCapture::sink, this); }
  ~VrLogCapture() { VrLog_SetSink(nullptr, nullptr); }

  bool Has(const std::string& line) const {
    std::lock_guard<std::mutex> g(lock_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  int Count(const std::string& line) const {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
  }
  void Clear() {
    std::lock_guard<std::mutex> g(lock_);
    lines_.clear();
  }

 private:
  static void sink(const char* line, void* self) {
    auto* c = static_cast<VrLogCapture*>(self);
    std::lock_guard<std::mutex> g(c->lock_);
    c->lines_.emplace_back(line);
  }
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

inline FishEyeConfig LensWithTexture(int width, int height, int type = 1) {
  FishEyeConfig c;
  FishEyeConfig_Reset(&c);
  FishEyeConfig_SetType(&c, type);
  FishEyeConfig_SetTextureSize(&c, width, height);
  return c;
}

// A picture of one colour: luma y, chroma u and v.
inline std::vector<uint8_t> SolidI420(int w, int h, uint8_t y, uint8_t u, uint8_t v) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(w / 2) * (h / 2));
  std::fill(p.begin(), p.begin() + static_cast<long>(w) * h, y);
  auto uBegin = p.begin() + static_cast<long>(w) * h;
  std::fill(uBegin, uBegin + static_cast<long>(w / 2) * (h / 2), u);
  std::fill(uBegin + static_cast<long>(w / 2) * (h / 2), p.end(), v);
  return p;
}
