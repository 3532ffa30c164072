// A device session reaches the simulated device by serial number through the transport relay
// stand-in: the cloud side reports the device on the transport relay and holds its code.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "SessionFixture.h"
#include "netsdk/NetSDK.h"
#include "simdevice/SimDevice.h"
#include "transportrelay/TransportRelay.h"

using namespace devtest;

namespace {

const char kSerial[] = "fedcba9876543210";

class TpsCloud : public FakeCloud {
public:
    std::string GetAuthCode(const char* id, int kind, bool) override {
        return std::string(id) == kSerial && kind == 5 ? "tps-code" : "";
    }
};

class SessionTransportTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        simdevice::Options o;
        o.password = "pw";
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        ASSERT_EQ(relay.Start(), 0);
        relay.AddDevice(kSerial, device->Port());
        relay.Update([](transportrelay::Behaviour& b) { b.requiredAuthCode = "tps-code"; });
        tps.masks[kSerial] = 1 << 2; // TPS
        SetDeviceCloud(&tps);
        dc->InitNetSDK(0); // as the network start does: the code lookup is installed
        // The account login gives the transport server its relay address.
        MNetSDK::SNetServerParam p{};
        p.flag = 1;
        snprintf(p.host, sizeof p.host, "127.0.0.1");
        p.port = relay.Port();
        MNetSDK::PostMsg(MNetSDK::GetServerHandle(1), h, MNetSDK::ECMD_START_STARTSERVER, 0, 0, nullptr, &p, sizeof p, 0);
        XBASIC::RunUntilIdle();
        SetConfigPath(dir.path);
        SDBDeviceInfo r = Record(kSerial, "gate", "admin", "pw");
        dc->AddDevInfo(&r);
    }
    void TearDown() override {
        SessionTest::TearDown();
        relay.Stop();
        device->Stop();
    }
    std::unique_ptr<simdevice::SimDevice> device;
    transportrelay::TransportRelay relay;
    TpsCloud tps;
};

TEST_F(SessionTransportTest, LoginAndConfigurationThroughTheTransportRelay) {
    int hs = dc->GetDevice(kSerial);
    XBASIC::PostNew(hs, EMSG_DEV_STATUS_LINKS);
    CDeviceV2* s = ObjectOf<CDeviceV2>(hs);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return s->LoggedIn(); }, 20000));
    EXPECT_EQ(s->LastLoginError(), 0);
    EXPECT_EQ(s->NetType(), 1); // transport relay
    ASSERT_TRUE(PumpUntil([&] { return !s->CachedJson("SystemInfo").empty(); }, 20000));
    auto reqs = relay.Requests();
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs[0].destUuid, kSerial);
    EXPECT_EQ(reqs[0].authCode, "tps-code");
}

} // namespace
