// A device session of the device manager reaches the simulated device through the agent: the
// cloud side says the device is behind an RPS relay, the session binds its three services
// through CDeviceAgent and logs in over the local bind ports.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "../../device/tests/SessionFixture.h"
#include "AgentTestUtil.h"
#include "agent/AgentClient.h"
#include "agent/CDeviceAgent.h"
#include "rpspeers/RpsPeers.h"
#include "simdevice/SimDevice.h"

using namespace devtest;

namespace {

const char kSerial[] = "0123456789abcdef";

int AlreadyStarted() { return 0; }

// A cloud side that puts the device behind the relay stand-ins.
class RpsCloud : public FakeCloud {
public:
    int GetRPSDevicePort(const char*) override { return devicePort; }
    std::string GetServerInfo(const char*, int* port, int) override {
        if (port) *port = accessPort;
        return "127.0.0.1";
    }
    std::string GetOrApplyAuthCode(const char*, int) override { return "rps-code"; }
    int devicePort = 0;
    int accessPort = 0;
};

class AgentDeviceSession : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        simdevice::Options o;
        o.password = "pw";
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        ASSERT_EQ(peers.Start(), 0);
        peers.Update([](rpspeers::Behaviour& b) { b.requiredAuthCode = "rps-code"; });
        AgentOptions ao;
        ao.managementPort = agenttest::PortBase();
        agent = std::make_unique<AgentClient>(ao);
        ASSERT_EQ(agent->Start(), 0);
        ASSERT_TRUE(agent->WaitListening(3000));
        CDeviceAgent::ReleaseInstance();
        CDeviceAgent::SetAgentStarter(&AlreadyStarted);
        CDeviceAgent::SetAgentAddress("127.0.0.1", ao.managementPort);
        CDeviceAgent::Instance(); // installs the binder the sessions use
        rps.devicePort = device->Port();
        rps.accessPort = peers.AccessPort();
        rps.masks[kSerial] = 1 << 7; // RPS
        SetDeviceCloud(&rps);
        SetConfigPath(dir.path);
        SDBDeviceInfo r = Record(kSerial, "porch", "admin", "pw");
        dc->AddDevInfo(&r);
    }
    void TearDown() override {
        SessionTest::TearDown();
        CDeviceAgent::ReleaseInstance();
        CDeviceAgent::SetAgentStarter(&agent_client_start);
        CDeviceAgent::SetAgentAddress("127.0.0.1", 24000);
        agent->Stop();
        peers.Stop();
        device->Stop();
    }
    std::unique_ptr<simdevice::SimDevice> device;
    rpspeers::RpsPeers peers;
    std::unique_ptr<AgentClient> agent;
    RpsCloud rps;
};

TEST_F(AgentDeviceSession, LoginAndConfigurationThroughTheAgentBinds) {
    int h = dc->GetDevice(kSerial);
    XBASIC::PostNew(h, EMSG_DEV_STATUS_LINKS); // a request that needs the device starts a login
    CDeviceV2* s = ObjectOf<CDeviceV2>(h);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return s->LoggedIn(); }, 20000));
    EXPECT_EQ(s->LastLoginError(), 0);
    EXPECT_EQ(s->NetType(), 5); // the relay agent
    ASSERT_TRUE(PumpUntil([&] { return !s->CachedJson("SystemInfo").empty(); }, 20000));
    EXPECT_NE(s->CachedJson("SystemInfo").find("SerialNo"), std::string::npos);
    auto reqs = peers.AccessRequests();
    ASSERT_GE(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].serial, kSerial);
    EXPECT_EQ(reqs[0].serviceType, "RpsCmd");
    EXPECT_EQ(reqs[0].destPort, std::to_string(device->Port()));
    EXPECT_GE(device->GetCounters().connections, 1);
}

} // namespace
