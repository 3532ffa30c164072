// LAN search and LAN login inside network namespaces made by the test: the SDK side and
// the simulated device sit on the two ends of a veth pair, so the broadcast never
// reaches a real interface.
#include <gtest/gtest.h>
#include "XsRequire.h"
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include "SessionFixture.h"
#include "device/LanSearch.h"
#include "simdevice/LanResponder.h"
#include "simdevice/SimDevice.h"

using namespace devtest;

namespace {

// Output is thrown away and only the exit status counts: 0 means the command worked.
int Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// setns moves just the calling thread. The descriptor can be closed straight after, because the
// thread itself then holds the namespace.
bool EnterNs(const std::string& name) {
    int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

// Two namespaces joined by a veth pair: 10.78.0.1 (SDK) and 10.78.0.2 (device).
class VethPair {
public:
    // The process id in the names keeps test programs running at the same time apart, and home
    // remembers the namespace to return to.
    VethPair() {
        std::string tag = std::to_string(getpid());
        sdk = "dvS" + tag;
        dev = "dvD" + tag;
        home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    }
    // The thread goes home before the namespaces are deleted. After a Build that stopped half way,
    // deleting a missing one merely fails, and that result is ignored.
    ~VethPair() {
        Leave();
        if (home >= 0) ::close(home);
        Run("ip netns del " + sdk);
        Run("ip netns del " + dev);
    }
    bool Build() {
        const std::string cmds[] = {
            "ip netns add " + sdk,
            "ip netns add " + dev,
            "ip -n " + sdk + " link set lo up",
            "ip -n " + dev + " link set lo up",
            "ip link add name vs netns " + sdk + " type veth peer name vd netns " + dev,
            "ip -n " + sdk + " addr add 10.78.0.1/24 broadcast 10.78.0.255 dev vs",
            "ip -n " + dev + " addr add 10.78.0.2/24 broadcast 10.78.0.255 dev vd",
            "ip -n " + sdk + " link set vs up",
            "ip -n " + dev + " link set vd up",
            "ip -n " + sdk + " route add default dev vs",
            "ip -n " + dev + " route add default dev vd",
        };
        for (auto& c : cmds)
            if (Run(c) != 0) return false;
        return home >= 0;
    }
    // May be called more than once; the tests call it as soon as they are done and the destructor
    // calls it again.
    void Leave() {
        if (home >= 0) setns(home, CLONE_NEWNET);
    }
    // Runs fn on a thread inside the device namespace (sockets and threads made there stay there).
    bool InDevice(const std::function<void()>& fn) {
        // Written by the thread and read after join, so it needs no lock. If the namespace cannot
        // be entered, fn does not run and the caller gets false.
        bool ok = false;
        std::thread t([&] {
            ok = EnterNs(dev);
            if (ok) fn();
        });
        t.join();
        return ok;
    }
    std::string sdk, dev;
    int home = -1;
};

// As a number this is 0x02004E0A: 10 in the lowest byte, then 78, 0 and 2 in the highest.
constexpr unsigned kDeviceIp = 10u | (78u << 8) | (0u << 16) | (2u << 24); // 10.78.0.2, first number lowest

simdevice::LanAnswer Answer(const char* mac, const char* sn, const char* ip, int port) {
    simdevice::LanAnswer a;
    a.mac = mac;
    a.serial = sn;
    a.hostIp = ip;
    a.tcpPort = port;
    return a;
}

} // namespace

// Four answers go out and one record must come back: the second repeats a MAC already seen, the
// third has no serial, and the fourth gives a HostIP that is not the address it was sent from.
TEST(LanSearchNetns, RequestBytesAndAnswerRules) {
    VethPair net;
    if (!net.Build()) XS_REQUIRE_PEER("network namespaces not available");
    simdevice::LanResponder responder;
    auto dotted = Answer("00:12:34:00:00:01", "0123456789abcdef", "10.78.0.2", 34567);
    dotted.hexHostIp = false;
    dotted.deviceType = "00";
    responder.SetAnswers({
        Answer("00:12:34:00:00:01", "0123456789abcdef", "10.78.0.2", 34567), // hexadecimal HostIP
        dotted,                                                               // same MAC again
        Answer("00:12:34:00:00:02", "", "10.78.0.2", 34567),                  // no serial
        Answer("00:12:34:00:00:03", "fedcba9876543210", "10.78.0.77", 34567), // speaks for another host
    });
    int started = -1;
    // The responder is started inside the device namespace so that its socket belongs there. The
    // result is carried out in a variable and checked on the test's own thread.
    ASSERT_TRUE(net.InDevice([&] { started = responder.Start(); }));
    ASSERT_EQ(started, 0);
    ASSERT_TRUE(EnterNs(net.sdk));
    // There is room for 64 records, so it is the answer rules and not a full buffer that bring the
    // result down to one.
    std::string buf(64 * sizeof(SDevSearchInfo), '\0');
    int len = -1;
    const bool ok = LanSearch::SearchDevices(&buf[0], (int)buf.size(), &len, 400);
    net.Leave();
    responder.Stop();
    ASSERT_TRUE(ok);
    // The length is in bytes, not records.
    ASSERT_EQ(len, (int)sizeof(SDevSearchInfo));
    const auto* rec = (const SDevSearchInfo*)buf.data();
    EXPECT_STREQ(rec->SN, "0123456789abcdef");
    EXPECT_STREQ(rec->MAC, "00:12:34:00:00:01");
    EXPECT_STREQ(rec->HostName, "simdevice");
    EXPECT_EQ(rec->HostIP, kDeviceIp);
    EXPECT_EQ(rec->TCPPort, 34567);
    EXPECT_EQ(rec->Submask, 0x00FFFFFFu);
    auto seen = responder.Requests();
    ASSERT_FALSE(seen.empty());
    const unsigned char want[20] = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFA, 0x05, 0, 0, 0, 0};
    // The length is given because the zero bytes would otherwise end the string early; the
    // comparison also proves that nothing follows the 20 bytes.
    EXPECT_EQ(seen[0].bytes, std::string((const char*)want, 20));
    // The search sends from a fixed port, not from one picked by the system.
    EXPECT_EQ(seen[0].sourcePort, 5008);
    EXPECT_EQ(seen[0].source, "10.78.0.1");
    EXPECT_EQ(seen[0].destination, "255.255.255.255");
}

TEST(LanSearchParse, FieldsAndOddForms) {
    SDevSearchInfo r;
    // Strict JSON allows no number written as 00, yet this form has to be read, with or without
    // spaces around the colon.
    EXPECT_EQ(LanSearch::ParseSearchInfo("{\"NetWork.NetCommon\":{\"DeviceType\" : 00,\"SN\":\"a\"}}", &r), 1);
    EXPECT_EQ(LanSearch::ParseSearchInfo(
                  "{ \"NetWork.NetCommon\" : { \"DeviceType\" : 00, \"SN\" : \"x\", \"HostIP\" : \"192.168.1.10\", "
                  "\"MonMode\" : \"MCAST\", \"UseHSDownLoad\" : 5, \"MAC\" : \"m\" } }",
                  &r),
              1);
    EXPECT_EQ(r.DeviceType, 0);
    // That is 0x0A01A8C0, the first number of the address again in the lowest byte.
    EXPECT_EQ(r.HostIP, 192u | (168u << 8) | (1u << 16) | (10u << 24));
    EXPECT_EQ(r.MonMode, 2);
    // Any flag value other than 0 is meant to be stored as plain 1, as the 5 shows here.
    EXPECT_EQ(r.UseHSDownLoad, 1);
    // The hexadecimal and the decimal text name the same number, and both stand for 10.0.0.10.
    EXPECT_EQ(LanSearch::ParseAddress("0x0A00000A"), 0x0A00000Au);
    EXPECT_EQ(LanSearch::ParseAddress("167772170"), 167772170u);
    EXPECT_EQ(LanSearch::ParseSearchInfo("not json", &r), 0);
    EXPECT_EQ(LanSearch::ParseSearchInfo("{\"Other\":{}}", &r), 0);
    // Numbers in every spelling the SDK's reader takes; values no device can mean make no
    // answer.
    struct {
        const char* members;
        int ok;
        int tcpPort;
    } forms[] = {
        {"\"TCPPort\":34567", 1, 34567},
        {"\"TCPPort\":\"34567\"", 1, 34567},
        {"\"TCPPort\":\"0x00008707\"", 1, 34567},
        {"\"TCPPort\":70000", 0, 0},
        {"\"TCPPort\":\"0x00010000\"", 0, 0},
        {"\"TCPPort\":-1", 0, 0},
        {"\"TCPPort\":\"34567x\"", 1, 34567},
        {"\"TCPPort\":\"+34567\"", 1, 34567},
        {"\"TCPPort\":345.5", 1, 345},
        {"\"TCPPort\":\"x34567\"", 0, 0},
        {"\"TCPPort\":34567,\"HostIP\":\"300.1.1.1\"", 0, 0},
        {"\"TCPPort\":34567,\"HostIP\":\"10.0.0.x\"", 0, 0},
        {"\"TCPPort\":34567,\"ChannelNum\":\"0x00000004\"", 1, 34567},
        {"\"TCPPort\":34567,\"ChannelNum\":5000", 0, 0},
    };
    // 0x8707 is 34567, while 0x10000 is 65536, one more than the highest port. Text after the
    // digits is ignored, text before them is not, and 345.5 is cut to 345. One bad HostIP or
    // ChannelNum spoils the whole answer even when the port is good.
    for (const auto& f : forms) {
        // The serial is present in each body, so a refusal comes from the members under test and
        // not from a missing SN.
        const std::string body = std::string("{\"NetWork.NetCommon\":{\"SN\":\"x\",") + f.members + "}}";
        EXPECT_EQ(LanSearch::ParseSearchInfo(body.c_str(), &r), f.ok) << body;
        // The port is compared only after a success, since r is shared by all rows and may hold
        // values of an earlier one.
        if (f.ok) EXPECT_EQ(r.TCPPort, f.tcpPort) << body;
    }
    // 256 does not fit in one byte, and 0 is returned in place of an address.
    EXPECT_EQ(LanSearch::ParseAddress("256.1.1.1"), 0u);
    // A datagram that is only a head, or of another id, is no answer.
    unsigned char head[20] = {0xFF, 1};
    head[14] = 0xFB;
    head[15] = 0x05;
    EXPECT_EQ(LanSearch::ParseAnswer(head, 20, 0, &r), 0);
}

namespace {

class LanLoginTest : public SessionTest {
protected:
    // The thread enters the SDK namespace before the session starts, so that sockets the session
    // opens from this thread are made on that side of the pair.
    void SetUp() override {
        if (!net.Build()) XS_REQUIRE_PEER("network namespaces not available");
        ASSERT_TRUE(EnterNs(net.sdk));
        SessionTest::SetUp();
    }
    void TearDown() override {
        // When SetUp skipped the test, the session was never set up and must not be torn down.
        if (!IsSkipped()) SessionTest::TearDown();
        responder.Stop();
        if (device) device->Stop();
        net.Leave();
    }
    // The simulated device and its LAN answer in the device namespace.
    void StartDevice(const char* serialNo, const char* announced) {
        // serialNo is what the device itself holds and announced is what its LAN answer claims;
        // giving two different values makes an answer that points to the wrong device.
        simdevice::Options o;
        o.password = "pw";
        o.bindAddress = "10.78.0.2";
        o.serialNo = serialNo;
        device = std::make_unique<simdevice::SimDevice>(o);
        int started = -1, lan = -1;
        ASSERT_TRUE(net.InDevice([&] {
            started = device->Start();
            // The answer carries the device's port, so the device has to be started before the
            // responder is given its answers.
            responder.SetAnswers({Answer("00:12:34:00:00:01", announced, "10.78.0.2", device->Port())});
            lan = responder.Start();
        }));
        ASSERT_EQ(started, 0);
        ASSERT_EQ(lan, 0);
    }
    // Runs the queue until it is idle, so the tests can read the search result and the table
    // directly afterwards.
    void Search() {
        XBASIC::PostNew(h, EMSG_DEV_SEARCH_DEVICES, 400, 0, 0, nullptr, nullptr, 3, 31);
        XBASIC::RunUntilIdle();
    }

    // Declared first and so destroyed last: the responder and the device are gone before the
    // namespaces are deleted.
    VethPair net;
    simdevice::LanResponder responder;
    std::unique_ptr<simdevice::SimDevice> device;
};

} // namespace

TEST_F(LanLoginTest, SerialFoundOnTheLanLogsInDirectly) {
    StartDevice("0123456789abcdef", "0123456789abcdef");
    Search();
    auto a = UI(EMSG_DEV_SEARCH_DEVICES);
    ASSERT_EQ(a.size(), 1u);
    // The first number is the size of the records in bytes, the second how many devices were
    // found.
    EXPECT_EQ(a[0].param1, (int)sizeof(SDevSearchInfo));
    EXPECT_EQ(a[0].param2, 1);
    cloud.masks["0123456789abcdef"] = 0x04; // cloud says online: the LAN still wins
    SDBDeviceInfo r = Record("0123456789abcdef", "lan", "admin", "pw");
    dc->AddDevInfo(&r);
    int sh = dc->GetDevice("0123456789abcdef");
    CDeviceV2* s = ObjectOf<CDeviceV2>(sh);
    XBASIC::PostNew(sh, EMSG_DEV_STATUS_LINKS);
    ASSERT_TRUE(PumpUntil([&] { return s->LoggedIn(); }, 10000));
    // Net type 2 marks the login over the LAN; the address and port below are those the search
    // answer gave.
    EXPECT_EQ(s->NetType(), 2);
    EXPECT_STREQ(s->ConnectInfo().address, "10.78.0.2");
    EXPECT_EQ(s->ConnectInfo().port, device->Port());
    // The system information arrives some time after the login, so it needs a wait of its own.
    ASSERT_TRUE(PumpUntil([&] { return !s->CachedJson("SystemInfo").empty(); }));
    EXPECT_EQ(dc->SearchTable().size(), 1u);
}

// The search answer gives the serial the user has stored, but the device at that address has
// another one. The login must not succeed, and the table entry must go so that it is not tried
// again.
TEST_F(LanLoginTest, ADeviceWithAnotherSerialIsDroppedFromTheLanTable) {
    StartDevice("fedcba9876543210", "0123456789abcdef");
    Search();
    ASSERT_EQ(dc->SearchTable().size(), 1u);
    SDBDeviceInfo r = Record("0123456789abcdef", "lan", "admin", "pw");
    dc->AddDevInfo(&r);
    int sh = dc->GetDevice("0123456789abcdef");
    CDeviceV2* s = ObjectOf<CDeviceV2>(sh);
    XBASIC::PostNew(sh, EMSG_DEV_STATUS_LINKS);
    ASSERT_TRUE(PumpUntil([&] { return dc->SearchTable().empty(); }, 10000));
    // The remaining messages are run first, so that a login still on its way would show up in the
    // two checks that follow.
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(s->LoggedIn());
    EXPECT_NE(s->NetType(), 2);
}
