#include <functional>
#include "SchedFixture.h"
#include "media/CDecoder.h"
#include "media/CDemuxer.h"
#include "base/XLogClient.h"

using namespace schedtest;
using namespace TESKSDK_LIB;

TEST_F(Scheduler, ProfileTableRowByRow) {
    const int rows[12][7] = {
        {0, 0, 50, 250, 400, 600, 800},          {0, 100, 1000, 1200, 1300, 1400, 1500},
        {0, 200, 2000, 2300, 2600, 2800, 3000},  {200, 600, 2000, 2400, 3000, 3800, 5000},
        {400, 800, 2500, 3500, 5000, 6500, 9000}, {600, 900, 3000, 4000, 6000, 7500, 11000},
        {800, 1000, 5000, 6000, 7000, 9000, 15000}, {0, 0, 600, 0, 0, 0, 1000},
        {0, 0, 1000, 0, 0, 0, 1500},             {0, 0, 2000, 0, 0, 0, 2500},
        {0, 0, 3000, 0, 0, 0, 3500},             {0, 0, 4000, 0, 0, 0, 4500}};
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    EXPECT_EQ(d->Profile(), 1);
    EXPECT_TRUE(d->AutoProfile());
    for (int p = 0; p < 12; p++) {
        d->SetBufInfo(p);
        for (int i = 0; i < 7; i++) EXPECT_EQ(d->Threshold(i), rows[p][i]) << p << "/" << i;
        EXPECT_EQ(d->MaxBufferedTime(), rows[p][6]);
        EXPECT_EQ(d->StartThreshold(), rows[p][0]);
    }
    d->SetBufInfo(100);
    EXPECT_EQ(d->MaxBufferedTime(), 60000);
    EXPECT_EQ(d->StartThreshold(), 1000);
    EXPECT_EQ(d->Threshold(2), rows[11][2]) << "thresholds left as they were";
    d->SetBufInfo(55);
    EXPECT_EQ(d->Threshold(2), rows[4][2]);
    EXPECT_EQ(d->MaxBufferedTime(), 3000);
    EXPECT_EQ(d->StartThreshold(), 500);
}

TEST_F(Scheduler, ConstructionModesAndProfileRequests) {
    CDecoder::SetLoginMode(1);
    CDecoder* ap = new CDecoder(EDECODER_MODE_LIVE, parent->GetHandle());
    EXPECT_EQ(ap->Profile(), 0);
    EXPECT_FALSE(ap->AutoProfile());
    XBASIC::DestroyObject(ap->GetHandle());
    CDecoder::SetLoginMode(0);
    CDecoder* rec = new CDecoder(EDECODER_MODE_RECORD, parent->GetHandle());
    EXPECT_EQ(rec->Profile(), 100);
    EXPECT_FALSE(rec->AutoProfile());
    XBASIC::DestroyObject(rec->GetHandle());

    CDecoder* d = Make(EDECODER_MODE_LIVE);
    struct Case { int value; int want; } cases[] = {{3, 3}, {12, 3}, {-1, 3}, {100, 100}, {11, 11}, {0, 0}};
    for (const auto& c : cases) {
        Post(EMSG_SET_BUF_PROFILE, c.value);
        XBASIC::RunUntilIdle();
        EXPECT_EQ(d->Profile(), c.want) << c.value;
    }
    EXPECT_FALSE(d->AutoProfile());
    // 4105: a start threshold of its own, and back.
    Post(EMSG_SET_BUF_PROFILE, 3);
    Post(EMSG_SET_START_THRESHOLD, 1234);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(d->StartThreshold(), 1234);
    Post(EMSG_SET_START_THRESHOLD, -1);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(d->StartThreshold(), 200);
}

// Profile 1 at 25 frames/s holds 37 frames; the frame that meets 38 queued cuts the queue
// down to the first two key frames met, in their order, counted again. A new P frame is then
// dropped; a new key frame joins them, and the P frames after it wait for the next key frame.
TEST_F(Scheduler, OverflowKeepsTheFirstTwoKeyFrames) {
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    int hand, snd;
    auto takeAll = [&] {
        std::vector<FRAME_INFO*> out;
        while (FRAME_INFO* g = d->GetFrame(hand, snd)) {
            out.push_back(g);
            g->Release();  // the frames are still held by the test
        }
        return out;
    };
    struct Case {
        const char* name;
        bool newIsKey;
    } cases[] = {{"a P frame meets the full queue", false}, {"a key frame meets the full queue", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d->ClearFrameList();
        const uint64_t lostBefore = d->LostFrames();
        std::vector<FRAME_INFO*> frames, keys;
        for (int i = 0; i < 38; i++) {
            FRAME_INFO* f = Video(i % 10 == 0, 100 + i);  // key frames at 0, 10, 20, 30
            if (f->IsKeyFrame()) keys.push_back(f);
            ASSERT_EQ(d->InputFrame(f), 0) << i;
            frames.push_back(f);
        }
        EXPECT_EQ(d->QueuedVideo(), 38);
        FRAME_INFO* fresh = Video(c.newIsKey, 500);
        EXPECT_EQ(d->InputFrame(fresh), c.newIsKey ? 0 : -2);
        // 36 queued frames go, and the new one too when it is a P frame.
        EXPECT_EQ(d->LostFrames() - lostBefore, c.newIsKey ? 36u : 37u);
        EXPECT_EQ(d->QueuedVideo(), c.newIsKey ? 3 : 2);
        EXPECT_EQ(d->QueuedVideoBytes(), 100 + 16 + 110 + 16 + (c.newIsKey ? 500 + 16 : 0));
        EXPECT_TRUE(d->WaitingForKey());
        // P frames stay out until the next key frame, and count as dropped.
        FRAME_INFO* p = Video(false);
        EXPECT_EQ(d->InputFrame(p), 0);
        EXPECT_EQ(d->LostFrames() - lostBefore, c.newIsKey ? 37u : 38u);
        std::vector<FRAME_INFO*> want = {keys[0], keys[1]};
        if (c.newIsKey) want.push_back(fresh);
        EXPECT_EQ(takeAll(), want);
        for (FRAME_INFO* f : frames) f->Release();
        fresh->Release();
        p->Release();
    }
}

// A stream that keeps overflowing (paused under another screen) logs no line per dropped
// frame: one summary line when the decoder is released.
TEST_F(Scheduler, DroppedFramesAreCountedAndToldOnce) {
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    FRAME_INFO* k = Video(true);
    FRAME_INFO* p = Video(false);
    const int flags = XBASIC::GetLogFlags();
    XBASIC::SetLogFlags(flags | XBASIC::ELOG_FLAG_PRINT);
    testing::internal::CaptureStdout();
    for (int round = 0; round < 5; round++) {
        d->InputFrame(k);
        for (int i = 0; i < 40; i++) d->InputFrame(p);
    }
    const uint64_t lost = d->LostFrames();
    Post(EMSG_STOP_DECODE);
    XBASIC::RunUntilIdle();
    XBASIC::SetLogFlags(flags);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GT(lost, 100u);
    EXPECT_EQ(d->LostFrames(), 0u);
    EXPECT_EQ(out.find("LossFrame"), std::string::npos);
    size_t lines = 0;
    for (size_t at = out.find("Decoder dropped"); at != std::string::npos; at = out.find("Decoder dropped", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_NE(out.find("Decoder dropped " + std::to_string(lost) + " frames"), std::string::npos);
    k->Release();
    p->Release();
}

TEST_F(Scheduler, FrameSizeLimit) {
    CDecoder* d = Make(EDECODER_MODE_RECORD);
    FRAME_INFO* ok = Video(true, 4096000 - 16);
    ASSERT_EQ(ok->nFrameLength, 4096000);
    EXPECT_EQ(d->InputFrame(ok), 0);
    EXPECT_FALSE(d->WaitingForKey());
    FRAME_INFO* big = Video(true, 4096000 - 15);
    EXPECT_EQ(d->InputFrame(big), -1);
    EXPECT_TRUE(d->WaitingForKey());
    EXPECT_EQ(d->InputCount(), 1u);
    ok->Release();
    big->Release();
}

TEST_F(Scheduler, PFramesBeforeFirstKeyMakeNoDecoder) {
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    FRAME_INFO* p = Video(false);
    EXPECT_EQ(d->InputFrame(p), 0);
    EXPECT_FALSE(d->HasDriver());
    FRAME_INFO* a = Audio();
    d->InputFrame(a);
    EXPECT_TRUE(d->HasDriver());
    EXPECT_EQ(d->InputCount(), 1u);
    p->Release();
    a->Release();
}

TEST_F(Scheduler, SpeedLevelsIntervalsAndAnswers) {
    CDecoder* d = Make(EDECODER_MODE_RECORD);
    Start();
    FRAME_INFO* k = Video(true);
    d->InputFrame(k);
    struct Case { int level; int interval; int speed; } cases[] = {
        {1, 20, 2}, {-2, 160, -4}, {3, 5, 8}, {-3, 320, -8}, {0, 40, 1}, {-1, 80, -2}, {2, 10, 4}};
    for (const auto& c : cases) {
        UiSeen().clear();
        Post(EMSG_SET_PLAY_SPEED, c.level, 0, 0, nullptr, nullptr, nullptr, 9);
        XBASIC::RunUntilIdle();
        EXPECT_EQ(d->FrameInterval(), c.interval) << c.level;
        ASSERT_EQ(UiCount(EMSG_SET_PLAY_SPEED), 1);
        EXPECT_EQ(UiSeen()[0].p1, c.level);
        EXPECT_EQ(UiSeen()[0].p2, c.speed);
        EXPECT_EQ(UiSeen()[0].hUser, 9);
        EXPECT_EQ(UiSeen()[0].sender, parent->GetHandle());
    }
    UiSeen().clear();
    Post(EMSG_SET_PLAY_SPEED, 4);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(UiCount(EMSG_SET_PLAY_SPEED), 0) << "outside -3..3 is ignored";

    // Sound is dropped away from normal speed.
    Post(EMSG_SET_SOUND, 50);
    Post(EMSG_SET_PLAY_SPEED, 1);
    XBASIC::RunUntilIdle();
    FRAME_INFO* a = Audio();
    for (int i = 0; i < 5; i++) d->OnDecoded(SoundResult(a));
    Post(EMSG_SOUND_TICK);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(d->SoundCount(), 0u);
    EXPECT_EQ(sound->Count(EMSG_PLAY_SOUND), 0);
    Post(EMSG_SET_PLAY_SPEED, 0);
    XBASIC::RunUntilIdle();
    for (int i = 0; i < 2; i++) d->OnDecoded(SoundResult(a));
    Post(EMSG_SOUND_TICK);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(sound->Count(EMSG_PLAY_SOUND), 1);
    EXPECT_EQ(d->SoundCount(), 1u);
    k->Release();
    a->Release();
}

TEST_F(Scheduler, CatchUpShowsBacklogDownToThreshold) {
    struct Case { int waiting; int shown; } cases[] = {{40, 15}, {60, 25}, {20, 1}};
    for (const auto& c : cases) {
        CDecoder* d = Make(EDECODER_MODE_LIVE);  // profile 1: catch-up above 1000 ms
        Start();
        FRAME_INFO* k = Video(true);
        for (int i = 0; i < c.waiting; i++) d->OnDecoded(PictureResult(k));
        int before = draw->Count(EMSG_DRAW_PICTURE);
        XBASIC::RunUntilIdle();  // the extra display ticks the backlog asked for
        int extra = draw->Count(EMSG_DRAW_PICTURE) - before;
        // Whatever the backlog ticks showed, a tick leaves at most a second of pictures.
        EXPECT_LE(d->PictureCount(), 25u) << c.waiting;
        // Below the catch-up threshold only the stream's first picture is shown at once.
        if (c.waiting <= 25) {
            EXPECT_EQ(extra, 1) << c.waiting;
        }
        XBASIC::DestroyObject(d->GetHandle());
        dec = nullptr;
        XBASIC::RunUntilIdle();
        draw->seen.clear();
        k->Release();
    }
    // One tick, counted exactly, without the decoder's own catch-up posts.
    for (const auto& c : cases) {
        CDecoder* d = Make(EDECODER_MODE_LIVE);
        Start();
        FRAME_INFO* k = Video(true);
        d->SetBufInfo(100);  // no extra ticks while filling
        for (int i = 0; i < c.waiting; i++) d->OnDecoded(PictureResult(k));
        d->SetBufInfo(1);
        Post(EMSG_DISPLAY_TICK);
        XBASIC::RunUntilIdle();
        EXPECT_EQ(draw->Count(EMSG_DRAW_PICTURE), c.shown) << c.waiting;
        EXPECT_EQ(d->PictureCount(), (size_t)(c.waiting - c.shown)) << c.waiting;
        XBASIC::DestroyObject(d->GetHandle());
        dec = nullptr;
        XBASIC::RunUntilIdle();
        draw->seen.clear();
        k->Release();
    }
}

TEST_F(Scheduler, RecordProfileShowsOnePicturePerTick) {
    CDecoder* d = Make(EDECODER_MODE_RECORD);
    Start();
    FRAME_INFO* k = Video(true);
    for (int i = 0; i < 30; i++) d->OnDecoded(PictureResult(k));
    Post(EMSG_DISPLAY_TICK);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(draw->Count(EMSG_DRAW_PICTURE), 1);
    k->Release();
}

// Frames that keep coming while the decoder drops them (it awaits a key frame after its queue
// overflowed or after a frame too large) are no silence: the device sends, and its next key
// frame may be seconds away (a long picture group, or a device slowed down). Once nothing
// comes at all, the silence is told.
TEST_F(Scheduler, FramesDroppedWhileAKeyFrameIsAwaitedAreNoSilence) {
    const struct {
        const char* name;
        std::function<void(CDecoder*)> drop;
    } cases[] = {
        {"queue overflowed",
         [](CDecoder* d) {
             for (int i = 0; i < 40; i++) {
                 FRAME_INFO* p = Video(false);
                 d->InputFrame(p);
                 p->Release();
             }
         }},
        {"frame too large",
         [](CDecoder* d) {
             FRAME_INFO* big = Video(false, CDecoder::MAX_FRAME_BYTES + 1);
             d->InputFrame(big);
             big->Release();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDecoder* d = Make(EDECODER_MODE_LIVE);
        Start();
        parent->seen.clear();
        FRAME_INFO* key = Video(true);
        d->InputFrame(key);
        key->Release();
        c.drop(d);
        // Six seconds of P frames, all dropped for want of a key frame.
        for (int i = 0; i < 12; i++) {
            FRAME_INFO* p = Video(false);
            d->InputFrame(p);
            p->Release();
            Pump(500);
        }
        EXPECT_EQ(parent->Count(EMSG_ON_NO_DATA), 0);
        Pump(4500);
        EXPECT_EQ(parent->Count(EMSG_ON_NO_DATA), 1);
        XBASIC::DestroyObject(d->GetHandle());
        dec = nullptr;
        XBASIC::RunUntilIdle();
    }
}

// A live and a record decoder alike: a silence of more than 4 s is told once, until data flows
// again; none while paused (a resume restarts the clock), and none after the stream's end came
// (its end marker, or the source's end of data), until a new stream begins.
TEST_F(Scheduler, SilenceReportedOnceUntilDataFlowsAgain) {
    for (const int mode : {EDECODER_MODE_LIVE, EDECODER_MODE_RECORD}) {
        SCOPED_TRACE(mode == EDECODER_MODE_LIVE ? "live" : "record");
        CDecoder* d = Make(mode);
        Start();
        parent->seen.clear();
        FRAME_INFO* a = Audio();
        d->InputFrame(a);
        Pump(3900);
        EXPECT_EQ(parent->Count(EMSG_ON_NO_DATA), 0);
        Pump(1200);
        EXPECT_EQ(parent->Count(EMSG_ON_NO_DATA), 1);
        Pump(10000);
        EXPECT_EQ(parent->Count(EMSG_ON_NO_DATA), 1);
        d->InputFrame(a);
        Pump(5100);
        EXPECT_EQ(parent->Count(EMSG_ON_NO_DATA), 2);
        // Paused: no report, and resuming restarts the 4000 ms clock.
        d->InputFrame(a);
        Post(EMSG_PAUSE_PLAY, 1);
        Pump(8000);
        EXPECT_EQ(parent->Count(EMSG_ON_NO_DATA), 2);
        Post(EMSG_PAUSE_PLAY, -1);
        Pump(3500);
        EXPECT_FALSE(d->Paused());
        EXPECT_EQ(parent->Count(EMSG_ON_NO_DATA), 2);
        Pump(1500);
        EXPECT_EQ(parent->Count(EMSG_ON_NO_DATA), 3);
        // The stream's end came: nothing more is to come, so the quiet after it is no stall ...
        for (const bool marker : {true, false}) {
            const int told = parent->Count(EMSG_ON_NO_DATA);
            d->InputFrame(a);
            if (marker) Post(EMSG_NET_MEDIA_DATA, 0, 1, -1);
            else Post(EMSG_GET_DATA_END);
            Pump(8000);
            EXPECT_EQ(parent->Count(EMSG_ON_NO_DATA), told) << (marker ? "after the end marker" : "after the end of data");
            // ... until a new stream begins (a seek's restart).
            Post(EMSG_NET_STREAM_BEGIN);
            d->InputFrame(a);
            Pump(5100);
            EXPECT_EQ(parent->Count(EMSG_ON_NO_DATA), told + 1);
        }
        a->Release();
        XBASIC::DestroyObject(d->GetHandle());
        dec = nullptr;
        XBASIC::RunUntilIdle();
    }
}

TEST_F(Scheduler, PauseToggleReturnsToFormerState) {
    CDecoder* d = Make(EDECODER_MODE_RECORD);
    Post(EMSG_PAUSE_PLAY, -1);
    XBASIC::RunUntilIdle();
    EXPECT_TRUE(d->Paused());
    Post(EMSG_PAUSE_PLAY, -1);
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(d->Paused());
    XBASIC::SetIntAttr(d->GetHandle(), EOA_PAUSE, -1);
    EXPECT_TRUE(d->Paused());
    XBASIC::SetIntAttr(d->GetHandle(), EOA_PAUSE, 0);
    EXPECT_FALSE(d->Paused());
}

// Pauses come to the front of the queue, so two asked before the decoder ran arrive the other
// way round: numbered, the decoder keeps the one asked last, whatever order they come in; an
// unnumbered one is always taken.
TEST_F(Scheduler, NumberedPausesKeepTheStateAskedLast) {
    struct Pause {
        int flag, number;
    };
    struct Case {
        const char* name;
        std::vector<Pause> arrive;
        bool paused;
    } cases[] = {
        {"pause then resume, in order", {{1, 1}, {0, 2}}, false},
        {"pause then resume, overtaken", {{0, 2}, {1, 1}}, false},
        {"resume then pause, overtaken", {{1, 2}, {0, 1}}, true},
        {"the same number twice", {{1, 3}, {0, 3}}, true},
        {"unnumbered after numbered", {{1, 5}, {0, 0}}, false},
        {"numbered after unnumbered", {{0, 0}, {1, 1}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDecoder* d = Make(EDECODER_MODE_LIVE);
        for (const Pause& p : c.arrive) Post(EMSG_PAUSE_PLAY, p.flag, p.number);
        XBASIC::RunUntilIdle();
        EXPECT_EQ(d->Paused(), c.paused);
        XBASIC::DestroyObject(d->GetHandle());
        dec = nullptr;
        XBASIC::RunUntilIdle();
    }
}

TEST_F(Scheduler, EndOfDataWaitsForQueuesToDrain) {
    CDecoder* d = Make(EDECODER_MODE_RECORD);
    Start();
    FRAME_INFO* k = Video(true);
    d->OnDecoded(PictureResult(k));
    d->OnDecoded(PictureResult(k));
    Post(EMSG_GET_DATA_END, 7);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(parent->Count(EMSG_ON_PLAY_END), 0);
    // Paused: the wait does not spin; the end comes after resuming and draining.
    Post(EMSG_PAUSE_PLAY, 1);
    XBASIC::RunFor(3000);
    EXPECT_EQ(parent->Count(EMSG_ON_PLAY_END), 0);
    Post(EMSG_PAUSE_PLAY, 0);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(parent->Count(EMSG_ON_PLAY_END), 0);
    Post(EMSG_DISPLAY_TICK);
    Post(EMSG_DISPLAY_TICK);
    XBASIC::RunFor(600);
    ASSERT_EQ(parent->Count(EMSG_ON_PLAY_END), 1);
    EXPECT_EQ(parent->Last(EMSG_ON_PLAY_END)->p1, 7);
    EXPECT_EQ(parent->Last(EMSG_ON_PLAY_END)->sender, d->GetHandle());
    k->Release();
}

// A source that reaches its end and is then sought clears the decoder (attribute 100) and reads
// from the new place: the end it told of the old place is not the new place's, whatever the
// decoder was doing with it when the clear came (still queued, rechecked while the pictures
// drain, held by a pause as a time seek holds the decoder still until its answer). Nothing ends
// until the new place's own end has drained; then the end is told once.
TEST_F(Scheduler, ASeekForgetsTheEndOfThePlaceItLeft) {
    struct Case {
        const char* name;
        bool taken;       // the end was taken from the queue before the clear
        bool pictures;    // pictures still waited to be shown when the end came
        bool heldBefore;  // the decoder was held still when the end came
        bool heldByClear; // the seek held it still before clearing (a time seek does)
    };
    const Case cases[] = {
        {"end still queued", false, true, false, false},
        {"end queued, held by the seek", false, true, false, true},
        {"end rechecked while pictures drain", true, true, false, false},
        {"end rechecked, then held by the seek", true, true, false, true},
        {"end waiting for a resume", true, true, true, true},
        {"end waiting for a resume, no pictures", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (dec) XBASIC::DestroyObject(dec->GetHandle());
        XBASIC::RunUntilIdle();
        parent->seen.clear();
        CDecoder* d = Make(EDECODER_MODE_RECORD);
        Start();
        FRAME_INFO* k = Video(true);
        if (c.pictures) {
            d->OnDecoded(PictureResult(k));
            d->OnDecoded(PictureResult(k));
        }
        if (c.heldBefore) XBASIC::SetIntAttr(d->GetHandle(), EOA_PAUSE, 1);
        Post(EMSG_GET_DATA_END, 7);
        if (c.taken) XBASIC::RunUntilIdle();
        EXPECT_EQ(parent->Count(EMSG_ON_PLAY_END), 0);
        if (c.heldByClear) XBASIC::SetIntAttr(d->GetHandle(), EOA_PAUSE, 1);
        XBASIC::SetIntAttr(d->GetHandle(), EOA_CLEAR_FRAMES, 1);
        if (c.heldByClear || c.heldBefore) XBASIC::SetIntAttr(d->GetHandle(), EOA_PAUSE, 0);
        Pump(3000);
        EXPECT_EQ(parent->Count(EMSG_ON_PLAY_END), 0) << "the old place's end ended the new one";
        // The new place's pictures, then its end: told once, after they drained.
        d->OnDecoded(PictureResult(k));
        Post(EMSG_GET_DATA_END, 9);
        XBASIC::RunUntilIdle();
        EXPECT_EQ(parent->Count(EMSG_ON_PLAY_END), 0);
        Post(EMSG_DISPLAY_TICK);
        Pump(1200);
        EXPECT_EQ(parent->Count(EMSG_ON_PLAY_END), 1);
        if (parent->Count(EMSG_ON_PLAY_END) > 0) EXPECT_EQ(parent->Last(EMSG_ON_PLAY_END)->p1, 9);
        k->Release();
    }
}

TEST_F(Scheduler, FrameGroupsChooseProfiles) {
    struct Case { int frames; int rate; int profile; int catchUp; int maxTime; } cases[] = {
        {20, 25, 8, 1000, 1500},  // 800 ms
        {30, 25, 9, 2000, 2500},  // 1200 ms
        {55, 25, -1, 2200, 3200}, // 2200 ms: thresholds of its own, profile number kept
    };
    for (const auto& c : cases) {
        CDecoder* d = Make(EDECODER_MODE_LIVE);
        int before = d->Profile();
        std::vector<FRAME_INFO*> fr;
        for (int i = 0; i < c.frames; i++) fr.push_back(Video(i == 0, 50, c.rate));
        auto** objs = new IReferable*[fr.size()];
        for (size_t i = 0; i < fr.size(); i++) objs[i] = fr[i];
        auto* arr = new XRefObjArray(objs, (int)fr.size());
        Post(EMSG_FRAME_GROUP, (int)fr.size(), 0, 0, arr);
        XBASIC::RunUntilIdle();
        EXPECT_EQ(d->Profile(), c.profile < 0 ? before : c.profile) << c.frames;
        EXPECT_EQ(d->Threshold(2), c.catchUp) << c.frames;
        EXPECT_EQ(d->MaxBufferedTime(), c.maxTime) << c.frames;
        EXPECT_EQ(d->QueuedVideo(), c.frames);
        for (FRAME_INFO* f : fr) f->Release();
        XBASIC::DestroyObject(d->GetHandle());
        dec = nullptr;
    }
}

TEST_F(Scheduler, ChannelNoticesTalkAudioAndLevels) {
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    Start();
    // A closed media link of a live stream and of a playback goes to the player, which tells
    // the two apart from its device link's notices by the sender.
    Post(EMSG_NET_MEDIA_NOTICE, -11, 0);
    Post(EMSG_NET_MEDIA_NOTICE, -12, 1);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(parent->Count(EMSG_ON_MEDIA_NOTICE), 2);
    EXPECT_EQ(parent->Last(EMSG_ON_MEDIA_NOTICE)->p1, -12);
    EXPECT_EQ(parent->Last(EMSG_ON_MEDIA_NOTICE)->sender, d->GetHandle());
    // The close after a stream's last packet is its end, not a broken link; a new stream on the
    // decoder hears its own link's close again.
    Post(EMSG_NET_MEDIA_DATA, 0, 1, -1);
    Post(EMSG_NET_MEDIA_NOTICE, 0, 1);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(parent->Count(EMSG_ON_MEDIA_NOTICE), 2);
    Post(EMSG_NET_STREAM_BEGIN, 0, 1);
    Post(EMSG_NET_MEDIA_NOTICE, 3, 1);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(parent->Count(EMSG_ON_MEDIA_NOTICE), 3);

    // Talk audio is taken only with sound on and only when well formed.
    std::vector<uint8_t> frame = {0, 0, 1, 0xFA, 14, 2, 4, 0, 1, 2, 3, 4};
    Post(EMSG_NET_MEDIA_DATA, 0, 3, 0, new XData(frame.data(), (int)frame.size()));
    XBASIC::RunUntilIdle();
    EXPECT_EQ(d->InputCount(), 0u);
    Post(EMSG_SET_SOUND, 1);
    Post(EMSG_NET_MEDIA_DATA, 0, 3, 0, new XData(frame.data(), (int)frame.size()));
    std::vector<uint8_t> bad = frame;
    bad[6] = 5;
    Post(EMSG_NET_MEDIA_DATA, 0, 3, 0, new XData(bad.data(), (int)bad.size()));
    XBASIC::RunUntilIdle();
    EXPECT_EQ(d->InputCount(), 1u);
    EXPECT_EQ(d->SoundPlayer(), sound->GetHandle());

    // Buffer level: 1 with room, 2 above a quarter, 0 above a third of the maximum time.
    d->ClearFrameList();
    struct Case { int frames; int level; } levels[] = {{1, 1}, {10, 2}, {13, 0}};
    FRAME_INFO* k = Video(true);
    FRAME_INFO* p = Video(false);
    for (const auto& c : levels) {
        d->ClearFrameList();
        d->InputFrame(k);
        for (int i = 1; i < c.frames; i++) d->InputFrame(p);
        UiSeen().clear();
        Post(EMSG_GET_BUFFER_LEVEL, 0, 0, 0, nullptr, nullptr, nullptr, 5);
        XBASIC::RunUntilIdle();
        ASSERT_EQ(UiCount(EMSG_GET_BUFFER_LEVEL), 1);
        EXPECT_EQ(UiSeen()[0].p1, c.level) << c.frames;
    }
    k->Release();
    p->Release();
    // End of a channel's stream asks for the end-of-data report.
    d->ClearFrameList();
    const int ends = parent->Count(EMSG_ON_PLAY_END);
    Post(EMSG_NET_MEDIA_DATA, 0, 0, -1);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(parent->Count(EMSG_ON_PLAY_END), ends + 1);
}

TEST_F(Scheduler, InfoFramesPassedOnOncePerContent) {
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    std::vector<uint8_t> body(24, 7);
    FRAME_INFO info;
    info.nType = EMFT_INFO;
    info.nSubType = 4;
    FRAME_INFO* a = CSTDStream::BuildFrame(&info, body.data(), 24);
    a->AddRef();
    d->InputFrame(a);
    d->InputFrame(a);
    body[3] = 9;
    FRAME_INFO* b = CSTDStream::BuildFrame(&info, body.data(), 24);
    b->AddRef();
    d->InputFrame(b);
    info.nSubType = 6;
    FRAME_INFO* t = CSTDStream::BuildFrame(&info, body.data(), 24);
    t->AddRef();
    d->InputFrame(t);
    EXPECT_EQ(UiCount(EMSG_ON_INFO_FRAME), 2);
    EXPECT_EQ(UiSeen()[0].hUser, 77);
    EXPECT_EQ(UiSeen()[0].p1, 32);
    for (FRAME_INFO* f : {a, b, t}) f->Release();
}

TEST_F(Scheduler, CloudPushResultReachesPlayerOnChange) {
    CDemuxer::SetStreamKeySource([](const std::string&, int) { return std::string("wrong"); });
    CDecoder* d = Make(EDECODER_MODE_RECORD);
    Start();
    std::vector<uint8_t> block(564, 0xFF);
    uint16_t sum = CDemuxer::KeyCheckSum("right");
    block[180] = (uint8_t)sum;
    block[181] = (uint8_t)(sum >> 8);
    block[183] = 0x0E;
    for (int i = 0; i < 3; i++) Post(EMSG_CLOUD_BLOCK, 0, 0, 0, new XData(block.data(), (int)block.size()));
    XBASIC::RunUntilIdle();
    ASSERT_EQ(parent->Count(EMSG_ON_PLAY_INFO), 1);
    EXPECT_EQ(parent->Last(EMSG_ON_PLAY_INFO)->p1, CDemuxer::ERR_PASSWORD);
    EXPECT_EQ(parent->Last(EMSG_ON_PLAY_INFO)->p2, 0);
    XBASIC::DestroyObject(d->GetHandle());
    dec = nullptr;
    CDemuxer::SetStreamKeySource(nullptr);
}

// Every change of the push result is told, back to 0 as well, before any picture was shown.
TEST_F(Scheduler, CloudPushResultBackToZeroIsTold) {
    Make(EDECODER_MODE_RECORD);
    Start();
    std::vector<uint8_t> good(564, 0xFF);
    good[180] = good[181] = 0x12;  // a check sum the stream does not ask to be checked (byte 183)
    good[183] = 0x00;
    std::vector<uint8_t> shortBlock(100, 0);
    for (const auto* b : {&shortBlock, &good, &good, &shortBlock})
        Post(EMSG_CLOUD_BLOCK, 0, 0, 0, new XData(b->data(), (int)b->size()));
    XBASIC::RunUntilIdle();
    std::vector<int> told;
    for (const auto& s : parent->seen)
        if (s.id == EMSG_ON_PLAY_INFO) told.push_back(s.p1);
    EXPECT_EQ(told, (std::vector<int>{CDemuxer::ERR_SHORT, 0, CDemuxer::ERR_SHORT}));
}

// A backlog left by one late tick is worked off in profiles without a start threshold, and
// kept as the jitter buffer it is in profiles with one.
TEST_F(Scheduler, StandingBacklogDrainsOnlyWithoutStartThreshold) {
    struct Case { int profile; size_t left; } cases[] = {{1, 0}, {0, 0}, {3, 3}};
    for (const auto& c : cases) {
        CDecoder* d = Make(EDECODER_MODE_LIVE);
        Start();
        d->SetBufInfo(c.profile);
        FRAME_INFO* k = Video(true);
        for (int i = 0; i < 3; i++) d->OnDecoded(PictureResult(k));
        for (int tick = 0; tick < 20; tick++) {
            d->OnDecoded(PictureResult(k));  // one new picture per frame interval
            Post(EMSG_DISPLAY_TICK);
            XBASIC::RunUntilIdle();
        }
        EXPECT_EQ(d->PictureCount(), c.left) << "profile " << c.profile;
        XBASIC::DestroyObject(d->GetHandle());
        dec = nullptr;
        k->Release();
    }
}

// The first picture of a stream without a start buffer is drawn when it is decoded, not at
// the next display tick; later pictures keep the tick's pace, and a clear (a seek, a
// refresh) starts over. Streams with a start buffer, and paused ones, wait for the tick.
TEST_F(Scheduler, FirstPictureShownWithoutWaitingForTick) {
    struct Case { const char* name; int mode; int profile; bool paused; bool shownAtOnce; } cases[] = {
        {"live, profile 1", EDECODER_MODE_LIVE, 1, false, true},
        {"live, profile 0", EDECODER_MODE_LIVE, 0, false, true},
        {"live, start buffer 200 ms", EDECODER_MODE_LIVE, 3, false, false},
        {"record playback", EDECODER_MODE_RECORD, 100, false, false},
        {"live, paused", EDECODER_MODE_LIVE, 1, true, false},
    };
    for (const auto& c : cases) {
        CDecoder* d = Make(c.mode);
        Start();
        d->SetBufInfo(c.profile);
        if (c.paused) Post(EMSG_PAUSE_PLAY, 1);
        XBASIC::RunUntilIdle();
        FRAME_INFO* k = Video(true);
        // A decode turn without a picture (a decoder still waiting) is not the first picture.
        XMSG* none = new XMSG(4090, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0);
        none->pObject = new XRefObjS(k, nullptr);
        none->pObject->AddRef();
        none->AddRef();
        d->OnDecoded(none);
        XBASIC::RunUntilIdle();
        EXPECT_EQ(draw->Count(EMSG_DRAW_PICTURE), 0) << c.name;
        d->OnDecoded(PictureResult(k));
        XBASIC::RunUntilIdle();
        EXPECT_EQ(draw->Count(EMSG_DRAW_PICTURE), c.shownAtOnce ? 1 : 0) << c.name;
        d->OnDecoded(PictureResult(k));
        XBASIC::RunUntilIdle();
        EXPECT_EQ(draw->Count(EMSG_DRAW_PICTURE), c.shownAtOnce ? 1 : 0) << c.name << ": second waits";
        if (c.shownAtOnce) {
            Post(EMSG_REFRESH_PLAY);
            XBASIC::RunUntilIdle();
            d->OnDecoded(PictureResult(k));
            XBASIC::RunUntilIdle();
            EXPECT_EQ(draw->Count(EMSG_DRAW_PICTURE), 2) << c.name << ": first after a clear";
            EXPECT_EQ(d->PictureCount(), 0u) << c.name;
        }
        XBASIC::DestroyObject(d->GetHandle());
        dec = nullptr;
        XBASIC::RunUntilIdle();
        draw->seen.clear();
        k->Release();
    }
}

// A clear (a seek of the source) also drops the frame the parser still holds from the old
// position: the first picture after a seek comes from the new position.
TEST_F(Scheduler, ClearDropsTheFrameTheParserHolds) {
    CDecoder* d = Make(EDECODER_MODE_RECORD);
    Start();
    FRAME_INFO* before = Video(true, 60);
    Post(EMSG_MEDIA_BYTES, before->nFrameLength, 0, 0, nullptr, before->pFrame);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(d->InputCount(), 0u);  // whole, but held until the next header
    XBASIC::SetIntAttr(d->GetHandle(), EOA_CLEAR_FRAMES, 0);
    FRAME_INFO* k = Video(true, 70);
    FRAME_INFO* p = Video(false, 30);
    std::string after((const char*)k->pFrame, (size_t)k->nFrameLength);
    after.append((const char*)p->pFrame, (size_t)p->nFrameLength);
    Post(EMSG_MEDIA_BYTES, (int)after.size(), 0, 0, nullptr, after.data());
    XBASIC::RunUntilIdle();
    EXPECT_EQ(d->InputCount(), 1u);  // the new key frame only; its P frame is held
    for (FRAME_INFO* f : {before, k, p}) f->Release();
}

// A seek restarts the device's stream on the same decoder, which is held still meanwhile. The
// playback channel's 11027 stands in the queue between the two streams: what came before it
// (the old position's frames, the frame the parser holds, the old end mark) is dropped, what
// comes after it is the new position and stays, however late the answer to the restart is.
TEST_F(Scheduler, ANewStreamDropsOnlyWhatCameBeforeIt) {
    CDecoder* d = Make(EDECODER_MODE_RECORD);
    Start();
    XBASIC::SetIntAttr(d->GetHandle(), EOA_PAUSE, 1);
    auto bytes = [](std::initializer_list<FRAME_INFO*> frames) {
        std::string b;
        for (FRAME_INFO* f : frames) b.append((const char*)f->pFrame, (size_t)f->nFrameLength);
        return new XData(b.data(), (int)b.size());
    };
    FRAME_INFO* oldKey = Video(true, 60);
    FRAME_INFO* oldP = Video(false, 40);
    FRAME_INFO* newKey = Video(true, 70);
    FRAME_INFO* newP = Video(false, 30);
    // The old stream's last packet with its end mark, then the new stream.
    Post(EMSG_NET_MEDIA_DATA, 0, 1, -1, bytes({oldKey, oldP}));
    Post(EMSG_NET_STREAM_BEGIN, 0, 1);
    Post(EMSG_NET_MEDIA_DATA, 0, 1, 0, bytes({newKey, newP}));
    XBASIC::RunUntilIdle();
    EXPECT_EQ(d->InputCount(), 1u) << "the new key frame only (its P frame waits in the parser)";
    EXPECT_EQ(d->QueuedVideo(), 1);
    // Resumed, the new frames play out and the old end is not taken for the new stream's.
    XBASIC::SetIntAttr(d->GetHandle(), EOA_PAUSE, 0);
    Pump(2000);
    EXPECT_EQ(d->InputCount(), 0u);
    EXPECT_EQ(parent->Count(EMSG_ON_PLAY_END), 0);
    // The new stream's own end mark ends it, once.
    Post(EMSG_NET_MEDIA_DATA, 0, 1, -1, bytes({newP}));
    Pump(2000);
    EXPECT_EQ(parent->Count(EMSG_ON_PLAY_END), 1);
    for (FRAME_INFO* f : {oldKey, oldP, newKey, newP}) f->Release();
}

// Live pictures decoded at 25 a second are shown at their pace, and the play information that
// the view shows ticks once per second of play: in virtual time, one second apart.
TEST_F(Scheduler, PlayInformationOncePerSecondOfPlay) {
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    Start();
    std::vector<FRAME_INFO*> frames;
    std::vector<uint64_t> infoAt;  // virtual time of each new play second
    std::vector<int> infoSecond;
    const uint64_t t0 = clock.MonoMs();
    size_t scanned = 0;
    for (int i = 0; i < 5 * 25; i++) {
        FRAME_INFO* f = Video(i % 25 == 0);
        f->nTimeStamp = 1709510400000LL + i * 40;
        frames.push_back(f);
        d->OnDecoded(PictureResult(f));
        Pump(40);
        for (; scanned < parent->seen.size(); scanned++) {
            const Seen& s = parent->seen[scanned];
            if (s.id == EMSG_ON_PLAY_INFO && s.p1 == 0 && (infoSecond.empty() || s.p2 != infoSecond.back())) {
                infoSecond.push_back(s.p2);
                infoAt.push_back(clock.MonoMs() - t0);
            }
        }
    }
    ASSERT_GE(infoSecond.size(), 4u);
    for (size_t i = 1; i < infoSecond.size(); i++) EXPECT_EQ(infoSecond[i] - infoSecond[i - 1], 1) << i;
    // The first picture shows at once and the live backlog fills behind it; from then on a
    // second of play takes a second, give or take a picture.
    for (size_t i = 2; i < infoSecond.size(); i++) EXPECT_NEAR((double)(infoAt[i] - infoAt[i - 1]), 1000.0, 40.0) << i;
    // The live profile keeps a short backlog; the rest were shown, one per picture time.
    EXPECT_GE(draw->Count(EMSG_DRAW_PICTURE), 4 * 25);
    EXPECT_LE(draw->Count(EMSG_DRAW_PICTURE), 5 * 25);
    for (FRAME_INFO* f : frames) f->Release();
}
