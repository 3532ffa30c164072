/*
 * Surrounds one CDecoder with recording endpoints so that a test can drive it step by step and
 * then count what came out. Make has to come before Start and Post, because both address the
 * decoder through dec. Posted messages wait in the queue until the runtime is run, and Pump
 * alternates decoding turns with that. Results end up in the seen list of a RecorderObject or in
 * the shared UI list. The frame and result builders return objects that already carry a reference.
 */
#pragma once
// A decode scheduler on the test thread: manual clock, runtime and decoder driver pumped
// here, with recording stand-ins for the player, the draw object, the sound player and the
// UI bridge.
#include <gtest/gtest.h>
#include <mutex>
#include <vector>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "media/CDecoder.h"
#include "media/CSTDStream.h"

namespace schedtest {

struct Seen {
    int id, p1, p2, p3, sender, hUser;
    std::string text;
};

// Records every message; its attribute 1001 is the player's receiver id.
class RecorderObject : public XBASIC::CMSGObject {
public:
    RecorderObject() : XBASIC::CMSGObject(XBASIC::GetRunDriver(), 0, 0) {}
    int OnMsg(XMSG* m) override {
        seen.push_back({m->id, m->param1, m->param2, m->param3, m->sender, m->hUser, m->str});
        if (m->id == 4015 && m->pObject) owners.push_back(m->pObject);
        return XBASIC::CMSGObject::OnMsg(m);
    }
    int GetIntAttr(int attr) override { return attr == 1001 ? receiver : XBASIC::CMSGObject::GetIntAttr(attr); }
    int Count(int id) const {
        int n = 0;
        for (const auto& s : seen) n += s.id == id;
        return n;
    }
    // Searches from the newest message back. The pointer leads into seen, so a later message may
    // invalidate it; null means that no such message came.
    const Seen* Last(int id) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->id == id) return &*it;
        return nullptr;
    }
    std::vector<Seen> seen;
    std::vector<IReferable*> owners;  // not held: only compared
    int receiver = 0;
};

// One list for the whole test program, which is why SetUp clears it.
inline std::vector<Seen>& UiSeen() {
    static std::vector<Seen> v;
    return v;
}
inline std::mutex& UiLock() {
    static std::mutex m;
    return m;
}
// Answers may come from the record-closing thread.
inline void UiHook(int hUser, XMSG* m) {
    // The hUser stored here is the hook's own argument, not the message's field.
    std::lock_guard<std::mutex> g(UiLock());
    UiSeen().push_back({m->id, m->param1, m->param2, m->param3, m->sender, hUser, m->str});
}
// Every answer of one id, in order.
inline std::vector<Seen> UiOf(int id) {
    // Returns copies, so the caller can read them without holding the lock.
    std::lock_guard<std::mutex> g(UiLock());
    std::vector<Seen> out;
    for (const auto& s : UiSeen())
        if (s.id == id) out.push_back(s);
    return out;
}
inline int UiCount(int id) {
    std::lock_guard<std::mutex> g(UiLock());
    int n = 0;
    for (const auto& s : UiSeen()) n += s.id == id;
    return n;
}

class Scheduler : public ::testing::Test {
protected:
    void SetUp() override {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        // With no worker threads, decoding happens only inside RunDecDriverPass, which Pump calls.
        SetDecDriverThreads(0);
        UiSeen().clear();
        XBASIC::SetUIResultHook(UiHook);
        parent = new RecorderObject();
        parent->receiver = 77;
        draw = new RecorderObject();
        sound = new RecorderObject();
        // Captured by value, so the factory needs nothing from the fixture; it gives the same
        // sound player for any argument.
        int soundHandle = sound->GetHandle();
        TESKSDK_LIB::CDecoder::SetSoundPlayerFactory([soundHandle](int) { return soundHandle; });
    }
    void TearDown() override {
        // A test that destroys its decoder itself must set dec to null, or this would use a dead
        // pointer.
        if (dec) XBASIC::DestroyObject(dec->GetHandle());
        XBASIC::RunUntilIdle();
        ReleaseDecDriver();
        SetDecDriverThreads(-1);
        SetDecDriverReleaseTarget(-1);
        TESKSDK_LIB::CDecoder::SetSoundPlayerFactory(nullptr);
        // These settings belong to no single decoder and would otherwise carry over into the next
        // test.
        TESKSDK_LIB::CDecoder::SetLoginMode(0);
        XBASIC::SetUIResultHook(nullptr);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
    }
    // Replaces dec without destroying the decoder it held, so a test that makes several destroys
    // each one first.
    TESKSDK_LIB::CDecoder* Make(int mode) {
        dec = new TESKSDK_LIB::CDecoder(mode, parent->GetHandle());
        return dec;
    }
    void Post(int id, int p1 = 0, int p2 = 0, int p3 = 0, IReferable* obj = nullptr, void* data = nullptr,
              const char* text = nullptr, int hUser = 0) {
        XBASIC::PostNew(dec->GetHandle(), id, p1, p2, p3, text, obj, 0, hUser, -1, data);
    }
    void Start() {
        Post(TESKSDK_LIB::EMSG_START_DECODE, draw->GetHandle());
        XBASIC::RunUntilIdle();
    }
    // Runs decoding turns and the runtime for ms of virtual time in 5 ms steps.
    void Pump(int ms) {
        // Time is rounded up to whole steps: Pump(12) runs at t = 0, 5 and 10 and so advances 15
        // ms.
        for (int t = 0; t < ms; t += 5) {
            while (RunDecDriverPass() > 0) XBASIC::RunUntilIdle();
            // The clock moves only once decoding has nothing left to do, so a timer due in this
            // step finds those pictures ready.
            XBASIC::RunFor(5);
        }
        while (RunDecDriverPass() > 0) XBASIC::RunUntilIdle();
        XBASIC::RunUntilIdle();
    }
    XBASIC::XManualClock clock;
    RecorderObject* parent = nullptr;
    RecorderObject* draw = nullptr;
    RecorderObject* sound = nullptr;
    TESKSDK_LIB::CDecoder* dec = nullptr;
};

// The built frame is 16 bytes longer than len: the default 100 gives an nFrameLength of 116.
inline FRAME_INFO* Video(bool key, int len = 100, int rate = 25, int w = 320, int h = 176) {
    FRAME_INFO info;
    info.nType = EMFT_VIDEO;
    info.nSubType = key ? EMFS_KEY : EMFS_P;
    info.nCodec = 2;
    info.nFrameRate = rate;
    info.nWidth = w;
    info.nHeight = h;
    info.nYear = 2024;
    info.nMonth = 3;
    info.nDay = 4;
    std::vector<uint8_t> p((size_t)len, 0x11);
    FRAME_INFO* f = CSTDStream::BuildFrame(&info, p.data(), len);
    // This reference is the caller's and keeps the frame alive after the decoder lets go of it;
    // the test ends it with Release.
    f->AddRef();
    return f;
}

inline FRAME_INFO* Audio(int len = 320) {
    FRAME_INFO info;
    info.nType = EMFT_AUDIO;
    info.nCodec = 14;
    info.nSamplesPerSecond = 8000;
    std::vector<uint8_t> p((size_t)len, 0xD5);
    FRAME_INFO* f = CSTDStream::BuildFrame(&info, p.data(), len);
    f->nChannels = 1;
    f->nBitsPerSample = 16;
    f->AddRef();
    return f;
}

// A decoded-picture result as the decoder driver makes it.
inline XMSG* PictureResult(FRAME_INFO* src, int w = 16, int h = 16) {
    // A full-size luma plane plus two quarter-size chroma planes: 16 x 16 gives 256 + 128 = 384
    // bytes.
    XData* pic = new XData(nullptr, w * h * 3 / 2);
    std::memset(pic->data, 0x80, (size_t)pic->len);
    XMSG* m = new XMSG(4090, w, h, 0, nullptr, nullptr, nullptr, 0, 0);
    // Pairs the picture with its source frame, so the frame's details, such as its time stamp,
    // stay reachable from the result.
    m->pObject = new XRefObjS(src, pic);
    m->pObject->AddRef();
    // Tests hand the result straight to OnDecoded and do not release it afterwards.
    m->AddRef();
    return m;
}

inline XMSG* SoundResult(FRAME_INFO* src) {
    // 640 bytes are 320 samples of 16 bits, which is 40 ms of mono sound at 8000 samples a second.
    XData* pcm = new XData(nullptr, 640);
    XMSG* m = new XMSG(4089, 1, 8000, 16, nullptr, nullptr, nullptr, 0, 0);
    m->pObject = new XRefObjS(src, pcm);
    m->pObject->AddRef();
    m->AddRef();
    return m;
}

} // namespace schedtest
