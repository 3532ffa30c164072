// The transport-relay link against the relay stand-in and the simulated device.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include "NetTestUtil.h"
#include "netsdk/CNetDevice.h"
#include "netsdk/CNetServer.h"
#include "netsdk/CNetTransport.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetSDK.h"
#include "simdevice/SimDevice.h"
#include "transportrelay/TransportRelay.h"

using namespace MNetSDK;
using nettest::Got;

namespace {

// Serves as the device's name at the relay, as the address to connect to and as the tail of the
// source id.
const char kSerial[] = "0123456789abcdef";

// Places the relay between the network device and the simulated device. Creating the device and
// logging in are left to the tests, because the code lookup has to be set first and some logins
// are meant to fail.
class NetTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        simdevice::Options o;
        o.password = "pw";
        o.recordingSeconds = 2;
        dev = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(dev->Start(), 0);
        ASSERT_EQ(relay.Start(), 0);
        // The relay finds the device's real port by its serial.
        relay.AddDevice(kSerial, dev->Port());
        // Connections have to bring this code; the tests differ in what their lookup returns.
        relay.Update([](transportrelay::Behaviour& b) { b.requiredAuthCode = "tps-code"; });
        owner = new nettest::Recorder();
        rx = new nettest::Recorder();
        // The account login hands the transport server its relay address.
        SNetServerParam p{};
        p.flag = 1;
        snprintf(p.host, sizeof p.host, "127.0.0.1");
        p.port = relay.Port();
        int hServer = GetServerHandle(1);
        ASSERT_NE(hServer, 0);
        int seq = MNetSDK::PostMsg(hServer, owner->GetHandle(), ECMD_START_STARTSERVER, 0, 0, nullptr, &p, sizeof p, 0);
        (void)seq;
        // The owner has posted just this one start, so any answer to it will do and the sequence
        // is not needed.
        ASSERT_TRUE(nettest::PumpUntil([&] { return !owner->Of(ECMD_START_STARTSERVER).empty(); }));
        EXPECT_EQ(owner->Of(ECMD_START_STARTSERVER)[0].param1, 1);
    }
    void TearDown() override {
        // Still 0 if the test stopped before it made a device.
        if (hDev) XBASIC::DestroyObject(hDev);
        XBASIC::DestroyObject(owner->GetHandle());
        XBASIC::DestroyObject(rx->GetHandle());
        UnInitServers();
        // The lookup is shared beyond this fixture. Left in place, it would give a code to the
        // test that expects none.
        SetAuthCodeLookup(nullptr);
        nettest::PumpFor(20);
        relay.Stop();
        dev->Stop();
    }
    void MakeDevice() {
        SDevConnectInfo b{};
        // With this kind the address field holds a serial instead of an IP address.
        b.connectKind = 3;
        snprintf(b.address, sizeof b.address, "%s", kSerial);
        b.port = 34567;
        hDev = CreateDevice(&b);
        ASSERT_NE(hDev, 0);
    }
    // The 8000 ms run on the virtual clock. Tests that expect a failure move it by 8100 to get
    // past them.
    int Login() {
        SDevLoginParam lp{};
        strcpy(lp.user, "admin");
        strcpy(lp.password, "pw");
        return MNetSDK::PostMsg(hDev, owner->GetHandle(), ECMD_LOGIN, 0, 8000, nullptr, &lp, sizeof lp, 0);
    }
    Got Answer(int id, int seq) { return nettest::WaitAnswer(owner, id, seq); }

    nettest::VirtualRuntime rt;
    std::unique_ptr<simdevice::SimDevice> dev;
    transportrelay::TransportRelay relay;
    nettest::Recorder* owner = nullptr;
    nettest::Recorder* rx = nullptr;
    int hDev = 0;
};

TEST_F(NetTransportTest, WithoutAnAuthorisationCodeNothingIsOpened) {
    MakeDevice();
    int seq = Login();
    // Real time in which a connection would show up if one were opened.
    nettest::PumpFor(300);
    EXPECT_EQ(relay.Get().connections, 0);
    // Jumps past the login's time-out, and the run after it lets the timers that are due fire.
    rt.clock.Advance(8100);
    XBASIC::RunFor(200);
    EXPECT_EQ(Answer(ECMD_LOGIN, seq).param1, ENET_TIMEOUT);
    EXPECT_EQ(relay.Get().connections, 0);
}

TEST_F(NetTransportTest, EveryPacketIsWrappedAndLoginConfigAndLiveWork) {
    SetAuthCodeLookup([](const char* id, int service) {
        // Gives the code for this serial and service 5 and an empty string otherwise, so a login
        // that works also proves what the lookup was asked.
        return std::string(id) == kSerial && service == 5 ? std::string("tps-code") : std::string();
    });
    MakeDevice();
    ASSERT_EQ(Answer(ECMD_LOGIN, Login()).param1, 0);
    auto reqs = relay.Requests();
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs[0].authCode, "tps-code");
    EXPECT_EQ(reqs[0].destUuid, kSerial);
    EXPECT_EQ(reqs[0].cseq, "1");
    EXPECT_EQ(reqs[0].host, "127.0.0.1:" + std::to_string(relay.Port()));
    EXPECT_EQ(reqs[0].contentType, "application/octet-stream");
    EXPECT_EQ(reqs[0].userAgent, "Moblie IOS APP");
    EXPECT_GE(reqs[0].bodyLength, 20);
    // The source id: 2 + 2 + 1 random digits, 6 of time, 4 from the object, then the serial.
    const std::string& src = reqs[0].srcUuid;
    // 2 + 2 + 1 + 6 + 4 makes 15 digits, and the 16 characters of the serial bring the length to
    // 31.
    ASSERT_EQ(src.size(), 15 + strlen(kSerial));
    EXPECT_EQ(src.substr(0, 15).find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(src.substr(15), kSerial);

    int cfg = SendDevPTL(hDev, owner->GetHandle(), 1042, "{\"Name\":\"SystemInfo\"}", 0, 8000, nullptr, 0);
    Got a = Answer(ECMD_DEV_PTL, cfg);
    EXPECT_EQ(a.param1, 0);
    EXPECT_NE(a.body.find("SystemInfo"), std::string::npos);

    SNetMediaControlParam* mp = new SNetMediaControlParam();
    mp->MediaType = EMEDIA_LIVE;
    mp->Control = EMCTRL_START;
    mp->StreamType = 1;
    int live = PostMsgObj(hDev, owner->GetHandle(), ECMD_MEDIA_CONTROL, rx->GetHandle(), 20000, nullptr, mp, 0);
    EXPECT_EQ(Answer(ECMD_MEDIA_CONTROL, live).param1, 0);
    // Several media messages, to show that the stream keeps flowing and does not end with its
    // first packet.
    EXPECT_TRUE(nettest::PumpUntil([&] { return rx->Of(ECMD_MEDIA_DATA).size() >= 5; }));
    EXPECT_EQ(relay.Get().connections, 2); // command link and media link
}

TEST_F(NetTransportTest, SplitStrayAndEmptyResponsesStillGiveTheDeviceStream) {
    SetAuthCodeLookup([](const char*, int) { return std::string("tps-code"); });
    // Each device piece comes as two responses in one segment, after an empty response and a
    // response for another link; only this link's bodies, in order, make the stream.
    relay.Update([](transportrelay::Behaviour& b) {
        b.splitResponses = true;
        b.strayResponses = true;
    });
    MakeDevice();
    // The login already has to pass through the split and stray responses.
    ASSERT_EQ(Answer(ECMD_LOGIN, Login()).param1, 0);
    int cfg = SendDevPTL(hDev, owner->GetHandle(), 1042, "{\"Name\":\"SystemInfo\"}", 0, 8000, nullptr, 0);
    Got a = Answer(ECMD_DEV_PTL, cfg);
    EXPECT_EQ(a.param1, 0);
    EXPECT_NE(a.body.find("SystemInfo"), std::string::npos);
    // Bytes from another link's response, if let into the stream, would break the packet framing
    // and be reported here.
    EXPECT_TRUE(owner->Of(ECMD_PROTOCOL_ERROR).empty());
}

TEST_F(NetTransportTest, WrongCodeClosesTheRelayAndTheLoginFails) {
    // A code is found, so the link is opened, but it is not the one the relay requires.
    SetAuthCodeLookup([](const char*, int) { return std::string("stale-code"); });
    MakeDevice();
    int seq = Login();
    nettest::PumpFor(300);
    rt.clock.Advance(8100);
    XBASIC::RunFor(200);
    EXPECT_NE(Answer(ECMD_LOGIN, seq).param1, 0);
    // One connection was made, where having no code at all gives none, and it was not followed by
    // another try.
    EXPECT_EQ(relay.Get().connections, 1);
}

} // namespace
