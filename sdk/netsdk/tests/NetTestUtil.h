#pragma once
#include <gtest/gtest.h>
// Shared pieces of the network-layer tests: a message recorder object and a pump that
// runs the zero-worker runtime on the test thread while real sockets deliver bytes.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "base/CMSGObject.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XValues.h"
#include "XsDeadline.h"
#include "XsWaitText.h"

namespace nettest {

struct Got {
    int id, sender, hUser, param1, param2, param3, seq;
    std::string body;
    bool hasObject;
    std::string text;
};

// Records every message it is posted.
class Recorder : public XBASIC::CMSGObject {
public:
    Recorder() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        if (m->id >= 2000 && m->id <= 2007) return XBASIC::CMSGObject::OnMsg(m);
        Got g{m->id, m->sender, m->hUser, m->param1, m->param2, m->param3, m->seq, "", m->pObject != nullptr,
              m->str ? m->str : ""};
        if (auto* d = dynamic_cast<XData*>(m->pObject)) g.body.assign((const char*)d->data, (size_t)d->len);
        std::lock_guard<std::mutex> l(mu);
        got.push_back(g);
        return 0;
    }
    std::vector<Got> Of(int id) {
        std::lock_guard<std::mutex> l(mu);
        std::vector<Got> r;
        for (auto& g : got)
            if (g.id == id) r.push_back(g);
        return r;
    }
    std::vector<Got> All() {
        std::lock_guard<std::mutex> l(mu);
        return got;
    }
    void Clear() {
        std::lock_guard<std::mutex> l(mu);
        got.clear();
    }
    std::mutex mu;
    std::vector<Got> got;
};

// Pumps the runtime until pred holds or the deadline of realMs passed (sockets and peer
// threads run in real time even while the SDK's clock is virtual; raised under sanitizers
// and in CI).
inline bool PumpUntil(const std::function<bool()>& pred, int realMs = 10000) {
    return xs::WaitUntil(pred, std::chrono::milliseconds(realMs), [] { XBASIC::RunUntilIdle(); });
}

// Pumps until rec has an answer with this id for the request sequence (in param3).
inline Got WaitAnswer(Recorder* rec, int id, int requestSeq, int realMs = 20000) {
    Got r{};
    bool ok = PumpUntil([&] {
        for (auto& g : rec->Of(id))
            if (g.param3 == requestSeq) {
                r = g;
                return true;
            }
        return false;
    }, realMs);
    if (!ok) {
        std::vector<std::string> seen;
        for (auto& g : rec->All()) seen.push_back(std::to_string(g.id) + "/" + std::to_string(g.param3));
        ADD_FAILURE() << "no answer " << id << " to request " << requestSeq << " "
                      << xs::Within(std::chrono::milliseconds(realMs)) << "; answers seen (id/request): " << xs::Tally(seen);
    }
    return r;
}

// Pumps for a fixed real-time span, not raised (shows that something does not come, or paces a
// scenario): never a wait for something that should come.
inline void PumpFor(int realMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    do {
        XBASIC::RunUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
}

// Manual clock and a zero-worker runtime for one test.
class VirtualRuntime {
public:
    VirtualRuntime() {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
    }
    ~VirtualRuntime() {
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
    }
    XBASIC::XManualClock clock;
};

// The object behind a handle, for checks on the test thread (zero workers: nothing else
// runs it concurrently).
template <class T>
T* Object(int handle) {
    T* r = nullptr;
    XBASIC::CallByHandle(handle, 0, [&](XBASIC::CMSGObject* o) {
        r = dynamic_cast<T*>(o);
        return 0;
    });
    return r;
}

} // namespace nettest
