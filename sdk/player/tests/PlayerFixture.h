/*
 * Turns messages into plain copies that a test can compare after the messages are gone. Recorders
 * keep what objects handle, while the hook fills one list shared by the whole process and guarded
 * by a lock. PlayerTest sets up the clock, the library and the hook before it creates the
 * recorders, and TearDown undoes this. Post runs the queues until they are idle, so a test can
 * check the outcome on its next line.
 */
#pragma once
// Players in virtual time on the test thread: recorders stand in for the decode scheduler,
// the draw object and the source, and a hook records what reaches UI receivers.
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XValues.h"
#include "player/CMediaPlayer.h"

namespace playertest {

// Capture fills the leading fields by position, so a field added or moved here has to be matched
// there.
struct Seen {
    int id, param1, param2, param3, seq, hUser, sender;
    std::string str;
    std::string data;
};

// A null string is stored as "", so tests cannot tell the two apart. Binary data is copied by
// length and keeps its zero bytes.
inline Seen Capture(XMSG* m) {
    Seen s{m->id, m->param1, m->param2, m->param3, m->seq, m->hUser, m->sender, m->str ? m->str : "", ""};
    if (auto* d = dynamic_cast<XData*>(m->pObject)) s.data.assign((const char*)d->data, (size_t)d->len);
    return s;
}

// Records every message in the order it handles them.
class Recorder : public XBASIC::CMSGObject {
public:
    Recorder() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        // These ids keep the base class's handling and are not recorded, so counts over seen leave
        // them out.
        if (m->id >= 2000 && m->id <= 2007) return XBASIC::CMSGObject::OnMsg(m);
        seen.push_back(Capture(m));
        return 0;
    }
    std::vector<Seen> Of(int id) const {
        std::vector<Seen> r;
        for (const auto& s : seen)
            if (s.id == id) r.push_back(s);
        return r;
    }
    std::vector<int> Ids() const {
        std::vector<int> r;
        for (const auto& s : seen) r.push_back(s.id);
        return r;
    }
    std::vector<Seen> seen;
};

inline std::vector<Seen>& UiSeen() {
    static std::vector<Seen> v;
    return v;
}
inline std::mutex& UiLock() {
    static std::mutex m;
    return m;
}
inline void UiHook(int hUser, XMSG* m) {
    std::lock_guard<std::mutex> g(UiLock());
    Seen s = Capture(m);
    // The receiver the hook was called with replaces the message's own hUser.
    s.hUser = hUser;
    UiSeen().push_back(s);
}
// Returns a copy, so callers can walk it without the lock; id 0 selects everything.
inline std::vector<Seen> Ui(int id = 0) {
    std::lock_guard<std::mutex> g(UiLock());
    std::vector<Seen> r;
    for (const auto& s : UiSeen())
        if (id == 0 || s.id == id) r.push_back(s);
    return r;
}
inline std::vector<int> UiIds() {
    std::vector<int> r;
    // Must not hold UiLock here: Ui takes it, and a std::mutex cannot be locked twice by one
    // thread.
    for (const auto& s : Ui()) r.push_back(s.id);
    return r;
}

// Gives null when the object is not a T. The pointer holds no reference, so it is good only while
// the object lives.
template <class T>
T* ObjectOf(int handle) {
    T* r = nullptr;
    XBASIC::CallByHandle(handle, 0, [&](XBASIC::CMSGObject* o) {
        r = dynamic_cast<T*>(o);
        return 0;
    });
    return r;
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        {
            std::lock_guard<std::mutex> g(UiLock());
            // The list outlives each test, so leftovers of the previous one are dropped here.
            UiSeen().clear();
        }
        XBASIC::SetUIResultHook(&UiHook);
        decoder = new Recorder();
        draw = new Recorder();
        source = new Recorder();
        hDecoder = decoder->GetHandle();
        hDraw = draw->GetHandle();
        hSource = source->GetHandle();
    }
    void TearDown() override {
        // Messages still queued are handled while the hook, library and clock are in place.
        XBASIC::RunUntilIdle();
        XBASIC::SetUIResultHook(nullptr);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
    }
    // Posts a request as an entry point does: sender -1.
    void Post(int h, int id, int p1 = 0, int p2 = 0, int p3 = 0, int seq = 0, const char* str = nullptr,
              int hUser = 0) {
        XBASIC::PostNew(h, id, p1, p2, p3, str, nullptr, seq, hUser, -1);
        XBASIC::RunUntilIdle();
    }
    bool Alive(int h) { return XBASIC::IsValidHandle(h); }
    // A decoder and draw object of their own for the next player (a player takes its own with it).
    void NewDecoderAndDraw() {
        decoder = new Recorder();
        draw = new Recorder();
        hDecoder = decoder->GetHandle();
        hDraw = draw->GetHandle();
    }
    void Clear() {
        // All three recorders must be alive; after a player took its decoder and draw object with
        // it, call NewDecoderAndDraw first.
        decoder->seen.clear();
        draw->seen.clear();
        source->seen.clear();
        std::lock_guard<std::mutex> g(UiLock());
        UiSeen().clear();
    }

    XBASIC::XManualClock clock;
    Recorder* decoder = nullptr;
    Recorder* draw = nullptr;
    Recorder* source = nullptr;
    int hDecoder = -1, hDraw = -1, hSource = -1;
    static constexpr int kReceiver = 41;
};

} // namespace playertest
