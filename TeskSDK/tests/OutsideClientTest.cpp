// What a client that knows only the C API meets against the simulated device: whole binary
// answers, login refusals reported with their code and a text, and no wait for the LAN search
// for a device given by address. Virtual time that follows real time while pumping, so the
// sessions' timers can also be jumped.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "TeskSDK/TeskErrorText.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "device/CDataCenter.h"
#include "device/CDeviceSettings.h"
#include "netsdk/CNetServer.h"
#include "simdevice/SimDevice.h"
#include "XsDeadline.h"
#include "XsWaitText.h"

#include "OutsideClientFixture.h"

using namespace TESKSDK_LIB;

using namespace outsideclient;

namespace {

TEST_F(OutsideClientTest, ABinaryCommandAnswerKeepsItsWholeLength) {
    StartDevice();
    // Command 1560 answers with the device's JPEG snapshot, which holds NUL bytes.
    const std::vector<uint8_t> jpeg = device->SnapshotJpeg();
    ASSERT_NE(std::find(jpeg.begin(), jpeg.end(), 0), jpeg.end());
    ASSERT_EQ(TESK_DevCmdGeneral(receiver, devId.c_str(), 1560, "OPSNAP", 0, 8000, nullptr, 0, 0, 11), 0);
    Got a = AnswerOf(5131, 11);
    EXPECT_EQ(a.param1, 1);
    EXPECT_EQ(a.param2, (int)jpeg.size());
}

TEST_F(OutsideClientTest, LoginRefusalsAreFinalAndCarryTheirText) {
    struct Case {
        const char* name;
        const char* password;
        std::function<void(simdevice::Behaviour&)> behaviour;
        int want;
    };
    const Case cases[] = {
        {"wrong password", "bad", nullptr, -11301},
        // The device refuses the plain and then the encrypted login: a wrong password too.
        {"encoding refused twice", "pw", [](simdevice::Behaviour& b) { b.refuseEncoding = true; }, -11301},
    };
    int seq = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartDevice(c.password, c.behaviour);
        ASSERT_EQ(TESK_DevGetConfigJson(receiver, devId.c_str(), "General.General", 0, -1, 8000, ++seq), 0);
        Got a = AnswerOf(5128, seq);
        EXPECT_EQ(a.param1, c.want);
        EXPECT_NE(a.str.find("Login"), std::string::npos) << a.str;
        EXPECT_NE(a.str.find(std::to_string(c.want)), std::string::npos) << a.str;
        EXPECT_EQ(a.str.find(c.password), std::string::npos) << "the password stays out of the text";
        // Final: the session does not try again by itself.
        const int refused = device->GetCounters().loginsRefused;
        for (int i = 0; i < 6; i++) {
            XBASIC::RunFor(5000);
            Pump([] { return false; }, std::chrono::milliseconds(20));  // a scenario step, not raised
        }
        EXPECT_EQ(device->GetCounters().loginsRefused, refused);
        device->Stop();
    }
}

// A read answered with success but without the values asked is no read: the answer carries an
// error code with words, for a device-wide read and a channel's, until the device sends them.
TEST_F(OutsideClientTest, ASuccessWithoutTheValuesAskedIsAnErrorWithWords) {
    const std::string noMember = "{\"Name\":\"General.General\",\"Ret\":100,\"SessionID\":\"0x00000001\"}";
    struct Case {
        const char* what;
        const char* name;
        int channel;
        std::string raw;  // none: the device's switch for every read
    } cases[] = {
        {"no member, device-wide", "NetWork.NetCommon", -1, ""},
        {"no member, a channel's", "Camera.Param", 0, ""},
        {"no member, the session's own record", "SystemInfo", -1, ""},
        {"no member, as sent", "General.General", -1, noMember},
        {"a null member", "General.General", -1, "{\"Name\":\"General.General\",\"Ret\":100,\"General.General\":null}"},
        {"another configuration's member", "General.General", -1,
         "{\"Name\":\"General.Location\",\"Ret\":100,\"General.Location\":{\"TimeZone\":3}}"},
    };
    StartDevice();
    int seq = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device->UpdateBehaviour([&](simdevice::Behaviour& b) { b.configWithoutValues = c.raw.empty(); });
        device->SetRawConfigReply("General.General", c.raw);
        ASSERT_EQ(TESK_DevGetConfigJson(receiver, devId.c_str(), c.name, 0, c.channel, 8000, ++seq), 0);
        EXPECT_EQ(AnswerOf(5128, seq).param1, EE_NO_VALUES);
    }
    ASSERT_TRUE(TESK_ErrorText(EE_NO_VALUES, "en"));
    EXPECT_STREQ(TESK_ErrorText(EE_NO_VALUES, "en"), "the device answered without the values asked");
    // The same reads once the device sends the values.
    device->UpdateBehaviour([](simdevice::Behaviour& b) { b.configWithoutValues = false; });
    device->SetRawConfigReply("General.General", "");
    for (const Case& c : {cases[1], cases[2], cases[3]}) {
        SCOPED_TRACE(std::string(c.what) + ", values sent");
        ASSERT_EQ(TESK_DevGetConfigJson(receiver, devId.c_str(), c.name, 0, c.channel, 8000, ++seq), 0);
        EXPECT_GE(AnswerOf(5128, seq).param1, 1);
    }
}

TEST_F(OutsideClientTest, ADeviceByAddressDoesNotWaitForTheLanSearch) {
    StartDevice();
    // Once logged in, requests run the LAN check, which must not wait for a search that
    // could never find a device known by its address.
    const int64_t before = clock.slept.load();
    ASSERT_EQ(TESK_DevGetConfigJson(receiver, devId.c_str(), "General.General", 0, -1, 8000, 31), 0);
    ASSERT_EQ(AnswerOf(5128, 31).param1, 1);
    ASSERT_EQ(TESK_DevGetConfigJson(receiver, devId.c_str(), "General.General", 0, -1, 8000, 32), 0);
    EXPECT_EQ(AnswerOf(5128, 32).param1, 1);
    EXPECT_LT(clock.slept.load() - before, 1000);
}

// A P2P directory on loopback that only counts what it is sent (it never answers).
class QuietDirectory {
public:
    QuietDirectory() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, (sockaddr*)&a, sizeof a);
        socklen_t l = sizeof a;
        getsockname(fd, (sockaddr*)&a, &l);
        port = ntohs(a.sin_port);
    }
    ~QuietDirectory() { close(fd); }
    // Datagrams that arrived within waitMs (real time).
    int Count(int waitMs = 0) {
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, waitMs) > 0) {
            char b[2048];
            if (recv(fd, b, sizeof b, 0) >= 0) count++;
            waitMs = 0;
        }
        return count;
    }
    int fd = -1;
    int port = 0;
    int count = 0;
};

// A generous deadline for a shut-down on a loaded machine (raised under sanitizers and in CI),
// always below the minute a P2P start would hold it up.
const int64_t kShutDownDeadlineMs = std::min<int64_t>(xs::DeadlineMs(20000), 50000);

// The library on its own worker threads and real time, the P2P side switched on and pointed
// at the quiet directory.
class RealTimeClient : public ::testing::Test {
protected:
    void SetUp() override {
        CDeviceSettings::Instance().ResetDefaults();
        CDeviceSettings::Instance().Set("PeriodicLanSearch", "0");
        MNetSDK::SP2PServerSettings p2p;
        p2p.directoryA = p2p.directoryB = p2p.dnsFallback = "127.0.0.1";
        p2p.directoryPort = directory.port;
        // A question the directory leaves unanswered waits a minute: a shut-down that waited
        // for it instead of ending it would take that long.
        p2p.directoryWaitMs = 60000;
        MNetSDK::SetP2PServerSettings(p2p);
        // The default P2P host is the one that is looked up through the directory.
        CDeviceSettings::Instance().Set("P2PServerHost", p2p.defaultDomain.c_str());
        SInitParam init;
        std::memset(&init, 0, sizeof(init));
        init.appType = 4;
        ASSERT_EQ(TESK_Init(nullptr, &init, 0, nullptr, 0), 0);
        receiver = TESK_RegisterReceiver(&recv);
        char t[] = "/tmp/outsidertXXXXXX";
        configDir = mkdtemp(t);
        TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, configDir.c_str());
    }
    void TearDown() override {
        if (!uninited) UnInit();
        MNetSDK::SetP2PServerSettings(MNetSDK::SP2PServerSettings{});
        std::system(("rm -rf '" + configDir + "'").c_str());
    }
    // Real milliseconds that the shut-down took.
    int64_t UnInit() {
        uninited = true;
        TESK_UnRegisterReceiver(receiver);
        const auto t0 = std::chrono::steady_clock::now();
        TESK_UnInit(1);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        XMainLoop::RunPending();
        return ms.count();
    }
    bool WaitAnswer(int id, int seq, int realMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::milliseconds(realMs));
        while (std::chrono::steady_clock::now() < end) {
            XMainLoop::WaitAndRun(20);
            for (auto& a : recv.Of(id))
                if (a.seq == seq) return true;
        }
        return false;
    }

    QuietDirectory directory;
    Receiver recv;
    int receiver = 0;
    std::string configDir;
    bool uninited = false;
};

TEST_F(RealTimeClient, ADeviceByAddressNeverStartsTheP2PSide) {
    simdevice::Options o;
    o.password = "pw";
    simdevice::SimDevice device(o);
    ASSERT_EQ(device.Start(), 0);
    const std::string id = "127.0.0.1:" + std::to_string(device.Port());
    SDBDeviceInfo r;
    std::memset(&r, 0, sizeof(r));
    std::snprintf(r.Devmac, sizeof(r.Devmac), "%s", id.c_str());
    std::snprintf(r.loginName, sizeof(r.loginName), "admin");
    std::snprintf(r.loginPsw, sizeof(r.loginPsw), "pw");
    CDataCenter::Instance()->AddDevInfo(&r);
    ASSERT_EQ(TESK_DevGetConfigJson(receiver, id.c_str(), "General.General", 0, -1, 8000, 41), 0);
    ASSERT_TRUE(WaitAnswer(5128, 41));
    const int64_t ms = UnInit();
    std::printf("shut-down after a device by address: %lld ms\n", (long long)ms);
    EXPECT_LT(ms, kShutDownDeadlineMs);
    EXPECT_EQ(directory.Count(100), 0) << "no datagram to the P2P directory";
    device.Stop();
}

TEST_F(RealTimeClient, ShutDownEndsAP2PStartUnderWay) {
    // A cloud account needs the P2P side: its start asks the directory, which never answers.
    ASSERT_EQ(TESK_SysInitServer("127.0.0.1", 1), 0);
    ASSERT_GE(directory.Count(xs::DeadlineMs(3000)), 1) << "no datagram to the P2P directory " << xs::Within(std::chrono::seconds(3));
    const int64_t ms = UnInit();
    std::printf("shut-down during a P2P start: %lld ms\n", (long long)ms);
    EXPECT_LT(ms, kShutDownDeadlineMs);
    // Nothing starts again after the shut-down.
    const int before = directory.Count(0);
    EXPECT_EQ(directory.Count(1500), before);
}

} // namespace
