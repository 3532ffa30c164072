// Local playback through the C API, end to end on the test thread in virtual time: the
// decoder records the simulated device's stream into a raw file, TESK_MediaPlayLocalFile
// plays it back with pictures to the receiver (no view), and a percent seek lands on a key
// frame.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
extern "C" {
#include <libavcodec/avcodec.h>
}
#include "Media.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XValues.h"
#include "media/CDecoder.h"
#include "media/CFFMPEGFile.h"
#include "media/IDecoder.h"
#include "media/XStreamParser.h"
#include "XsDeadline.h"

using namespace TESKSDK_LIB;
namespace sm = simdevice::media;

namespace {

struct Answer {
    int id, p1, p2, p3, seq, sender;
    std::string text;
};

class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        answers.push_back({m->id, m->param1, m->param2, m->param3, m->seq, m->sender, m->str ? m->str : ""});
        if (m->id == 5524 && m->pData && m->param1 > 0) {
            pictures++;
            if (keepNext) {
                kept.assign((const char*)m->pData, (size_t)m->param1);
                keepNext = false;
            }
        }
    }
    int Count(int id) const {
        return (int)std::count_if(answers.begin(), answers.end(), [id](const Answer& a) { return a.id == id; });
    }
    const Answer* First(int id) const {
        for (const auto& a : answers)
            if (a.id == id) return &a;
        return nullptr;
    }
    // Ids other than pictures, in order.
    std::vector<int> Ids() const {
        std::vector<int> v;
        for (const auto& a : answers)
            if (a.id != 5524 && a.id != 5508) v.push_back(a.id);
        return v;
    }
    std::vector<Answer> answers;
    int pictures = 0;
    bool keepNext = false;
    std::string kept;  // the first picture after keepNext was set
};

struct FileFrame {
    bool video, key;
    int64_t pos;
    std::string payload;
};

std::vector<FileFrame> FramesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    XStreamParser p;
    p.PushData((const unsigned char*)bytes.data(), (int)bytes.size());
    std::vector<FileFrame> out;
    while (auto f = XAutoRef<FRAME_INFO>::Adopt(p.GetNextFrameFlush())) {
        out.push_back({f->IsVideo(), f->IsKeyFrame(), f->nFilePos,
                       std::string((const char*)f->pPayload, (size_t)f->nPayloadLength)});
    }
    return out;
}

// The picture of one key frame decoded alone by FFmpeg, as I420 planes back to back.
std::string DecodeAlone(const std::string& annexB) {
    std::string out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx || avcodec_open2(ctx, codec, nullptr) < 0) return out;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    av_new_packet(pkt, (int)annexB.size());
    std::copy(annexB.begin(), annexB.end(), pkt->data);
    avcodec_send_packet(ctx, pkt);
    avcodec_send_packet(ctx, nullptr);
    if (avcodec_receive_frame(ctx, frame) == 0) {
        for (int plane = 0; plane < 3; plane++) {
            int w = plane ? frame->width / 2 : frame->width;
            int h = plane ? frame->height / 2 : frame->height;
            for (int y = 0; y < h; y++)
                out.append((const char*)frame->data[plane] + (size_t)y * frame->linesize[plane], (size_t)w);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

class LocalPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        SetDecDriverThreads(0);
        receiver = TESK_RegisterReceiver(&rx);
        ASSERT_GT(receiver, 0);
        dir = ::testing::TempDir() + "/localplay_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::system(("mkdir -p '" + dir + "'").c_str());
    }
    void TearDown() override {
        if (player > 0) TESK_MediaStop(player, 0);
        XBASIC::RunUntilIdle();
        XMainLoop::RunPending();
        TESK_UnRegisterReceiver(receiver);
        ReleaseDecDriver();
        SetDecDriverThreads(-1);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Decoding turns, messages, timers and the main loop for ms of virtual time.
    void Pump(int ms) {
        for (int t = 0; t < ms; t += 5) {
            while (RunDecDriverPass() > 0) XBASIC::RunUntilIdle();
            XBASIC::RunFor(5);
            XMainLoop::RunPending();
        }
        while (RunDecDriverPass() > 0) XBASIC::RunUntilIdle();
        XBASIC::RunUntilIdle();
        XMainLoop::RunPending();
    }
    template <class F>
    bool PumpUntil(F done, int maxMs) {
        for (int t = 0; t < maxMs && !done(); t += 100) Pump(100);
        return done();
    }
    // The simulated device's live stream (video and G.711 audio) through a live decoder that
    // records it, as a live view does.
    // With lastEnds the last packet carries the device's end flag, as a playback's last does.
    std::string Record(int frames, int gop, const char* name = "rec.H264", bool lastEnds = false) {
        std::string err;
        auto clip = sm::GetClip(320, 176, 25, gop, frames, &err);
        EXPECT_TRUE(clip) << err;
        if (!clip) return "";
        std::string path = dir + "/" + name;
        const int dec = (new CDecoder(EDECODER_MODE_LIVE, -1))->GetHandle();
        XBASIC::PostNew(dec, EMSG_START_DECODE, -1);
        XBASIC::PostNew(dec, EMSG_START_RECORD, 0, 0, 0, path.c_str(), nullptr, 1, receiver);
        Pump(10);
        int64_t phase = 0;
        uint8_t alaw[sm::kAudioFrameBytes];
        for (size_t i = 0; i < clip->frames.size(); i++) {
            std::string packet;
            sm::AppendVideoFrame(packet, *clip, clip->frames[i], 1717000000 + (time_t)i / 25, -1, (uint32_t)i);
            sm::AlawTone(alaw, sizeof alaw, &phase);
            sm::AppendAudioFrame(packet, alaw, sizeof alaw);
            auto* block = new XData(packet.data(), (int)packet.size());
            const int end = lastEnds && i + 1 == clip->frames.size() ? -1 : 0;
            XBASIC::PostNew(dec, EMSG_NET_MEDIA_DATA, 0, 0, end, nullptr, block);
            Pump(40);
        }
        Pump(500);
        XBASIC::PostNew(dec, EMSG_STOP_RECORD, 0, 0, 0, nullptr, nullptr, 2, receiver);
        // The file is closed on a thread of its own, which then answers.
        xs::WaitUntil([&] { return rx.Count(EMSG_STOP_RECORD) != 0; }, std::chrono::seconds(2), [&] { Pump(5); },
                      std::chrono::milliseconds(5));
        EXPECT_EQ(rx.Count(EMSG_START_RECORD), 1);
        EXPECT_EQ(rx.Count(EMSG_STOP_RECORD), 1);
        XBASIC::DestroyObject(dec);
        rx.answers.clear();
        return path;
    }
    static int VideoFrames(const std::vector<FileFrame>& f, size_t from = 0) {
        int n = 0;
        for (size_t i = from; i < f.size(); i++) n += f[i].video;
        return n;
    }

    XBASIC::XManualClock clock{1717000000000ull};
    Receiver rx;
    int receiver = 0;
    int player = 0;
    std::string dir;
};

} // namespace

TEST_F(LocalPlayback, ThePacketWithTheEndFlagStillGivesItsFrame) {
    // A device playback ends with a packet that is both the last frame and the end mark.
    std::string path = Record(50, 25, "end.H264", true);
    EXPECT_EQ(VideoFrames(FramesOf(path)), 50);
}

TEST_F(LocalPlayback, RecordingPlaysBackWithEveryFrame) {
    std::string path = Record(100, 25);
    auto frames = FramesOf(path);
    const int video = VideoFrames(frames);
    ASSERT_GE(video, 90);  // the recording starts at the first key frame
    ASSERT_TRUE(frames.front().key || !frames.front().video);

    player = TESK_MediaPlayLocalFile(receiver, path.c_str(), nullptr, 7);
    ASSERT_GT(player, 0);
    ASSERT_TRUE(PumpUntil([&] { return rx.Count(5509) > 0; }, 20000));
    EXPECT_EQ(rx.pictures, video);
    // Open answer with the file's times, buffering, then the end.
    EXPECT_EQ(rx.Ids(), (std::vector<int>{5501, 5516, 5517, 5509}));
    const Answer* open = rx.First(5501);
    EXPECT_EQ(open->p1, 0);
    EXPECT_EQ(open->sender, player);
    EXPECT_NE(open->text.find("TotalTimes=4"), std::string::npos) << open->text;
    EXPECT_EQ(rx.First(5509)->p1, 0);
    const Answer* info = rx.First(5508);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->p1, 1717000000);
    EXPECT_EQ(info->p3, 1717000003);
    int32_t times[4] = {};
    EXPECT_EQ(TESK_GetAttr(player, 10011, times), 0);
    EXPECT_EQ(times[3], 1);  // end of data
}

// An MP4 recording (the decoder's MP4 writer) plays through the FFmpeg reader: every frame,
// and the reader's end code reaches the receiver.
TEST_F(LocalPlayback, Mp4RecordingPlaysBackWithEveryFrame) {
    std::string path = Record(60, 25, "rec.mp4");
    int video = 0;
    {
        CFFMPEGFile f(path.c_str());
        ASSERT_EQ(f.Open(), 0);
        while (f.NextVideoFrame()) video++;
    }
    ASSERT_GE(video, 50);
    player = TESK_MediaPlayLocalFile(receiver, path.c_str(), nullptr, 2);
    ASSERT_TRUE(PumpUntil([&] { return rx.Count(5509) > 0; }, 20000));
    EXPECT_EQ(rx.pictures, video);
    EXPECT_EQ(rx.First(5509)->p1, -99995);
    // This reader answers the open only when it fails: no 5501 here.
    EXPECT_EQ(rx.Ids(), (std::vector<int>{5517, 5509}));
}

TEST_F(LocalPlayback, PercentSeekLandsOnAKeyFrame) {
    std::string path = Record(150, 25);
    auto frames = FramesOf(path);
    ASSERT_GE(VideoFrames(frames), 140);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const int64_t length = (int64_t)in.tellg();
    // Where 50 % is, and the first key frame from there on.
    const int64_t at = length * 50 / 100;
    size_t key = 0;
    while (key < frames.size() && !(frames[key].key && frames[key].pos >= at)) key++;
    ASSERT_LT(key, frames.size());
    const std::string keyPicture = DecodeAlone(frames[key].payload);
    ASSERT_EQ(keyPicture.size(), 320u * 176 * 3 / 2);

    player = TESK_MediaPlayLocalFile(receiver, path.c_str(), nullptr, 1);
    ASSERT_TRUE(PumpUntil([&] { return rx.pictures >= 10; }, 20000));
    XBASIC::PostNew(player, 4048, 50, 0, 0, nullptr, nullptr, 8);
    XBASIC::RunUntilIdle();
    XMainLoop::RunPending();
    const int before = rx.pictures;
    rx.keepNext = true;
    ASSERT_TRUE(PumpUntil([&] { return rx.Count(5509) > 0; }, 20000));
    EXPECT_EQ(rx.kept.size(), keyPicture.size());
    EXPECT_TRUE(rx.kept == keyPicture) << "the first picture after the seek is not the key frame's";
    // From that key frame to the end, every frame and nothing else.
    EXPECT_EQ(rx.pictures - before, VideoFrames(frames, key));
    // Answered at once and again with the source's result.
    int seekAnswers = 0;
    for (const auto& a : rx.answers)
        if (a.id == 5510) {
            seekAnswers++;
            EXPECT_EQ(a.p1, 0);
            EXPECT_EQ(a.seq, 8);
        }
    EXPECT_EQ(seekAnswers, 2);
}

TEST_F(LocalPlayback, MissingFileAnswersTheErrorAndThePlayerEnds) {
    player = TESK_MediaPlayLocalFile(receiver, (dir + "/none.H264").c_str(), nullptr, 3);
    ASSERT_GT(player, 0);
    Pump(100);
    ASSERT_EQ(rx.Count(5501), 1);
    EXPECT_EQ(rx.First(5501)->p1, -99997);
    Pump(4000);
    EXPECT_EQ(TESK_MediaStop(player, 0), -99999);
    player = 0;
    // A null path is a file that cannot be opened as well.
    player = TESK_MediaPlayLocalFile(receiver, nullptr, nullptr, 4);
    Pump(100);
    EXPECT_EQ(rx.Count(5501), 2);
}

// The same playback on the runtime's workers and the decoder's own threads, in real time
// (a two-second clip): every frame arrives and stopping mid-way leaves nothing running.
TEST_F(LocalPlayback, PlaysOnRealWorkers) {
    std::string path = Record(50, 25);
    const int video = VideoFrames(FramesOf(path));
    ASSERT_GE(video, 45);
    ReleaseDecDriver();
    XBASIC::XBasicUnInit();
    XBASIC::SetClock(nullptr);
    SetDecDriverThreads(2);
    XBASIC::XBasicInit(2);
    player = TESK_MediaPlayLocalFile(receiver, path.c_str(), nullptr, 5);
    for (int i = 0; i < 800 && rx.Count(5509) == 0; i++) XMainLoop::WaitAndRun(10);
    EXPECT_EQ(rx.Count(5509), 1);
    EXPECT_EQ(rx.pictures, video);
    EXPECT_EQ(TESK_MediaStop(player, 0), 0);
    // A second player stopped while it plays.
    player = TESK_MediaPlayLocalFile(receiver, path.c_str(), nullptr, 6);
    for (int i = 0; i < 300 && rx.pictures < video + 5; i++) XMainLoop::WaitAndRun(10);
    EXPECT_EQ(TESK_MediaStop(player, 0), 0);
    player = 0;
    XMainLoop::RunPending();
    XBASIC::XBasicUnInit();
    ReleaseDecDriver();
    // Back to the virtual-time runtime that TearDown expects.
    XBASIC::SetClock(&clock);
    SetDecDriverThreads(0);
    XBASIC::XBasicInit(0);
}
