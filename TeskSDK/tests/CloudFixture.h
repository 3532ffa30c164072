#pragma once
// Cloud mode through the C entry points: one simulated cloud per test binary, a receiver that
// keeps the answers, and a fixture that initialises the SDK in cloud mode for each test.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "base/XValues.h"
#include "XsDeadline.h"
#include "XsWaitText.h"
#include "cloud/CCloudSettings.h"
#include "cloudsim/CloudSim.h"
#include "device/CDeviceSettings.h"
#include "netsdk/CNetServer.h"

namespace cloudtest {

inline cloudsim::CloudSim& Sim() {
    static cloudsim::CloudSim* sim = [] {
        auto* s = new cloudsim::CloudSim();
        if (s->Start() != 0) ADD_FAILURE() << "cloud simulator did not start";
        return s;
    }();
    return *sim;
}

struct Got {
    int id, seq, param1, param2;
    std::string str;
    std::string data;
};

class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        Got g{m->id, m->seq, m->param1, m->param2, m->str ? m->str : "", ""};
        if (m->pMsg)
            if (auto* d = dynamic_cast<XData*>(m->pMsg->pObject)) g.data.assign((const char*)d->data, (size_t)d->len);
        got.push_back(g);
    }
    std::deque<Got> got;
};

inline cloudsim::Device Dev(const std::string& mac, const std::string& name, const std::string& ip = "",
                     const std::string& port = "34567") {
    cloudsim::Device d;
    d.mac = mac;
    d.text = {{"name", name}, {"username", "admin"}, {"password", "pw"}, {"ip", ip}, {"port", port}, {"type", "1"}};
    return d;
}

class CloudLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        CCloudSettings& c = CCloudSettings::Instance();
        c.Set("CaFile", Sim().CaFile());
        c.Set("Scheme.MI_SERVER", "https");
        c.Set("Server.MI_SERVER", "127.0.0.1:" + std::to_string(Sim().HttpsPort()));
        c.Set("Scheme.VANTOR", "https");
        c.Set("Server.VANTOR", "127.0.0.1:" + std::to_string(Sim().HttpsPort()));
        Sim().ClearFaults();
        Sim().ResetCounters();
        // No shut-down wait: the manager ends its sessions (and waits for a turn each may be
        // running) before it goes.
        CDeviceSettings::Instance().Set("ShutdownWaitMs", "0");
        MNetSDK::SP2PServerSettings p2p;
        p2p.natEnabled = false;
        // The P2P start fails at once here (no NAT library); the pauses between its three
        // tries would only hold a worker.
        p2p.startPauseMs = 10;
        MNetSDK::SetP2PServerSettings(p2p);
        char t[] = "/tmp/cloudloginXXXXXX";
        dir = mkdtemp(t);
        SInitParam init;
        std::memset(&init, 0, sizeof(init));
        init.appType = 4;
        ASSERT_EQ(TESK_Init(nullptr, &init, 0, nullptr, 0), 0);
        receiver = TESK_RegisterReceiver(&recv);
        TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, (dir + "/cfg").c_str());
        ASSERT_EQ(TESK_SysInitServer("127.0.0.1", 15010), 0);
    }
    void TearDown() override {
        TESK_UnRegisterReceiver(receiver);
        TESK_UnInit(0);
        XMainLoop::RunPending();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    void Account(const std::vector<cloudsim::Device>& devices) {
        cloudsim::Account a;
        a.user = "alice@example.com";
        a.password = "secret-1";
        a.userId = "u1";
        a.devices = devices;
        Sim().AddAccount(a);
    }
    // The answer (id, seq), running the main loop until it comes or the deadline of ms passed; a
    // miss names the answers that did come.
    testing::AssertionResult Wait(int id, int seq, Got* out, int ms = 10000) {
        const auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::milliseconds(ms));
        for (;;) {
            for (auto it = recv.got.begin(); it != recv.got.end(); ++it)
                if (it->id == id && it->seq == seq) {
                    if (out) *out = *it;
                    recv.got.erase(it);
                    return testing::AssertionSuccess();
                }
            if (std::chrono::steady_clock::now() >= end) break;
            XMainLoop::WaitAndRun(20);
        }
        std::vector<std::string> seen;
        for (auto& g : recv.got) seen.push_back(std::to_string(g.id) + "/" + std::to_string(g.seq));
        return testing::AssertionFailure() << "no answer " << id << "/" << seq << " "
                                           << xs::Within(std::chrono::milliseconds(ms))
                                           << "; answers seen (id/seq): " << xs::Tally(seen);
    }
    // True when no answer (id, seq) came within a short look of ms (not raised: for what must
    // not come).
    bool NoAnswer(int id, int seq, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            XMainLoop::WaitAndRun(std::min(ms, 20));
            for (auto& g : recv.got)
                if (g.id == id && g.seq == seq) return false;
        } while (std::chrono::steady_clock::now() < end);
        return true;
    }
    bool Login(Got* out) {
        EXPECT_EQ(TESK_SysLoginGetDevList(receiver, "alice@example.com", "secret-1", 1), 0);
        return Wait(5000, 1, out);
    }

    Receiver recv;
    int receiver = 0;
    std::string dir;
};

} // namespace cloudtest
