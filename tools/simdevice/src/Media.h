#pragma once
// Media the device sends: an H.264 clip encoded once per process from a test pattern,
// a G.711 A-law tone, a JPEG snapshot, and the device media frame format around them.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace simdevice::media {

struct EncodedFrame {
  std::vector<uint8_t> annexB;
  bool key = false;
  size_t vclOffset = 0;  // where the first slice NAL (with its start code) begins
};

struct Clip {
  int width = 0, height = 0, fps = 0, gop = 0;
  std::vector<EncodedFrame> frames;
  std::vector<uint8_t> jpeg;
  size_t h264Bytes = 0;
};

// Encodes (or returns the cached) clip; null with err set on failure.
std::shared_ptr<const Clip> GetClip(int width, int height, int fps, int gop, int frames,
                                    std::string* err);

constexpr int kAudioCodecAlaw = 14;
constexpr int kAudioRateCode8k = 2;
constexpr size_t kAudioFrameBytes = 320;  // 40 ms at 8 kHz

uint8_t LinearToAlaw(int16_t pcm);
// 1 kHz tone, continuing from *phase (samples).
void AlawTone(uint8_t* out, size_t n, int64_t* phase);

uint32_t PackDateTime(time_t t);

void AppendKeyHeader(std::string& out, int width, int height, int fps, time_t t, size_t payload);
void AppendPHeader(std::string& out, size_t payload);
void AppendAudioFrame(std::string& out, const uint8_t* alaw, size_t n);
// A fisheye lens record (information frame 0xF9 of kind 4): lens type, then the lens circle
// (centre x, centre y, radius) and the picture size as little-endian 16-bit values.
void AppendLensInfo(std::string& out, int lens, int width, int height);
// Whole video frame: header, then the payload with the send stamp SEI before the
// first slice when stampUs >= 0.
void AppendVideoFrame(std::string& out, const Clip& clip, const EncodedFrame& f, time_t t,
                      int64_t stampUs, uint32_t frameNo);

}  // namespace simdevice::media
