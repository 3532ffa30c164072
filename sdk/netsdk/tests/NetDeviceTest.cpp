/*
 * Drives a network device object against a simulated device on a local TCP port, from login
 * through keep-alives, commands and retargeting to logout. Requests are posted to the device's
 * handle, and a recorder object set as owner collects the answers and link-lost notices, matched
 * by request sequence. Timers run on virtual time that the tests advance themselves, while socket
 * traffic has to be pumped until it arrives. Tests therefore alternate between moving the clock
 * and pumping, and changing that order changes what has been received when a check runs. The last
 * two tests use the entry functions without a simulated device.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include "NetTestUtil.h"
#include "netsdk/CNetDevice.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetIPProtocol.h"
#include "netsdk/NetSDK.h"
#include "simdevice/SimDevice.h"

using namespace MNetSDK;
using nettest::Got;
using nettest::PumpUntil;

namespace {

// Sent as the login's time limit in virtual time; the huge-reply test also uses it as its limit on
// real waiting.
constexpr int kLoginTimeoutMs = 8000;

// Connect kind 0 is a direct TCP link; the remaining fields stay zero.
SDevConnectInfo Block(int port) {
    SDevConnectInfo b{};
    b.connectKind = 0;
    strcpy(b.address, "127.0.0.1");
    b.port = port;
    return b;
}

class NetDeviceTest : public ::testing::Test {
protected:
    // The simulated device starts first because its port is known only then.
    void SetUp() override {
        simdevice::Options o;
        o.password = "pw";
        dev = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(dev->Start(), 0);
        owner = new nettest::Recorder();
        SDevConnectInfo b = Block(dev->Port());
        hDev = CreateDevice(&b);
        ASSERT_NE(hDev, 0);
        // The owner's handle travels in the message's user field. Without an owner set, the
        // link-lost checks would have no recorder to look at.
        XBASIC::PostNew(hDev, ECMD_SET_OWNER, 0, 0, 0, nullptr, nullptr, 0, owner->GetHandle());
    }
    // The client side goes first, so stopping the simulated device cannot be taken for a dropped
    // link by a live object.
    void TearDown() override {
        XBASIC::DestroyObject(hDev);
        XBASIC::DestroyObject(owner->GetHandle());
        dev->Stop();
    }
    // Returns the request sequence to pass to Answer. The block is binary, so its length is given;
    // with length 0 it would be cut at the first NUL, right after the user name.
    int Login(const char* password = "pw") {
        SDevLoginParam lp{};
        strcpy(lp.user, "admin");
        strcpy(lp.password, password);
        return MNetSDK::PostMsg(hDev, owner->GetHandle(), ECMD_LOGIN, 0, kLoginTimeoutMs, "127.0.0.1",
                                &lp, sizeof(lp), 0);
    }
    // Pumps until the request with this request sequence is answered.
    Got Answer(int id, int requestSeq, int realMs = 20000) { return nettest::WaitAnswer(owner, id, requestSeq, realMs); }
    int State() { return XBASIC::GetIntAttr(hDev, EATTR_LOGIN_STATE); }
    size_t DeviceGot(int msgId) { return dev->Received((uint16_t)msgId).size(); }

    // Members are destroyed in reverse order, so the runtime, declared first, outlives the
    // simulated device.
    nettest::VirtualRuntime rt;
    std::unique_ptr<simdevice::SimDevice> dev;
    nettest::Recorder* owner = nullptr;
    int hDev = 0;
};

TEST_F(NetDeviceTest, LoginWithHash) {
    int seq = Login();
    // Request sequences start above 1000, so a smaller value would be an error code from the post.
    ASSERT_GT(seq, 1000);
    Got a = Answer(ECMD_LOGIN, seq);
    EXPECT_EQ(a.param1, 0);
    EXPECT_EQ(a.sender, hDev);
    EXPECT_NE(a.body.find("SessionID"), std::string::npos);
    EXPECT_EQ(State(), ELOGIN_DONE);
    EXPECT_NE(XBASIC::GetIntAttr(hDev, EATTR_SESSION_ID), 0);
    EXPECT_EQ(dev->GetCounters().logins, 1);
    EXPECT_EQ(dev->GetCounters().rsaLogins, 0);
    EXPECT_EQ(DeviceGot(1010), 0u);
}

// Each case pairs a device behaviour with the result the owner must see. A device that demands RSA
// refuses the hash login with 124, and the retry with RSA succeeds, giving result 0 and one RSA
// login. If the retry is refused as well the result is 203, and an unusable key gives 45.
TEST_F(NetDeviceTest, LoginRefusalsAndEncryptedRetry) {
    struct Case {
        const char* name;
        std::function<void(simdevice::Behaviour&)> behaviour;
        const char* password;
        int wantResult;
        int wantRsaLogins;
    };
    const Case cases[] = {
        {"wrong password", [](simdevice::Behaviour&) {}, "bad", 17, 0},
        {"124 then RSA", [](simdevice::Behaviour& b) { b.requireRsa = true; }, "pw", 0, 1},
        {"124 twice", [](simdevice::Behaviour& b) { b.refuseEncoding = true; }, "pw", 203, 0},
        {"RSA key unusable", [](simdevice::Behaviour& b) { b.requireRsa = true; b.badPublicKey = true; }, "pw", 45, 0},
        {"encryption info refused", [](simdevice::Behaviour& b) { b.requireRsa = true; b.encryptInfoRet = 106; }, "pw", 17, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device object per case keeps login state and a learned encryption from carrying
        // over.
        XBASIC::DestroyObject(hDev);
        owner->Clear();
        // Behaviour is reset to its defaults before the case's change, as UpdateBehaviour edits
        // the current settings and would pile the cases up.
        dev->SetBehaviour(simdevice::Behaviour{});
        dev->UpdateBehaviour(c.behaviour);
        // The simulated device's counters run on across cases, so only the difference is compared.
        const int rsaBefore = dev->GetCounters().rsaLogins;
        SDevConnectInfo b = Block(dev->Port());
        hDev = CreateDevice(&b);
        XBASIC::PostNew(hDev, ECMD_SET_OWNER, 0, 0, 0, nullptr, nullptr, 0, owner->GetHandle());
        int seq = Login(c.password);
        Got a = Answer(ECMD_LOGIN, seq);
        EXPECT_EQ(a.param1, c.wantResult);
        EXPECT_EQ(State(), c.wantResult == 0 ? ELOGIN_DONE : ELOGIN_NONE);
        EXPECT_EQ(dev->GetCounters().rsaLogins - rsaBefore, c.wantRsaLogins);
        // The disconnect of the encrypted retry is not a lost link.
        nettest::PumpFor(20);
        EXPECT_TRUE(owner->Of(ECMD_LINK_LOST).empty());
    }
}

// Nearly a megabyte (the body limit) of secret members in the login reply: answered at once (masking is one pass
// and only runs when bodies are logged), with logging off and on.
TEST_F(NetDeviceTest, HugeLoginReplyAnsweredWithinTheTimeOut) {
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.loginPadBytes = 1000000; });
    for (bool logBodies : {false, true}) {
        SCOPED_TRACE(logBodies ? "bodies logged" : "bodies not logged");
        SetLogBodies(logBodies);
        XBASIC::DestroyObject(hDev);
        owner->Clear();
        SDevConnectInfo b = Block(dev->Port());
        hDev = CreateDevice(&b);
        XBASIC::PostNew(hDev, ECMD_SET_OWNER, 0, 0, 0, nullptr, nullptr, 0, owner->GetHandle());
        auto t0 = std::chrono::steady_clock::now();
        int seq = Login();
        Got a = Answer(ECMD_LOGIN, seq, kLoginTimeoutMs);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("1 MB login reply answered in %.2f s\n", s);
        EXPECT_EQ(a.param1, 0);
        // Shows that the padding really came through, so that the quick answer was not for a
        // shortened body.
        EXPECT_GT(a.body.size(), 900000u);
        EXPECT_EQ(State(), ELOGIN_DONE);
    }
    // Body logging is a global switch, so it is turned off again for later tests.
    SetLogBodies(false);
}

// The clock stands at 10 ms after the first tick. Adding 19980 gives 19990, just short of the
// second tick, and 20 more gives 20010, just past it; each round repeats this 20 s later.
TEST_F(NetDeviceTest, KeepAliveEveryTwentySecondsInVirtualTime) {
    ASSERT_EQ(Answer(ECMD_LOGIN, Login()).param1, 0);
    // The repeat timer's first tick comes as soon as time moves; then one every 20 s.
    XBASIC::RunFor(10);
    ASSERT_TRUE(PumpUntil([&] { return DeviceGot(1006) == 1; }));
    const uint32_t session = (uint32_t)XBASIC::GetIntAttr(hDev, EATTR_SESSION_ID);
    for (size_t n = 2; n <= 4; n++) {
        XBASIC::RunFor(19980);
        // Pumping before the count gives a keep-alive sent too early the chance to arrive and fail
        // the check.
        nettest::PumpFor(20);
        EXPECT_EQ(DeviceGot(1006), n - 1);
        XBASIC::RunFor(20);
        ASSERT_TRUE(PumpUntil([&] { return DeviceGot(1006) == n; }));
    }
    auto ka = dev->Received(1006).back();
    EXPECT_EQ(ka.sessionId, session);
    EXPECT_EQ(ka.seq, 0u);
    char sid[32];
    // The session id is padded to ten digits, so 0x1f reads 0x000000001f. The tab after the colon
    // is how cJSON prints formatted text.
    snprintf(sid, sizeof(sid), "\"SessionID\":\t\"0x%010x\"", session);
    EXPECT_NE(ka.body.find(sid), std::string::npos);
    nettest::PumpFor(20);
    EXPECT_EQ(State(), ELOGIN_DONE);
    EXPECT_TRUE(owner->Of(ECMD_LINK_LOST).empty());
}

TEST_F(NetDeviceTest, KeepAliveCadenceSurvivesWallClockSteps) {
    ASSERT_EQ(Answer(ECMD_LOGIN, Login()).param1, 0);
    XBASIC::RunFor(10);
    ASSERT_TRUE(PumpUntil([&] { return DeviceGot(1006) == 1; }));
    // An NTP correction or a user setting the date moves only the wall clock: keep-alives
    // stay 20 s apart and the dead-link rule neither fires early nor freezes.
    size_t n = 1;
    // The steps would show up in a timer tied to the wall clock. A jump of 60 s is more than the
    // 40 s dead time and would close the link at once, while going back an hour would hold
    // keep-alives up for that long.
    for (int64_t step : {-5000LL, 60000LL, -3600000LL, 40000LL}) {
        SCOPED_TRACE(step);
        rt.clock.StepWall(step);
        // The same 19990 and 20010 ms bracketing as in the plain keep-alive test, now with the
        // wall clock shifted just before it.
        XBASIC::RunFor(19980);
        nettest::PumpFor(20);
        EXPECT_EQ(DeviceGot(1006), n);
        XBASIC::RunFor(20);
        ASSERT_TRUE(PumpUntil([&] { return DeviceGot(1006) == n + 1; }));
        n++;
    }
    nettest::PumpFor(20);
    EXPECT_EQ(State(), ELOGIN_DONE);
    EXPECT_TRUE(owner->Of(ECMD_LINK_LOST).empty());
}

// The dead time counts from the last reply of any kind seen here: the login reply in the first
// case, closing at 40 s, and the keep-alive reply at 20 s in the second, closing at 60 s.
TEST_F(NetDeviceTest, NoKeepAliveReplyForFortySecondsClosesLink) {
    // The tick that comes right at the dead time decides every time, so the link closes
    // 40 s after the last reply, never a tick (20 s) later.
    struct Case {
        const char* name;
        int answeredTicks;  // keep-alives answered before the device goes quiet
        int closedAfterS;
    };
    for (const Case c : {Case{"quiet from the start", 0, 40}, Case{"quiet after the 20 s reply", 2, 60}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Answer(ECMD_LOGIN, Login()).param1, 0);
        // Drops the link-lost notice of the previous case, which would otherwise end the wait
        // below at once.
        owner->Clear();
        dev->UpdateBehaviour([&](simdevice::Behaviour& b) { b.answerKeepAlive = c.answeredTicks > 0; });
        XBASIC::RunFor(10);
        for (int t = 1; t < c.answeredTicks; t++) {
            ASSERT_TRUE(PumpUntil([&] { return DeviceGot(1006) >= (size_t)t; }));
            XBASIC::RunFor(20000);
        }
        if (c.answeredTicks > 0) {
            ASSERT_TRUE(PumpUntil([&] { return DeviceGot(1006) >= (size_t)c.answeredTicks; }));
        }
        // The last wanted reply has to be taken in before the device goes quiet, or the 40 s would
        // count from an earlier reply.
        nettest::PumpFor(20);
        dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.answerKeepAlive = false; });
        // Virtual time used so far: 10 ms with no answered ticks, 20010 with two. The loop then
        // runs whole ticks that must not close the link, to 20010 in the first case and 40010 in
        // the second. The final 20 s lead to 40010 and 60010, just past the expected close.
        int elapsed = 10 + 20000 * std::max(0, c.answeredTicks - 1);
        while (elapsed + 20000 < c.closedAfterS * 1000) {
            XBASIC::RunFor(20000);
            elapsed += 20000;
            nettest::PumpFor(20);
            EXPECT_TRUE(owner->Of(ECMD_LINK_LOST).empty()) << "after " << elapsed << " ms";
        }
        XBASIC::RunFor(20000);
        ASSERT_TRUE(PumpUntil([&] { return !owner->Of(ECMD_LINK_LOST).empty(); }));
        EXPECT_EQ(owner->Of(ECMD_LINK_LOST)[0].sender, hDev);
        EXPECT_EQ(State(), ELOGIN_LINK_LOST);
        // The next case logs in on the same device object, so answers are restored and the
        // received list emptied; its keep-alive counts start from zero.
        dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.answerKeepAlive = true; });
        dev->ClearReceived();
    }
}

TEST_F(NetDeviceTest, DroppedLinkReachesOwner) {
    ASSERT_EQ(Answer(ECMD_LOGIN, Login()).param1, 0);
    dev->DropLinks();
    ASSERT_TRUE(PumpUntil([&] { return !owner->Of(ECMD_LINK_LOST).empty(); }));
    // The owner gets the read error as the reason for the loss.
    EXPECT_EQ(owner->Of(ECMD_LINK_LOST)[0].param1, ENET_READ_FAILED);
    EXPECT_EQ(State(), ELOGIN_LINK_LOST);
    // A new login on the same object works again.
    EXPECT_EQ(Answer(ECMD_LOGIN, Login()).param1, 0);
}

TEST_F(NetDeviceTest, LogoutWhileLoggedInAndWhileLoggingIn) {
    ASSERT_EQ(Answer(ECMD_LOGIN, Login()).param1, 0);
    int out = MNetSDK::PostMsg(hDev, owner->GetHandle(), ECMD_LOGOUT, 0, 3000, nullptr, nullptr, 0, 0);
    EXPECT_EQ(Answer(ECMD_LOGOUT, out).param1, 0);
    EXPECT_EQ(State(), ELOGIN_NONE);

    // A silent device leaves the second login unanswered, so the logout finds it still pending.
    // That login is then answered as removed, and the logout succeeds without the device's help.
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.silent = true; });
    int login = Login();
    int out2 = MNetSDK::PostMsg(hDev, owner->GetHandle(), ECMD_LOGOUT, 0, 3000, nullptr, nullptr, 0, 0);
    EXPECT_EQ(Answer(ECMD_LOGOUT, out2).param1, 0);
    EXPECT_EQ(Answer(ECMD_LOGIN, login).param1, XBASIC::EOBJ_ERR_REMOVED);
    EXPECT_EQ(State(), ELOGIN_NONE);
    nettest::PumpFor(20);
    // A logout closes the link on purpose, so the owner must not be told that it was lost.
    EXPECT_TRUE(owner->Of(ECMD_LINK_LOST).empty());
}

TEST_F(NetDeviceTest, SilentDeviceTimesLoginOut) {
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.silent = true; });
    int seq = Login();
    // Waits until the login message has reached the device, so the time-out tested is that of a
    // missing reply and not of a slow connect.
    ASSERT_TRUE(PumpUntil([&] { return dev->GetCounters().connections == 1 && DeviceGot(1000) == 1; }));
    // At 7900 ms there must be no answer yet. The next 700 ms lead to 8600, which leaves some
    // slack after the 8000 ms limit.
    XBASIC::RunFor(kLoginTimeoutMs - 100);
    nettest::PumpFor(10);
    EXPECT_TRUE(owner->Of(ECMD_LOGIN).empty());
    XBASIC::RunFor(700);
    EXPECT_EQ(Answer(ECMD_LOGIN, seq).param1, ENET_TIMEOUT);
    EXPECT_EQ(State(), ELOGIN_NONE);
}

TEST_F(NetDeviceTest, DeviceCommands) {
    int early = SendDevPTL(hDev, owner->GetHandle(), 1042, "{\"Name\":\"SystemInfo\"}", 0, 0, nullptr, 0);
    Got refused = Answer(ECMD_DEV_PTL, early);
    EXPECT_EQ(refused.param1, ENET_NOT_LOGIN);
    // Even a refusal carries the message id in param2, so the owner can tell which command failed.
    EXPECT_EQ(refused.param2, 1042);

    ASSERT_EQ(Answer(ECMD_LOGIN, Login()).param1, 0);
    int seq = SendDevPTL(hDev, owner->GetHandle(), 1042,
                         "{\"Name\":\"SystemInfo\",\"SessionID\":\"0x1\"}", 0, 0, nullptr, 7);
    Got a = Answer(ECMD_DEV_PTL, seq);
    EXPECT_EQ(a.param1, 0);
    EXPECT_EQ(a.param2, 1042);
    // The caller's own sequence 7 comes back unchanged in seq, apart from the request sequence
    // that Answer matches on.
    EXPECT_EQ(a.seq, 7);
    EXPECT_NE(a.body.find("SystemInfo"), std::string::npos);
    const uint32_t session = (uint32_t)XBASIC::GetIntAttr(hDev, EATTR_SESSION_ID);
    auto sent = dev->Received(1042).back();
    char sid[32];
    snprintf(sid, sizeof(sid), "0x%010x", session);
    EXPECT_NE(sent.body.find(sid), std::string::npos);
    // The closing quote makes this match only the caller's short id, since the real one is padded
    // to ten digits.
    EXPECT_EQ(sent.body.find("0x1\""), std::string::npos);
    // First and last occurrence are the same, so the caller's SessionID was replaced and not
    // followed by a second one.
    EXPECT_EQ(sent.body.rfind("SessionID"), sent.body.find("SessionID"));
}

// Swapping the link under a logged-in device must keep its handle, its login state and the
// requests still waiting. The command sent over the old link is not failed by the swap; it runs
// into its own time-out later.
TEST_F(NetDeviceTest, RetargetKeepsHandleAndPendingRequests) {
    ASSERT_EQ(Answer(ECMD_LOGIN, Login()).param1, 0);
    // The first device goes silent only after the login, so that the command stays pending.
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.silent = true; });
    int pending = SendDevPTL(hDev, owner->GetHandle(), 1042, "{\"Name\":\"SystemInfo\"}", 0, 5000, nullptr, 0);
    ASSERT_TRUE(PumpUntil([&] { return DeviceGot(1042) == 1; }));

    simdevice::Options o;
    o.password = "pw";
    simdevice::SimDevice other(o);
    ASSERT_EQ(other.Start(), 0);
    SDevConnectInfo b = Block(other.Port());
    const int oldLink = nettest::Object<CNetDevice>(hDev)->LinkHandle();
    EXPECT_EQ(SetDeviceConnect(hDev, &b), hDev);
    EXPECT_NE(nettest::Object<CNetDevice>(hDev)->LinkHandle(), oldLink);
    // The one waiting request is the unanswered command.
    EXPECT_EQ(nettest::Object<CNetDevice>(hDev)->WaitCount(), 1u);
    EXPECT_EQ(XBASIC::GetIntAttr(hDev, EATTR_PORT), (int)other.Port());
    EXPECT_EQ(State(), ELOGIN_DONE);

    // The login state still reads done, but the new device has seen no login, so one is made
    // explicitly and counted there.
    EXPECT_EQ(Answer(ECMD_LOGIN, Login()).param1, 0);
    EXPECT_EQ(other.GetCounters().logins, 1);
    // The command's limit is 5000 ms; 600 ms more give the time-out room to be noticed.
    XBASIC::RunFor(5600);
    EXPECT_EQ(Answer(ECMD_DEV_PTL, pending).param1, ENET_TIMEOUT);
    other.Stop();
}

TEST(NetSDKEntry, SetDeviceConnectAndPostMsgEdges) {
    nettest::VirtualRuntime rt;
    SDevConnectInfo b = Block(1);
    // The first value past the known kinds 0 to 4, so no link is made.
    b.connectKind = 5;
    EXPECT_EQ(SetDeviceConnect(0, &b), 0);
    EXPECT_EQ(SetDeviceConnect(0, nullptr), 0);
    int before = NewRequestSeq();
    EXPECT_EQ(MNetSDK::PostMsg(0x7FFF0001, 0, ECMD_DEV_PTL, 0, 0, nullptr, nullptr, 0, 0), -1);
    int after = NewRequestSeq();
    // Sequences go up by 8 and wrap from 10000 to 1008. The failed post takes one between the two
    // draws, so after is two steps on: 2000 gives 2016, 9992 passes 10000 and gives 1008, and
    // 10000 gives 1016.
    EXPECT_EQ(after, before == 10000 ? 1016 : before + 16 > 10000 ? 1008 : before + 16);

    SetActiveDevice("0123456789abcdef");
    SetActiveDevice("192.168.1.10");
    SetActiveDevice("host:34567");
    // The address and the host with port were ignored, so the first id is still there.
    EXPECT_EQ(GetActiveDevice(), "0123456789abcdef");
}

TEST(NetSDKEntry, SendDevPTLBodies) {
    nettest::VirtualRuntime rt;
    auto* rec = new nettest::Recorder();
    // A text with length 0 goes as JSON with its NUL; explicit bytes go as given.
    SendDevPTL(rec->GetHandle(), 5, 1042, "{}", 0, 3000, "t", 0);
    SendDevPTL(rec->GetHandle(), 5, 1042, "{}", 2, 3000, "t", 0);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(rec->got.size(), 2u);
    // The explicit length 3 keeps the NUL in the expected string; built from the literal alone it
    // would hold only two characters.
    EXPECT_EQ(rec->got[0].body, std::string("{}\0", 3));
    EXPECT_EQ(rec->got[1].body, "{}");
    // The sender value arrives in hUser, the message id in param1 and the time-out in param2.
    EXPECT_EQ(rec->got[0].hUser, 5);
    EXPECT_EQ(rec->got[0].param1, 1042);
    EXPECT_EQ(rec->got[0].param2, 3000);
    XBASIC::DestroyObject(rec->GetHandle());
}

} // namespace
