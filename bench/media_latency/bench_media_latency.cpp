// Added latency of the live path: frames of the simulated device's stream, sent in real time
// at 25 frames/s with their send stamps, go through a decode scheduler in the live profile
// to a draw object that notes when each picture arrives. Latency runs from the moment a
// frame's last byte arrives to its presentation, the parser's hold of one frame (it hands a
// frame on when the next header arrives) included: that is what a viewer sees. The
// baseline, measured in the same run, is FFmpeg decoding each frame the moment it is sent;
// what the SDK adds on top is compared with one frame interval (40 ms). A lost picture is a
// failure, never a ratio.
#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "BenchReport.h"
#include "Media.h"
#include "base/XBasic.h"
#include "media/CDecoder.h"
#include "media/XStreamParser.h"
#include "simdevice/SimDevice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace {

class DrawClock : public XBASIC::CMSGObject {
public:
    DrawClock() : XBASIC::CMSGObject(XBASIC::GetRunDriver(), 0, 0) {}
    int OnMsg(XMSG* m) override {
        if (m->id == 4015) {
            std::lock_guard<std::mutex> g(lock);
            shown.push_back(simdevice::MonotonicUs());
        }
        return XBASIC::CMSGObject::OnMsg(m);
    }
    std::mutex lock;
    std::vector<int64_t> shown;
};

} // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    int frames = argc > 1 ? std::atoi(argv[1]) : 150;
    bench::Report report;
    if (frames < 1) {
        report.Fail("media latency", "no frames to send: " + std::to_string(frames));
        return report.Finish("media latency");
    }
    std::string err;
    auto clip = simdevice::media::GetClip(1280, 720, 25, 50, frames, &err);
    if (!clip || clip->frames.empty()) {
        report.Fail("media latency", "no clip: " + err);
        return report.Finish("media latency");
    }
    XBASIC::XBasicInit(2);
    auto* draw = new DrawClock();
    auto* dec = new TESKSDK_LIB::CDecoder(TESKSDK_LIB::EDECODER_MODE_LIVE, -1);
    XBASIC::PostNew(dec->GetHandle(), TESKSDK_LIB::EMSG_START_DECODE, draw->GetHandle());

    // Baseline decoder: FFmpeg alone, fed the same frames as they are sent.
    const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    ctx->thread_count = 1;
    const bool baselineOpen = c && ctx && avcodec_open2(ctx, c, nullptr) == 0;
    int baselinePictures = 0;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* fr = av_frame_alloc();

    std::vector<int64_t> sent;
    std::vector<double> baseline;
    const int64_t start = simdevice::MonotonicUs();
    int audioPhase = 0;
    (void)audioPhase;
    for (size_t i = 0; i < clip->frames.size(); i++) {
        int64_t due = start + (int64_t)i * 40000;
        while (simdevice::MonotonicUs() < due) std::this_thread::sleep_for(std::chrono::microseconds(200));
        int64_t now = simdevice::MonotonicUs();
        std::string bytes;
        simdevice::media::AppendVideoFrame(bytes, *clip, clip->frames[i], 1717000000 + (time_t)i / 25, now,
                                           (uint32_t)i);
        sent.push_back(now);
        XData* block = new XData(bytes.data(), (int)bytes.size());
        XBASIC::PostNew(dec->GetHandle(), TESKSDK_LIB::EMSG_NET_MEDIA_DATA, 0, 0, 0, nullptr, block);
        // Baseline on this thread: decode at once (after the post, so it does not delay it).
        int64_t b0 = simdevice::MonotonicUs();
        pkt->data = const_cast<uint8_t*>(clip->frames[i].annexB.data());
        pkt->size = (int)clip->frames[i].annexB.size();
        if (baselineOpen && avcodec_send_packet(ctx, pkt) == 0)
            while (avcodec_receive_frame(ctx, fr) == 0) {
                baselinePictures++;
                av_frame_unref(fr);
            }
        baseline.push_back((simdevice::MonotonicUs() - b0) / 1000.0);
    }
    // A frame is delivered when the next one's header arrives: one more frame ends the stream.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    std::string tail;
    simdevice::media::AppendVideoFrame(tail, *clip, clip->frames[0], 1717000000, simdevice::MonotonicUs(), 0);
    XBASIC::PostNew(dec->GetHandle(), TESKSDK_LIB::EMSG_NET_MEDIA_DATA, 0, 0, 0, nullptr,
                    new XData(tail.data(), (int)tail.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::vector<double> latency;
    size_t shownCount = 0;
    {
        std::lock_guard<std::mutex> g(draw->lock);
        size_t n = std::min(draw->shown.size(), sent.size());
        shownCount = draw->shown.size();
        for (size_t i = 0; i < n; i++) latency.push_back((draw->shown[i] - sent[i]) / 1000.0);
        if (getenv("LAT_TRACE"))
            for (size_t i = 0; i < latency.size(); i += 10) std::printf("  frame %zu: %.1f ms\n", i, latency[i]);
        std::printf("live profile, 1280x720 at 25 frames/s, %zu frames sent, %zu pictures shown\n", sent.size(),
                    draw->shown.size());
    }
    XBASIC::DestroyObject(dec->GetHandle());
    XBASIC::DestroyObject(draw->GetHandle());
    av_packet_free(&pkt);
    av_frame_free(&fr);
    avcodec_free_context(&ctx);
    XBASIC::XBasicUnInit();
    ReleaseDecDriver();

    // Each picture is paired with the frame sent in its place: with one lost, every later
    // pairing would be wrong, so lost pictures fail the run without a figure.
    std::string failure;
    if (shownCount < sent.size())
        failure = std::to_string(sent.size() - shownCount) + " of " + std::to_string(sent.size()) + " pictures lost";
    else if (shownCount > sent.size())
        failure = std::to_string(shownCount) + " pictures shown for " + std::to_string(sent.size()) + " frames sent";
    std::string baseFailure;
    if (!baselineOpen) baseFailure = "FFmpeg's decoder did not open";
    else if (baselinePictures < (int)sent.size())
        baseFailure = "FFmpeg decoded " + std::to_string(baselinePictures) + " of " + std::to_string(sent.size()) +
                      " frames at once";
    const double base50 = bench::Median(baseline), sdk50 = bench::Median(latency), sdk90 = bench::Percentile(latency, 0.9);
    report.Value("baseline (FFmpeg decode at send), median", base50, "ms", baseFailure);
    report.Value("SDK last byte to presentation, median", sdk50, "ms", failure);
    report.Value("SDK last byte to presentation, p90", sdk90, "ms", failure);
    // What the SDK adds on top of decoding, against one frame interval (40 ms).
    const double added = sdk50 - base50;
    char detail[96];
    std::snprintf(detail, sizeof detail, "added %.2f ms vs one frame interval 40 ms", added);
    report.Ratio("added latency / one frame interval", added, 40.0, bench::AtMost(1.0), detail,
                 !failure.empty() ? failure : !baseFailure.empty() ? baseFailure
                                : !bench::Measured(base50) || !bench::Measured(sdk50) ? "not measured"
                                                                                      : "");
    return report.Finish("media latency");
}
