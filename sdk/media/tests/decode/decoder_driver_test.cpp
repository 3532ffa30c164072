#include <gtest/gtest.h>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "media/CAudioDecBase.h"
#include "media/CSTDStream.h"
#include "media/CVideoDecBase.h"
#include "media/IDecoder.h"
#include "XsDeadline.h"

namespace {

FRAME_INFO* Frame(int type, int sub = 0, int len = 160) {
    FRAME_INFO info;
    info.nType = type;
    info.nSubType = sub;
    info.nCodec = type == EMFT_AUDIO ? 14 : 2;
    info.nSamplesPerSecond = 8000;
    std::vector<uint8_t> p((size_t)len, 0xD5);
    FRAME_INFO* f = CSTDStream::BuildFrame(&info, p.data(), len);
    f->nChannels = 1;
    f->nBitsPerSample = 16;
    f->AddRef();
    return f;
}

// Frame buffer of a test: hands out queued frames and keeps every result.
class TestBuffer : public IFrameBuffer {
public:
    ~TestBuffer() override {
        for (FRAME_INFO* f : queue) f->Release();
        for (XMSG* m : results) m->Release();
    }
    FRAME_INFO* GetFrame(int& handOut, int& soundOn) override {
        std::lock_guard<std::mutex> g(lock);
        handOut = 1;
        soundOn = sound;
        calls++;
        if (queue.empty()) return nullptr;
        FRAME_INFO* f = queue.front();
        queue.pop_front();
        return f;
    }
    void OnDecoded(XMSG* m) override {
        std::lock_guard<std::mutex> g(lock);
        results.push_back(m);
    }
    void Add(FRAME_INFO* f) {
        std::lock_guard<std::mutex> g(lock);
        queue.push_back(f);
    }
    size_t ResultCount() {
        std::lock_guard<std::mutex> g(lock);
        return results.size();
    }
    std::mutex lock;
    std::deque<FRAME_INFO*> queue;
    std::vector<XMSG*> results;
    int sound = 1;
    int calls = 0;
};

// Manual clock, runtime and decoder driver pumped on the test thread.
class DecoderDriver : public ::testing::Test {
protected:
    void SetUp() override {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        SetDecDriverThreads(0);
    }
    void TearDown() override {
        ReleaseDecDriver();
        SetDecDriverThreads(-1);
        SetDecDriverReleaseTarget(-1);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
    }
    XBASIC::XManualClock clock;
};

} // namespace

TEST_F(DecoderDriver, TurnDecodesUpToSixFramesAndReportsEachKind) {
    TestBuffer buf;
    for (int i = 0; i < 7; i++) buf.Add(Frame(EMFT_AUDIO));
    buf.Add(Frame(EMFT_INFO, 4));
    IDecoder dec(77, &buf, new CAudioDecBase(), nullptr);
    ASSERT_NE(GetDecDriver(), nullptr);
    EXPECT_EQ(DecDriverStartedCount(), 1);
    RunDecDriverPass();
    ASSERT_EQ(buf.ResultCount(), 6u);
    RunDecDriverPass();
    ASSERT_EQ(buf.ResultCount(), 8u);
    for (int i = 0; i < 7; i++) {
        XMSG* m = buf.results[i];
        EXPECT_EQ(m->id, EMSG_DEC_AUDIO_RESULT);
        EXPECT_EQ(m->param1, 1);
        EXPECT_EQ(m->param2, 8000);
        EXPECT_EQ(m->param3, 16);
        auto* objs = static_cast<XRefObjS*>(m->pObject);
        ASSERT_NE(objs->objs[1], nullptr);
        EXPECT_EQ(static_cast<XData*>(objs->objs[1])->len, 320);
        EXPECT_EQ(static_cast<FRAME_INFO*>(objs->objs[0])->nFrameRate, 50);
    }
    EXPECT_EQ(buf.results[7]->id, EMSG_DEC_OTHER_RESULT);
    EXPECT_EQ(static_cast<XRefObjS*>(buf.results[7]->pObject)->objs[1], nullptr);
}

TEST_F(DecoderDriver, SoundOffGivesAudioResultsWithoutPcm) {
    TestBuffer buf;
    buf.sound = 0;
    buf.Add(Frame(EMFT_AUDIO));
    IDecoder dec(1, &buf, new CAudioDecBase(), nullptr);
    RunDecDriverPass();
    ASSERT_EQ(buf.ResultCount(), 1u);
    EXPECT_EQ(buf.results[0]->id, EMSG_DEC_AUDIO_RESULT);
    EXPECT_EQ(static_cast<XRefObjS*>(buf.results[0]->pObject)->objs[1], nullptr);
}

TEST_F(DecoderDriver, VideoWithoutDecoderStillAnswers) {
    TestBuffer buf;
    buf.Add(Frame(EMFT_VIDEO, EMFS_KEY));
    IDecoder dec(1, &buf, nullptr, nullptr);
    RunDecDriverPass();
    ASSERT_EQ(buf.ResultCount(), 1u);
    EXPECT_EQ(buf.results[0]->id, EMSG_DEC_VIDEO_RESULT);
}

// A buffer that wakes its decoder lets it park between frames: a turn without a frame takes
// it out of the run queue, and only a wake-up (or a frame that arrives during a turn) brings
// it back. A buffer that does not wake keeps it polling.
class WakingBuffer : public TestBuffer {
public:
    bool WakesDecoder() const override { return wakes; }
    bool wakes = true;
};

TEST_F(DecoderDriver, WakingBufferParksTheDecoderBetweenFrames) {
    for (bool wakes : {true, false}) {
        SCOPED_TRACE(wakes ? "buffer wakes" : "buffer is polled");
        WakingBuffer buf;
        buf.wakes = wakes;
        buf.Add(Frame(EMFT_AUDIO));
        IDecoder dec(1, &buf, new CAudioDecBase(), nullptr);
        RunDecDriverPass(); // decodes the frame, goes back for another look
        ASSERT_EQ(buf.ResultCount(), 1u);
        const int before = buf.calls;
        RunDecDriverPass(); // finds nothing
        EXPECT_GT(buf.calls, before);
        EXPECT_EQ(GetDecDriver()->QueueSize(), wakes ? 0u : 1u);
        const int idle = buf.calls;
        RunDecDriverPass();
        EXPECT_EQ(buf.calls, wakes ? idle : idle + 1) << "a parked decoder costs no turn";
        buf.Add(Frame(EMFT_AUDIO));
        if (wakes) {
            RunDecDriverPass();
            EXPECT_EQ(buf.ResultCount(), 1u) << "nobody woke it";
            dec.Wake();
        }
        RunDecDriverPass();
        EXPECT_EQ(buf.ResultCount(), 2u);
        dec.Stop();
    }
}

TEST_F(DecoderDriver, NoFrameBufferNeverStarts) {
    IDecoder dec(1, nullptr, nullptr, nullptr);
    EXPECT_FALSE(dec.IsActive());
    EXPECT_EQ(DecDriverStartedCount(), 0);
    EXPECT_FALSE(dec.Start());
}

// The driver goes 10 s after the last decoder stopped; a decoder started in between keeps it.
TEST_F(DecoderDriver, DriverReleasedTenSecondsAfterLastStop) {
    TestBuffer buf;
    auto* a = new IDecoder(1, &buf, nullptr, nullptr);
    EXPECT_FALSE(a->Start()) << "already active";
    XBASIC::CRunDriver* driver = GetDecDriver();
    ASSERT_NE(driver, nullptr);
    delete a;
    EXPECT_EQ(DecDriverStartedCount(), 0);
    XBASIC::RunFor(9000);
    EXPECT_EQ(GetDecDriver(), driver);
    auto* b = new IDecoder(2, &buf, nullptr, nullptr);
    XBASIC::RunFor(1500);  // the first delayed release finds a started decoder
    EXPECT_EQ(GetDecDriver(), driver);
    b->ReleaseVideoDec();  // stops it
    EXPECT_EQ(DecDriverStartedCount(), 0);
    XBASIC::RunFor(9980);
    EXPECT_EQ(GetDecDriver(), driver);
    XBASIC::RunFor(30);  // the runtime looks at one-shot timers every 10 ms
    EXPECT_EQ(GetDecDriver(), nullptr);
    delete b;
    // The next start makes a new driver.
    IDecoder c(3, &buf, nullptr, nullptr);
    EXPECT_NE(GetDecDriver(), nullptr);
}

// Made ahead of the first start (a stream that is still connecting): the start uses it, and
// when no decoder ever starts it goes after the usual delay.
TEST_F(DecoderDriver, PreparedDriverServesTheFirstStartOrGoesUnused) {
    PrepareDecDriver();
    XBASIC::CRunDriver* driver = GetDecDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(DecDriverStartedCount(), 0);
    PrepareDecDriver();
    EXPECT_EQ(GetDecDriver(), driver) << "one driver";
    TestBuffer buf;
    {
        IDecoder d(1, &buf, nullptr, nullptr);
        EXPECT_EQ(GetDecDriver(), driver);
        EXPECT_EQ(DecDriverStartedCount(), 1);
        XBASIC::RunFor(10100);  // the preparation's release finds a started decoder
        EXPECT_EQ(GetDecDriver(), driver);
    }
    XBASIC::RunFor(10100);
    EXPECT_EQ(GetDecDriver(), nullptr);

    PrepareDecDriver();
    ASSERT_NE(GetDecDriver(), nullptr);
    XBASIC::RunFor(9900);
    EXPECT_NE(GetDecDriver(), nullptr);
    XBASIC::RunFor(200);
    EXPECT_EQ(GetDecDriver(), nullptr) << "nothing started on it";
}

TEST_F(DecoderDriver, ReleaseTargetSetByDeviceManager) {
    struct Manager : XBASIC::CMSGObject {
        Manager() : XBASIC::CMSGObject(XBASIC::GetRunDriver(), 0, 0) {}
        int OnMsg(XMSG* m) override {
            if (m->id == EMSG_DEC_RELEASE_DRIVER) {
                got++;
                ReleaseDecDriver();
            }
            return XBASIC::CMSGObject::OnMsg(m);
        }
        int got = 0;
    };
    auto* mgr = new Manager();
    SetDecDriverReleaseTarget(mgr->GetHandle());
    TestBuffer buf;
    { IDecoder d(1, &buf, nullptr, nullptr); }
    XBASIC::RunFor(10001);
    EXPECT_EQ(mgr->got, 1);
    EXPECT_EQ(GetDecDriver(), nullptr);
    XBASIC::DestroyObject(mgr->GetHandle());
}

// Real workers: several decoders at once, each frame answered exactly once.
TEST(DecoderDriverThreads, ParallelDecodersOnWorkers) {
    SetDecDriverThreads(3);
    XBASIC::XBasicInit(0);
    std::vector<std::unique_ptr<TestBuffer>> bufs;
    std::vector<std::unique_ptr<IDecoder>> decs;
    for (int i = 0; i < 4; i++) {
        bufs.emplace_back(new TestBuffer());
        decs.emplace_back(new IDecoder(i, bufs.back().get(), new CAudioDecBase(), nullptr));
    }
    for (int n = 0; n < 50; n++)
        for (auto& b : bufs) b->Add(Frame(EMFT_AUDIO));
    xs::WaitUntil(
        [&] {
            size_t done = 0;
            for (auto& b : bufs) done += b->ResultCount();
            return done == 200;
        },
        std::chrono::milliseconds(2500), std::chrono::milliseconds(5));
    for (auto& b : bufs) EXPECT_EQ(b->ResultCount(), 50u);
    decs.clear();
    EXPECT_EQ(DecDriverStartedCount(), 0);
    ReleaseDecDriver();
    EXPECT_EQ(GetDecDriver(), nullptr);
    SetDecDriverThreads(-1);
    SetDecDriverReleaseTarget(-1);
    XBASIC::XBasicUnInit();
}
