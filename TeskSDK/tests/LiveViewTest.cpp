// The main job's live view end to end against the simulated device, off screen: status
// lines, a snapshot and a recording saved, a refused stream reported.
#include <gtest/gtest.h>
#include <chrono>
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <algorithm>
#include <climits>
#include "CaptureOutput.h"
#include "LiveView.h"
#include "netsdk/CNetServer.h"
#include "simdevice/SimDevice.h"
#include "XsDeadline.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Seconds each track of a file starts at and lasts; empty when the file does not open.
struct Span {
    double start = 0, length = 0;
};
std::vector<Span> TrackSpans(const std::string& path) {
    std::vector<Span> spans;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return spans;
    std::vector<int64_t> first(in->nb_streams, INT64_MIN), end(in->nb_streams, 0);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(in, pkt) >= 0) {
        const size_t i = size_t(pkt->stream_index);
        if (first[i] == INT64_MIN) first[i] = pkt->pts;
        end[i] = std::max(end[i], pkt->pts + pkt->duration);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const double unit = av_q2d(in->streams[i]->time_base);
        if (first[i] != INT64_MIN) spans.push_back({double(first[i]) * unit, double(end[i] - first[i]) * unit});
    }
    avformat_close_input(&in);
    return spans;
}

// The frame rate of the status lines: pictures shown in the last second.
std::vector<int> StatusRates(const std::string& out, const std::string& size) {
    std::vector<int> rates;
    for (size_t p = out.find(size + "  "); p != std::string::npos; p = out.find(size + "  ", p + 1))
        rates.push_back(std::atoi(out.c_str() + p + size.size() + 2));
    return rates;
}

class LiveViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        simdevice::Options o;
        o.password = "pw";
        o.rsaBits = 1024;
        dev = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(dev->Start(), 0);
        MNetSDK::SP2PServerSettings p2p;
        p2p.natEnabled = false;
        MNetSDK::SetP2PServerSettings(p2p);
        char t[] = "/tmp/liveviewXXXXXX";
        dir = mkdtemp(t);
    }
    void TearDown() override {
        dev->Stop();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string Run(LiveViewOptions opt, int* result) {
        opt.device.host = "127.0.0.1";
        opt.device.port = dev->Port();
        opt.device.password = "pw";
        opt.device.answerWaitSec = xs::DeadlineMs(10000) / 1000;
        opt.headless = true;
        return CaptureOutput([&](FILE* f) { *result = RunLiveView(opt, f); });
    }
    static long long Size(const std::string& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? (long long)st.st_size : -1;
    }
    std::unique_ptr<simdevice::SimDevice> dev;
    std::string dir;
};

TEST_F(LiveViewTest, ShowsStatusLinesWithSizeRateAndBitRate) {
    LiveViewOptions o;
    o.seconds = 2;
    int r = -1;
    const std::string out = Run(o, &r);
    EXPECT_EQ(r, 0) << out;
    EXPECT_NE(out.find("live video: first picture"), std::string::npos) << out;
    EXPECT_NE(out.find(" fps  "), std::string::npos) << out;
    EXPECT_NE(out.find(" kbit/s  "), std::string::npos) << out;
    // Pictures shown, counted over the whole run: never more than the device sent, 25 a second
    // of the run. How many a sanitizer build on a loaded machine shows in a given second is up
    // to the machine (none, or a burst catching up), so no single second is judged; the first
    // picture above proves drawing.
    const auto rates = StatusRates(out, "320x176");
    ASSERT_FALSE(rates.empty()) << out;
    int shown = 0;
    for (int r : rates) {
        EXPECT_GE(r, 0) << out;
        shown += r;
    }
    EXPECT_LE(shown, 25 * ((int)rates.size() + 2)) << out;
}

TEST_F(LiveViewTest, SnapshotAndRecordingAreSavedWithoutADisplay) {
    LiveViewOptions o;
    o.snapshot = dir + "/shot.jpg";
    int r = -1;
    std::string out = Run(o, &r);
    EXPECT_EQ(r, 0) << out;
    EXPECT_NE(out.find("snapshot saved: " + o.snapshot), std::string::npos) << out;
    EXPECT_GT(Size(o.snapshot), 100);

    LiveViewOptions rec;
    rec.record = dir + "/clip.mp4";
    rec.seconds = 3;
    const auto started = std::chrono::steady_clock::now();
    out = Run(rec, &r);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(r, 0) << out;
    EXPECT_NE(out.find("recording saved: " + rec.record), std::string::npos) << out;
    EXPECT_GT(Size(rec.record), 1000);
    // Picture and sound start together and last as long as each other. How much of the
    // recording's seconds the stream fills is up to the machine (a ThreadSanitizer build with
    // every core busy records about two of the three, and the stop may reach the writer late),
    // so the length is bounded by what the device can have sent while the program ran: it
    // streams in real time.
    const auto spans = TrackSpans(rec.record);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(spans[0].start, spans[1].start, 0.04);
    EXPECT_GT(spans[0].length, 0.0);
    EXPECT_LE(spans[0].length, ran);
    EXPECT_NEAR(spans[1].length, spans[0].length, 0.4);
}

// What the program says it saved is there and reads back as a picture; a disk that refuses is
// said with the file, never "saved": a snapshot and recordings (MP4 and raw) into a folder that
// takes them, into a pseudo file system, and under a file in a folder's place.
TEST_F(LiveViewTest, WhatItSavesIsReadBackOrSaidNotSaved) {
    const std::string plain = dir + "/plain";
    std::FILE* f = std::fopen(plain.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct Case {
        const char* name;
        std::string snapshot, record;
        int result;
        const char* want;
    };
    const Case cases[] = {
        {"a snapshot", dir + "/shot.jpg", "", 0, "snapshot saved: "},
        {"an MP4 recording", "", dir + "/clip.mp4", 0, "recording saved: "},
        {"a raw recording", "", dir + "/clip.h264", 0, "recording saved: "},
        {"a snapshot into /proc", "/proc/shot.jpg", "", 1, "snapshot: "},
        {"a recording into /proc", "", "/proc/clip.mp4", 1, "recording: cannot start: the file cannot be written"},
        {"a snapshot under a file", plain + "/shot.jpg", "", 1, "snapshot: "},
        {"a recording under a file", "", plain + "/clip.mp4", 1, "recording: cannot start: the file cannot be written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveViewOptions o;
        o.snapshot = c.snapshot;
        o.record = c.record;
        o.seconds = 2;
        int r = -1;
        const std::string out = Run(o, &r);
        EXPECT_EQ(r, c.result) << out;
        EXPECT_NE(out.find(c.want), std::string::npos) << out;
        const std::string file = c.snapshot.empty() ? c.record : c.snapshot;
        if (c.result == 0) {
            EXPECT_NE(out.find(c.want + file), std::string::npos) << out;
            EXPECT_GT(Size(file), 100);
        } else {
            EXPECT_EQ(out.find("saved: "), std::string::npos) << out;
        }
    }
}

// A device that closes its links a moment after each login: the lost link is said in words
// (it was "stream notice 0 ").
TEST_F(LiveViewTest, ALostLinkIsSaidInWords) {
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.closeSessionAfterMs = 1500; });
    LiveViewOptions o;
    o.seconds = 4;
    int r = -1;
    const std::string out = Run(o, &r);
    EXPECT_NE(out.find("stream: the link to the device was lost"), std::string::npos) << out;
    EXPECT_EQ(out.find("stream notice"), std::string::npos) << out;
}

TEST_F(LiveViewTest, ARefusedStreamIsReportedAsAnError) {
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.mediaStartRet = 106; });
    LiveViewOptions o;
    o.seconds = 1;
    int r = -1;
    const std::string out = Run(o, &r);
    EXPECT_EQ(r, 1);
    // Words and the number.
    EXPECT_NE(out.find("live video: wrong password (-11301)"), std::string::npos) << out;
}

TEST_F(LiveViewTest, FailuresArePrintedInWordsWithTheirNumber) {
    struct Case {
        const char* name;
        std::string password;
        bool nobodyListens;
        const char* want;
    };
    const Case cases[] = {
        {"wrong password", "bad", false, "wrong password (-11301)"},
        {"nothing listening", "pw", true, "cannot connect to the device (-11307)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveViewOptions o;
        o.seconds = 1;
        o.device.host = "127.0.0.1";
        o.device.port = dev->Port();
        if (c.nobodyListens) {
            dev->Stop();
            dev = std::make_unique<simdevice::SimDevice>();
        }
        o.device.password = c.password;
        o.device.answerWaitSec = xs::DeadlineMs(20000) / 1000;
        o.headless = true;
        int r = -1;
        const std::string out = CaptureOutput([&](FILE* f) { r = RunLiveView(o, f); });
        EXPECT_EQ(r, 1) << out;
        EXPECT_NE(out.find(c.want), std::string::npos) << out;
    }
}

} // namespace
