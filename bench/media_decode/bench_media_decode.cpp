// Decode-only CPU time of the SDK's video path (device frames parsed, decoded, handed out as
// I420 pictures) against FFmpeg decoding the same 1080p elementary stream alone, measured in
// the same run, at 1080p and 720p. Rounds alternate between the two and the best round of each counts.
#include <time.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "BenchReport.h"
#include "Media.h"
#include "media/CVideoDecBase.h"
#include "media/XStreamParser.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace {

// Two clips per picture size, an encoded camera-like one and a generated pattern, pass from main
// into Measure, which wraps the frames into one device stream and runs three decodes per round:
// FFmpeg on the bare frames, then the SDK path with its software flag set and cleared. Each decode
// returns its CPU time and picture count, and only rounds with the full count keep their time.
// Report then sets the fastest SDK times against FFmpeg's. The clock counts the calling thread's
// CPU time alone, so sleep and work done on other threads stay out of the figures.
double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// FFmpeg alone: one packet per frame, pictures received and dropped.
double FFmpegAlone(const simdevice::media::Clip& clip, int* pictures) {
    const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    // With one thread FFmpeg decodes on the calling thread, the only one the clock sees; worker
    // threads would make the baseline look too cheap.
    ctx->thread_count = 1;
    *pictures = 0;
    if (avcodec_open2(ctx, c, nullptr) != 0) {
        avcodec_free_context(&ctx);
        return -1;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* fr = av_frame_alloc();
    double t0 = CpuSeconds();
    for (const auto& f : clip.frames) {
        pkt->data = const_cast<uint8_t*>(f.annexB.data());
        pkt->size = (int)f.annexB.size();
        avcodec_send_packet(ctx, pkt);
        // Taking pictures until the decoder has none ready leaves it able to accept the next
        // packet.
        while (avcodec_receive_frame(ctx, fr) == 0) {
            ++*pictures;
            av_frame_unref(fr);
        }
    }
    double t = CpuSeconds() - t0;
    // The packet only borrowed the clip's bytes, so the pointer is dropped before the packet is
    // freed.
    pkt->data = nullptr;
    av_packet_free(&pkt);
    av_frame_free(&fr);
    avcodec_free_context(&ctx);
    return t;
}

// The SDK: the device stream cut by the parser, each video frame decoded to an I420 XData.
double SdkPath(const std::string& stream, int software, int* pictures) {
    std::unique_ptr<CVideoDecBase> dec(CreateVideoDecoder(2, software));
    XStreamParser parser;
    *pictures = 0;
    if (!dec) return -1;
    // The clock starts once the decoder and parser exist, and the return value is computed before
    // they are destroyed, so set-up and teardown are not timed.
    double t0 = CpuSeconds();
    const uint8_t* d = (const uint8_t*)stream.data();
    // The stream goes in as 32768-byte pieces that ignore frame borders: 70000 bytes arrive as
    // 32768, 32768 and 4464.
    for (size_t i = 0; i < stream.size(); i += 32768) {
        parser.PushData(d + i, (int)std::min<size_t>(32768, stream.size() - i));
        // A piece may complete no frame or several, so the parser is emptied after each push.
        // Every frame it hands out is released here once decoded.
        while (FRAME_INFO* f = parser.GetNextFrame()) {
            int w, h, r, code;
            XData* pic = dec->Decode(f, w, h, r, code);
            if (pic) {
                pic->AddRef();
                ++*pictures;
                pic->Release();
            }
            f->Release();
        }
    }
    // The parser holds a frame until the next header arrives, so the last one comes out only by
    // flushing. Without this loop the count would fall short and Measure would discard the round.
    while (FRAME_INFO* f = parser.GetNextFrameFlush()) {
        int w, h, r, code;
        XData* pic = dec->Decode(f, w, h, r, code);
        if (pic) {
            pic->AddRef();
            ++*pictures;
            pic->Release();
        }
        f->Release();
    }
    return CpuSeconds() - t0;
}

// A camera-like clip: fine texture that pans and flickers, encoded at a camera's bit rate.
std::shared_ptr<simdevice::media::Clip> CameraClip(int w, int h, int frames) {
    auto clip = std::make_shared<simdevice::media::Clip>();
    clip->width = w;
    clip->height = h;
    clip->fps = 25;
    clip->gop = 50;
    const AVCodec* c = avcodec_find_encoder_by_name("libx264");
    if (!c) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    ctx->width = w;
    ctx->height = h;
    ctx->time_base = AVRational{1, 25};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = 50;
    // Without B-frames the packets leave the encoder in display order, so clip->frames can be
    // filled as they come.
    ctx->max_b_frames = 0;
    ctx->bit_rate = 4000000;
    ctx->thread_count = 4;
    av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    // Only packet bytes are copied into the clip, so the parameter sets must be repeated in the
    // stream itself. With scene cuts off, key frames stay on the 50-frame interval: frames 0 and
    // 50 of 100.
    av_opt_set(ctx->priv_data, "x264-params", "repeat-headers=1:bframes=0:scenecut=0", 0);
    if (avcodec_open2(ctx, c, nullptr) < 0) return nullptr;
    AVFrame* f = av_frame_alloc();
    f->width = w;
    f->height = h;
    f->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(f, 0);
    AVPacket* pkt = av_packet_alloc();
    // A fixed seed gives the same texture, and so the same picture content, on every run.
    uint32_t seed = 12345;
    // The 256 spare columns and rows leave room for panning: the offsets below reach at most 255
    // across and 199 down.
    std::vector<uint8_t> tex((size_t)(w + 256) * (h + 256));
    for (auto& t : tex) {
        seed = seed * 1664525u + 1013904223u;
        // The top six bits give 0 to 63, so texture values lie between 96 and 159.
        t = uint8_t(96 + (seed >> 26));
    }
    // The one extra pass sends a null frame, which makes the encoder give up any packets it still
    // holds.
    for (int i = 0; i <= frames; i++) {
        AVFrame* in = nullptr;
        if (i < frames) {
            // The encoder may still refer to the previous picture's buffer; this gives the frame a
            // buffer of its own before it is overwritten.
            av_frame_make_writable(f);
            for (int y = 0; y < h; y++) {
                // The view moves three pixels across and one down per frame, then wraps: frame 85
                // starts at column 255, frame 86 at column 2.
                const uint8_t* src = tex.data() + (size_t)(y + i % 200) * (w + 256) + (i * 3) % 256;
                uint8_t* dst = f->data[0] + (size_t)y * f->linesize[0];
                // Each 64x64 block steps in brightness by 4 per frame and wraps after eight. At
                // x=130, y=70, frame 5 the sum is 2+1+5=8, which masks to 0. The largest result is
                // 159+28=187, so the byte cannot overflow.
                for (int x = 0; x < w; x++) dst[x] = uint8_t(src[x] + ((x / 64 + y / 64 + i) & 7) * 4);
            }
            for (int p = 1; p <= 2; p++)
                for (int y = 0; y < h / 2; y++)
                    for (int x = 0; x < w / 2; x++)
                        f->data[p][(size_t)y * f->linesize[p] + x] = uint8_t(128 + ((x + y + i * p) & 15));
            f->pts = i;
            in = f;
        }
        avcodec_send_frame(ctx, in);
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            simdevice::media::EncodedFrame ef;
            // The bytes are copied because the packet is unreferenced and reused right after.
            ef.annexB.assign(pkt->data, pkt->data + pkt->size);
            ef.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            clip->frames.push_back(std::move(ef));
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    return clip;
}

// The best round of each side; a round that failed or lost pictures is no round.
struct Result {
    // These hold the time of every complete round, not just the best; Report picks the fastest.
    std::vector<double> base, soft, hard;
    // -1 means no round has run yet; the first count replaces it.
    int nb = -1, ns = -1, nh = -1;  // pictures of the worst round
};

// The device stream is built once, outside the timing. All three decodes run back to back in each
// round, so slow changes in machine speed touch them alike.
Result Measure(const simdevice::media::Clip& clip, int rounds) {
    std::string stream;
    // The time stamp advances one second every 25 frames: frame 24 still carries the first second,
    // frame 25 the next.
    for (size_t i = 0; i < clip.frames.size(); i++)
        simdevice::media::AppendVideoFrame(stream, clip, clip.frames[i], 1717000000 + (time_t)i / 25,
                                           -1, (uint32_t)i);
    Result r;
    const int want = (int)clip.frames.size();
    // With 100 pictures wanted and rounds giving 100, 98 and 100, two times are kept but the worst
    // count becomes 98. One short round is therefore enough for Report to mark that path as
    // failed.
    auto keep = [want](std::vector<double>& times, int& worst, double t, int n) {
        worst = worst < 0 ? n : std::min(worst, n);
        if (t > 0 && n == want) times.push_back(t);
    };
    for (int k = 0; k < rounds; k++) {
        int n = 0;
        double t = FFmpegAlone(clip, &n);
        keep(r.base, r.nb, t, n);
        t = SdkPath(stream, 1, &n);
        keep(r.soft, r.ns, t, n);
        t = SdkPath(stream, 0, &n);
        keep(r.hard, r.nh, t, n);
    }
    return r;
}

void Report(bench::Report& report, const char* name, const simdevice::media::Clip& clip, const Result& r, int rounds,
            size_t bytes) {
    // The rate counts elementary stream bytes over the playing time: 2,000,000 bytes in 100 frames
    // last 4 s, which is 4.0 Mbit/s.
    std::printf("%s: %dx%d H.264, %zu frames, %.1f Mbit/s, best of %d rounds (CPU time of the decoding thread)\n",
                name, clip.width, clip.height, clip.frames.size(), bytes * 8.0 / (clip.frames.size() / 25.0) / 1e6, rounds);
    const int want = (int)clip.frames.size();
    // A path that lost pictures did less work: its time is no ratio to compare.
    auto failure = [&](const char* who, int n) -> std::string {
        // An empty string means success. Any other count is a failure, and the unset -1 is printed
        // as 0.
        if (n == want) return "";
        return std::string(who) + " decoded " + std::to_string(n < 0 ? 0 : n) + " of " + std::to_string(want) +
               " pictures";
    };
    const std::string baseFailure = failure("FFmpeg alone", r.nb);
    const double base = bench::Fastest(r.base);
    report.Value(std::string("  FFmpeg alone"), base * 1e3, "ms", baseFailure);
    char detail[96];
    auto line = [&](const char* what, const std::vector<double>& times, int n) {
        const double t = bench::Fastest(times);
        const std::string f = failure(what, n);
        std::snprintf(detail, sizeof detail, "%.1f ms vs %.1f ms", t * 1e3, base * 1e3);
        // The SDK may take up to 5 % longer: against a 200 ms baseline the limit is 210 ms. Its
        // own failure is reported first, otherwise the baseline's, since a ratio needs both sides
        // complete.
        report.Ratio(std::string("  ") + what + " / FFmpeg alone", t, base, bench::AtMost(1.05), detail,
                     !f.empty() ? f : baseFailure);
    };
    line("SDK software path", r.soft, r.ns);
    line("SDK hardware-session stand-in", r.hard, r.nh);
}

} // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    // Text that atoi cannot read becomes 0 and ends in the failure below.
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    bench::Report report;
    report.SetLabelWidth(50);
    if (rounds < 1) {
        report.Fail("media decode benchmark", "no rounds to measure: " + std::to_string(rounds));
        return report.Finish("media decode benchmark");
    }
    std::string err;
    for (const auto& size : {std::pair<int, int>{1920, 1080}, std::pair<int, int>{1280, 720}}) {
        auto pattern = simdevice::media::GetClip(size.first, size.second, 25, 50, 100, &err);
        auto camera = CameraClip(size.first, size.second, 100);
        // Empty clips stop here too, because Report divides by the frame count.
        if (!pattern || !camera || pattern->frames.empty() || camera->frames.empty()) {
            report.Fail("media decode benchmark", "no clip: " + (err.empty() ? std::string("libx264 missing") : err));
            return report.Finish("media decode benchmark");
        }
        size_t pb = 0, cb = 0;
        for (auto& f : pattern->frames) pb += f.annexB.size();
        for (auto& f : camera->frames) cb += f.annexB.size();
        Report(report, "camera-like texture", *camera, Measure(*camera, rounds), rounds, cb);
        Report(report, "simulated device pattern", *pattern, Measure(*pattern, rounds), rounds, pb);
    }
    return report.Finish("media decode benchmark");
}
