// Live streams, reconnection and the wake-up server exchange.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include "SessionFixture.h"
#include "WakeupStandIn.h"
#include "simdevice/SimDevice.h"

using namespace devtest;

namespace {

// A cloud side that knows a wake-up server and an authorisation code.
class WakeCloud : public FakeCloud {
public:
    std::string GetServerInfo(const char*, int* port, int kind) override {
        if (port) *port = kind == 8 ? wakePort : 0;
        return kind == 8 ? "127.0.0.1" : "";
    }
    std::string GetOrApplyAuthCode(const char*, int kind) override { return kind == 7 ? code : ""; }
    int wakePort = 0;
    std::string code = "code1234";
};

class StreamTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        simdevice::Options o;
        o.password = "pw";
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        id = "127.0.0.1:" + std::to_string(device->Port());
        SDBDeviceInfo r = Record(id.c_str(), "door", "admin", "pw");
        dc->AddDevInfo(&r);
        player = new Recorder();
    }
    void TearDown() override {
        XBASIC::DestroyObject(player->GetHandle());
        SessionTest::TearDown();
        device->Stop();
    }
    // The player asks for channel 0, main stream; its own handle receives the data.
    void RealPlay(int h) {
        int32_t rec[2] = {0, 0};
        auto* d = new XData(rec, sizeof(rec), 1);
        XBASIC::PostNew(h, 4002, player->GetHandle(), 0, 0, nullptr, d, 77, 0, player->GetHandle(), d->data);
    }
    size_t Media() { return player->Of(11006).size(); }

    std::unique_ptr<simdevice::SimDevice> device;
    std::string id;
    Recorder* player = nullptr;
};

} // namespace

TEST_F(StreamTest, LiveStreamFromTheDeviceReachesTheReceiver) {
    int h = dc->GetDevice(id.c_str());
    CDeviceV2* s = ObjectOf<CDeviceV2>(h);
    RealPlay(h);
    ASSERT_TRUE(PumpUntil([&] { return !player->Of(4022).empty(); }, 10000));
    auto a = player->Of(4022)[0];
    EXPECT_EQ(a.param1, 0);
    EXPECT_EQ(a.param3, 2); // direct link
    EXPECT_EQ(a.seq, 77);
    ASSERT_TRUE(PumpUntil([&] { return Media() >= 10; }, 10000));
    EXPECT_EQ(s->RealPlayCount(), 1u);
    EXPECT_TRUE(s->RealPlayOpened(player->GetHandle()));
    EXPECT_EQ(player->Of(4093).size(), 1u); // buffering hint for a direct, non-LAN link
    // Stop: answered, and the table entry goes.
    XBASIC::PostNew(h, 4003, 0, 0, 0, nullptr, nullptr, 78, 0, player->GetHandle());
    // The network device paces stops and confirms them after the link closed (virtual time).
    ASSERT_TRUE(PumpUntil([&] {
        XBASIC::RunFor(100);
        return !player->Of(4023).empty();
    }, 15000));
    EXPECT_EQ(player->Of(4023)[0].seq, 78);
    EXPECT_EQ(s->RealPlayCount(), 0u);
}

// A live start parked for the login goes to the device alone; the session's own SystemInfo
// and SystemFunction requests of that login follow with the next tick (virtual time).
TEST_F(StreamTest, AParkedLiveStartGoesOutBeforeTheSessionsOwnRequests) {
    int h = dc->GetDevice(id.c_str());
    RealPlay(h);
    ASSERT_TRUE(PumpUntil([&] { return Media() >= 1 && !player->Of(4022).empty(); }, 10000));
    EXPECT_EQ(player->Of(4022)[0].param1, 0);
    PumpFor(100);
    EXPECT_TRUE(device->Received(1020).empty());
    EXPECT_TRUE(device->Received(1360).empty());
    XBASIC::RunFor(1000);
    ASSERT_TRUE(PumpUntil([&] { return !device->Received(1020).empty() && !device->Received(1360).empty(); }, 10000))
        << "SystemInfo and SystemFunction still fetched after the login";
    int start = -1, info = -1, i = 0;
    for (const auto& p : device->Received()) {
        if (p.msgId == 1410 && start < 0) start = i;
        if (p.msgId == 1020 && info < 0) info = i;
        i++;
    }
    ASSERT_GE(start, 0);
    EXPECT_LT(start, info);
}

// Without a live start waiting, the login asks at once.
TEST_F(StreamTest, ALoginWithoutAWaitingStartAsksForSystemInfoAtOnce) {
    int h = dc->GetDevice(id.c_str());
    XBASIC::PostNew(h, 5128, 0, 0, 0, "NetWork.NetCommon", nullptr, 9, 0, player->GetHandle());
    ASSERT_TRUE(PumpUntil([&] { return !device->Received(1020).empty() && !device->Received(1042).empty(); }, 10000));
    EXPECT_TRUE(device->Received(1410).empty());
}

TEST_F(StreamTest, ADroppedLinkIsReportedAndTheStreamComesBackAfterReLogin) {
    int h = dc->GetDevice(id.c_str());
    CDeviceV2* s = ObjectOf<CDeviceV2>(h);
    RealPlay(h);
    ASSERT_TRUE(PumpUntil([&] { return Media() >= 5; }, 10000));
    device->DropLinks();
    ASSERT_TRUE(PumpUntil([&] { return !player->Of(5513).empty(); }, 10000));
    EXPECT_FALSE(s->LoggedIn());
    EXPECT_EQ(s->RealPlayCount(), 1u); // kept, to be re-opened
    // The next tick logs in again and re-opens the stream.
    ASSERT_TRUE(PumpUntil([&] {
        XBASIC::RunFor(100);
        return !player->Of(5514).empty();
    }, 15000));
    EXPECT_TRUE(s->LoggedIn());
    const size_t before = Media();
    ASSERT_TRUE(PumpUntil([&] { return Media() >= before + 5; }, 10000));
    EXPECT_EQ(device->GetCounters().logins, 2);
}

TEST_F(StreamTest, WakeupServerExchange) {
    WakeCloud wc;
    SetDeviceCloud(&wc);
    struct Case {
        const char* name;
        std::string answer;
        bool closeEarly;
        int wantResult;
        int wantRetNum;
    } cases[] = {
        {"accepted", "{\"RetNum\":0}XXEE", false, 0, 0},
        {"refused", "{\"RetNum\":3}XXEE", false, -100000, 3},
        {"closed before the end mark", "", true, -99988, -99994},
    };
    CDeviceV2* s = Session("0123456789abcdef");
    auto* rcv = new Recorder();
    int seq = 7;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        WakeupStandIn server(c.answer, c.closeEarly);
        wc.wakePort = server.Port();
        ASSERT_EQ(s->SendMsgToWakeupServer(rcv->GetHandle(), -1, "0123456789abcdef", 4103, "MSG_CLIENT_WAKEUP_REQ",
                                           seq, -1),
                  0);
        ASSERT_TRUE(PumpUntil([&] { return rcv->Of(4103).size() == (size_t)(seq - 6); }, 15000));
        auto a = rcv->Of(4103).back();
        EXPECT_EQ(a.param1, c.wantResult);
        EXPECT_EQ(a.param2, c.wantRetNum);
        EXPECT_EQ(a.seq, seq);
        auto req = server.Requests();
        ASSERT_EQ(req.size(), 1u);
        EXPECT_EQ(req[0], "{\"SerialNumber\":\"0123456789abcdef\",\"MsgType\":\"MSG_CLIENT_WAKEUP_REQ\","
                          "\"AuthCode\":\"code1234\",\"CSeq\":\"" + std::to_string(seq) + "\"}XXEE");
        seq++;
    }
    // No authorisation code: nothing is sent.
    wc.code = "";
    WakeupStandIn server("{\"RetNum\":0}XXEE");
    wc.wakePort = server.Port();
    EXPECT_EQ(s->SendMsgToWakeupServer(rcv->GetHandle(), -1, "0123456789abcdef", 4103, "MSG_CLIENT_WAKEUP_REQ", 1, -1),
              -201121);
    PumpFor(100);
    EXPECT_TRUE(server.Requests().empty());
    XBASIC::DestroyObject(rcv->GetHandle());
    SetDeviceCloud(&cloud);
}
