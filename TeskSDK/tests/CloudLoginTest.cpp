// Cloud mode through the C entry points: the account object against the simulated cloud
// (login with the device list, codes, retries, busy slots) and a session to a listed device.
// Real runtime and sockets on loopback.
#include "CloudFixture.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "base/XValues.h"
#include "cloud/CCloudSettings.h"
#include "cloudsim/CloudSim.h"
#include "device/CDataCenter.h"
#include "device/CDeviceSettings.h"
#include "netsdk/CNetServer.h"
#include "simdevice/SimDevice.h"

namespace {

using namespace cloudtest;

// The runtime (kept up by TESK_UnInit(0) between tests) and the cloud stop before exit.
class StopAll : public ::testing::Environment {
public:
    void TearDown() override {
        TESK_UnInit(1);
        XMainLoop::RunPending();
        Sim().Stop();
    }
};
const auto* g_stopAll = ::testing::AddGlobalTestEnvironment(new StopAll);

TEST_F(CloudLoginTest, LoginFillsTheDeviceListAndStoresCodesOfSerialsOnly) {
    cloudsim::Device a = Dev("0123456789abcdef", "Door");
    a.codes = {{"dss", "d1"}, {"css", "c1"}, {"tps", "t1"}, {"alc", "a1"}, {"p2p", "p1"}};
    cloudsim::Device b = Dev("1111222233334444", "Yard");
    b.codes = {{"dss", "d2"}, {"pms", "m2"}, {"css", "c2"}, {"tps", "t2"}, {"rps", "r2"}, {"alc", "a2"}, {"p2p", "p2"}};
    Account({a, b, Dev("10.1.2.3:34567", "Shed", "10.1.2.3", "34567xyz")});
    Got g;
    ASSERT_TRUE(Login(&g));
    EXPECT_EQ(g.param1, 3);
    EXPECT_EQ(g.param2, 1);
    ASSERT_EQ(g.data.size(), 900u);
    const auto* recs = (const SDBDeviceInfo*)g.data.data();
    EXPECT_STREQ(recs[0].Devmac, "0123456789abcdef");
    EXPECT_STREQ(recs[2].Devname, "Shed");
    EXPECT_EQ(recs[2].nPort, 34567); // leading digits of "34567xyz"
    EXPECT_EQ(CDataCenter::Instance()->DevListCount(), 3);
    {
        auto acc = ZQAccountAPI::IZQAccount::Instance();
        EXPECT_TRUE(acc->HasRecord("0123456789abcdef"));
        EXPECT_TRUE(acc->HasRecord("1111222233334444"));
        EXPECT_FALSE(acc->HasRecord("10.1.2.3:34567"));
    }
    // Only the first device lacks codes (pms and rps): one grant, for that list.
    const auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(5));
    while (Sim().Count("c934") < 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(Sim().Count("c934"), 1) << "grants asked " << xs::Within(std::chrono::seconds(5));
    EXPECT_EQ(Sim().Last("c934").Form("openStyle"), "pms,rps,"); // form values go as given
    EXPECT_EQ(Sim().Last("c934").Form("mac"), "0123456789abcdef");
}

// The block a cloud login posts to the transport server, as that server received it.
TEST_F(CloudLoginTest, LoginStartsTheTransportServerWithTheAccountBlock) {
    CCloudSettings::Instance().Set("Server.TPS_ACCESS", "127.0.0.7:7000");
    struct Restore {
        ~Restore() { CCloudSettings::Instance().Set("Server.TPS_ACCESS", ""); }
    } restore;
    cloudsim::Account a;
    a.user = "tps@example.com";
    a.password = "tps-pass-9";
    a.userId = "uid-77";
    a.devices = {Dev("0123456789abcdef", "Door")};
    Sim().AddAccount(a);
    EXPECT_EQ(TESK_SysLoginGetDevList(receiver, "tps@example.com", "tps-pass-9", 80), 0);
    Got g;
    ASSERT_TRUE(Wait(5000, 80, &g));
    ASSERT_EQ(g.param1, 1);
    MNetSDK::SNetServerParam got;
    const auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(5));
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < end) {
        seen = MNetSDK::CNetServer::GetServerParam(1, &got) && std::strcmp(got.user, "tps@example.com") == 0;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(seen) << "no transport-server block for the account " << xs::Within(std::chrono::seconds(5));
    unsigned char want[396] = {0};
    want[0] = 1;
    std::memcpy(want + 4, "tps@example.com", 15);
    std::memcpy(want + 68, "tps-pass-9", 10);
    std::memcpy(want + 196, "uid-77", 6);
    std::memcpy(want + 260, "127.0.0.7", 9);
    want[324] = 0xcc; // 6604, little-endian, whatever port the address table names
    want[325] = 0x19;
    static_assert(sizeof(got) == sizeof(want), "block size");
    const auto* bytes = (const unsigned char*)&got;
    for (size_t i = 0; i < sizeof(want); i++) ASSERT_EQ(bytes[i], want[i]) << "byte " << i;
}

TEST_F(CloudLoginTest, WrongPasswordKeepsTheStoredCredentialsAndTheList) {
    Account({Dev("0123456789abcdef", "Door")});
    Got g;
    ASSERT_TRUE(Login(&g));
    ASSERT_EQ(g.param1, 1);
    EXPECT_EQ(TESK_SysLoginGetDevList(receiver, "alice@example.com", "wrong", 2), 0);
    ASSERT_TRUE(Wait(5000, 2, &g));
    EXPECT_LT(g.param1, 0);
    EXPECT_EQ(g.param2, 0);
    EXPECT_EQ(CDataCenter::Instance()->DevListCount(), 1);
    // A list request without texts uses the stored (good) credentials.
    EXPECT_EQ(TESK_SysLoginGetDevList(receiver, "", "", 3), 0);
    ASSERT_TRUE(Wait(5000, 3, &g));
    EXPECT_EQ(g.param1, 1);
}

TEST_F(CloudLoginTest, RetriesFollowWhetherTheRequestChangesSomething) {
    Account({Dev("0123456789abcdef", "Door")});
    Got g;
    ASSERT_TRUE(Login(&g));
    cloudsim::Faults broken;
    broken.closeEarly = true; // the exchange breaks after the server read the request
    Sim().SetFaults("c926", broken);
    Sim().SetFaults("c927", broken);
    Sim().SetFaults("c925", broken);
    EXPECT_EQ(TESK_SysDeleteDev(receiver, "0123456789abcdef", "", "", 4), 0);
    ASSERT_TRUE(Wait(5006, 4, &g));
    EXPECT_EQ(g.param1, -99988);
    EXPECT_EQ(Sim().Count("c926"), 2); // a delete may be repeated
    SDBDeviceInfo rec;
    std::memset(&rec, 0, sizeof(rec));
    std::strcpy(rec.Devmac, "0123456789abcdef");
    std::strcpy(rec.Devname, "Door 2");
    EXPECT_EQ(TESK_SysChangeDevInfo(receiver, &rec, "", "", 5), 0);
    ASSERT_TRUE(Wait(5005, 5, &g));
    EXPECT_EQ(g.param1, -99988);
    EXPECT_EQ(Sim().Count("c927"), 1); // never repeated
    EXPECT_EQ(g.data.size(), sizeof(SDBDeviceInfo));
    EXPECT_EQ(TESK_SysAdd_Device(receiver, &rec, "", "", 6), 0);
    ASSERT_TRUE(Wait(5004, 6, &g));
    EXPECT_EQ(Sim().Count("c925"), 1); // an add is not repeated after a broken exchange
    cloudsim::Faults refused;
    refused.hasCode = true;
    refused.code = 10020; // a server answer: not repeated
    Sim().ResetCounters();
    Sim().SetFaults("c926", refused);
    EXPECT_EQ(TESK_SysDeleteDev(receiver, "0123456789abcdef", "", "", 7), 0);
    ASSERT_TRUE(Wait(5006, 7, &g));
    EXPECT_LT(g.param1, 0);
    EXPECT_EQ(Sim().Count("c926"), 1);
}

// An added serial number's codes cached from before are dropped, and its DSS code is asked for
// in the background: queried, and granted when the answer lacks it.
TEST_F(CloudLoginTest, AnAddedDeviceDropsItsOldCodesAndAsksForItsDssCode) {
    Account({Dev("0123456789abcdef", "Door")});
    Got g;
    ASSERT_TRUE(Login(&g));
    const char* kNew = "5555666677778888";
    {
        // Codes of every service cached from before: kept, they would answer every question
        // without a word to the server.
        ZQAccountAPI::SDevAuthCodeInfo stale;
        std::memset(&stale, 0, sizeof stale);
        for (char* slot : {stale.dss, stale.pms, stale.css, stale.tps, stale.rps}) std::strcpy(slot, "stale-code-1");
        ZQAccountAPI::IZQAccount::Instance()->SetDevAuthCodeInfo(kNew, stale);
    }
    Sim().ResetCounters();
    SDBDeviceInfo rec;
    std::memset(&rec, 0, sizeof(rec));
    std::strcpy(rec.Devmac, kNew);
    std::strcpy(rec.Devname, "Gate");
    EXPECT_EQ(TESK_SysAdd_Device(receiver, &rec, "", "", 21), 0);
    ASSERT_TRUE(Wait(5004, 21, &g));
    ASSERT_EQ(g.param1, 0);
    auto dssGrants = [&] {
        int n = 0;
        for (const cloudsim::Request& r : Sim().Requests("c934"))
            n += r.Form("mac") == kNew && r.Form("openStyle") == "dss";
        return n;
    };
    const auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(5));
    while (dssGrants() < 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(dssGrants(), 1) << "no DSS grant " << xs::Within(std::chrono::seconds(5));
    EXPECT_GE(Sim().Count("c9311"), 1);
    // The server knows no DSS code for it: none is cached, the stale one least of all.
    EXPECT_STREQ(ZQAccountAPI::IZQAccount::Instance()->GetAuthCode(kNew, ZQAccountAPI::AUTH_DSS, 1).c_str(), "");
}

// A device known by its address goes into the account as given (a percent-encoded
// "127.0.0.1%3A32891" is an address no later login reaches), and can be renamed and deleted.
TEST_F(CloudLoginTest, AnAddressDeviceIsStoredAsGivenRenamedAndDeleted) {
    Account({Dev("0123456789abcdef", "Door")});
    Got g;
    ASSERT_TRUE(Login(&g));
    SDBDeviceInfo rec;
    std::memset(&rec, 0, sizeof(rec));
    std::strcpy(rec.Devmac, "127.0.0.1:32891");
    std::strcpy(rec.Devname, "Front door");
    std::strcpy(rec.loginName, "admin");
    std::strcpy(rec.loginPsw, "p&w d%41");
    std::strcpy(rec.devIP, "127.0.0.1");
    rec.nPort = 32891;
    EXPECT_EQ(TESK_SysAdd_Device(receiver, &rec, "", "", 11), 0);
    ASSERT_TRUE(Wait(5004, 11, &g));
    ASSERT_EQ(g.param1, 0);
    cloudsim::Account a;
    ASSERT_TRUE(Sim().GetAccount("alice@example.com", a));
    ASSERT_EQ(a.devices.size(), 2u);
    EXPECT_EQ(a.devices[1].mac, "127.0.0.1:32891");
    EXPECT_EQ(a.devices[1].text["name"], "Front door");
    EXPECT_EQ(a.devices[1].text["password"], "p&w d%41");

    // The next login lists it under the same id.
    ASSERT_TRUE(Login(&g));
    ASSERT_EQ(g.param1, 2);
    const auto* recs = (const SDBDeviceInfo*)g.data.data();
    EXPECT_STREQ(recs[1].Devmac, "127.0.0.1:32891");
    EXPECT_STREQ(recs[1].Devname, "Front door");

    std::strcpy(rec.Devname, "Back door");
    EXPECT_EQ(TESK_SysChangeDevInfo(receiver, &rec, "", "", 12), 0);
    ASSERT_TRUE(Wait(5005, 12, &g));
    EXPECT_EQ(g.param1, 0);
    ASSERT_TRUE(Sim().GetAccount("alice@example.com", a));
    ASSERT_EQ(a.devices.size(), 2u);
    EXPECT_EQ(a.devices[1].text["name"], "Back door");

    EXPECT_EQ(TESK_SysDeleteDev(receiver, "127.0.0.1:32891", "", "", 13), 0);
    ASSERT_TRUE(Wait(5006, 13, &g));
    EXPECT_EQ(g.param1, 0);
    ASSERT_TRUE(Sim().GetAccount("alice@example.com", a));
    ASSERT_EQ(a.devices.size(), 1u);
    EXPECT_EQ(a.devices[0].mac, "0123456789abcdef");
}

TEST_F(CloudLoginTest, AtMostTwoRequestsRunAtOnceAndNoneIsLost) {
    Account({});
    cloudsim::Faults slow;
    slow.delayMs = 1500;
    Sim().SetFaults("app:has_username", slow);
    for (int i = 0; i < 3; i++) EXPECT_EQ(TESK_SysCheckUserName(receiver, "bob", 10 + i), 0);
    // The server holds each request 1.5 s: once two arrived, the third must wait for one of
    // them, however long the first two took to get there.
    const auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(10));
    while (Sim().Count("app:has_username") < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Sim().Count("app:has_username"), 2);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(Wait(5046, 10 + i, nullptr, 8000)) << i;
    EXPECT_EQ(Sim().Count("app:has_username"), 3);
}

TEST_F(CloudLoginTest, RequestsWithoutAHandlerGetNoAnswer) {
    EXPECT_EQ(TESK_SysWXLogin(receiver, "code", 20), 0);
    EXPECT_EQ(TESK_SysLocalLogin(receiver, "/tmp/x.db", 21), 0);
    EXPECT_TRUE(NoAnswer(8504, 20, 300));
    EXPECT_TRUE(NoAnswer(5060, 21, 10));
}

TEST_F(CloudLoginTest, ADeviceOfTheCloudListIsReachedThroughItsSession) {
    simdevice::Options o;
    o.password = "pw";
    o.rsaBits = 1024;
    simdevice::SimDevice dev(o);
    ASSERT_EQ(dev.Start(), 0);
    const std::string id = "127.0.0.1:" + std::to_string(dev.Port());
    Account({Dev(id, "Sim", "127.0.0.1", std::to_string(dev.Port()))});
    Got g;
    ASSERT_TRUE(Login(&g));
    ASSERT_EQ(g.param1, 1);
    EXPECT_EQ(TESK_DevGetConfigJson(receiver, id.c_str(), "SystemInfo", 4096, -1, 15000, 30), 0);
    ASSERT_TRUE(Wait(5128, 30, &g, 15000));
    EXPECT_GE(g.param1, 0);
    EXPECT_NE(g.data.find("0123456789abcdef"), std::string::npos);
    dev.Stop();
}

// A listed device's login is kept whole in its 16-byte fields or refused by name of the field
// that cannot hold it; no login (empty, or the default user) reaches the device then.
TEST_F(CloudLoginTest, AListedLoginItsRecordCannotHoldIsRefusedNotSent) {
    struct Case {
        const char* user;
        const char* password;
        int want;  // 0: the login is sent and taken
    } cases[] = {
        {"admin", "0123456789abcdefg", EE_PASSWORD_TOO_LONG},
        {"a-user-name-of-17", "pw", EE_USER_TOO_LONG},
        {"a-user-name-of-1", "0123456789abcdef", 0},
    };
    int seq = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        simdevice::Options o;
        o.user = std::strlen(c.user) <= 16 ? c.user : "admin";
        o.password = std::strlen(c.password) <= 16 ? c.password : "pw";
        o.rsaBits = 1024;
        simdevice::SimDevice dev(o);
        ASSERT_EQ(dev.Start(), 0);
        const std::string id = "127.0.0.1:" + std::to_string(dev.Port());
        cloudsim::Device d = Dev(id, "Sim", "127.0.0.1", std::to_string(dev.Port()));
        d.text["username"] = c.user;
        d.text["password"] = c.password;
        Account({d});
        Got g;
        ASSERT_TRUE(Login(&g));
        ASSERT_EQ(g.param1, 1);
        ++seq;
        EXPECT_EQ(TESK_DevGetConfigJson(receiver, id.c_str(), "SystemInfo", 4096, -1, 15000, seq), 0);
        ASSERT_TRUE(Wait(5128, seq, &g, 15000));
        const simdevice::Counters n = dev.GetCounters();
        if (c.want) {
            EXPECT_EQ(g.param1, c.want);
            EXPECT_EQ(n.logins + n.loginsRefused, 0) << "a login went to the device";
        } else {
            EXPECT_GE(g.param1, 0);
            EXPECT_EQ(n.logins, 1);
        }
        dev.Stop();
    }
}

} // namespace
