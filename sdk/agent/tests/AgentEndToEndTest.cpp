// A network device logs in and streams live video through the agent: local bind ports,
// the access server, the relay server, then the simulated device.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "../../netsdk/tests/NetTestUtil.h"
#include "AgentTestUtil.h"
#include "agent/AgentClient.h"
#include "agent/CDeviceAgent.h"
#include "netsdk/CNetDevice.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetSDK.h"
#include "rpspeers/RpsPeers.h"
#include "simdevice/SimDevice.h"

using namespace MNetSDK;

namespace {

// Replaces the real starter, because the test runs its own AgentClient in this process.
int AlreadyStarted() { return 0; }

TEST(AgentEndToEnd, LoginAndLiveStreamThroughTheAgent) {
    simdevice::Options so;
    so.password = "pw";
    simdevice::SimDevice dev(so);
    ASSERT_EQ(dev.Start(), 0);
    rpspeers::RpsPeers peers;
    ASSERT_EQ(peers.Start(), 0);
    peers.Update([](rpspeers::Behaviour& b) { b.requiredAuthCode = "rps-code"; });
    AgentOptions ao;
    ao.managementPort = agenttest::PortBase();
    AgentClient agent(ao);
    ASSERT_EQ(agent.Start(), 0);

    CDeviceAgent::ReleaseInstance();
    CDeviceAgent::SetAgentStarter(&AlreadyStarted);
    CDeviceAgent::SetAgentAddress("127.0.0.1", ao.managementPort);
    int ports[3] = {0, 0, 0};
    // One bind for each service kind. The destination is the same each time, so the service type
    // alone sets the binds apart, and each gets its own local port.
    for (int kind = 0; kind < 3; kind++) {
        SAgentBindParam p{};
        snprintf(p.dest_uuid, sizeof p.dest_uuid, "0123456789abcdef");
        p.dest_port = dev.Port();
        snprintf(p.tcp_access_ip, sizeof p.tcp_access_ip, "127.0.0.1");
        p.tcp_access_port = peers.AccessPort();
        snprintf(p.authcode, sizeof p.authcode, "rps-code");
        snprintf(p.service_type, sizeof p.service_type, "%s", CDeviceAgent::ServiceTypeName(kind).c_str());
        ASSERT_EQ(CDeviceAgent::Instance()->CreateBindRetry(&p, &ports[kind]), 0);
        ASSERT_GT(ports[kind], 0);
    }
    EXPECT_NE(ports[0], ports[1]);

    {
        // The runtime lives in this inner block, so it is gone before the agent, the peers and the
        // simulated device are stopped.
        nettest::VirtualRuntime rt;
        auto* owner = new nettest::Recorder();
        auto* rx = new nettest::Recorder();
        SDevConnectInfo b{};
        b.connectKind = 4;
        snprintf(b.address, sizeof b.address, "0123456789abcdef");
        snprintf(b.address2, sizeof b.address2, "127.0.0.1");
        // The ports follow the kind order of the loop above: index 0 is RpsCmd and index 1 is
        // RpsAV, as the access requests checked below confirm.
        b.rpsCmdPort = ports[0];
        b.rpsAVPort = ports[1];
        b.rpsVoIPPort = ports[2];
        int hDev = CreateDevice(&b);
        ASSERT_NE(hDev, 0);
        SDevLoginParam lp{};
        strcpy(lp.user, "admin");
        strcpy(lp.password, "pw");
        int seq = MNetSDK::PostMsg(hDev, owner->GetHandle(), ECMD_LOGIN, 0, 8000, nullptr, &lp, sizeof(lp), 0);
        EXPECT_EQ(nettest::WaitAnswer(owner, ECMD_LOGIN, seq).param1, 0);

        SNetMediaControlParam* mp = new SNetMediaControlParam();
        mp->MediaType = EMEDIA_LIVE;
        mp->Control = EMCTRL_START;
        mp->Channel = 0;
        mp->StreamType = 1;
        // The answer to the start command goes to owner, while the stream data arrives at rx.
        int live = PostMsgObj(hDev, owner->GetHandle(), ECMD_MEDIA_CONTROL, rx->GetHandle(), 20000, nullptr, mp, 0);
        EXPECT_EQ(nettest::WaitAnswer(owner, ECMD_MEDIA_CONTROL, live).param1, 0);
        EXPECT_TRUE(nettest::PumpUntil([&] { return rx->Of(ECMD_MEDIA_DATA).size() >= 5; }));

        auto reqs = peers.AccessRequests();
        // Login opens the first link and the live stream the second. The VoIP bind stays idle, so
        // the device counts two connections although three ports are bound.
        ASSERT_GE(reqs.size(), 2u);
        EXPECT_EQ(reqs[0].serviceType, "RpsCmd");
        EXPECT_EQ(reqs[1].serviceType, "RpsAV");
        EXPECT_EQ(dev.GetCounters().connections, 2); // both links came through the relay
        XBASIC::DestroyObject(hDev);
        XBASIC::DestroyObject(owner->GetHandle());
        XBASIC::DestroyObject(rx->GetHandle());
        // Pumps once more after the destroy calls, while the runtime still exists.
        nettest::PumpFor(50);
    }
    // The starter and address are process-wide settings, so they are put back for tests that run
    // later in the same process.
    CDeviceAgent::ReleaseInstance();
    CDeviceAgent::SetAgentStarter(&agent_client_start);
    CDeviceAgent::SetAgentAddress("127.0.0.1", 24000);
    agent.Stop();
    peers.Stop();
    dev.Stop();
}

} // namespace
