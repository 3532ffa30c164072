// The simulated device's live stream (its own x264 clip and packer) through a decode
// scheduler in virtual time, with recording draw and sound objects.
#include "SchedFixture.h"
#include <chrono>
#include <thread>
#include "Media.h"
#include "XsDeadline.h"

using namespace schedtest;
using namespace TESKSDK_LIB;

namespace {
std::string DeviceBytes(int frames, bool audio) {
    std::string err, bytes;
    auto clip = simdevice::media::GetClip(320, 176, 25, 50, frames, &err);
    int64_t phase = 0;
    uint8_t alaw[simdevice::media::kAudioFrameBytes];
    for (size_t i = 0; i < clip->frames.size(); i++) {
        simdevice::media::AppendVideoFrame(bytes, *clip, clip->frames[i], 1717000000 + (time_t)i / 25, -1,
                                           (uint32_t)i);
        if (audio) {
            simdevice::media::AlawTone(alaw, sizeof alaw, &phase);
            simdevice::media::AppendAudioFrame(bytes, alaw, sizeof alaw);
        }
    }
    return bytes;
}
} // namespace

TEST_F(Scheduler, LiveStreamIsDrawnAndHeard) {
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    Start();
    Post(EMSG_SET_SOUND, 80);
    XBASIC::RunUntilIdle();
    std::string bytes = DeviceBytes(100, true);
    // Media packets as the channel delivers them, 40 ms apart (one frame pair each ~).
    size_t chunk = bytes.size() / 100;
    for (size_t i = 0; i < bytes.size(); i += chunk) {
        std::string part = bytes.substr(i, chunk);
        Post(EMSG_NET_MEDIA_DATA, 0, 0, 0, new XData(part.data(), (int)part.size()));
        Pump(40);
    }
    Pump(3000);
    // The last frame stays with the parser until more bytes come.
    EXPECT_GE(draw->Count(EMSG_DRAW_PICTURE), 99);
    EXPECT_GE(sound->Count(EMSG_PLAY_SOUND), 95);
    EXPECT_GT(parent->Count(EMSG_ON_PLAY_INFO), 0);
    const Seen* info = parent->Last(EMSG_ON_PLAY_INFO);
    EXPECT_NE(info->text.find(";bits="), std::string::npos);
    int wh[2] = {0, 0};
    XBASIC::GetAttr(d->GetHandle(), EOA_VIDEO_WIDTH_HEIGHT, wh);
    EXPECT_EQ(wh[0], 320);
    EXPECT_EQ(wh[1], 176);
    int64_t t = 0;
    XBASIC::GetAttr(d->GetHandle(), EOA_PICTURE_TIME, &t);
    EXPECT_GT(t, 0);
    // Stop answers the player and leaves nothing running.
    Post(EMSG_STOP_DECODE);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(parent->Count(EMSG_STOP_DECODE), 1);
    EXPECT_FALSE(d->HasDriver());
}

// The decode threads are there while the source still connects; the decoder itself is
// made by the first frame, as the frame names its codec.
TEST_F(Scheduler, DecodeThreadsAreReadyBeforeTheFirstFrame) {
    ASSERT_EQ(GetDecDriver(), nullptr);
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    Start();
    EXPECT_NE(GetDecDriver(), nullptr);
    EXPECT_FALSE(d->HasDriver());
    std::string bytes = DeviceBytes(3, false);
    Post(EMSG_NET_MEDIA_DATA, 0, 0, 0, new XData(bytes.data(), (int)bytes.size()));
    Pump(200);
    EXPECT_TRUE(d->HasDriver());
    EXPECT_GE(draw->Count(EMSG_DRAW_PICTURE), 2);
}

TEST_F(Scheduler, YuvModeSendsPicturesToReceiverOnly) {
    // Record mode: the whole clip arrives at once, which would overflow a live profile.
    CDecoder* d = Make(EDECODER_MODE_RECORD);
    Start();
    XBASIC::SetIntAttr(d->GetHandle(), EOA_DRAW_OUTPUT, 0);
    XBASIC::SetIntAttr(d->GetHandle(), EOA_YUV_RECEIVER, 31);
    std::string bytes = DeviceBytes(50, false);
    Post(EMSG_MEDIA_BYTES, (int)bytes.size(), 0, 0, nullptr, bytes.data());
    Pump(2500);
    EXPECT_EQ(draw->Count(EMSG_DRAW_PICTURE), 0);
    EXPECT_GE(UiCount(EMSG_ON_YUV_PICTURE), 49);
    for (const auto& s : UiSeen())
        if (s.id == EMSG_ON_YUV_PICTURE) {
            EXPECT_EQ(s.hUser, 31);
            EXPECT_EQ(s.p1, 320 * 176 * 3 / 2);
            EXPECT_EQ(s.p2, 320);
            EXPECT_EQ(s.p3, 176);
        }
}

TEST_F(Scheduler, NewDrawTargetIsSwitchedOnAtOnce) {
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    Start();
    RecorderObject* other = new RecorderObject();
    Post(EMSG_SET_DRAW, other->GetHandle(), 0, 0, nullptr, nullptr, nullptr, 3);
    XBASIC::RunUntilIdle();
    draw = nullptr;  // destroyed by the decoder
    EXPECT_EQ(d->DrawHandle(), other->GetHandle());
    ASSERT_GE(other->seen.size(), 1u);
    EXPECT_EQ(other->seen[0].id, EMSG_DRAW_ON);
    EXPECT_EQ(UiCount(EMSG_SET_DRAW), 1);
}

// Decoding on real worker threads while the scheduler's messages run here.
TEST_F(Scheduler, DecodesOnRealWorkers) {
    SetDecDriverThreads(2);
    CDecoder* d = Make(EDECODER_MODE_RECORD);
    Start();
    std::string bytes = DeviceBytes(50, true);
    Post(EMSG_SET_SOUND, 10);
    Post(EMSG_MEDIA_BYTES, (int)bytes.size(), 0, 0, nullptr, bytes.data());
    xs::WaitUntil([&] { return draw->Count(EMSG_DRAW_PICTURE) >= 49; }, std::chrono::seconds(2),
                  [] { XBASIC::RunFor(5); });
    EXPECT_GE(draw->Count(EMSG_DRAW_PICTURE), 49);
    Post(EMSG_STOP_DECODE);
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(d->HasDriver());
}

// A file source ends with 4019: the frame the parser still holds is shown too, then the end
// is reported, so a played-back recording keeps every frame.
TEST_F(Scheduler, EndOfDataTakesTheLastFrameTheParserHolds) {
    Make(EDECODER_MODE_RECORD);
    Start();
    std::string bytes = DeviceBytes(30, false);
    Post(EMSG_MEDIA_BYTES, (int)bytes.size(), 0, 0, nullptr, bytes.data());
    Post(EMSG_GET_DATA_END, 0);
    Pump(3000);
    EXPECT_EQ(draw->Count(EMSG_DRAW_PICTURE), 30);
    ASSERT_EQ(parent->Count(EMSG_ON_PLAY_END), 1);
    EXPECT_EQ(parent->Last(EMSG_ON_PLAY_END)->p1, 0);
}
