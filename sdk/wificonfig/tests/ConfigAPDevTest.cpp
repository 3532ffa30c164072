// The quick configuration job on loopback: listeners, cloud query, LAN check and reports, in
// virtual time. The senders' packets go to a hook, never on the wire.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include "../../netsdk/tests/NetTestUtil.h"
#include "TeskSDK/UIBridge.h"
#include "TeskSDK/XMainLoop.h"
#include "device/CDataCenter.h"
#include "device/CDeviceSettings.h"
#include "netsdk/CNetServer.h"
#include "wificonfig/CConfigAPDev.h"
#include "wificonfig/QuickConfigSend.h"
#include "XsDeadline.h"

namespace {

struct Result {
    int id, param1;
    SDevSearchInfo rec;
};

class Receiver : public ITeskSDKReceiver {
public:
    // param1 is either the record's size, 244, or a result code. For a code the record stays
    // zeroed, so tests should look at param1 first.
    void OnTeskSDKResult(MsgContent* m) override {
        Result r{m->id, m->param1, {}};
        if (m->param1 == 244 && m->pData) memcpy(&r.rec, m->pData, 244);
        got.push_back(r);
    }
    std::vector<Result> got;
};

// Writes DeviceType as 00, exactly the spelling that ParseSearchText repairs, so each test that
// uses this text passes through the repair too.
std::string DeviceText(const char* sn, const char* ip, const char* mac, int port = 34567) {
    char b[512];
    snprintf(b, sizeof b,
             "{ \"NetWork.NetCommon\" : { \"HostIP\" : \"%s\", \"MAC\" : \"%s\", \"SN\" : \"%s\", "
             "\"TCPPort\" : %d, \"DeviceType\" : 00, \"HostName\" : \"cam\" }, \"Ret\" : 100 }",
             ip, mac, sn, port);
    return b;
}

int UdpFrom(const char* localIp, int localPort = 0) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)localPort);
    inet_pton(AF_INET, localIp, &a.sin_addr);
    bind(fd, (sockaddr*)&a, sizeof a);
    return fd;
}

void SendUdp(const std::string& text, int port, const char* fromIp = "127.0.0.1") {
    int fd = UdpFrom(fromIp);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, "127.0.0.1", &d.sin_addr);
    sendto(fd, text.data(), text.size(), 0, (sockaddr*)&d, sizeof d);
    close(fd);
}

// Bytes waiting unread in the UDP sockets bound to this local port (the kernel's table of the
// test's own network namespace).
int UdpUnread(int port) {
    FILE* f = std::fopen("/proc/net/udp", "r");
    // -1 differs from 0, so a test waiting for an empty queue fails instead of passing when the
    // table cannot be read.
    if (!f) return -1;
    char line[512];
    int total = 0;
    // The first line holds the column titles and is skipped.
    if (std::fgets(line, sizeof line, f)) {
        while (std::fgets(line, sizeof line, f)) {
            unsigned local = 0, tx = 0, rx = 0;
            // Address, port and queue sizes are hexadecimal. The pattern keeps the local port and
            // the send and receive queues and skips the remote end and the state.
            if (std::sscanf(line, " %*d: %*x:%x %*x:%*x %*x %x:%x", &local, &tx, &rx) == 3 && (int)local == port)
                total += (int)rx;
        }
    }
    std::fclose(f);
    return total;
}

// Retries until the listener accepts, since it may not be up yet. True means that the text was
// sent over a connection, not that the job took it.
bool SendTcp(const std::string& text, int port) {
    const auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(2));
    while (std::chrono::steady_clock::now() < end) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in d{};
        d.sin_family = AF_INET;
        d.sin_port = htons((uint16_t)port);
        inet_pton(AF_INET, "127.0.0.1", &d.sin_addr);
        if (connect(fd, (sockaddr*)&d, sizeof d) == 0) {
            send(fd, text.data(), text.size() / 2, MSG_NOSIGNAL); // in two pieces
            // The gap makes it likely that the halves arrive in separate reads, so the listener
            // has to join them.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            send(fd, text.data() + text.size() / 2, text.size() - text.size() / 2, MSG_NOSIGNAL);
            char c;
            pollfd p{fd, POLLIN, 0};
            // Waits for an answer or for the other side to close before closing here, but no
            // longer than the deadline.
            poll(&p, 1, xs::DeadlineMs(2000));
            (void)!recv(fd, &c, 1, 0);
            close(fd);
            return true;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A search that succeeds and finds nothing. TearDown installs it so that FakeSearch does not stay
// in place after a test.
bool NoSearch(char*, int, int* outLen, int) {
    *outLen = 0;
    return true;
}

// LAN search stand-in: records when it was asked and answers with the scripted records.
std::mutex g_searchMu;
std::vector<SDevSearchInfo> g_searchAnswer;
std::vector<uint64_t> g_searchAt;
std::vector<int> g_searchRoom;
bool FakeSearch(char* buf, int size, int* outLen, int) {
    std::lock_guard<std::mutex> g(g_searchMu);
    g_searchAt.push_back(XBASIC::NowMs());
    // Notes how many whole records of 244 bytes the caller left room for.
    g_searchRoom.push_back(size / 244);
    int n = 0;
    for (auto& r : g_searchAnswer) {
        // Records that no longer fit are left out, so a small buffer gets only the start of the
        // script.
        if ((n + 1) * 244 > size) break;
        memcpy(buf + n * 244, &r, 244);
        n++;
    }
    *outLen = n * 244;
    return true;
}

SDevSearchInfo Rec(const char* sn, const char* mac) {
    SDevSearchInfo r{};
    snprintf(r.SN, sizeof r.SN, "%s", sn);
    snprintf(r.MAC, sizeof r.MAC, "%s", mac);
    r.TCPPort = 34567;
    return r;
}

// Name "HomeNet", password "s3cret", type '3'.
const char* kCfg = "S:HomeNetP:s3cretT:3";
const char* kNet = "gateway:127.0.0.1 ip:127.0.0.1 submask:255.0.0.0 dns1:127.0.0.1 dns2:127.0.0.1 mac:0";

// Runs the job against two clocks. The job's own time stands still until a test calls
// clock.Advance, while Pump and Pause wait in real time so that sockets and threads can do their
// work.
class ConfigJob : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before XBasicInit so that whatever starts afterwards already reads the manual clock.
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        // Takes the place of the device manager and keeps the messages the job sends it. TearDown
        // destroys it through its handle.
        mgr = new nettest::Recorder();
        CConfigAPDev::SetManagerHandle(mgr->GetHandle());
        // Plays the cloud server. The kernel picks its port, which is read back and handed to the
        // job in the settings.
        cloud = UdpFrom("127.0.0.1");
        sockaddr_in a{};
        socklen_t l = sizeof a;
        getsockname(cloud, (sockaddr*)&a, &l);
        SConfigAPSettings s;
        s.cloudPort = ntohs(a.sin_port);
        // Has to come before Start, and the copy kept in settings tells the tests which ports to
        // use.
        CConfigAPDev::SetSettings(s);
        settings = s;
        id = IOS_RegisterReceiver(&rx, TESK_RESULT_SELECTOR);
        ASSERT_GT(id, 0);
        SetConfigPacketHook([this](const char* ip, int port, const uint8_t*, int len) {
            // The senders block their thread until stopped, so the hook runs on another thread
            // than the test and packets needs the lock.
            std::lock_guard<std::mutex> g(mu);
            packets.push_back(std::string(ip) + ":" + std::to_string(port) + "/" + std::to_string(len));
        });
        {
            std::lock_guard<std::mutex> g(g_searchMu);
            g_searchAnswer.clear();
            g_searchAt.clear();
            g_searchRoom.clear();
        }
        CConfigAPDev::SetSearchFunction(&FakeSearch);
    }
    void TearDown() override {
        // Stopping comes first: the hook is taken away only after the job was told to stop, so its
        // packets do not reach the network.
        CConfigAPDev::StopConfig();
        CConfigAPDev::SetSearchFunction(&NoSearch);
        CConfigAPDev::SetManagerHandle(-1);
        SetConfigPacketHook(nullptr);
        IOS_UnRegisterReceiver(id);
        // Delivers what is still queued while the objects it may concern exist.
        XMainLoop::RunPending();
        XBASIC::DestroyObject(mgr->GetHandle());
        XBASIC::XBasicUnInit();
        // Comes last, because clock is a member of the fixture and must not be used once the
        // fixture is gone.
        XBASIC::SetClock(nullptr);
        close(cloud);
    }
    // A return of 1 means started; the refusals checked below are negative.
    int Start(int timeoutMs = 60000, const uint8_t* mac = nullptr, int generation = 3) {
        return CConfigAPDev::StartConfig(id, "HomeNet", kCfg, kNet, "127.0.0.1", 3, 1, mac, timeoutMs, generation);
    }
    // Until pred holds or the deadline of ms (raised under sanitizers and in CI) passed.
    bool Pump(const std::function<bool()>& pred, int ms = 10000) {
        return nettest::PumpUntil([&] {
            // Runs the main loop before each check, so that pred sees results that were still
            // pending.
            XMainLoop::RunPending();
            return pred();
        }, ms);
    }
    // A fixed span, not raised: for what must not come, or a step of a scenario.
    void Pause(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Runs at least once, even for a span of 0.
        do {
            XMainLoop::RunPending();
            XBASIC::RunUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < end);
    }
    int Results() { return (int)rx.got.size(); }
    std::vector<std::string> Packets() {
        std::lock_guard<std::mutex> g(mu);
        return packets;
    }

    XBASIC::XManualClock clock;
    nettest::Recorder* mgr = nullptr;
    Receiver rx;
    int id = 0;
    int cloud = -1;
    SConfigAPSettings settings;
    std::mutex mu;
    std::vector<std::string> packets;
};

TEST_F(ConfigJob, DeviceAnnouncingOverUdpAndTcpIsReportedOnce) {
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(Pump([&] { return mgr->Of(EMSG_APCONFIG_STARTED).size() == 1; }));
    std::string text = DeviceText("0123456789abcdef", "127.0.0.1", "00:12:34:56:78:9a");
    // UDP sent before the listener is bound is lost, so the text is repeated until the first
    // report comes.
    for (int i = 0; i < 20 && Results() == 0; i++) {
        SendUdp(text, settings.udpPort);
        Pump([&] { return Results() > 0; }, 100);
    }
    // The same device again over TCP and over UDP; neither may give a second report.
    ASSERT_TRUE(SendTcp(text, settings.tcpPort));
    SendUdp(text, settings.udpPort);
    // A fixed wait, because a report that must not come cannot be waited for.
    Pause(300);
    ASSERT_EQ(Results(), 1);
    EXPECT_EQ(rx.got[0].id, 5106);
    EXPECT_EQ(rx.got[0].param1, 244);
    EXPECT_STREQ(rx.got[0].rec.SN, "0123456789abcdef");
    EXPECT_EQ(rx.got[0].rec.HostIP, 0x0100007Fu);
    EXPECT_EQ(rx.got[0].rec.TCPPort, 34567);
    auto toMgr = mgr->Of(EMSG_SEARCH_RECORD);
    ASSERT_EQ(toMgr.size(), 1u);
    EXPECT_EQ(toMgr[0].param1, 244);
    EXPECT_EQ(toMgr[0].sender, -1);
    EXPECT_EQ(toMgr[0].body.size(), 244u);
    EXPECT_FALSE(ConfigSendRunning()); // the first report stops the senders
    CConfigAPDev::StopConfig();
    Pump([&] { return mgr->Of(EMSG_APCONFIG_STOPPED).size() == 1; });
    EXPECT_EQ(mgr->Of(EMSG_APCONFIG_STOPPED).size(), 1u);
    EXPECT_FALSE(CConfigAPDev::Running());
}

TEST_F(ConfigJob, AnnouncementFromAnotherAddressIsIgnored) {
    ASSERT_EQ(Start(), 1);
    std::string spoof = DeviceText("0123456789abcdef", "127.0.0.9", "00:12:34:56:78:9a");
    for (int i = 0; i < 5; i++) {
        SendUdp(spoof, settings.udpPort);
        // Real time for the job to read the packet; without it the zero results below would prove
        // nothing.
        Pause(100);
    }
    EXPECT_EQ(Results(), 0);
    std::string real = DeviceText("0123456789abcdef", "127.0.0.9", "00:12:34:56:78:9a");
    for (int i = 0; i < 20 && Results() == 0; i++) {
        SendUdp(real, settings.udpPort, "127.0.0.9");
        Pump([&] { return Results() > 0; }, 100);
    }
    EXPECT_EQ(Results(), 1);
}

TEST_F(ConfigJob, TimeOutZeroMeansTwoMinutesThenNothingFound) {
    ASSERT_EQ(Start(0), 1);
    // One second short of the 120 that a timeout of 0 stands for; the next step goes to 121.
    clock.Advance(119000);
    Pause(800);
    EXPECT_EQ(Results(), 0);
    clock.Advance(2000);
    ASSERT_TRUE(Pump([&] { return Results() > 0; }));
    // The code for a job that ran out of time without hearing from a device.
    EXPECT_EQ(rx.got[0].param1, -99991);
    // The end must be reported once and not again on later ticks.
    Pause(600);
    EXPECT_EQ(Results(), 1);
}

TEST_F(ConfigJob, UnparsableAnswerGivesItsCodeAtTheDeadline) {
    ASSERT_EQ(Start(20000), 1);
    for (int i = 0; i < 3; i++) {
        // Text that does not parse is not reported when it arrives, but it changes the code given
        // at the deadline from -99991 to -99988.
        SendUdp("{ not json", settings.udpPort);
        Pause(100);
    }
    // Read by the job before its deadline passes (it reads each as it comes).
    ASSERT_TRUE(Pump([&] { return UdpUnread(settings.udpPort) == 0; })) << UdpUnread(settings.udpPort) << " bytes unread";
    Pause(100);
    // Past the 20 seconds given to Start.
    clock.Advance(21000);
    ASSERT_TRUE(Pump([&] { return Results() > 0; }));
    EXPECT_EQ(rx.got[0].param1, -99988);
}

TEST_F(ConfigJob, SecondStartAndOverlongTextsAreRefused) {
    // A name of 33 characters does not fit its field, so the start is refused and no job is left
    // running.
    std::string longCfg = "S:" + std::string(33, 'n') + "P:pwT:0";
    EXPECT_EQ(CConfigAPDev::StartConfig(id, "x", longCfg.c_str(), kNet, "127.0.0.1", 0, 1, nullptr, 1000, 3), -99999);
    EXPECT_FALSE(CConfigAPDev::Running());
    ASSERT_EQ(Start(), 1);
    // A second start is refused while a job runs; once that job is stopped, a new one may start.
    EXPECT_EQ(Start(), -99992);
    CConfigAPDev::StopConfig();
    EXPECT_EQ(Start(), 1);
}

TEST_F(ConfigJob, StopBeforeTenSecondsSendsNoCloudQuery) {
    ASSERT_EQ(Start(), 1);
    Pause(200);
    // One second before the query is due. The pause that follows gives a query sent too early time
    // to arrive.
    clock.Advance(9000);
    Pause(300);
    CConfigAPDev::StopConfig();
    char buf[128];
    // MSG_DONTWAIT returns -1 at once when nothing is queued.
    EXPECT_EQ(recv(cloud, buf, sizeof buf, MSG_DONTWAIT), -1);
}

TEST_F(ConfigJob, CloudAnswerFromTheQueriedServerReportsTheDevice) {
    ASSERT_EQ(Start(), 1);
    Pause(200);
    // The tenth second brings the query, where the test above saw none after nine.
    clock.Advance(10000);
    pollfd p{cloud, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, xs::DeadlineMs(3000)), 1);
    uint8_t q[256];
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = recvfrom(cloud, q, sizeof q, 0, (sockaddr*)&from, &fl);
    // The query has a fixed size of 72 bytes, with the network name as text from byte 4 on.
    ASSERT_EQ(n, 72);
    EXPECT_EQ(q[0], 0x15);
    EXPECT_EQ(q[1], 0x20);
    EXPECT_EQ(q[2], 0x02);
    EXPECT_EQ(q[3], 0x80);
    EXPECT_STREQ((const char*)q + 4, "HomeNet");
    // The query leaves from a set local port, and the answers below go back to that port.
    EXPECT_EQ(ntohs(from.sin_port), settings.cloudLocalPort);
    // The address in this text is not the one the answer comes from, and the device is still
    // reported: here the sender has to be the queried server.
    std::string text = DeviceText("fedcba9876543210", "10.9.8.7", "aa:bb:cc:dd:ee:ff");
    // Eight bytes come before the text, the first one 0x15 as in the query, and a zero closes it.
    std::string answer(8, '\0');
    answer[0] = 0x15;
    answer += text;
    answer.push_back('\0');
    // The same answer from another port first: ignored.
    int other = UdpFrom("127.0.0.1");
    sendto(other, answer.data(), answer.size(), 0, (sockaddr*)&from, fl);
    close(other);
    Pause(700);
    EXPECT_EQ(Results(), 0);
    sendto(cloud, answer.data(), answer.size(), 0, (sockaddr*)&from, fl);
    ASSERT_TRUE(Pump([&] { return Results() > 0; }));
    EXPECT_STREQ(rx.got[0].rec.SN, "fedcba9876543210");
}

// The first packet tells which sender was started. The same MAC with generation 3 and with 0 shows
// that the generation matters too.
TEST_F(ConfigJob, RouterMacAndGenerationChooseTheSender) {
    struct Case {
        uint8_t mac[6];
        int generation;
        const char* expectPrefix;
    } cases[] = {
        {{0, 0, 0, 0, 0x12, 0x34}, 3, "127.0.0.1:8000/"},   // first generation to the gateway
        {{0x11, 0x22, 0x33, 0x44, 0, 0}, 3, "226."},          // multicast phase first
        {{0x11, 0x22, 0x33, 0x44, 0, 0}, 0, "255.255.255.255:8001/1300"},  // the package
    };
    for (const auto& c : cases) {
        {
            std::lock_guard<std::mutex> g(mu);
            // Emptied before each start so that got[0] belongs to this case.
            packets.clear();
        }
        ASSERT_EQ(Start(60000, c.mac, c.generation), 1);
        // Its result is not checked, since the packets themselves are judged below.
        Pump([&] { return Packets().size() > 5; }, 2000);
        CConfigAPDev::StopConfig();
        auto got = Packets();
        ASSERT_FALSE(got.empty()) << c.expectPrefix;
        // Tests for the prefix at position 0. Later packets may go elsewhere: the multicast
        // sender, for one, mixes in broadcasts of 500 bytes.
        EXPECT_EQ(got[0].rfind(c.expectPrefix, 0), 0u) << got[0];
    }
}

TEST_F(ConfigJob, DeviceWithoutSerialIsReportedAfterTheLanSearchFindsItsMac) {
    {
        std::lock_guard<std::mutex> g(g_searchMu);
        // The first record has another MAC, so a job that took whatever came first would report
        // the wrong serial.
        g_searchAnswer = {Rec("1111111111111111", "11:11:11:11:11:11"), Rec("0123456789abcdef", "00:12:34:56:78:9a")};
    }
    ASSERT_EQ(Start(), 1);
    // A serial of zeros only counts as missing, and the job has to look the device up by its MAC.
    std::string text = DeviceText("00000000000000", "127.0.0.1", "00:12:34:56:78:9a");
    for (int i = 0; i < 20 && Results() == 0; i++) {
        SendUdp(text, settings.udpPort);
        Pump([&] { return Results() > 0; }, 100);
    }
    ASSERT_EQ(Results(), 1);
    EXPECT_STREQ(rx.got[0].rec.SN, "0123456789abcdef");
}

TEST_F(ConfigJob, SecondLanLookNinetySecondsAfterAStartWithTwoMinutes) {
    {
        std::lock_guard<std::mutex> g(g_searchMu);
        g_searchAnswer = {Rec("1111111111111111", "11:11:11:11:11:11")};
    }
    // The manual clock does not move by itself, so the time of the second search can be compared
    // exactly.
    const uint64_t start = XBASIC::NowMs();
    ASSERT_EQ(Start(120000), 1);
    // The first search comes right after the start, before the clock has moved.
    ASSERT_TRUE(Pump([&] {
        std::lock_guard<std::mutex> g(g_searchMu);
        return g_searchAt.size() == 1;
    }));
    // 89 seconds in, the second search must not have happened yet.
    clock.Advance(89000);
    Pause(700);
    {
        std::lock_guard<std::mutex> g(g_searchMu);
        EXPECT_EQ(g_searchAt.size(), 1u);
        // Appears between the two searches, so it is the only device the job has not seen before.
        g_searchAnswer.push_back(Rec("2222222222222222", "22:22:22:22:22:22"));
    }
    clock.Advance(1000);
    ASSERT_TRUE(Pump([&] { return Results() > 0; }));
    {
        std::lock_guard<std::mutex> g(g_searchMu);
        ASSERT_EQ(g_searchAt.size(), 2u);
        EXPECT_EQ(g_searchAt[1] - start, 90000u);
        // The first search leaves room for 32 records, the second one here for just 2.
        EXPECT_EQ(g_searchRoom[0], 32);
        EXPECT_EQ(g_searchRoom[1], 2);
    }
    EXPECT_STREQ(rx.got[0].rec.SN, "2222222222222222"); // only the new one
    Pause(200);
    EXPECT_EQ(Results(), 1);
}

} // namespace

namespace {

// Uses the real device manager in place of the recorder and checks that the reported device can be
// found there afterwards.
TEST_F(ConfigJob, TheDeviceManagerLearnsTheReportedDevice) {
    CDeviceSettings::Instance().ResetDefaults();
    // These settings go in before CDataCenter::Create, so that the manager starts with them.
    CDeviceSettings::Instance().Set("PeriodicLanSearch", "0");
    CDeviceSettings::Instance().Set("ShutdownWaitMs", "0");
    MNetSDK::SP2PServerSettings p2p;
    p2p.natEnabled = false;
    MNetSDK::SetP2PServerSettings(p2p);
    ASSERT_EQ(CDataCenter::Create(nullptr, nullptr, 0, "", nullptr, 0), 0);
    // Replaces the recorder handle that SetUp had set.
    CConfigAPDev::SetManagerHandle(-1); // the process's device manager
    XBASIC::RunUntilIdle();
    ASSERT_EQ(Start(), 1);
    // Port 34570 is not the 34567 used elsewhere, so finding it below shows that the record came
    // from this text.
    std::string text = DeviceText("0123456789abcdef", "127.0.0.1", "00:12:34:56:78:9a", 34570);
    for (int i = 0; i < 20 && Results() == 0; i++) {
        SendUdp(text, settings.udpPort);
        Pump([&] { return Results() > 0; }, 100);
    }
    ASSERT_EQ(Results(), 1);
    // The receiver may get its result before the manager has handled its own message, so it is
    // given a moment.
    Pause(50);
    SDevSearchInfo rec{};
    EXPECT_EQ(CDataCenter::Instance()->GetSearchResult("0123456789abcdef", &rec), 0);
    EXPECT_EQ(rec.TCPPort, 34570);
    EXPECT_STREQ(rec.MAC, "00:12:34:56:78:9a");
    // The job is stopped before the manager it reports to is destroyed.
    CConfigAPDev::StopConfig();
    CDataCenter::Destroy();
    XBASIC::RunUntilIdle();
    // These settings belong to the process and would otherwise carry over into later tests.
    MNetSDK::SetP2PServerSettings(MNetSDK::SP2PServerSettings());
}

} // namespace
