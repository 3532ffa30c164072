// The media entry points: requests packed for a running player (recorders), the live player
// against the simulated device (real sockets and decoding, the runtime's clock following real
// time so the player's own timers can also be jumped), talk, and the file helpers.
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XValues.h"
#include "device/CDataCenter.h"
#include "media/CDecoder.h"
#include "media/IDecoder.h"
#include "media/gl/CGLContext.h"
#include "media/gl/CRenderView.h"
#include "media/gl/XGLReadback.h"
#include "player/PlayerDefs.h"
#include "simdevice/SimDevice.h"
#include "XsDeadline.h"
#include "XsVirtualSdk.h"

using namespace TESKSDK_LIB;

namespace {

struct Got {
    int id, sender, param1, param2, param3, seq;
    std::string str;
    uint64_t atMs;  // runtime clock at delivery
};

class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        std::lock_guard<std::mutex> g(mu);
        got.push_back({m->id, m->sender, m->param1, m->param2, m->param3, m->seq, m->str ? m->str : "",
                       XBASIC::MonoMs()});
    }
    std::vector<Got> Of(int id) {
        std::lock_guard<std::mutex> g(mu);
        std::vector<Got> r;
        for (auto& x : got)
            if (x.id == id) r.push_back(x);
        return r;
    }
    // The ids in arrival order, without picture messages.
    std::vector<int> Ids() {
        std::lock_guard<std::mutex> g(mu);
        std::vector<int> r;
        for (auto& x : got)
            if (x.id != EMSG_YUV_PICTURE) r.push_back(x.id);
        return r;
    }
    std::mutex mu;
    std::vector<Got> got;
};

// Records what a request leaves at a player's handle.
class Recorder : public XBASIC::CMSGObject {
public:
    Recorder() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        if (m->id >= 2000 && m->id <= 2007) return XBASIC::CMSGObject::OnMsg(m);
        seen.push_back({m->id, m->sender, m->param1, m->param2, m->param3, m->seq, m->str, (uint64_t)m->hUser});
        return 0;
    }
    std::vector<Got> seen;
};

uint64_t RealWallMs() {
    return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class MediaApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(xs::StartVirtualSdk(&clock), 0);
        receiver = TESK_RegisterReceiver(&recv);
        ASSERT_GT(receiver, 0);
        // What the sessions learn of a device is kept in the configuration folder.
        char t[] = "/tmp/mediaapicfgXXXXXX";
        configDir = mkdtemp(t);
        TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, configDir.c_str());
        XBASIC::RunUntilIdle();
    }
    void TearDown() override {
        XBASIC::RunUntilIdle();
        XMainLoop::RunPending();
        TESK_UnRegisterReceiver(receiver);
        xs::StopVirtualSdk();
        if (device) device->Stop();
        std::system(("rm -rf '" + configDir + "'").c_str());
    }
    void StartDevice(std::function<void(simdevice::Behaviour&)> behaviour = nullptr, int width = 0, int height = 0,
                     std::function<void(simdevice::Options&)> options = nullptr) {
        simdevice::Options o;
        o.password = "pw";
        o.rsaBits = 1024;
        if (width > 0) {
            o.width = width;
            o.height = height;
            o.clipFrames = 25;
            o.gop = 25;
        }
        if (options) options(o);
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        if (behaviour) device->UpdateBehaviour(behaviour);
        devId = "127.0.0.1:" + std::to_string(device->Port());
        SDBDeviceInfo r;
        std::memset(&r, 0, sizeof(r));
        std::snprintf(r.Devmac, sizeof(r.Devmac), "%s", devId.c_str());
        std::snprintf(r.loginName, sizeof(r.loginName), "admin");
        std::snprintf(r.loginPsw, sizeof(r.loginPsw), "pw");
        CDataCenter::Instance()->AddDevInfo(&r);
    }
    // One round: decoding turns, messages, the main loop; the runtime's clock moves on by
    // the real time that passed, so media arriving in real time is presented in time.
    void Work() {
        while (RunDecDriverPass() > 0) XBASIC::RunUntilIdle();
        XBASIC::RunUntilIdle();
        XMainLoop::RunPending();
    }
    void FollowRealTime() {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto now = std::chrono::steady_clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
        if (ms > 0) {
            // In short slices with the work between them: after the process was starved for
            // seconds, one long step would fire a once-a-second timer once for several seconds.
            for (long long left = ms; left > 0; left -= 20) {
                XBASIC::RunFor((uint64_t)std::min<long long>(left, 20));
                Work();
            }
            last = now;
        }
    }
    // Until pred holds or the deadline of realMs (raised under sanitizers and in CI) passed.
    bool PumpUntil(const std::function<bool()>& pred, int realMs = 10000, bool followRealTime = true) {
        return Pump(pred, xs::Deadline(std::chrono::milliseconds(realMs)), followRealTime);
    }
    // A fixed span, not raised: for what must not come.
    void PumpFor(int realMs) { Pump([] { return false; }, std::chrono::milliseconds(realMs), true); }
    bool Pump(const std::function<bool()>& pred, std::chrono::milliseconds span, bool followRealTime) {
        last = std::chrono::steady_clock::now();
        const auto end = last + span;
        // The condition is looked at before the clock follows real time, so a timer started by
        // the work that made it true has not yet been moved on when the caller takes over.
        for (;;) {
            Work();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            if (followRealTime) FollowRealTime();
            else std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The playback of player h, cut by the device, goes on from where it was (defined below).
    // afterAsked runs once the playback was asked again (a paused one is resumed there).
    void ExpectGoesOnFromTheSecondReached(int h, const simdevice::Recording& rec,
                                          const std::function<void()>& afterAsked = nullptr);
    // Plays the device's recordings from begin to end as one time line: the player's handle.
    int PlaySpan(time_t begin, time_t end);

    XBASIC::XManualClock clock{RealWallMs() + 10000};
    Receiver recv;
    int receiver = 0;
    std::unique_ptr<simdevice::SimDevice> device;
    std::string devId;
    std::string configDir;
    std::chrono::steady_clock::time_point last;
};

TEST_F(MediaApiTest, RequestsToARunningPlayerArePackedAsItsMessages) {
    auto* p = new Recorder();
    const int h = p->GetHandle();
    struct Case {
        const char* name;
        std::function<int()> call;
        int id, param1, param2, seq;
        const char* str;
    };
    const Case cases[] = {
        {"speed", [&] { return TESK_MediaSetPlaySpeed(h, -2, 5); }, EMSG_PLAY_SPEED, -2, 0, 5, ""},
        {"pause", [&] { return TESK_MediaPause(h, -1, 0); }, EMSG_PLAYER_PAUSE, -1, 0, 0, ""},
        {"record", [&] { return TESK_MediaStartRecord(h, "/tmp/a.mp4", 6); }, EMSG_RECORD_START, 0, 0, 6,
         "/tmp/a.mp4"},
        {"record stop", [&] { return TESK_MediaStopRecord(h, 7); }, EMSG_RECORD_STOP, 0, 0, 7, ""},
        {"snapshot", [&] { return TESK_MediaSnapImage(h, "/tmp/a.jpg", 1); }, EMSG_SNAPSHOT, 0, 0, 1, "/tmp/a.jpg"},
        {"sound", [&] { return TESK_MediaSetSound(h, 100, 8); }, EMSG_SOUND, 100, 0, 8, ""},
        {"refresh", [&] { return TESK_MediaRefresh(h, 3); }, EMSG_REFRESH, 0, 3, 0, ""},
        {"intelligent", [&] { return TESK_MediaSetIntelPlay(h, "ALLALARM", 8, 9); }, EMSG_INTEL_PLAY, 8, 0, 9,
         "ALLALARM"},
        {"intelligent off", [&] { return TESK_MediaSetIntelPlay(h, nullptr, 8, 9); }, EMSG_INTEL_PLAY, 8, 0, 9, ""},
        {"seek", [&] { return TESK_MediaSeekToTime(h, 600, 0, 10); }, EMSG_SET_PLAY_TIME, 600, 0, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->seen.clear();
        EXPECT_EQ(c.call(), 0);
        XBASIC::RunUntilIdle();
        ASSERT_EQ(p->seen.size(), 1u);
        const Got& g = p->seen[0];
        EXPECT_EQ(g.id, c.id);
        EXPECT_EQ(g.param1, c.param1);
        EXPECT_EQ(g.param2, c.param2);
        EXPECT_EQ(g.seq, c.seq);
        EXPECT_EQ(g.str, c.str);
        EXPECT_EQ(g.sender, -1);
        EXPECT_EQ(g.atMs, 0u) << "hUser 0";
    }
    EXPECT_EQ(TESK_MediaStop(h, 0), 0);
    EXPECT_EQ(TESK_MediaPause(h, 1, 0), -1) << "a stopped player";
    EXPECT_EQ(TESK_MediaStop(h, 0), -99999);
    EXPECT_EQ(TESK_DevStopTalk(h), -99999);
}

TEST_F(MediaApiTest, ThumbnailRequestGoesToThePlayersDecoderForItsReceiver) {
    auto* dec = new Recorder();
    auto* player = new Recorder();
    XBASIC::SetIntAttr(player->GetHandle(), EPA_DECODER, dec->GetHandle());
    XBASIC::SetIntAttr(player->GetHandle(), EPA_RECEIVER, 33);
    EXPECT_EQ(TESK_MediaGetThumbnail(player->GetHandle(), "/tmp/t.jpg", 4), 0);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(dec->seen.size(), 1u);
    EXPECT_EQ(dec->seen[0].id, EMSG_THUMBNAIL);
    EXPECT_EQ(dec->seen[0].str, "/tmp/t.jpg");
    EXPECT_EQ(dec->seen[0].atMs, 33u) << "hUser = the player's receiver";
    XBASIC::DestroyObject(player->GetHandle());
    XBASIC::DestroyObject(dec->GetHandle());
}

// A stream whose halved size is odd (1024 x 1034 gives a 512 x 517 thumbnail): the thumbnail
// is saved from the pictures alone, nothing read past them (a sanitizer report otherwise).
TEST_F(MediaApiTest, ThumbnailOfAStreamWhoseHalfSizeIsOdd) {
    StartDevice(nullptr, 1024, 1034);
    const int h = TESK_MediaStartRealPlay(receiver, devId.c_str(), 0, 0, nullptr, 12);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_YUV_PICTURE).empty(); }, xs::DeadlineMs(5000)));
    EXPECT_EQ(recv.Of(EMSG_YUV_PICTURE)[0].param2, 1024);
    EXPECT_EQ(recv.Of(EMSG_YUV_PICTURE)[0].param3, 1034);
    const std::string path = configDir + "/thumb.jpg";
    EXPECT_EQ(TESK_MediaGetThumbnail(h, path.c_str(), 9), 0);
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_THUMBNAIL).empty(); }, xs::DeadlineMs(5000)));
    Got done = recv.Of(EMSG_THUMBNAIL)[0];
    EXPECT_EQ(done.param1, 0) << done.str;
    EXPECT_EQ(done.seq, 9);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 100);
    EXPECT_EQ(TESK_MediaStop(h, 0), 0);
}

TEST_F(MediaApiTest, LiveViewWithoutAViewSendsPicturesToTheReceiver) {
    StartDevice();
    const int h = TESK_MediaStartRealPlay(receiver, devId.c_str(), 0, 0, nullptr, 12);
    ASSERT_GT(h, 0);
    const int decoder = XBASIC::GetIntAttr(h, EPA_DECODER);
    ASSERT_TRUE(PumpUntil([&] {
        auto i = recv.Of(EMSG_PLAY_INFO);
        return i.size() >= 2 && i.back().param2 - i[0].param2 >= 3;
    }, 15000));
    auto ids = recv.Ids();
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 4),
              (std::vector<int>{EMSG_START_PLAY, EMSG_BUFFER_BEGIN, EMSG_BUFFER_END, EMSG_PLAY_INFO}));
    Got start = recv.Of(EMSG_START_PLAY)[0];
    EXPECT_EQ(start.param1, 0);
    EXPECT_EQ(start.seq, 12);
    EXPECT_EQ(start.sender, h);
    // One per second of play time shown, seconds in order (the decoder adds one when the bit
    // rate changes). A second may be skipped: a device kept from the processor for over a
    // second drops what it could not send, as a device behind a full link does. That a second
    // of play takes a second is checked in virtual time (media_scheduler_tests); the wall clock
    // of a loaded machine says nothing about it.
    auto infos = recv.Of(EMSG_PLAY_INFO);
    int seconds = 1;
    for (size_t i = 1; i < infos.size(); i++) {
        const int step = infos[i].param2 - infos[i - 1].param2;
        EXPECT_GE(step, 0) << i << ": " << step;
        seconds += step >= 1;
    }
    EXPECT_GE(seconds, 3);
    EXPECT_NE(infos[0].str.find(";bits="), std::string::npos) << infos[0].str;
    // No draw object: the decoder sends its pictures to the receiver.
    auto pics = recv.Of(EMSG_YUV_PICTURE);
    ASSERT_GE(pics.size(), 25u);
    EXPECT_EQ(pics[0].param2, 320);
    EXPECT_EQ(pics[0].param3, 176);
    int wh[2] = {0, 0};
    EXPECT_EQ(TESK_GetAttr(h, EPA_VIDEO_SIZE, wh), 0);
    EXPECT_EQ(wh[0], 320);
    EXPECT_EQ(wh[1], 176);

    // Pause toggles; pictures stop while paused.
    EXPECT_EQ(TESK_MediaPause(h, -1, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_PLAYER_PAUSE).size() == 1; }));
    EXPECT_EQ(recv.Of(EMSG_PLAYER_PAUSE)[0].param1, 2);
    PumpFor(300);
    const size_t paused = recv.Of(EMSG_YUV_PICTURE).size();
    PumpFor(400);
    EXPECT_LE(recv.Of(EMSG_YUV_PICTURE).size(), paused + 1);
    EXPECT_EQ(TESK_MediaPause(h, -1, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_PLAYER_PAUSE).size() == 2; }));
    EXPECT_EQ(recv.Of(EMSG_PLAYER_PAUSE)[1].param1, 1);
    ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_YUV_PICTURE).size() > paused + 10; }));

    // Stop: the stream ends at the device and every later request fails.
    EXPECT_EQ(TESK_MediaStop(h, 0), 0);
    EXPECT_FALSE(XBASIC::IsValidHandle(decoder));
    ASSERT_TRUE(PumpUntil([&] { return device->GetCounters().mediaStops >= 1; }));
    EXPECT_EQ(TESK_MediaPause(h, 1, 0), -1);
}

TEST_F(MediaApiTest, AFailedLiveStartIsAnsweredAndThePlayerDiesFourSecondsLater) {
    StartDevice([](simdevice::Behaviour& b) { b.mediaStartRet = 106; });
    const int h = TESK_MediaStartRealPlay(receiver, devId.c_str(), 0, 0, nullptr, 3);
    // The runtime's clock stands still until the answer is in (the player may answer from a
    // worker thread, and a clock following real time would shorten the life measured below).
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_START_PLAY).empty(); }, 15000, false));
    Got a = recv.Of(EMSG_START_PLAY)[0];
    EXPECT_LT(a.param1, 0);
    EXPECT_EQ(a.seq, 3);
    EXPECT_EQ(recv.Ids(), std::vector<int>{EMSG_START_PLAY});
    // From here the runtime's clock is jumped.
    XBASIC::RunFor(3900);
    XBASIC::RunUntilIdle();
    EXPECT_TRUE(XBASIC::IsValidHandle(h));
    XBASIC::RunFor(150);
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(XBASIC::IsValidHandle(h));
}

TEST_F(MediaApiTest, WithoutADeviceTheStartIsRefusedButThePlayerExists) {
    const int h = TESK_MediaStartRealPlay(receiver, nullptr, 0, 0, nullptr, 8);
    ASSERT_GT(h, 0) << "the pipeline is built all the same";
    XBASIC::RunUntilIdle();
    XMainLoop::RunPending();
    auto a = recv.Of(EMSG_START_PLAY);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].param1, -99999);
    EXPECT_EQ(a[0].seq, 8);
    XBASIC::RunFor(4100);
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(XBASIC::IsValidHandle(h));
    const int t = TESK_DevStartTalk(receiver, nullptr, 9);
    ASSERT_GT(t, 0);
    XBASIC::RunUntilIdle();
    XMainLoop::RunPending();
    ASSERT_EQ(recv.Of(EMSG_DEV_START_TALK).size(), 1u);
    EXPECT_EQ(recv.Of(EMSG_DEV_START_TALK)[0].param1, -99999);
    EXPECT_FALSE(XBASIC::IsValidHandle(t)) << "a refused talk ends at once";
}

TEST_F(MediaApiTest, LiveViewDrawsIntoARenderView) {
    StartDevice();
    XAutoRef<XGL::CRenderView> view(XGL::CRenderView::CreatePbuffer(160, 88, 2));
    if (!view) GTEST_SKIP() << "no EGL pbuffer here";
    const int h = TESK_MediaStartRealPlay(receiver, devId.c_str(), 0, 0, view.Get(), 1);
    ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_PLAY_INFO).size() >= 2; }, 15000));
    EXPECT_TRUE(recv.Of(EMSG_YUV_PICTURE).empty()) << "pictures go to the view";
    std::vector<uint8_t> rgba;
    {
        XGL::CGLContext ctx;
        ASSERT_EQ(ctx.Create(), 0);
        XGL::CGLCurrent cur(ctx, view.Get());
        ASSERT_TRUE(cur.Ok());
        rgba = XGL::ReadPixelsTopDown(0, 0, 320, 176);
    }
    // The test pattern is not one flat colour.
    ASSERT_EQ(rgba.size(), 320u * 176u * 4u);
    int differing = 0;
    for (size_t i = 4; i < rgba.size(); i += 4) differing += rgba[i] != rgba[0] || rgba[i + 1] != rgba[1];
    EXPECT_GT(differing, 1000);
    EXPECT_EQ(TESK_MediaStop(h, 0), 0);
}

TEST_F(MediaApiTest, ARefusedTalkEndsThePlayerAndClosesTheChannelOnce) {
    // The device says the talk is taken ("Ret" 503).
    StartDevice([](simdevice::Behaviour& b) { b.mediaStartRet = 503; });
    const int h = TESK_DevStartTalk(receiver, devId.c_str(), 4);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_DEV_START_TALK).empty(); }, 15000));
    EXPECT_EQ(recv.Of(EMSG_DEV_START_TALK)[0].param1, -400012);
    EXPECT_EQ(recv.Of(EMSG_DEV_START_TALK)[0].seq, 4);
    ASSERT_TRUE(PumpUntil([&] { return !XBASIC::IsValidHandle(h); }, 2000)) << "ended at once";
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_DEV_STOP_TALK).empty(); }));
    PumpFor(300);
    EXPECT_EQ(recv.Of(EMSG_DEV_STOP_TALK).size(), 1u);
}

TEST_F(MediaApiTest, StoppingATalkClosesTheChannelOnce) {
    StartDevice();
    const int h = TESK_DevStartTalk(receiver, devId.c_str(), 4);
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_DEV_START_TALK).empty(); }, 15000));
    EXPECT_EQ(recv.Of(EMSG_DEV_START_TALK)[0].param1, 0);
    EXPECT_EQ(TESK_DevStopTalk(h), 0);
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_DEV_STOP_TALK).empty(); }));
    PumpFor(300);
    EXPECT_EQ(recv.Of(EMSG_DEV_STOP_TALK).size(), 1u);
    EXPECT_EQ(TESK_DevStopTalk(h), -99999);
}

SDVRTime6 Six(time_t t) {
    struct tm lt;
    localtime_r(&t, &lt);
    return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec};
}

std::string TimeText(time_t t, char sep) {
    struct tm lt;
    localtime_r(&t, &lt);
    char b[80];  // room for any int in every field
    std::snprintf(b, sizeof b, "%04d-%02d-%02d%c%02d:%02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, sep,
                  lt.tm_hour, lt.tm_min, lt.tm_sec);
    return b;
}

TEST_F(MediaApiTest, RecordPlaybackOfASpanSeeksAndRefusesASeekBeyondItsEnd) {
    StartDevice();
    const simdevice::Recording rec = device->Recordings()[0];
    H264_DVR_FINDINFO q;
    std::memset(&q, 0, sizeof q);
    q.startTime = Six(rec.begin);
    q.endTime = Six(rec.end);
    int marker = 0;
    q.hWnd = &marker;
    const int h = TESK_MediaPlayByFile(receiver, devId.c_str(), &q, nullptr, 21);
    ASSERT_GT(h, 0);
    EXPECT_EQ(q.hWnd, nullptr) << "the caller's window field is cleared";
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_START_PLAY).empty(); }, 15000));
    Got start = recv.Of(EMSG_START_PLAY)[0];
    EXPECT_EQ(start.param1, 0);
    EXPECT_EQ(start.seq, 21);
    EXPECT_EQ(start.str, "length=0;beginTime=" + TimeText(rec.begin, '_') + ";endTime=" + TimeText(rec.end, '_') +
                             ";TotalTimes=" + std::to_string(rec.end - rec.begin + 1));
    ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_YUV_PICTURE).size() >= 10; }, 10000));
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_PLAY_INFO).empty(); }, 20000));
    for (const Got& i : recv.Of(EMSG_PLAY_INFO)) {
        EXPECT_GE(i.param2, (int)rec.begin);
        EXPECT_EQ(i.param1, (int)rec.begin);
        EXPECT_EQ(i.param3, (int)rec.end);
    }

    // Two seconds into the span: the device is asked to start there.
    device->ClearReceived();
    EXPECT_EQ(TESK_MediaSeekToTime(h, 2, 0, 22), 0);
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_SEEK_TIME_ANSWER).empty(); }, 10000));
    EXPECT_EQ(recv.Of(EMSG_SEEK_TIME_ANSWER)[0].param1, 0);
    EXPECT_EQ(recv.Of(EMSG_SEEK_TIME_ANSWER)[0].seq, 22);
    bool restarted = false;
    for (const auto& p : device->Received(1420))
        restarted |= p.body.find("\"Start\"") != std::string::npos &&
                     p.body.find("\"" + TimeText(rec.begin + 2, ' ') + "\"") != std::string::npos;
    std::string bodies;
    for (const auto& p : device->Received(1420)) bodies += p.body + "\n";
    EXPECT_TRUE(restarted) << bodies;

    // Beyond the end: refused at once, nothing asked of the device.
    device->ClearReceived();
    EXPECT_EQ(TESK_MediaSeekToTime(h, 0, (int)rec.end + 100, 23), 0);
    ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_SEEK_TIME_ANSWER).size() == 2; }, 20000));
    EXPECT_EQ(recv.Of(EMSG_SEEK_TIME_ANSWER)[1].param1, -99999);
    EXPECT_EQ(recv.Of(EMSG_SEEK_TIME_ANSWER)[1].seq, 23);
    EXPECT_TRUE(device->Received(1420).empty());
    EXPECT_EQ(TESK_MediaStop(h, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return device->GetCounters().mediaStops >= 1; }));
}

// A device (or a link) that answers the restart of a seek late: by the time its answer is in,
// the whole of the new position's recording may have come on the media link, its end mark
// too. That media belongs to the seek and must be played, not dropped with what the decoder
// still held from before the seek; the old stream's pictures must not be played there either.
TEST_F(MediaApiTest, ASeekWhoseRestartIsAnsweredLatePlaysTheNewPosition) {
    StartDevice();
    const auto recs = device->Recordings();
    ASSERT_GE(recs.size(), 2u);
    // The day's recordings as one time line, as the playback screen plays them.
    const int h = PlaySpan(recs.front().begin, recs.back().end + 3600);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_PLAY_INFO).empty(); }, 20000));
    ASSERT_LT(recv.Of(EMSG_PLAY_INFO).back().param2, (int)recs.back().begin);

    device->UpdateBehaviour([](simdevice::Behaviour& b) {
        b.replyDelayMs = 2000;
        b.delayOnlyMsgId = 1420;
    });
    const int target = (int)recs.back().begin;
    ASSERT_EQ(TESK_MediaSeekToTime(h, 0, target, 31), 0);
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_SEEK_TIME_ANSWER).empty(); }, 20000));
    EXPECT_EQ(recv.Of(EMSG_SEEK_TIME_ANSWER)[0].param1, 0);
    // The recording sought is played: its pictures come, then its end.
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_PLAY_END).empty(); }, 30000))
        << "the play time stayed at " << recv.Of(EMSG_PLAY_INFO).back().param2 - target << " s from the target";
    // The play times reported after the seek's answer (those before it may be on their way).
    std::vector<int> after;
    {
        std::lock_guard<std::mutex> g(recv.mu);
        bool answered = false;
        for (const Got& x : recv.got) {
            answered |= x.id == EMSG_SEEK_TIME_ANSWER;
            if (answered && x.id == EMSG_PLAY_INFO) after.push_back(x.param2);
        }
    }
    ASSERT_FALSE(after.empty()) << "the end came without a picture of the new position";
    for (int t : after) {
        EXPECT_GE(t, target) << "a picture from before the seek";
        EXPECT_LE(t, (int)recs.back().end);
    }
    EXPECT_EQ(TESK_MediaStop(h, 0), 0);
    PumpFor(100);
}

// After a cut of the device's links: the window's receiver was told, and once the session has
// logged in again the playback is asked again from the second its picture had reached (no
// earlier than the last second shown before the notice, no later than what was shown until it
// went out), and plays on from there.
int MediaApiTest::PlaySpan(time_t begin, time_t end) {
    H264_DVR_FINDINFO q;
    std::memset(&q, 0, sizeof q);
    q.startTime = Six(begin);
    q.endTime = Six(end);
    return TESK_MediaPlayByFile(receiver, devId.c_str(), &q, nullptr, 0);
}

void MediaApiTest::ExpectGoesOnFromTheSecondReached(int h, const simdevice::Recording& rec,
                                                    const std::function<void()>& afterAsked) {
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_MEDIA_NOTICE).empty(); }, 30000)) << "the cut is not said";
    ASSERT_FALSE(recv.Of(EMSG_PLAY_INFO).empty());
    int reached = 0;
    {
        std::lock_guard<std::mutex> g(recv.mu);
        for (const Got& x : recv.got) {
            if (x.id == EMSG_MEDIA_NOTICE) break;
            if (x.id == EMSG_PLAY_INFO) reached = x.param2;
        }
    }
    ASSERT_GT(reached, (int)rec.begin) << "the playback should have moved before the cut";
    std::string startBody;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const auto starts = device->Received(1420);
            for (const auto& p : starts)
                if (p.body.find("\"Start\"") != std::string::npos && p.sessionId != starts.front().sessionId)
                    startBody = p.body;
            return !startBody.empty();
        },
        30000))
        << "the playback was not asked again after the re-login (logins " << device->GetCounters().logins << ")";
    const int shownUntil = recv.Of(EMSG_PLAY_INFO).back().param2;
    bool fromReached = false;
    for (int s = reached; s <= shownUntil && !fromReached; ++s)
        fromReached = startBody.find("\"StartTime\" : \"" + TimeText(s, ' ') + "\"") != std::string::npos ||
                      startBody.find("\"StartTime\":\t\"" + TimeText(s, ' ') + "\"") != std::string::npos;
    EXPECT_TRUE(fromReached) << "reached " << TimeText(reached, ' ') << ", asked: " << startBody;
    if (afterAsked) afterAsked();
    ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_PLAY_INFO).back().param2 >= shownUntil + 1; }, 20000))
        << "the play time stayed at " << recv.Of(EMSG_PLAY_INFO).back().param2 - (int)rec.begin << " s";
    EXPECT_EQ(TESK_MediaStop(h, 0), 0);
    PumpFor(100);
}

// A device that ends each session a few seconds after its login cuts the playback; it goes on
// from where it was.
TEST_F(MediaApiTest, APlaybackCutByTheDeviceGoesOnFromTheSecondItReached) {
    StartDevice(
        [](simdevice::Behaviour& b) {
            b.playbackSpeed = 1;  // a stream that lasts past the cut
            b.closeSessionAfterMs = 4000;
        },
        0, 0,
        [](simdevice::Options& o) {
            o.recordings = 1;
            o.recordingSeconds = 30;
        });
    const simdevice::Recording rec = device->Recordings()[0];
    const int h = PlaySpan(rec.begin, rec.end);
    ASSERT_GT(h, 0);
    ExpectGoesOnFromTheSecondReached(h, rec);
}

// The same after what a user does before the cut (a seek, a speed change, a pause and its
// resume, a pause that lasts over the cut and ends after it), whichever of the device's links
// closes first.
enum class BeforeCut { Seek, Speed, Pause, PausedOver };
using CloseOrder = simdevice::Behaviour::CloseOrder;
class PlaybackCutTest : public MediaApiTest, public ::testing::WithParamInterface<std::tuple<BeforeCut, CloseOrder>> {};

std::string CutCaseName(const ::testing::TestParamInfo<std::tuple<BeforeCut, CloseOrder>>& info) {
    static const char* const what[] = {"Seek", "Speed", "Pause", "PausedOver"};
    return std::string(what[(int)std::get<0>(info.param)]) +
           (std::get<1>(info.param) == CloseOrder::MediaFirst ? "MediaFirst" : "CommandFirst");
}

TEST_P(PlaybackCutTest, GoesOnFromTheSecondItReached) {
    const auto [before, order] = GetParam();
    StartDevice(
        [order = order](simdevice::Behaviour& b) {
            b.playbackSpeed = 1;
            b.closeSessionOrder = order;
        },
        0, 0,
        [](simdevice::Options& o) {
            o.recordings = 1;
            o.recordingSeconds = 60;
        });
    const simdevice::Recording rec = device->Recordings()[0];
    const int h = PlaySpan(rec.begin, rec.end);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_PLAY_INFO).empty(); }, 20000));
    switch (before) {
    case BeforeCut::Seek: {
        const int target = (int)rec.begin + 30;
        ASSERT_EQ(TESK_MediaSeekToTime(h, 0, target, 31), 0);
        ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_PLAY_INFO).back().param2 >= target; }, 20000));
        break;
    }
    case BeforeCut::Speed: {
        ASSERT_EQ(TESK_MediaSetPlaySpeed(h, 1, 0), 0);
        const int from = recv.Of(EMSG_PLAY_INFO).back().param2;
        ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_PLAY_INFO).back().param2 > from; }, 20000));
        break;
    }
    case BeforeCut::Pause: {
        ASSERT_EQ(TESK_MediaPause(h, 1, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_PLAYER_PAUSE).size() == 1; }, 20000));
        ASSERT_EQ(TESK_MediaPause(h, 0, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_PLAYER_PAUSE).size() == 2; }, 20000));
        const int from = recv.Of(EMSG_PLAY_INFO).back().param2;
        ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_PLAY_INFO).back().param2 > from; }, 20000));
        break;
    }
    case BeforeCut::PausedOver: {
        const int from = recv.Of(EMSG_PLAY_INFO).back().param2;
        ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_PLAY_INFO).back().param2 > from; }, 20000));
        ASSERT_EQ(TESK_MediaPause(h, 1, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_PLAYER_PAUSE).size() == 1; }, 20000));
        break;
    }
    }
    // The device ends the session now, its links in the order set.
    device->EndSessions();
    if (before != BeforeCut::PausedOver) {
        ExpectGoesOnFromTheSecondReached(h, rec);
        return;
    }
    ExpectGoesOnFromTheSecondReached(h, rec, [&] {
        ASSERT_EQ(TESK_MediaPause(h, 0, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return recv.Of(EMSG_PLAYER_PAUSE).size() == 2; }, 20000));
    });
}

INSTANTIATE_TEST_SUITE_P(
    BeforeAndOrder, PlaybackCutTest,
    ::testing::Combine(::testing::Values(BeforeCut::Seek, BeforeCut::Speed, BeforeCut::Pause, BeforeCut::PausedOver),
                       ::testing::Values(CloseOrder::MediaFirst, CloseOrder::CommandFirst)),
    CutCaseName);

// The device sends a recording as fast as the player's flow control lets it, so the play time
// moves at the chosen speed. The runtime's clock moves only by the test's own 10 ms steps, and
// only while the device has sent more than the play needs (the device keeps to real time: on a
// slow machine the play would wait for its bytes in clock time): played seconds over clock
// seconds between two play-time reports.
TEST_F(MediaApiTest, RecordPlaybackPlaysAtTheChosenSpeed) {
    StartDevice(nullptr, 0, 0, [](simdevice::Options& o) {
        o.recordings = 1;
        o.recordingSeconds = 40;
    });
    const simdevice::Recording rec = device->Recordings()[0];
    struct Case {
        int level;     // TESK_MediaSetPlaySpeed: 2^level times
        double speed;
        int seconds;   // played seconds measured
    };
    for (const Case& c : {Case{-1, 0.5, 6}, Case{1, 2.0, 16}, Case{2, 4.0, 24}}) {
        SCOPED_TRACE("speed " + std::to_string(c.speed));
        {
            std::lock_guard<std::mutex> g(recv.mu);
            recv.got.clear();
        }
        const int sentBefore = device->GetCounters().playbackFramesSent;
        const int h = PlaySpan(rec.begin, rec.end);
        ASSERT_GT(h, 0);
        ASSERT_TRUE(PumpUntil([&] { return !recv.Of(EMSG_PLAY_INFO).empty(); }, 20000));
        ASSERT_EQ(TESK_MediaSetPlaySpeed(h, c.level, 0), 0);
        // The device has sent two seconds beyond the play time, or the whole recording.
        const int fps = rec.frames / (int)(rec.end - rec.begin);
        auto sentAhead = [&] {
            const int sent = device->GetCounters().playbackFramesSent - sentBefore;
            const int played = recv.Of(EMSG_PLAY_INFO).back().param2 - (int)rec.begin;
            return sent >= rec.frames || sent >= (played + 2) * fps;
        };
        // The clock time at which the play time first reached `second` (0: not yet).
        auto reached = [&](int second) -> uint64_t {
            for (const Got& g : recv.Of(EMSG_PLAY_INFO))
                if (g.param2 >= second) return g.atMs;
            return 0;
        };
        const int from = recv.Of(EMSG_PLAY_INFO).back().param2 + 2, to = from + c.seconds;
        ASSERT_LE(to, (int)rec.end);
        const auto deadline = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(60));
        const uint64_t clockLimit = XBASIC::MonoMs() + (uint64_t)(3000.0 * c.seconds / c.speed) + 10000;
        while (!reached(to) && XBASIC::MonoMs() < clockLimit && std::chrono::steady_clock::now() < deadline) {
            Work();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the device's bytes come in real time
            if (sentAhead()) XBASIC::RunFor(10);
        }
        ASSERT_NE(reached(from), 0u);
        ASSERT_NE(reached(to), 0u) << "the play time stopped at " << recv.Of(EMSG_PLAY_INFO).back().param2 - (int)rec.begin
                                   << " s of the recording";
        const double clockSeconds = double(reached(to) - reached(from)) / 1000.0;
        EXPECT_NEAR(c.seconds / clockSeconds, c.speed, c.speed * 0.15)
            << c.seconds << " played seconds in " << clockSeconds << " s of the clock";
        EXPECT_EQ(TESK_MediaStop(h, 0), 0);
        const int stops = device->GetCounters().mediaStops;
        ASSERT_TRUE(PumpUntil([&] { return device->GetCounters().mediaStops > stops; }));
        PumpFor(100);
    }
}

TEST_F(MediaApiTest, DeleteOldFilesByAgeAndEnding) {
    char t[] = "/tmp/mediaapiXXXXXX";
    const std::string dir = mkdtemp(t);
    for (const char* n : {"a.jpg", "b.jpg", "c.mp4"}) std::ofstream(dir + "/" + n) << "x";
    mkdir((dir + "/sub.jpg").c_str(), 0700);
    EXPECT_EQ(TESK_DeleteOldFiles(dir.c_str(), 1, nullptr), 0) << "nothing is a day old";
    EXPECT_EQ(TESK_DeleteOldFiles(dir.c_str(), 0, ".jpg"), 2);
    struct stat st;
    EXPECT_EQ(stat((dir + "/c.mp4").c_str(), &st), 0);
    EXPECT_EQ(stat((dir + "/sub.jpg").c_str(), &st), 0) << "folders stay";
    EXPECT_EQ(TESK_DeleteOldFiles(dir.c_str(), 0, ""), 1);
    EXPECT_EQ(TESK_DeleteOldFiles((dir + "/none").c_str(), 0, nullptr), 0);
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
