// The P2P link end to end: the NAT library in this process (started by the P2P server object),
// the fake P2P server, and the simulated device behind a device-mode NAT peer process.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include "../../../jxnat/tests/child_proc.h"
#include "FakeP2PServer.h"
#include "NetTestUtil.h"
#include "netsdk/CNetServer.h"
#include "netsdk/NatApi.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetSDK.h"
#include "simdevice/SimDevice.h"

using namespace MNetSDK;

namespace {

// Runs the whole P2P path with a simulated device, a fake server on a loopback address and a child
// process that registers the serial and forwards to the device's port. The client side then starts
// its server object, logs in, asks for a configuration and opens a live stream. Each step waits
// for the answer to the one before, because login needs a ready NAT library and the later requests
// need the session. Answers arrive at one recorder and stream data at another.
const char kServerIp[] = "127.0.63.1";
const char kUuid[] = "0123456789abcdef";

TEST(NetP2PPeer, LoginConfigurationAndLiveStreamOverP2P) {
    simdevice::Options so;
    so.password = "pw";
    simdevice::SimDevice dev(so);
    ASSERT_EQ(dev.Start(), 0);
    fakep2p::Options fo;
    fo.ips = {kServerIp};
    fo.relayIp = kServerIp;
    fo.relayPort = 9163;
    fakep2p::FakeP2PServer server(fo);
    ASSERT_TRUE(server.Start());
    ChildProc peer;
    // The device must already be started, since its port is passed on the command line, and the
    // server must be up for the peer to register.
    ASSERT_TRUE(peer.Start({JXNAT_PEER_BIN, "device", "--server", kServerIp, "--uuid", kUuid, "--forward",
                            std::to_string(dev.Port())}));
    ASSERT_NE(peer.WaitLine("READY", 15000), "") << "device peer did not register";
    {
        // The inner block ends the runtime before the NAT library, the peer and the device are
        // shut down.
        nettest::VirtualRuntime rt;
        auto* owner = new nettest::Recorder();
        auto* rx = new nettest::Recorder();
        SNetServerParam p{};
        snprintf(p.host, sizeof p.host, "%s", kServerIp);
        p.port = 8765;
        p.clientKind = 2;
        MNetSDK::PostMsg(GetServerHandle(0), owner->GetHandle(), ECMD_START_STARTSERVER, 0, 0, nullptr, &p, sizeof p, 0);
        ASSERT_TRUE(nettest::PumpUntil([&] { return !owner->Of(ECMD_START_STARTSERVER).empty(); }, 15000));
        // Success is 1 here, whereas login, configuration and media answers report 0.
        ASSERT_EQ(owner->Of(ECMD_START_STARTSERVER)[0].param1, 1);
        // The start answer alone is not enough: readiness of the NAT library is polled separately
        // before a device is created.
        ASSERT_TRUE(nettest::PumpUntil([] { return CNetServerP2P::IsNatReady(); }, 10000));

        SDevConnectInfo b{};
        b.connectKind = 1;
        // The address field carries the serial here, not an IP address.
        snprintf(b.address, sizeof b.address, "%s", kUuid);
        int hDev = CreateDevice(&b);
        ASSERT_NE(hDev, 0);
        SDevLoginParam lp{};
        strcpy(lp.user, "admin");
        strcpy(lp.password, "pw");
        int seq = MNetSDK::PostMsg(hDev, owner->GetHandle(), ECMD_LOGIN, 0, 8000, nullptr, &lp, sizeof lp, 0);
        EXPECT_EQ(nettest::WaitAnswer(owner, ECMD_LOGIN, seq, 15000).param1, 0);
        int cfg = SendDevPTL(hDev, owner->GetHandle(), 1042, "{\"Name\":\"SystemInfo\"}", 0, 8000, nullptr, 0);
        nettest::Got a = nettest::WaitAnswer(owner, ECMD_DEV_PTL, cfg, 10000);
        EXPECT_EQ(a.param1, 0);
        EXPECT_NE(a.body.find("SystemInfo"), std::string::npos);
        SNetMediaControlParam* mp = new SNetMediaControlParam();
        mp->MediaType = EMEDIA_LIVE;
        mp->Control = EMCTRL_START;
        mp->StreamType = 1;
        // The control answer goes to owner, while the stream data goes to rx, whose handle travels
        // as a parameter.
        int live = PostMsgObj(hDev, owner->GetHandle(), ECMD_MEDIA_CONTROL, rx->GetHandle(), 20000, nullptr, mp, 0);
        EXPECT_EQ(nettest::WaitAnswer(owner, ECMD_MEDIA_CONTROL, live, 15000).param1, 0);
        EXPECT_TRUE(nettest::PumpUntil([&] { return rx->Of(ECMD_MEDIA_DATA).size() >= 5; }, 10000));
        XBASIC::DestroyObject(hDev);
        XBASIC::DestroyObject(owner->GetHandle());
        XBASIC::DestroyObject(rx->GetHandle());
        UnInitServers();
        nettest::PumpFor(50);
    }
    Nat().uninit();
    peer.Terminate();
    dev.Stop();
}

} // namespace
