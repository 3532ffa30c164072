/*
 * Produces the simulated device's media: a synthetic H.264 clip, a JPEG snapshot and an A-law
 * tone, and wraps them in the device's media frame headers. GetClip encodes once per parameter set
 * and hands out a shared, read-only clip. The Append functions add whole frames to the end of the
 * caller's string, so several can be gathered in one buffer. A video frame can carry its send time
 * in an SEI message, spliced in at the offset found while encoding; FindSendStamp reads it back by
 * searching for the id.
 */
#include "Media.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "simdevice/SimDevice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace simdevice::media {
namespace {

// Id of the send-stamp SEI; no two zero bytes in a row, so no emulation bytes needed.
constexpr uint8_t kStampId[16] = {0x53, 0x49, 0x4D, 0x44, 0x45, 0x56, 0x2D, 0x53,
                                  0x54, 0x41, 0x4D, 0x50, 0x2D, 0x76, 0x31, 0x21};
// 16 digits of time and 8 of frame number; this must match the format AppendVideoFrame prints and
// FindSendStamp scans.
constexpr size_t kStampDigits = 24;

// The picture depends only on n and the size. It writes three planes with chroma at half width and
// height, which suits both the video and the JPEG pixel format.
void FillPattern(AVFrame* f, int n) {
  const int w = f->width, h = f->height;
  // Moving diagonal gradient, a bright box that walks across, colour that drifts.
  for (int y = 0; y < h; ++y) {
    uint8_t* row = f->data[0] + y * f->linesize[0];
    for (int x = 0; x < w; ++x) row[x] = uint8_t((x + y + 3 * n) & 0xFF);
  }
  const int bw = w / 8, bh = h / 6;
  // The modulus keeps the whole box inside the row: at width 320 the box is 40 wide and bx runs
  // from 0 to 276, starting over at frame 70.
  const int bx = (n * 4) % (w - bw > 0 ? w - bw : 1), by = h / 3;
  for (int y = by; y < by + bh && y < h; ++y)
    std::memset(f->data[0] + y * f->linesize[0] + bx, 235, size_t(bw));
  for (int y = 0; y < h / 2; ++y) {
    uint8_t* u = f->data[1] + y * f->linesize[1];
    uint8_t* v = f->data[2] + y * f->linesize[2];
    for (int x = 0; x < w / 2; ++x) {
      // Eight vertical bands, from 48 at the left to 188 at the right.
      u[x] = uint8_t(128 + ((x * 8 / (w / 2 > 0 ? w / 2 : 1)) - 4) * 20);
      v[x] = uint8_t((128 + n) & 0xFF);
    }
  }
}

// Offset of the first slice's start code, where the stamp is inserted. Parameter sets are passed
// over: 0x67 has type 7, while 0x65 has type 5 and matches. With a four-byte start code the offset
// includes its leading zero, so the insertion does not split it. Without a slice the result is 0,
// the front of the data.
size_t FindVcl(const std::vector<uint8_t>& d) {
  for (size_t i = 0; i + 3 < d.size(); ++i) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
      uint8_t type = d[i + 3] & 0x1F;
      if (type == 1 || type == 5) return (i > 0 && d[i - 1] == 0) ? i - 1 : i;
    }
  }
  return 0;
}

// Fills clip.frames so that frame i is picture i and key frames stand exactly at multiples of gop,
// which must be above zero. Both rules are checked at the end rather than taken from the encoder's
// settings.
bool Encode(Clip& clip, int frames, std::string* err) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) {
    *err = "libx264 encoder not available";
    return false;
  }
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = clip.width;
  ctx->height = clip.height;
  ctx->time_base = AVRational{1, clip.fps};
  ctx->framerate = AVRational{clip.fps, 1};
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->gop_size = clip.gop;
  ctx->keyint_min = clip.gop;
  // Without B-frames the packets come out in the order the pictures went in.
  ctx->max_b_frames = 0;
  ctx->thread_count = 1;
  av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
  av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
  char params[128];
  // Repeated headers put the parameter sets in front of each key frame, so decoding can begin at
  // any of them. Turning scene cuts off prevents extra key frames.
  std::snprintf(params, sizeof params, "keyint=%d:min-keyint=%d:scenecut=0:repeat-headers=1:bframes=0",
                clip.gop, clip.gop);
  av_opt_set(ctx->priv_data, "x264-params", params, 0);
  bool ok = avcodec_open2(ctx, codec, nullptr) >= 0;
  if (!ok) *err = "cannot open libx264";
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  if (ok) {
    frame->format = ctx->pix_fmt;
    frame->width = ctx->width;
    frame->height = ctx->height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  auto drain = [&]() {
    // Stops when the encoder wants more input or, after the flush, has nothing left.
    while (avcodec_receive_packet(ctx, pkt) >= 0) {
      EncodedFrame ef;
      ef.annexB.assign(pkt->data, pkt->data + pkt->size);
      ef.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
      ef.vclOffset = FindVcl(ef.annexB);
      clip.h264Bytes += ef.annexB.size();
      clip.frames.push_back(std::move(ef));
      av_packet_unref(pkt);
    }
  };
  for (int i = 0; ok && i < frames; ++i) {
    // The encoder may still hold a reference to the previous picture's buffer; drawing into it
    // directly could change a picture already handed over.
    ok = av_frame_make_writable(frame) >= 0;
    FillPattern(frame, i);
    frame->pts = i;
    if (i % clip.gop == 0) frame->pict_type = AV_PICTURE_TYPE_I;
    else frame->pict_type = AV_PICTURE_TYPE_NONE;
    if (ok) ok = avcodec_send_frame(ctx, frame) >= 0;
    drain();
  }
  if (ok) {
    // A null frame starts the flush, so packets still held back come out before the count is
    // checked.
    avcodec_send_frame(ctx, nullptr);
    drain();
  }
  if (ok && int(clip.frames.size()) != frames) {
    *err = "encoder returned a different frame count";
    ok = false;
  }
  for (size_t i = 0; ok && i < clip.frames.size(); ++i) {
    // With gop 50 and 100 frames, only frames 0 and 50 may be key frames.
    if (clip.frames[i].key != (i % size_t(clip.gop) == 0)) {
      *err = "key frames not where expected";
      ok = false;
    }
  }
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return ok;
}

// Encodes picture 0 of the same pattern, so the snapshot shows what the clip's first frame shows.
bool EncodeJpeg(Clip& clip, std::string* err) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!codec) {
    *err = "mjpeg encoder not available";
    return false;
  }
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = clip.width;
  ctx->height = clip.height;
  ctx->time_base = AVRational{1, 25};
  ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
  ctx->thread_count = 1;
  bool ok = avcodec_open2(ctx, codec, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  if (ok) {
    frame->format = ctx->pix_fmt;
    frame->width = ctx->width;
    frame->height = ctx->height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  if (ok) {
    FillPattern(frame, 0);
    frame->pts = 0;
    ok = avcodec_send_frame(ctx, frame) >= 0 && avcodec_receive_packet(ctx, pkt) >= 0;
    if (ok) clip.jpeg.assign(pkt->data, pkt->data + pkt->size);
  }
  if (!ok) *err = "cannot encode the snapshot";
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return ok;
}

}  // namespace

std::shared_ptr<const Clip> GetClip(int width, int height, int fps, int gop, int frames,
                                    std::string* err) {
  static std::mutex mu;
  static std::map<std::tuple<int, int, int, int, int>, std::shared_ptr<const Clip>> cache;
  // Held during the encoding too, so callers that ask for the same clip at once wait and share one
  // result. A failure is not cached, and the next call tries again.
  std::lock_guard<std::mutex> lock(mu);
  auto key = std::make_tuple(width, height, fps, gop, frames);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  auto clip = std::make_shared<Clip>();
  clip->width = width;
  clip->height = height;
  clip->fps = fps;
  clip->gop = gop;
  std::string e;
  if (!Encode(*clip, frames, &e) || !EncodeJpeg(*clip, &e)) {
    if (err) *err = e;
    return nullptr;
  }
  cache[key] = clip;
  return clip;
}

// The sample is cut to 13 bits, then coded as sign, segment and four bits of step. 8000 becomes
// 1000, which lies in segment 5; the step is (1000 >> 5) & 15 = 15, so 0x5F ^ 0xD5 gives 0x8A.
uint8_t LinearToAlaw(int16_t pcm) {
  static const int kSegEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
  int v = pcm >> 3;
  int mask;
  if (v >= 0) {
    mask = 0xD5;
  } else {
    mask = 0x55;
    // Maps -1 to 0 and -4096 to 4095, so both signs use the same segment table.
    v = -v - 1;
  }
  int seg = 0;
  while (seg < 8 && v > kSegEnd[seg]) ++seg;
  if (seg >= 8) return uint8_t(0x7F ^ mask);
  int a = seg << 4;
  a |= (seg < 2 ? (v >> 1) : (v >> seg)) & 0x0F;
  return uint8_t(a ^ mask);
}

// A 1000 Hz tone at 8000 samples a second, eight samples to a period. The caller keeps the phase
// between calls, so consecutive blocks join without a jump.
void AlawTone(uint8_t* out, size_t n, int64_t* phase) {
  for (size_t i = 0; i < n; ++i) {
    double s = std::sin(2.0 * M_PI * 1000.0 * double(*phase) / 8000.0);
    out[i] = LinearToAlaw(int16_t(s * 8000));
    ++*phase;
  }
}

// Local time packed from seconds in the lowest bits up to the year, counted from 2000, in the top
// six. 2024-01-02 03:04:05 gives 0x60443105.
uint32_t PackDateTime(time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  return uint32_t(tm.tm_sec & 0x3F) | (uint32_t(tm.tm_min & 0x3F) << 6) |
         (uint32_t(tm.tm_hour & 0x1F) << 12) | (uint32_t(tm.tm_mday & 0x1F) << 17) |
         (uint32_t((tm.tm_mon + 1) & 0x0F) << 22) | (uint32_t((tm.tm_year - 100) & 0x3F) << 26);
}

// Lowest byte first. Bits above the 24th are dropped, so a payload has to stay below 16 MiB.
static void Put24(uint8_t* p, size_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
}

void AppendKeyHeader(std::string& out, int width, int height, int fps, time_t t, size_t payload) {
  uint8_t h[16] = {0, 0, 1, 0xFC};
  const int w8 = width / 8, h8 = height / 8;
  // Sizes are sent in units of 8 pixels with ten bits each; the top two bits go here and the lower
  // eight in bytes 6 and 7. Width 320 is sent as 40; width 4096 is 512, which puts 2 in bits 4 and
  // 5 and 0 in byte 6.
  h[4] = uint8_t(2 | (((w8 >> 8) & 3) << 4) | (((h8 >> 8) & 3) << 6));
  // Five bits: a rate above 31 would wrap.
  h[5] = uint8_t(fps & 0x1F);
  h[6] = uint8_t(w8 & 0xFF);
  h[7] = uint8_t(h8 & 0xFF);
  uint32_t dt = PackDateTime(t);
  for (int i = 0; i < 4; ++i) h[8 + i] = uint8_t(dt >> (8 * i));
  Put24(h + 12, payload);
  out.append(reinterpret_cast<char*>(h), sizeof h);
}

// Carries only the payload length; picture size, rate and time stand in the key frame's header.
void AppendPHeader(std::string& out, size_t payload) {
  uint8_t h[8] = {0, 0, 1, 0xFD};
  Put24(h + 4, payload);
  out.append(reinterpret_cast<char*>(h), sizeof h);
}

// The length field has 16 bits, so n may be at most 65535.
void AppendAudioFrame(std::string& out, const uint8_t* alaw, size_t n) {
  uint8_t h[8] = {0, 0, 1, 0xFA, uint8_t(kAudioCodecAlaw), uint8_t(kAudioRateCode8k),
                  uint8_t(n & 0xFF), uint8_t((n >> 8) & 0xFF)};
  out.append(reinterpret_cast<char*>(h), sizeof h);
  out.append(reinterpret_cast<const char*>(alaw), n);
}

void AppendLensInfo(std::string& out, int lens, int width, int height) {
  uint8_t payload[24] = {};
  payload[1] = uint8_t(lens);
  // For 320x176 these are 160, 88, 88, 320 and 176, written low byte first from offset 2; the rest
  // of the payload stays zero.
  const int values[5] = {width / 2, height / 2, std::min(width, height) / 2, width, height};
  for (int i = 0; i < 5; ++i) {
    payload[2 + 2 * i] = uint8_t(values[i] & 0xFF);
    payload[3 + 2 * i] = uint8_t((values[i] >> 8) & 0xFF);
  }
  const uint8_t h[8] = {0, 0, 1, 0xF9, 4, 0, uint8_t(sizeof payload), 0};
  out.append(reinterpret_cast<const char*>(h), sizeof h);
  out.append(reinterpret_cast<const char*>(payload), sizeof payload);
}

// A negative stampUs sends the frame without a stamp.
void AppendVideoFrame(std::string& out, const Clip& clip, const EncodedFrame& f, time_t t,
                      int64_t stampUs, uint32_t frameNo) {
  std::string sei;
  if (stampUs >= 0) {
    // The last byte is the SEI payload size, 16 + 24 = 40; the start code, the two type bytes and
    // the closing byte are not counted.
    static const uint8_t kSeiHead[] = {0, 0, 0, 1, 0x06, 0x05, uint8_t(16 + kStampDigits)};
    sei.append(reinterpret_cast<const char*>(kSeiHead), sizeof kSeiHead);
    sei.append(reinterpret_cast<const char*>(kStampId), sizeof kStampId);
    char digits[kStampDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llX%08X", static_cast<unsigned long long>(stampUs),
                  frameNo);
    sei.append(digits, kStampDigits);
    // The stop bit and its padding, which end the NAL unit.
    sei.push_back(char(0x80));
  }
  // The header's length has to include the stamp, or a reader would lose its place at the next
  // frame.
  const size_t payload = f.annexB.size() + sei.size();
  if (f.key) AppendKeyHeader(out, clip.width, clip.height, clip.fps, t, payload);
  else AppendPHeader(out, payload);
  const char* d = reinterpret_cast<const char*>(f.annexB.data());
  // Parameter sets first, then the stamp, then the slices, since an SEI message must precede the
  // first slice of its picture.
  out.append(d, f.vclOffset);
  out.append(sei);
  out.append(d + f.vclOffset, f.annexB.size() - f.vclOffset);
}

}  // namespace simdevice::media

namespace simdevice {

// Only the id is searched for, so a media header in front does no harm. The first id found
// decides: if its digits do not parse, the search ends with false. Either output pointer may be
// null.
bool FindSendStamp(const uint8_t* data, size_t len, int64_t* sendUs, uint32_t* frameNo) {
  using media::kStampDigits;
  constexpr size_t need = sizeof(media::kStampId) + kStampDigits;
  if (!data || len < need) return false;
  for (size_t i = 0; i + need <= len; ++i) {
    if (data[i] != media::kStampId[0] ||
        std::memcmp(data + i, media::kStampId, sizeof media::kStampId) != 0)
      continue;
    // The extra zero byte ends the text for sscanf.
    char digits[kStampDigits + 1] = {};
    std::memcpy(digits, data + i + sizeof media::kStampId, kStampDigits);
    unsigned long long us = 0;
    unsigned int no = 0;
    if (std::sscanf(digits, "%16llX%8X", &us, &no) != 2) return false;
    if (sendUs) *sendUs = int64_t(us);
    if (frameNo) *frameNo = no;
    return true;
  }
  return false;
}

int64_t MonotonicUs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace simdevice
