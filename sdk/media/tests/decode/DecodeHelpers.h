/*
 * Builds the two sides of a decoder comparison from one clip. MakeDeviceStream packs the clip into
 * device bytes and parses them back into frames for the decoder under test, while ReferenceDecode
 * feeds the clip's pictures directly to FFmpeg. Decoded pictures are reduced to a size and a
 * checksum, so comparing them needs no stored pixels.
 */
#pragma once
// Streams and reference pictures for the decoder tests: device frames from the simulated
// device's own packer, and what FFmpeg alone makes of the same elementary stream.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "Media.h"
#include "media/XStreamParser.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace dectest {

struct Picture {
    int width = 0, height = 0;
    uint64_t sum = 0;
    bool operator==(const Picture& o) const {
        return width == o.width && height == o.height && sum == o.sum;
    }
};

// Passing an earlier result as h continues the sum over a further piece of data. The product wraps
// at 64 bits, which is well defined for unsigned values.
inline uint64_t Fnv(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ULL) {
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}

// Checksum of a compact I420 picture.
inline Picture OfI420(const uint8_t* buf, int w, int h) {
    // I420 has a full-size Y plane and two quarter-size ones: 320 x 176 gives 84480 bytes.
    return {w, h, Fnv(buf, (size_t)w * h * 3 / 2)};
}

// Parsed device frames (one reference each) of a clip packed by the simulated device.
struct DeviceStream {
    // The destructor releases each pointer once, so a copied DeviceStream would release them
    // twice; pass it by reference.
    std::vector<FRAME_INFO*> frames;
    std::shared_ptr<const simdevice::media::Clip> clip;
    ~DeviceStream() {
        for (FRAME_INFO* f : frames) f->Release();
    }
};

// ASSERT_TRUE can only return from a void function, hence the out parameter. When it fails, the
// caller runs on with no frames added.
inline void MakeDeviceStream(DeviceStream& out, int w, int h, int frames, int gop, bool audio) {
    std::string err;
    out.clip = simdevice::media::GetClip(w, h, 25, gop, frames, &err);
    ASSERT_TRUE(out.clip) << err;
    std::string bytes;
    int64_t phase = 0;
    uint8_t alaw[simdevice::media::kAudioFrameBytes];
    for (size_t i = 0; i < out.clip->frames.size(); i++) {
        // The time moves in whole seconds: pictures 0 to 24 carry 1717000000 and picture 25 the
        // next second. The 25 matches the rate asked of GetClip.
        simdevice::media::AppendVideoFrame(bytes, *out.clip, out.clip->frames[i],
                                           1717000000 + (time_t)i / 25, -1, (uint32_t)i);
        if (audio) {
            simdevice::media::AlawTone(alaw, sizeof alaw, &phase);
            simdevice::media::AppendAudioFrame(bytes, alaw, sizeof alaw);
        }
    }
    XStreamParser p;
    p.PushData((const uint8_t*)bytes.data(), (int)bytes.size());
    while (FRAME_INFO* f = p.GetNextFrameFlush()) out.frames.push_back(f);
}

// FFmpeg alone over the clip's Annex B frames, one packet per frame.
inline std::vector<Picture> ReferenceDecode(const simdevice::media::Clip& clip) {
    std::vector<Picture> out;
    const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    // One thread avoids the output delay that frame threading adds.
    ctx->thread_count = 1;
    avcodec_open2(ctx, c, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* fr = av_frame_alloc();
    for (const auto& f : clip.frames) {
        pkt->data = const_cast<uint8_t*>(f.annexB.data());
        pkt->size = (int)f.annexB.size();
        // A packet the decoder refuses is skipped, so the result can hold fewer pictures than the
        // clip.
        if (avcodec_send_packet(ctx, pkt) < 0) continue;
        while (avcodec_receive_frame(ctx, fr) == 0) {
            int w = fr->width, h = fr->height;
            std::vector<uint8_t> buf((size_t)w * h * 3 / 2);
            uint8_t* d = buf.data();
            // FFmpeg's rows may be padded beyond the width, so planes are copied row by row;
            // padding would otherwise enter the checksum.
            for (int y = 0; y < h; y++, d += w) memcpy(d, fr->data[0] + y * fr->linesize[0], w);
            for (int p = 1; p <= 2; p++)
                for (int y = 0; y < h / 2; y++, d += w / 2)
                    memcpy(d, fr->data[p] + y * fr->linesize[p], w / 2);
            out.push_back(OfI420(buf.data(), w, h));
            av_frame_unref(fr);
        }
    }
    // The packet only borrowed the clip's bytes and owns no buffer, so freeing it leaves the clip
    // intact.
    pkt->data = nullptr;
    pkt->size = 0;
    av_packet_free(&pkt);
    av_frame_free(&fr);
    avcodec_free_context(&ctx);
    return out;
}

} // namespace dectest
