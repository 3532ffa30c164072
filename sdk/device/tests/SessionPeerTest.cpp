// Device sessions against the simulated device on loopback (runtime in virtual time,
// sockets in real time).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include "SessionFixture.h"
#include "device/DeviceRecords.h"
#include "simdevice/SimDevice.h"

using namespace devtest;

namespace {

class SessionPeerTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        simdevice::Options o;
        o.password = "pw";
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        id = "127.0.0.1:" + std::to_string(device->Port());
        SetConfigPath(dir.path);
    }
    void TearDown() override {
        SessionTest::TearDown();
        device->Stop();
    }
    void AddDevice(const char* pwd) {
        SDBDeviceInfo r = Record(id.c_str(), "door", "admin", pwd);
        dc->AddDevInfo(&r);
    }
    size_t Got(int msgId) { return device->Received((uint16_t)msgId).size(); }

    std::unique_ptr<simdevice::SimDevice> device;
    std::string id;
};

} // namespace

// The kept SystemInfo is taken only as the rule takes a fresh answer: a spoiled file is
// forgotten when the session starts; and a device whose fresh answer is refused has no record
// any more: the one kept from before is forgotten (memory and file), never shown as just read.
TEST_F(SessionPeerTest, KeptSystemInfoIsCheckedAndForgottenAfterARefusedAnswer) {
    AddDevice("pw");
    dc->DelDevice(id.c_str());
    XBASIC::RunUntilIdle();
    ASSERT_GT(dc->WriteCfgFile(id.c_str(), "SystemInfo",
                               "{\"Name\":\"SystemInfo\",\"Ret\":100,\"SystemInfo\":{\"VideoInChannel\":-5,\"SerialNo\":\"x\"}}"),
              0);
    AddDevice("pw");
    int h = dc->GetDevice(id.c_str());
    CDeviceV2* s = ObjectOf<CDeviceV2>(h);
    EXPECT_TRUE(s->CachedJson("SystemInfo").empty()) << "a kept text the rule refuses is not loaded";
    SZString file;
    EXPECT_EQ(dc->ReadCfgFile(id.c_str(), "SystemInfo", &file), 0) << "and forgotten on the disk";
    // A good answer is kept.
    XBASIC::PostNew(h, EMSG_DEV_STATUS_LINKS);
    ASSERT_TRUE(PumpUntil([&] { return s->LoggedIn() && !s->CachedJson("SystemInfo").empty(); }));
    ASSERT_TRUE(PumpUntil([&] { return s->PendingCount() == 0; }));
    EXPECT_GT(dc->ReadCfgFile(id.c_str(), "SystemInfo", &file), 0);
    // The next session starts from it, and the device now answers with values no device has.
    device->UpdateBehaviour([](simdevice::Behaviour& b) {
        b.SetReplyFault(simdevice::ReplyKind::ConfigRead, "SystemInfo", {simdevice::Fault::OutOfRange});
    });
    dc->DelDevice(id.c_str());
    XBASIC::RunUntilIdle();
    h = dc->GetDevice(id.c_str());
    s = ObjectOf<CDeviceV2>(h);
    EXPECT_FALSE(s->CachedJson("SystemInfo").empty());
    XBASIC::PostNew(h, EMSG_DEV_STATUS_LINKS);
    ASSERT_TRUE(PumpUntil([&] { return s->LoggedIn() && device->GetCounters().faultsServed > 0 && s->PendingCount() == 0; }));
    EXPECT_TRUE(s->CachedJson("SystemInfo").empty()) << "refused: the kept record is no longer shown";
    EXPECT_EQ(dc->ReadCfgFile(id.c_str(), "SystemInfo", &file), 0);
}

TEST_F(SessionPeerTest, LoginReadsSystemInfoAndCachesItForTheNextStart) {
    AddDevice("pw");
    int h = dc->GetDevice(id.c_str());
    XBASIC::PostNew(h, EMSG_DEV_STATUS_LINKS); // any request that needs the device starts a login
    CDeviceV2* s = ObjectOf<CDeviceV2>(h);
    ASSERT_TRUE(PumpUntil([&] { return s->LoggedIn(); }));
    EXPECT_EQ(s->LastLoginError(), 0);
    EXPECT_EQ(s->NetType(), 2);
    ASSERT_TRUE(PumpUntil([&] { return !s->CachedJson("SystemInfo").empty() && !s->CachedJson("SystemFunction").empty(); }));
    EXPECT_EQ(Got(1020), 1u);
    // SystemFunction is asked at login and again for firmware not seen before.
    ASSERT_TRUE(PumpUntil([&] { return Got(1360) == 2 && s->PendingCount() == 0; }));
    SZString file;
    EXPECT_GT(dc->ReadCfgFile(id.c_str(), "SystemInfo", &file), 0);
    EXPECT_NE(std::string(file.c_str()).find("SerialNo"), std::string::npos);
    EXPECT_GT(dc->ReadCfgFile(id.c_str(), "SystemFunction", &file), 0);
    EXPECT_EQ(s->WaitingCount(), 0u);
    EXPECT_EQ(s->PendingCount(), 0u);
    // The address device is known by its serial; its summary is saved 6 s later.
    XBASIC::RunFor(6000);
    EXPECT_STREQ(dc->GetStrValue(5, id.c_str()).c_str(), "0123456789abcdef");
    EXPECT_NE(ReadAll(dir / "DeviceDBEx.txt").find("0123456789abcdef"), std::string::npos);
    SDeviceDB rec;
    EXPECT_EQ(dc->GetDeviceDB(id.c_str(), &rec), 0);

    // A new session starts from the cached texts: SystemFunction is not asked again.
    dc->DelDevice(id.c_str());
    XBASIC::RunUntilIdle();
    h = dc->GetDevice(id.c_str());
    s = ObjectOf<CDeviceV2>(h);
    EXPECT_FALSE(s->CachedJson("SystemInfo").empty());
    char path[] = "EncodeFunction";
    EXPECT_NE(XBASIC::GetAttr(h, 100, path), -11306);
    XBASIC::PostNew(h, EMSG_DEV_STATUS_LINKS);
    ASSERT_TRUE(PumpUntil([&] { return s->LoggedIn() && Got(1020) == 2 && s->PendingCount() == 0; }));
    PumpFor(50);
    EXPECT_EQ(Got(1360), 2u);
}

TEST_F(SessionPeerTest, RefusedLoginIsFinalAndSlowsTheTick) {
    AddDevice("wrong");
    int h = dc->GetDevice(id.c_str());
    XBASIC::PostNew(h, EMSG_DEV_STATUS_LINKS);
    CDeviceV2* s = ObjectOf<CDeviceV2>(h);
    ASSERT_TRUE(PumpUntil([&] { return s->LastLoginError() == -11301; }));
    EXPECT_FALSE(s->LoggedIn());
    EXPECT_FALSE(s->KeepConnecting());
    EXPECT_EQ(s->TickInterval(), 5000);
    EXPECT_EQ(s->WaitingCount(), 0u); // the parked request was replayed
    // No further attempts while nothing needs the device.
    const int logins = device->GetCounters().loginsRefused;
    XBASIC::RunFor(20000);
    PumpFor(100);
    EXPECT_EQ(device->GetCounters().loginsRefused, logins);
}

TEST_F(SessionPeerTest, LostLinkIsReportedAndTheNextRequestLogsInAgain) {
    AddDevice("pw");
    XBASIC::SetIntAttr(h, ETESK_ATTR_EVENT_LISTENER, 88);
    int sh = dc->GetDevice(id.c_str());
    CDeviceV2* s = ObjectOf<CDeviceV2>(sh);
    XBASIC::PostNew(sh, EMSG_DEV_STATUS_LINKS);
    ASSERT_TRUE(PumpUntil([&] { return s->LoggedIn(); }));
    device->DropLinks();
    ASSERT_TRUE(PumpUntil([&] { return !s->LoggedIn(); }));
    auto notices = UI(5103);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].hUser, 88);
    EXPECT_EQ(notices[0].str, id);
    XBASIC::PostNew(sh, EMSG_DEV_STATUS_LINKS);
    ASSERT_TRUE(PumpUntil([&] { return s->LoggedIn(); }));
    EXPECT_EQ(device->GetCounters().logins, 2);
}

namespace {

XData* CfgRecord(int channel, int cmd = 0, const char* json = nullptr) {
    std::string rec(16, '\0');
    int32_t head[4] = {channel, cmd, json ? (int32_t)std::strlen(json) : 0, 0};
    std::memcpy(&rec[0], head, 16);
    if (json) rec += json;
    rec.push_back('\0');
    return new XData(rec.data(), (int)rec.size(), 1);
}

void PostCfg(int h, int id, const char* name, XData* d, int seq, int hUser, int sender = -1) {
    XBASIC::PostNew(h, id, 0, 0, 0, name, d, seq, hUser, sender, d->data);
}

} // namespace

TEST_F(SessionPeerTest, ConfigurationReadStartsALoginAndIsAnsweredAfterIt) {
    AddDevice("pw");
    device->SetConfig("General.Location", "{\"TimeZone\":8}");
    int h = dc->GetDevice(id.c_str());
    CDeviceV2* s = ObjectOf<CDeviceV2>(h);
    PostCfg(h, 5128, "General.Location", CfgRecord(-1), 11, 31);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5128).empty(); }));
    auto a = UI(5128)[0];
    EXPECT_EQ(a.param1, 1);
    EXPECT_EQ(a.param3, 1042);
    EXPECT_EQ(a.seq, 11);
    EXPECT_EQ(a.hUser, 31);
    EXPECT_EQ(a.str, "General.Location");
    EXPECT_NE(a.data.find("TimeZone"), std::string::npos);
    ASSERT_TRUE(PumpUntil([&] { return s->PendingCount() == 0 && !s->CachedJson("SystemInfo").empty(); }));
    // SystemInfo is answered from the cache, without asking the device again.
    const size_t asked = Got(1020);
    UIRecorder::Get().Clear();
    PostCfg(h, 5128, "SystemInfo", CfgRecord(-1), 12, 31);
    XBASIC::RunUntilIdle();
    auto cached = UI(5128);
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].param1, (int)s->CachedJson("SystemInfo").size());
    EXPECT_EQ(Got(1020), asked);
    // A name whose read column is 0 goes out with command 0 (the device decides), and what
    // comes back is judged as every read is.
    PostCfg(h, 5128, "ModifyPassword", CfgRecord(-1), 13, 31);
    ASSERT_TRUE(PumpUntil([&] { return UI(5128).size() == 2; }));
    ASSERT_EQ(device->Received(0).size(), 1u);
    EXPECT_NE(device->Received(0)[0].body.find("\"ModifyPassword\""), std::string::npos);
    EXPECT_EQ(UI(5128).back().param3, 0);
    EXPECT_NE(UI(5128).back().param1, 1);
}

TEST_F(SessionPeerTest, ConfigurationWriteIsHeldByTheDevice) {
    AddDevice("pw");
    int h = dc->GetDevice(id.c_str());
    CDeviceV2* s = ObjectOf<CDeviceV2>(h);
    PostCfg(h, 5129, "General.Location", CfgRecord(-1, 0, "{\"TimeZone\":3}"), 21, 32);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5129).empty(); }));
    EXPECT_EQ(UI(5129)[0].param1, 1);
    EXPECT_EQ(UI(5129)[0].param3, 1040);
    EXPECT_EQ(device->GetConfig("General.Location"), "{\"TimeZone\":3}");
    // Per channel, answered to the requesting object when there is no UI receiver.
    auto* requester = new Recorder();
    PostCfg(h, 5129, "Camera.Param", CfgRecord(0, 0, "{\"BLCMode\":1}"), 22, -1, requester->GetHandle());
    ASSERT_TRUE(PumpUntil([&] { return !requester->Of(5129).empty(); }));
    EXPECT_EQ(requester->Of(5129)[0].param1, 1);
    EXPECT_EQ(requester->Of(5129)[0].param2, 0);
    EXPECT_EQ(device->GetConfig("Camera.Param.[0]"), "{\"BLCMode\":1}");
    ASSERT_TRUE(PumpUntil([&] { return s->PendingCount() == 0; }));
    EXPECT_TRUE(s->IsIdle());
    XBASIC::DestroyObject(requester->GetHandle());
}

// A configuration or command name travels as the name, or "name.[channel]", of at most 63
// characters. One a character longer is refused with EE_NAME_TOO_LONG and nothing is sent:
// cut, it would read or write another configuration without an error. Every request kind that
// carries a name, with and without a channel, at the limit and one past it.
TEST_F(SessionPeerTest, NamesLongerThanARequestCarriesAreRefusedNeverCut) {
    AddDevice("pw");
    int h = dc->GetDevice(id.c_str());
    CDeviceV2* s = ObjectOf<CDeviceV2>(h);
    // The login first, so that only the requests below reach the device.
    PostCfg(h, 5128, "General.Location", CfgRecord(-1), 1, 31);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5128).empty() && !s->CachedJson("SystemInfo").empty(); }));
    struct Case {
        int request;   // 5128 read, 5129 write, 5131 command
        int channel;   // -1: the whole device
        size_t full;   // length of the name as it travels
        int cmd;       // the device command it goes as
    } cases[] = {
        {5128, -1, 63, 1042}, {5128, -1, 64, 1042}, {5128, 0, 63, 1042},   {5128, 0, 64, 1042},
        {5128, 123, 64, 1042}, {5129, -1, 63, 1040}, {5129, -1, 64, 1040}, {5129, 2, 63, 1040},
        {5129, 2, 64, 1040},   {5131, -1, 63, 1452}, {5131, -1, 64, 1452},
    };
    int seq = 100;
    for (const Case& c : cases) {
        const std::string suffix = c.channel < 0 ? "" : ".[" + std::to_string(c.channel) + "]";
        const std::string name = "Cfg." + std::string(c.full - suffix.size() - 4, 'n');
        const std::string travels = name + suffix;
        SCOPED_TRACE(std::to_string(c.request) + " " + travels);
        ASSERT_EQ(travels.size(), c.full);
        UIRecorder::Get().Clear();
        const size_t before = Got(c.cmd);
        if (c.request == 5131) {
            std::string rec(20, '\0');
            int32_t head[5] = {c.cmd, 0, 0, 0, 0};
            std::memcpy(&rec[0], head, 20);
            auto* d = new XData(rec.data(), (int)rec.size(), 1);
            XBASIC::PostNew(h, 5131, 0, 0, 0, name.c_str(), d, ++seq, 34, -1, d->data);
        } else {
            PostCfg(h, c.request, name.c_str(), CfgRecord(c.channel, 0, c.request == 5129 ? "{\"a\":1}" : nullptr), ++seq, 34);
        }
        ASSERT_TRUE(PumpUntil([&] { return !UI(c.request).empty(); }));
        const auto a = UI(c.request)[0];
        EXPECT_EQ(a.seq, seq);
        if (c.full > 63) {
            EXPECT_EQ(a.param1, EE_NAME_TOO_LONG);
            EXPECT_EQ(Got(c.cmd), before) << "nothing is sent";
            continue;
        }
        EXPECT_NE(a.param1, EE_NAME_TOO_LONG);
        ASSERT_EQ(Got(c.cmd), before + 1);
        EXPECT_NE(device->Received((uint16_t)c.cmd).back().body.find("\"" + travels + "\""), std::string::npos)
            << "whole, with its channel";
    }
    ASSERT_TRUE(PumpUntil([&] { return s->PendingCount() == 0; }));
}

TEST_F(SessionPeerTest, RequestsParkedBehindARefusedLoginGetTheLoginError) {
    AddDevice("wrong");
    int h = dc->GetDevice(id.c_str());
    PostCfg(h, 5128, "General.Location", CfgRecord(-1), 14, 33);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5128).empty(); }));
    EXPECT_EQ(UI(5128)[0].param1, -11301);
    EXPECT_EQ(UI(5128)[0].seq, 14);
}

// A login reply whose channel counts no device has fails the login with the bad-reply error,
// which the requests behind it get too; counts a device can have pass, in any spelling the SDK's
// reader takes ("8", "4x" read as 4, 2.5 as its integer 2).
TEST_F(SessionPeerTest, ImpossibleChannelCountsInTheLoginReplyAreABadReply) {
    const struct {
        const char* channels;
        const char* extra;
        int error;
    } cases[] = {
        {"9223372036854775808", "-1", EE_BAD_REPLY},
        {"4", "-1", EE_BAD_REPLY},
        {"1e300", "0", EE_BAD_REPLY},
        {"\"4x\"", "0", 0},
        {"2.5", "0", 0},
        {"\"x4\"", "0", EE_BAD_REPLY},
        {"\"8\"", "0", 0},
        {"64", "32", 0},
    };
    AddDevice("pw");
    int seq = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.channels) + " / " + c.extra);
        device->UpdateBehaviour([&](simdevice::Behaviour& b) {
            b.loginChannelNum = c.channels;
            b.loginExtraChannel = c.extra;
        });
        dc->DelDevice(id.c_str());
        XBASIC::RunUntilIdle();
        UIRecorder::Get().Clear();
        const int h = dc->GetDevice(id.c_str());
        CDeviceV2* s = ObjectOf<CDeviceV2>(h);
        PostCfg(h, 5128, "General.General", CfgRecord(-1), ++seq, 33);
        ASSERT_TRUE(PumpUntil([&] { return !UI(5128).empty(); }));
        if (c.error) {
            EXPECT_EQ(UI(5128)[0].param1, c.error);
            EXPECT_EQ(s->LastLoginError(), c.error);
            EXPECT_FALSE(s->LoggedIn());
        } else {
            EXPECT_GE(UI(5128)[0].param1, 0);
            EXPECT_TRUE(s->LoggedIn());
        }
    }
}

// A login refused for its reply (channel counts no device has) carries nothing: a PTZ request
// parked behind it fails with the login's error and no command reaches the device.
TEST_F(SessionPeerTest, NothingGoesOutOnALoginRefusedForItsReply) {
    const struct {
        const char* channels;
        const char* extra;
    } cases[] = {{"-5", "2147483648"}, {"100000", "100000"}};
    AddDevice("pw");
    int seq = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.channels) + " / " + c.extra);
        device->UpdateBehaviour([&](simdevice::Behaviour& b) {
            b.loginChannelNum = c.channels;
            b.loginExtraChannel = c.extra;
        });
        dc->DelDevice(id.c_str());
        XBASIC::RunUntilIdle();
        UIRecorder::Get().Clear();
        device->ClearReceived();
        const int before = device->GetCounters().commands;
        const int h = dc->GetDevice(id.c_str());
        CDeviceV2* s = ObjectOf<CDeviceV2>(h);
        int32_t ptz[4] = {0, 0, 0, 4};  // channel 0, up, start, speed 4
        auto* d = new XData(ptz, sizeof(ptz), 1);
        XBASIC::PostNew(h, 5105, 0, 0, 0, nullptr, d, ++seq, 35, -1, d->data);
        ASSERT_TRUE(PumpUntil([&] { return !UI(MNetSDK::ECMD_PTZ_CONTROL).empty(); }));
        EXPECT_EQ(UI(MNetSDK::ECMD_PTZ_CONTROL)[0].param1, EE_BAD_REPLY);
        EXPECT_EQ(s->LastLoginError(), EE_BAD_REPLY);
        EXPECT_FALSE(s->LoggedIn());
        // Whatever was still on its way has arrived by now.
        PumpFor(200);
        EXPECT_EQ(Got(1400), 0u);
        EXPECT_EQ(device->GetCounters().commands, before);
        EXPECT_GE(Got(1000), 1u);
    }
}

TEST_F(SessionPeerTest, DeviceCommandsAndAttributes) {
    AddDevice("pw");
    int h = dc->GetDevice(id.c_str());
    CDeviceV2* s = ObjectOf<CDeviceV2>(h);
    std::string rec(20, '\0');
    int32_t head[5] = {1452, 0, 0, 0, 0};
    std::memcpy(&rec[0], head, 20);
    auto* d = new XData(rec.data(), (int)rec.size(), 1);
    XBASIC::PostNew(h, 5131, 0, 0, 0, "OPTimeQuery", d, 41, 34, -1, d->data);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5131).empty(); }));
    EXPECT_EQ(UI(5131)[0].param1, 1);
    EXPECT_EQ(UI(5131)[0].param3, 1452);
    EXPECT_GT(UI(5131)[0].param2, 0);
    ASSERT_EQ(device->Received(1452).size(), 1u);
    EXPECT_NE(device->Received(1452)[0].body.find("OPTimeQuery"), std::string::npos);
    // Without a body a command names itself, whatever a configuration read of that name sends.
    int32_t users[5] = {1472, 0, 0, 0, 0};
    auto* u = new XData(users, sizeof(users), 1);
    XBASIC::PostNew(h, 5131, 0, 0, 0, "Users", u, 43, 34, -1, u->data);
    ASSERT_TRUE(PumpUntil([&] { return UI(5131).size() == 2; }));
    ASSERT_EQ(device->Received(1472).size(), 1u);
    EXPECT_NE(device->Received(1472)[0].body.find("\"Name\":\t\"Users\""), std::string::npos)
        << device->Received(1472)[0].body;
    // The device-information block is made from SystemInfo.
    ASSERT_TRUE(PumpUntil([&] { return !s->CachedJson("SystemInfo").empty(); }));
    int32_t attr[4] = {0, 4, 0, 0};
    auto* a = new XData(attr, sizeof(attr), 1);
    XBASIC::PostNew(h, 5109, 0, 0, 7, nullptr, a, 42, 34, -1, a->data);
    XBASIC::RunUntilIdle();
    auto got = UI(5109);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].param1, 816);
    EXPECT_EQ(got[0].param3, 7);
    ASSERT_EQ(got[0].data.size(), 816u);
    EXPECT_STREQ(got[0].data.c_str() + 224, "0123456789abcdef");
    // Alarm guard on, answered with the device's result.
    int32_t guard[5] = {0, 2, 0, 0, 1};
    auto* g = new XData(guard, sizeof(guard), 1);
    XBASIC::PostNew(h, 5110, 0, 0, 0, nullptr, g, 43, 34, -1, g->data);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5110).empty(); }));
    EXPECT_EQ(UI(5110)[0].param1, 0);
    EXPECT_EQ(UI(5110)[0].param2, 1);
    EXPECT_EQ(device->GetCounters().alarmGuards, 1);
}

TEST_F(SessionPeerTest, ChannelTitlesAreCappedAtTheChannelCount) {
    device->Stop();
    simdevice::Options o;
    o.password = "pw";
    o.channels = 3;
    device = std::make_unique<simdevice::SimDevice>(o);
    ASSERT_EQ(device->Start(), 0);
    id = "127.0.0.1:" + std::to_string(device->Port());
    device->SetConfig("ChannelTitle", "[\"A\",\"B\",\"C\",\"D\",\"E\",\"F\"]");
    AddDevice("pw");
    int h = dc->GetDevice(id.c_str());
    CDeviceV2* s = ObjectOf<CDeviceV2>(h);
    XBASIC::PostNew(h, EMSG_DEV_STATUS_LINKS);
    ASSERT_TRUE(PumpUntil([&] { return !s->CachedJson("SystemInfo").empty(); }));
    XBASIC::PostNew(h, 5100, 0, 0, 0, nullptr, nullptr, 51, 35);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5100).empty(); }));
    auto a = UI(5100)[0];
    EXPECT_EQ(a.param1, 3);
    EXPECT_EQ(a.param3, 3) << "six titles for three channels";
    ASSERT_GE(a.data.size(), 4u * 64);
    EXPECT_STREQ(a.data.c_str() + 2 * 64, "C");
    EXPECT_EQ(a.data[3 * 64], '\0');
}

TEST_F(SessionPeerTest, TalkFramesOfExactly640PcmBytes) {
    AddDevice("pw");
    int h = dc->GetDevice(id.c_str());
    CDeviceV2* s = ObjectOf<CDeviceV2>(h);
    auto* player = new Recorder();
    XBASIC::PostNew(h, 5111, 0, 0, 0, nullptr, nullptr, 51, 0, player->GetHandle());
    ASSERT_TRUE(PumpUntil([&] { return !player->Of(4022).empty(); }, 10000));
    EXPECT_EQ(player->Of(4022)[0].param1, 0);
    EXPECT_EQ(player->Of(4022)[0].param2, 255);
    std::string pcm(640, '\0');
    for (int i = 0; i < 320; i++) {
        int16_t v = (int16_t)((i % 2) ? 8 : -8);
        std::memcpy(&pcm[(size_t)i * 2], &v, 2);
    }
    for (int len : {640, 100, 641}) {
        auto* d = new XData(pcm.data(), 640, 1);
        XBASIC::PostNew(h, 5112, len, 0, 0, nullptr, d, 0, 0, -1, d->data);
    }
    ASSERT_TRUE(PumpUntil([&] { return device->GetCounters().talkPackets >= 1; }));
    PumpFor(100);
    EXPECT_EQ(device->GetCounters().talkPackets, 1);
    EXPECT_EQ(device->GetCounters().talkBytes, 328);
    // Closing is answered once, with the device's result.
    XBASIC::PostNew(h, 5113, 35, 0, 0, nullptr, nullptr, 52, 0, player->GetHandle());
    ASSERT_TRUE(PumpUntil([&] { return !UI(5113).empty(); }, 10000));
    PumpFor(100);
    ASSERT_EQ(UI(5113).size(), 1u);
    EXPECT_EQ(UI(5113)[0].hUser, 35);
    EXPECT_EQ(UI(5113)[0].param1, 0);
    (void)s;
    XBASIC::DestroyObject(player->GetHandle());
}

// Downloads that a lost link ends are told so (4019) and leave nothing in the session: each one
// used to leave its channel entry behind, one more for every cut download in a client that
// runs for days.
TEST_F(SessionPeerTest, DownloadsEndedByALostLinkLeaveNothingBehind) {
    AddDevice("pw");
    int sh = dc->GetDevice(id.c_str());
    CDeviceV2* s = ObjectOf<CDeviceV2>(sh);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        XBASIC::PostNew(sh, EMSG_DEV_STATUS_LINKS);
        ASSERT_TRUE(PumpUntil([&] { return s->LoggedIn() && s->PendingCount() == 0; }));
        auto* download = new Recorder();
        H264_DVR_FILE_DATA f{};
        // The device's first recording (named after the day it started).
        ASSERT_FALSE(device->Recordings().empty());
        std::snprintf(f.sFileName, sizeof f.sFileName, "%s", device->Recordings()[0].fileName.c_str());
        auto* rec = new XData(&f, sizeof f, 1);
        XBASIC::PostNew(sh, 4035, 0, 0, 0, "", rec, 60 + round, 0, download->GetHandle(), rec->data);
        ASSERT_TRUE(PumpUntil([&] { return !download->Of(4022).empty(); }));
        ASSERT_EQ(download->Of(4022)[0].param1, 0);
        EXPECT_EQ(s->DownloadCount(), 1u);
        device->DropLinks();
        ASSERT_TRUE(PumpUntil([&] { return !download->Of(4019).empty(); }));
        EXPECT_EQ(s->DownloadCount(), 0u);
        EXPECT_EQ(s->DownloadChannelCount(), 0u);
        XBASIC::DestroyObject(download->GetHandle());
    }
}
