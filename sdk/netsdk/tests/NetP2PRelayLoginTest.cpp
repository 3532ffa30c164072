// First logins over P2P when punching is impossible: the relay must carry them inside the
// login time-out that a device session gives a serial without cloud status (8000 ms), while
// two other processes keep every core busy.
//
// The test runs in a network namespace of its own (loopback only), where iptables drops
// every UDP datagram that is not to or from the fake server's and relay's ports: the two
// ends' probes never arrive, the server and the relay work. Real runtime, real time.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../../../jxnat/tests/child_proc.h"
#include "FakeP2PServer.h"
#include "NetTestUtil.h"
#include "XsRequire.h"
#include "base/XBasic.h"
#include "netsdk/CNetServer.h"
#include "netsdk/NatApi.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetSDK.h"
#include "simdevice/SimDevice.h"
#include "XsDeadline.h"

using namespace MNetSDK;
using Clock = std::chrono::steady_clock;

namespace {

const char kServerIp[] = "127.0.64.1";
const char kUuid[] = "00112233445566ff";
const int kRelayPort = 9164;
const int kSessionLoginTimeoutMs = 8000;  // a serial without cloud status
const int kLogins = 20;

bool Sh(const std::string& cmd) { return system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// A process that keeps every core this test may run on busy (the machine's count would
// overload a test confined to a few); it ends itself after limitS seconds in any case.
pid_t StartHog(int limitS) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int allowed = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    pid_t pid = fork();
    if (pid != 0) return pid;
    alarm((unsigned)limitS);
    unsigned n = allowed > 0 ? (unsigned)allowed : std::max(1u, std::thread::hardware_concurrency());
    auto spin = [] {
        std::atomic<uint64_t> x{0};
        for (;;) x.fetch_add(1, std::memory_order_relaxed);
    };
    for (unsigned i = 1; i < n; ++i) std::thread(spin).detach();
    spin();
    _exit(0);  // not reached: the spin never ends
}

class RelayLogin : public ::testing::Test {
protected:
    void SetUp() override {
        // A namespace of our own: the iptables rules below touch nothing else.
        if (unshare(CLONE_NEWNET) != 0) XS_REQUIRE_PEER("cannot make a network namespace");
        ASSERT_TRUE(Sh("ip link set lo up"));
        const std::string ports = "8000,8765,8777,10001,10002," + std::to_string(kRelayPort);
        if (!Sh("iptables -A INPUT -p udp -m multiport --dports " + ports + " -j ACCEPT") ||
            !Sh("iptables -A INPUT -p udp -m multiport --sports " + ports + " -j ACCEPT") ||
            !Sh("iptables -A INPUT -p udp -j DROP"))
            XS_REQUIRE_PEER("iptables with multiport is needed");
    }
    void TearDown() override {
        for (pid_t p : hogs_) {
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
    }
    std::vector<pid_t> hogs_;
};

TEST_F(RelayLogin, FirstLoginsThroughTheRelayFitTheSessionTimeoutUnderLoad) {
    simdevice::Options so;
    so.password = "pw";
    simdevice::SimDevice dev(so);
    ASSERT_EQ(dev.Start(), 0);
    fakep2p::Options fo;
    fo.ips = {kServerIp};
    fo.relayIp = kServerIp;
    fo.relayPort = kRelayPort;
    fo.relayCapacity = 4 * kLogins + 8;
    fakep2p::FakeP2PServer server(fo);
    ASSERT_TRUE(server.Start());
    ChildProc peer;
    ASSERT_TRUE(peer.Start({JXNAT_PEER_BIN, "device", "--server", kServerIp, "--uuid", kUuid, "--forward",
                            std::to_string(dev.Port())}));
    ASSERT_NE(peer.WaitLine("READY", 15000), "") << "device peer did not register";

    XBASIC::XBasicInit(2);
    auto* owner = new nettest::Recorder();
    auto wait = [&](int id, int seq, int ms, nettest::Got* out) {
        auto end = Clock::now() + xs::Deadline(std::chrono::milliseconds(ms));
        while (Clock::now() < end) {
            for (auto& g : owner->Of(id))
                if (g.param3 == seq || id == ECMD_START_STARTSERVER) {
                    *out = g;
                    return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    SNetServerParam p{};
    snprintf(p.host, sizeof p.host, "%s", kServerIp);
    p.port = 8765;
    p.clientKind = 2;
    MNetSDK::PostMsg(GetServerHandle(0), owner->GetHandle(), ECMD_START_STARTSERVER, 0, 0, nullptr, &p, sizeof p, 0);
    nettest::Got started{};
    ASSERT_TRUE(wait(ECMD_START_STARTSERVER, 0, 15000, &started));
    ASSERT_EQ(started.param1, 1);
    auto readyEnd = Clock::now() + xs::Deadline(std::chrono::seconds(10));
    while (!CNetServerP2P::IsNatReady() && Clock::now() < readyEnd) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(CNetServerP2P::IsNatReady());
    // Every login a first one: no parked connection to wake.
    Nat().setCacheEnable(0);

    // Bounded load: the hogs end themselves after two minutes whatever happens here.
    hogs_.push_back(StartHog(120));
    hogs_.push_back(StartHog(120));

    int ok = 0, relayed = 0;
    double slowest = 0;
    for (int i = 0; i < kLogins; ++i) {
        SDevConnectInfo b{};
        b.connectKind = 1;
        snprintf(b.address, sizeof b.address, "%s", kUuid);
        int hDev = CreateDevice(&b);
        ASSERT_NE(hDev, 0);
        SDevLoginParam lp{};
        strcpy(lp.user, "admin");
        strcpy(lp.password, "pw");
        auto t0 = Clock::now();
        int seq = MNetSDK::PostMsg(hDev, owner->GetHandle(), ECMD_LOGIN, 0, kSessionLoginTimeoutMs, nullptr, &lp,
                                   sizeof lp, 0);
        nettest::Got a{};
        bool answered = wait(ECMD_LOGIN, seq, kSessionLoginTimeoutMs + 5000, &a);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        slowest = std::max(slowest, ms);
        EXPECT_TRUE(answered) << "login " << i;
        EXPECT_EQ(a.param1, 0) << "login " << i << " after " << ms << " ms";
        ok += answered && a.param1 == 0;
        relayed += XBASIC::GetIntAttr(hDev, EATTR_NET_TYPE) == 1;
        XBASIC::DestroyObject(hDev);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    printf("first logins through the relay: %d of %d, %d relayed, slowest %.0f ms\n", ok, kLogins, relayed, slowest);
    EXPECT_EQ(ok, kLogins);
    EXPECT_EQ(relayed, kLogins) << "punching is blocked: every connection goes through the relay";
    // With room on a quiet machine: waiting out 21 punching rounds first took 6-8 s here. Where
    // deadlines are raised (sanitizers, CI: several times slower, beside other runs) the room is
    // what the session's own time-out leaves, which every login above already met.
    EXPECT_LT(slowest, xs::DeadlineScale() > 1 ? kSessionLoginTimeoutMs : kSessionLoginTimeoutMs / 2);

    XBASIC::DestroyObject(owner->GetHandle());
    UnInitServers();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XBASIC::XBasicUnInit();
    Nat().uninit();
    peer.Terminate();
    dev.Stop();
}

} // namespace
