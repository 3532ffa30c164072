#pragma once
// A client that knows only the C API, against the simulated device: the library in virtual
// time that follows real time while pumping (so the sessions' timers can also be jumped), one
// receiver keeping every answer. Shared by the outside-client suite and the reply-fault table.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XConnectsUnderWay.h"
#include "base/XTestDriver.h"
#include "device/CDataCenter.h"
#include "device/CDeviceSettings.h"
#include "netsdk/CNetServer.h"
#include "simdevice/SimDevice.h"
#include "XsDeadline.h"

namespace outsideclient {

using namespace TESKSDK_LIB;

struct Got {
    int id, param1, param2, param3, seq;
    std::string str;
    std::string data;  // a configuration answer's text
};

class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        std::lock_guard<std::mutex> g(mu);
        std::string data;
        if (m->id == 5128 && m->pMsg)
            if (auto* d = dynamic_cast<XData*>(m->pMsg->pObject))
                if (d->data && d->len > 0) data.assign((const char*)d->data, strnlen((const char*)d->data, (size_t)d->len));
        got.push_back({m->id, m->param1, m->param2, m->param3, m->seq, m->str ? m->str : "", data});
    }
    std::vector<Got> Of(int id) {
        std::lock_guard<std::mutex> g(mu);
        std::vector<Got> r;
        for (auto& x : got)
            if (x.id == id) r.push_back(x);
        return r;
    }
    std::mutex mu;
    std::vector<Got> got;
};

// A manual clock that also adds up the time that threads asked to sleep: a wait of the
// library shows even though virtual time does not pass while it waits.
class SleepCountingClock : public XBASIC::XManualClock {
public:
    using XBASIC::XManualClock::XManualClock;
    void SleepMs(int ms) override {
        if (ms > 0) slept += ms;
        XBASIC::XManualClock::SleepMs(ms);
    }
    std::atomic<int64_t> slept{0};
};

uint64_t RealWallMs() {
    return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class OutsideClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        CDeviceSettings::Instance().ResetDefaults();
        CDeviceSettings::Instance().Set("PeriodicLanSearch", "0");
        MNetSDK::SP2PServerSettings p2p;
        p2p.natEnabled = false;
        MNetSDK::SetP2PServerSettings(p2p);
        SInitParam init;
        std::memset(&init, 0, sizeof(init));
        init.appType = 4;
        ASSERT_EQ(TESK_Init(nullptr, &init, 0, nullptr, 0), 0);
        receiver = TESK_RegisterReceiver(&recv);
        ASSERT_GT(receiver, 0);
        char t[] = "/tmp/outsidecfgXXXXXX";
        configDir = mkdtemp(t);
        TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, configDir.c_str());
        XBASIC::RunUntilIdle();
    }
    void TearDown() override {
        XBASIC::RunUntilIdle();
        XMainLoop::RunPending();
        TESK_UnRegisterReceiver(receiver);
        TESK_UnInit(0);
        XBASIC::RunUntilIdle();
        XMainLoop::RunPending();
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
        if (device) device->Stop();
        std::system(("rm -rf '" + configDir + "'").c_str());
    }
    void StartDevice(const char* password = "pw", std::function<void(simdevice::Behaviour&)> behaviour = nullptr,
                     int channels = 1) {
        simdevice::Options o;
        o.password = "pw";
        o.rsaBits = 1024;
        o.channels = channels;
        if (device) device->Stop();
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        if (behaviour) device->UpdateBehaviour(behaviour);
        devId = "127.0.0.1:" + std::to_string(device->Port());
        SDBDeviceInfo r;
        std::memset(&r, 0, sizeof(r));
        std::snprintf(r.Devmac, sizeof(r.Devmac), "%s", devId.c_str());
        std::snprintf(r.loginName, sizeof(r.loginName), "admin");
        std::snprintf(r.loginPsw, sizeof(r.loginPsw), "%s", password);
        CDataCenter::Instance()->AddDevInfo(&r);
    }
    void Work() {
        XBASIC::RunUntilIdle();
        XMainLoop::RunPending();
    }
    // Until pred holds or the deadline of realMs (raised under sanitizers and in CI) passed.
    bool PumpUntil(const std::function<bool()>& pred, int realMs = 10000) {
        return Pump(pred, xs::Deadline(std::chrono::milliseconds(realMs)));
    }
    // Virtual time follows real time only while no exchange with the device is under way (it is
    // quiet: SimDevice::Quiet, and no connect is on its thread); the real time an exchange takes is not passed on, so a slow
    // machine never lets a request's time-out run out while its answer is on its way.
    bool Pump(const std::function<bool()>& pred, std::chrono::milliseconds span) {
        auto last = std::chrono::steady_clock::now();
        const auto end = last + span;
        for (;;) {
            Work();
            if (pred()) return true;
            const auto now = std::chrono::steady_clock::now();
            if (now > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
            if (ms > 0) {
                // What the device sent is taken first: its answers may start the next request.
                Work();
                if ((!device || device->Quiet()) && XBASIC::ConnectsUnderWay() == 0) XBASIC::RunFor((uint64_t)ms);
                last = now;
            }
        }
    }
    Got AnswerOf(int id, int seq) {
        Got g{};
        EXPECT_TRUE(PumpUntil([&] {
            for (auto& a : recv.Of(id))
                if (a.seq == seq) {
                    g = a;
                    return true;
                }
            return false;
        })) << "no answer " << id << " seq " << seq;
        return g;
    }

    // Jumps the session's clock by ms as if that time had passed beside the device. A device
    // answers each keep-alive while time passes; a jump passes it at once, so after each step
    // (never longer than half the keep-alive interval) a read the device answers at once makes a
    // round trip: on one link its answer comes behind every answer sent before it, a
    // keep-alive's among them. Without that, the next step can send the next keep-alive with
    // the last one's answer still on its way, and the session rightly takes the link for dead.
    // `name`: a configuration no fault of the test touches.
    void JumpClock(int ms, const char* name = "NetWork.NetCommon") {
        static int roundTrip = 1 << 20;
        while (ms > 0) {
            const int step = std::min(ms, 10000);
            XBASIC::RunFor((uint64_t)step);
            ms -= step;
            const int s = ++roundTrip;
            ASSERT_EQ(TESK_DevGetConfigJson(receiver, devId.c_str(), name, 0, -1, 8000, s), 0);
            ASSERT_GE(AnswerOf(5128, s).param1, 0) << "the round trip after a jump of the clock";
        }
    }

    SleepCountingClock clock{RealWallMs() + 10000};
    Receiver recv;
    int receiver = 0;
    std::unique_ptr<simdevice::SimDevice> device;
    std::string devId;
    std::string configDir;
};

} // namespace outsideclient
