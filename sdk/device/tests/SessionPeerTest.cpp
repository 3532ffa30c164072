// Device sessions against the simulated device on loopback (runtime in virtual time,
// sockets in real time).
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include "SessionFixture.h"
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
