/*
 * Puts a simulated device on loopback, logs a network device in to it and gives the tests helpers
 * to post requests and wait for replies. A helper that posts returns the request's sequence
 * number, and Answer looks for the reply with that number in param3, so several requests can be
 * open at once. The SDK runs on a manual clock while sockets and the device run in real time:
 * tests pump to let bytes arrive and run the clock forward to reach time-outs.
 */
#pragma once
// A simulated device, a network device logged in to it, a requester and two data
// receivers, in virtual time.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include "NetTestUtil.h"
#include "netsdk/CNetDevice.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetSDK.h"
#include "simdevice/SimDevice.h"

namespace nettest {
using namespace MNetSDK;

// Request time-out on the virtual clock. The 20000 in Answer is a separate limit, in real time.
constexpr int kTimeoutMs = 20000;

// A device, a logged-in network device, a requester and a data receiver, in virtual time.
class NetPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        simdevice::Options o;
        o.password = "pw";
        o.recordingSeconds = 2;
        dev = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(dev->Start(), 0);
        owner = new nettest::Recorder();
        rx = new nettest::Recorder();
        rx2 = new nettest::Recorder();
        SDevConnectInfo b{};
        strcpy(b.address, "127.0.0.1");
        b.port = dev->Port();
        hDev = CreateDevice(&b);
        ASSERT_NE(hDev, 0);
        SDevLoginParam lp{};
        strcpy(lp.user, "admin");
        strcpy(lp.password, "pw");
        // Test bodies count on a finished login, so its reply is awaited here; the password has to
        // match the one in the device options.
        int seq = MNetSDK::PostMsg(hDev, owner->GetHandle(), ECMD_LOGIN, 0, 8000, nullptr, &lp, sizeof(lp), 0);
        ASSERT_EQ(Answer(ECMD_LOGIN, seq).param1, 0);
        session = (uint32_t)XBASIC::GetIntAttr(hDev, EATTR_SESSION_ID);
    }
    // The peers are destroyed while the runtime member still exists, and the device stops last.
    void TearDown() override {
        XBASIC::DestroyObject(hDev);
        for (auto* r : {owner, rx, rx2}) XBASIC::DestroyObject(r->GetHandle());
        dev->Stop();
    }
    // A reply that does not come is recorded as a test failure and yields a zeroed Got, whose
    // param1 of 0 looks like success.
    Got Answer(int id, int requestSeq, int realMs = 20000) { return nettest::WaitAnswer(owner, id, requestSeq, realMs); }
    // Looks at what is already recorded and does not pump.
    bool Answered(int id, int requestSeq) {
        for (auto& g : owner->Of(id))
            if (g.param3 == requestSeq) return true;
        return false;
    }
    // The receiver's handle travels as param1 of the request. The block is not freed here; it goes
    // with the message.
    int Media(int type, int control, int channel, int receiver, const char* file = "") {
        SNetMediaControlParam* p = new SNetMediaControlParam();
        p->MediaType = type;
        p->Control = control;
        p->Channel = channel;
        p->StreamType = 1;
        snprintf(p->FileName, sizeof(p->FileName), "%s", file);
        return PostMsgObj(hDev, owner->GetHandle(), ECMD_MEDIA_CONTROL, receiver, kTimeoutMs, nullptr, p, 0);
    }
    int Request(int id, int param1, const void* data, int len, int timeoutMs = kTimeoutMs) {
        return MNetSDK::PostMsg(hDev, owner->GetHandle(), id, param1, timeoutMs, nullptr, data, len, 0);
    }
    // Position of the first packet with this id in what the device received, or -1.
    int ReceivedAt(uint16_t id) {
        auto all = dev->Received();
        for (size_t i = 0; i < all.size(); i++)
            if (all[i].msgId == id) return (int)i;
        return -1;
    }

    // Declared first, so the clock and runtime exist before SetUp creates objects and go away
    // after the other members.
    nettest::VirtualRuntime rt;
    std::unique_ptr<simdevice::SimDevice> dev;
    nettest::Recorder* owner = nullptr;
    nettest::Recorder* rx = nullptr;
    nettest::Recorder* rx2 = nullptr;
    int hDev = 0;
    uint32_t session = 0;
};

} // namespace nettest
