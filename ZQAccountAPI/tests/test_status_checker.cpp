// The device status checker and the DNS cache against the simulated cloud's status and
// configuration servers, with the device manager and the NAT library replaced by fakes.
#include <gtest/gtest.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <map>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "ZQAccountAPI/CCloudDeviceSide.h"
#include "ZQAccountAPI/CDevStatusChecker.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "ZQAccountAPI/IZQCloud.h"
#include "base/CMSGObject.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "cloud_wait.h"
#include "sim_env.h"

using namespace ZQCloudAPI;

namespace {

const char* kDev = "0123456789abcdef";   // in alice's account
const char* kDev2 = "1111222233334444";  // in alice's account

// Holds a message's fields with its text copied into a string, so that an answer can be examined
// after the message itself is gone.
struct Answer {
    int id, param1, seq, hUser;
    std::string str;
};

// Receives the checker's answers: its handle is passed with each question, and what arrives is
// stored for the tests to read. Messages reach it when the run driver is run, so a test calls
// WaitJobs, RunUntilIdle or the like before it looks.
class Recorder : public XBASIC::CMSGObject {
public:
    Recorder() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        {
            // The inner block releases the lock before the base class handles the message, so it
            // is not held during code that this class does not control.
            std::lock_guard<std::mutex> g(lock);
            // A message without a text is stored with an empty one, since a std::string cannot be
            // built from null.
            got.push_back({m->id, m->param1, m->seq, m->hUser, m->str ? m->str : ""});
        }
        return XBASIC::CMSGObject::OnMsg(m);
    }
    // Returns a copy in order of arrival, made under the lock, so messages that come in later do
    // not change what the caller holds.
    std::vector<Answer> Of(int id) {
        std::lock_guard<std::mutex> g(lock);
        std::vector<Answer> v;
        for (auto& a : got)
            if (a.id == id) v.push_back(a);
        return v;
    }
    std::mutex lock;
    std::vector<Answer> got;
};

// Plays the device manager. The checker calls the methods, which lock m; the tests fill types and
// lan directly without the lock, so they must do that before they start a check.
class FakeHost : public IStatusHost {
public:
    int ManagerHandle() override { return manager; }
    int DeviceType(const char* id) override {
        std::lock_guard<std::mutex> g(m);
        auto it = types.find(id);
        // -1 stands for a device whose type is not known.
        return it == types.end() ? -1 : it->second;
    }
    int GetIntValue(int kind, const char* key, int dflt) override {
        std::lock_guard<std::mutex> g(m);
        // Kind and key form one map key, as in "4|0123456789abcdef", so the same device can have a
        // value under several kinds.
        auto it = kv.find(std::to_string(kind) + "|" + key);
        return it == kv.end() ? dflt : it->second;
    }
    void SetIntValue(int kind, const char* key, int value, int) override {
        std::lock_guard<std::mutex> g(m);
        kv[std::to_string(kind) + "|" + key] = value;
    }
    // The cloud-media history shares the map under kind 99, and -1 means that nothing has been
    // recorded yet.
    int GetDssSupportHistory(const char* id) override { return GetIntValue(99, id, -1); }
    void SetDssSupportHistory(const char* id, int v) override { SetIntValue(99, id, v, 0); }
    bool InLanSearch(const char* serial) override {
        std::lock_guard<std::mutex> g(m);
        return lan.count(serial) != 0;
    }
    std::atomic<int> manager{-1};
    std::mutex m;
    std::map<std::string, int> types;
    std::map<std::string, int> kv;
    std::set<std::string> lan;
};

// Plays the NAT library. It calls back before GetUuidsInfo returns, and only for ids in online;
// another id gets no callback at all, so being offline looks the same as silence.
class FakeNat : public INatStatus {
public:
    int GetUuidsInfo(int, NatUuidQuery* q, void (*cb)(const char*, int, int), int user) override {
        calls++;
        // A failing query ends before any callback. The checker then keeps its job until the clock
        // has moved on by 12 s, so tests that set this end with WaitJobs(true).
        if (failing) return -1;
        for (int i = 0; i < q->count; i++) {
            // An id may fill all 32 bytes without a NUL, so its length has to be bounded.
            std::string id(q->uuid[i], strnlen(q->uuid[i], 32));
            if (online.count(id)) cb(id.c_str(), 1, user);
        }
        return 0;
    }
    int SetUuidsRegisterInfo(const NatUuidRegister* info) override {
        std::lock_guard<std::mutex> g(m);
        regs.push_back(*info);
        return 0;
    }
    std::atomic<int> calls{0};
    std::atomic<bool> failing{false};
    std::set<std::string> online;
    std::mutex m;
    std::vector<NatUuidRegister> regs;
};

int CfgPort() {
    std::string v = CCloudSettings::Instance().Get("Server.CFG_SERVER");
    // Parses what follows the last colon. Without a colon rfind returns npos, and npos + 1 wraps
    // to 0, so the whole text is parsed.
    return std::atoi(v.c_str() + v.rfind(':') + 1);
}

}  // namespace

// Puts the checker between the simulated servers, the two fakes and a clock that moves only when a
// test moves it. The checker is a single shared object that is given pointers to members of this
// fixture, so they have to be detached before the fixture goes away.
class StatusChecker : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        StatusServers();
        // The manual clock goes in before the library starts and comes out after it has stopped,
        // so the library does not change clocks while running.
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        CDevStatusChecker::SetHost(&host);
        CDevStatusChecker::SetNat(&nat);
        // The constructor asks for the run driver, so this comes after XBasicInit.
        rec = new Recorder();
        auto acc = ZQAccountAPI::IZQAccount::Instance();
        // The account object outlives a test, and codes left in it would keep a device from being
        // seen as one without a code.
        acc->ClearAuthCodes();
        acc->SetUserInfo("alice%40example.com", "secret-1", "u1", "127.0.0.1", Sim().HttpsPort());
        // Blanks the status replies for both devices on all six servers; a test then sets just
        // those it needs.
        for (const char* road : {"P2P", "TPS", "DSS", "CSS", "RPS", "IDR"})
            for (const char* d : {kDev, kDev2}) Sim().SetStatusReply(road, d, "");
    }
    void TearDown() override {
        // The jobs must have ended before the host and the NAT library are taken away, since a
        // running job may still call them. The clock is moved on because an unanswered NAT query
        // ends only by its timeout.
        WaitJobs(true);
        CDevStatusChecker::Instance()->ClearAll();
        CDevStatusChecker::SetHost(nullptr);
        CDevStatusChecker::SetNat(nullptr);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
    }
    // advance: move the clock on while waiting (NAT queries give up after 12 s of it).
    void WaitJobs(bool advance = false) {
        // This limit is real time, while the timeouts inside the checker run on the manual clock.
        const auto budget = std::chrono::seconds(5);
        int polls = 0;
        bool ended = xs::WaitUntil([] { return CDevStatusChecker::RunningJobs() == 0; }, budget,
                                   [&] {
                                       // Each tenth poll adds one second of manual time. With
                                       // polls 5 ms apart, the 12 s timeout of a NAT query passes
                                       // after about 120 polls, or 0.6 s of real time, well within
                                       // the limit.
                                       if (advance && ++polls % 10 == 0) clock.Advance(1000);
                                   },
                                   std::chrono::milliseconds(5));
        EXPECT_TRUE(ended) << "status jobs still running " << xs::Within(budget) << ": "
                           << CDevStatusChecker::RunningJobs();
        // Jobs that have ended may have left messages behind; running the driver delivers them, so
        // callers can read the recorder right away.
        XBASIC::RunUntilIdle();
    }
    // Codes in the client's cache and on the simulated server alike.
    void GiveCodes(const char* dev, std::map<std::string, std::string> codes) {
        // The record starts out zeroed and the server's codes are replaced as a whole, so a kind
        // not named in the map ends up without a code on both sides.
        ZQAccountAPI::SDevAuthCodeInfo r{};
        for (auto& c : codes) std::snprintf(ZQAccountAPI::AuthSlot(r, ZQAccountAPI::AuthTypeOfName(c.first.c_str())), 64, "%s", c.second.c_str());
        ZQAccountAPI::IZQAccount::Instance()->SetDevAuthCodeInfo(dev, r);
        // The simulated cloud knows the account by its plain name, while the SDK was given the
        // escaped form with %40.
        Sim().EditAccount("alice@example.com", [&](cloudsim::Account& a) {
            for (auto& d : a.devices)
                if (d.mac == dev) d.codes = codes;
        });
    }
    int Check(const char* ids, int window, int seq, int mask) {
        // The 7 is a user value that each answer must bring back in hUser, like seq. The window is
        // in seconds, and the mask -1 leaves the choice of kinds to the checker, as AutoMask gives
        // it.
        return CDevStatusChecker::Instance()->CheckDevStatus(ids, rec->GetHandle(), 7, window, seq, mask);
    }
    XBASIC::XManualClock clock;
    FakeHost host;
    FakeNat nat;
    Recorder* rec = nullptr;
};

// A loopback port that takes connections (listen) or that nobody serves (closed at once).
int LoopbackPort(bool listen, int* fdOut) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which lets the system pick a free one; getsockname then tells which it
    // was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, (sockaddr*)&a, sizeof a) != 0) return -1;
    socklen_t len = sizeof a;
    ::getsockname(fd, (sockaddr*)&a, &len);
    // Listening is enough, since the system completes connections into the queue without an
    // accept. The caller closes the descriptor. On the other branch the number belongs to no
    // socket any more, so a connection is refused.
    if (listen) {
        ::listen(fd, 4);
        *fdOut = fd;
    } else {
        ::close(fd);
        *fdOut = -1;
    }
    return ntohs(a.sin_port);
}

TEST_F(StatusChecker, AddressIsOnlineWhenItsPortTakesAConnection) {
    int open = -1, closed = -1;
    const int up = LoopbackPort(true, &open), down = LoopbackPort(false, &closed);
    ASSERT_GT(up, 0);
    ASSERT_GT(down, 0);
    const std::string upId = "127.0.0.1:" + std::to_string(up), downId = "127.0.0.1:" + std::to_string(down);
    Check((upId + ";" + downId).c_str(), 10, 5, -1);
    WaitJobs();
    auto a = rec->Of(4044);
    ASSERT_EQ(a.size(), 2u);
    // The two addresses may be answered in either order, so the results are looked up by the text
    // of the answer.
    std::map<std::string, int> masks;
    for (auto& m : a) {
        masks[m.str] = m.param1;
        EXPECT_EQ(m.seq, 5);
        EXPECT_EQ(m.hUser, 7);
    }
    // 64 is also the whole automatic mask of an address; 0 means that nothing was found online.
    EXPECT_EQ(masks[upId], 64);
    EXPECT_EQ(masks[downId], 0);
    EXPECT_EQ(Sim().Total(), 0);  // no status server is asked about an address
    // The device went away: the next question (after the reuse time) says so.
    ::close(open);
    // Answers are reused for 3 s, and exactly 3000 ms already counts as past that.
    clock.Advance(3000);
    {
        // Drops the first two answers so that a[0] below is the new one.
        std::lock_guard<std::mutex> g(rec->lock);
        rec->got.clear();
    }
    Check(upId.c_str(), 10, 6, -1);
    WaitJobs();
    a = rec->Of(4044);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].param1, 0);
}

TEST(StatusCheckerAddress, SplitsHostAndPort) {
    // One colon separates the port, while several without brackets make the whole text an IPv6
    // address. Without a port it is 34567. A colon needs a number from 1 to 65535 behind it and
    // nothing else, so "host:", "host:0", "host:8a" and "host:99999" are all refused.
    const struct {
        const char* id;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1:8000", true, "127.0.0.1", 8000}, {"127.0.0.1", true, "127.0.0.1", 34567},
        {"localhost:34568", true, "localhost", 34568}, {"[::1]:9000", true, "::1", 9000},
        {"[::1]", true, "::1", 34567},                 {"fe80::1", true, "fe80::1", 34567},
        {"host:", false, "", 0},                       {"host:99999", false, "", 0},
        {"host:0", false, "", 0},                      {"host:8a", false, "", 0},
        {"[::1", false, "", 0},                        {"[::1]x", false, "", 0},
        {":80", false, "", 0},                         {"", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string host;
        int port = 0;
        EXPECT_EQ(CDevStatusChecker::SplitAddress(c.id, host, port), c.ok) << c.id;
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host) << c.id;
        EXPECT_EQ(port, c.port) << c.id;
    }
}

TEST_F(StatusChecker, WakeUpDeviceAsksCloudMediaRelayProxyAndWakeUp) {
    // Type 21 changes the automatic choice of kinds: three servers are asked, and the P2P, TPS and
    // CSS ones are left out.
    host.types[kDev] = 21;
    GiveCodes(kDev, {{"dss", "dss-code-001"}, {"rps", "rps-code-001"}});
    Sim().SetStatusReply("DSS", kDev, "\"Status\":\"Online\",\"StreamStatus\":\"1:1\"");
    Sim().SetStatusReply("RPS", kDev, "\"Status\":\"Online\",\"ServerIP\":\"127.0.0.1\",\"ServerPort\":6700");
    Sim().SetStatusReply("IDR", kDev, "\"Status\":\"Online\",\"DevStatus\":0");
    Check(kDev, 10, 1, -1);
    WaitJobs();
    EXPECT_EQ(Sim().Count("status:DSS"), 1);
    EXPECT_EQ(Sim().Count("status:RPS"), 1);
    EXPECT_EQ(Sim().Count("status:IDR"), 1);
    EXPECT_EQ(Sim().Count("status:P2P") + Sim().Count("status:TPS") + Sim().Count("status:CSS"), 0);
    auto a = rec->Of(4044);
    ASSERT_EQ(a.size(), 1u);
    // 392 is 256 + 128 + 8, one bit for each of the three kinds found online.
    EXPECT_EQ(a[0].param1, 392);
    auto chk = CDevStatusChecker::Instance();
    // Online together with DevStatus 0 reads as 2 here, not as the plain 1.
    EXPECT_EQ(chk->GetStatus(kDev, STATUS_IDR), 2);
    int port = 0;
    EXPECT_STREQ(chk->GetServerInfo(kDev, port, STATUS_RPS).c_str(), "127.0.0.1");
    EXPECT_EQ(port, 6700);
    EXPECT_EQ(chk->GetDSSChnState(kDev, 0, 1), 1);
    EXPECT_EQ(host.GetIntValue(4, kDev, 0), 1);   // relay proxy seen online
    EXPECT_EQ(host.GetDssSupportHistory(kDev), 1);
    // The request carried the cached code.
    EXPECT_NE(Sim().Last("status:DSS").body.find("dss-code-001"), std::string::npos);
}

// A device online only through the cloud media server: the device layer (which chooses the
// cloud-media stream and its level) must see the checker's DSS answers, not its own defaults.
TEST_F(StatusChecker, DeviceLayerSeesTheCloudMediaStatus) {
    GiveCodes(kDev, {{"dss", "dss-code-001"}});
    Sim().SetStatusReply("DSS", kDev,
                         "\"Status\":\"Online\",\"StreamStatus\":\"-2:1:0:1\",\"StreamLevel\":\"0_3_5:1_2:3_4\"");
    Check(kDev, 10, 1, -1);
    WaitJobs();
    ASSERT_EQ(rec->Of(4044).size(), 1u);
    // The mask -1 asks about several kinds, but only the cloud-media server had an answer, so a
    // single bit is set.
    EXPECT_EQ(rec->Of(4044)[0].param1, 1 << STATUS_DSS);
    ZQAccountAPI::InstallCloudDeviceSide();
    IDeviceCloud* side = DeviceCloud();
    auto chk = CDevStatusChecker::Instance();
    EXPECT_EQ(side->GetDSSStatus(kDev), 1);
    EXPECT_EQ(side->GetDSSStatus(kDev2), 0);
    for (int ch = 0; ch < 3; ch++) {
        for (int s = 0; s < 2; s++) EXPECT_EQ(side->GetDSSChnState(kDev, ch, s), chk->GetDSSChnState(kDev, ch, s));
        for (int n = 0; n < 8; n++) {
            EXPECT_EQ(side->GetDSSStreamLevel(kDev, ch, n), chk->GetDSSStreamLevel(kDev, ch, n)) << ch << "/" << n;
            EXPECT_EQ(side->GetDSSLevelStream(kDev, ch, n), chk->GetDSSLevelStream(kDev, ch, n)) << ch << "/" << n;
        }
    }
    // The loops above show only that both sides agree, so fixed values are needed as well. The
    // first two numbers of "-2:1:0:1" are channel 0, streams 0 and 1.
    EXPECT_EQ(side->GetDSSChnState(kDev, 0, 0), -2);
    EXPECT_EQ(side->GetDSSChnState(kDev, 0, 1), 1);
    EXPECT_EQ(side->GetDSSStreamLevel(kDev, 0, 0), 5);
    // The device side is set for the whole process and would otherwise stay in place for later
    // tests.
    SetDeviceCloud(nullptr);
}

TEST_F(StatusChecker, DeviceInTheLanTableIsAnsweredBeforeTheServers) {
    host.lan.insert(kDev);
    cloudsim::Faults slow;
    // The delay keeps the server's reply away for 300 ms, so an answer that is there at once can
    // only come from the LAN table.
    slow.delayMs = 300;
    Sim().SetFaults("status:P2P", slow);
    Check(kDev, 10, 1, 1 << STATUS_P2P);
    XBASIC::RunUntilIdle();
    auto a = rec->Of(4044);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].param1 & (1 << STATUS_IP), 1 << STATUS_IP);
    WaitJobs();
    EXPECT_EQ(Sim().Count("status:P2P"), 2);  // the queries still ran (local, then multi)
    // The waiter has had its answer, so the replies that come in later must not send a second one.
    EXPECT_EQ(rec->Of(4044).size(), 1u);
}

TEST_F(StatusChecker, RecentAnswersAreReused) {
    GiveCodes(kDev, {{"dss", "dss-code-001"}});
    Sim().SetStatusReply("DSS", kDev, "\"Status\":\"Online\"");
    Check(kDev, 10, 1, 1 << STATUS_DSS);
    WaitJobs();
    ASSERT_EQ(rec->Of(4044).size(), 1u);
    EXPECT_EQ(Sim().Count("status:DSS"), 1);
    // 2 s later the stored answer is still good: no job is started, and the new question gets its
    // own message.
    clock.Advance(2000);
    Check(kDev, 10, 2, 1 << STATUS_DSS);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(CDevStatusChecker::RunningJobs(), 0);
    auto a = rec->Of(4044);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1].param1, 1 << STATUS_DSS);
    EXPECT_EQ(Sim().Count("status:DSS"), 1);
    // Reuse does not extend the 3 s. By now 2000 + 2000 = 4000 ms have passed since the server's
    // reply, so it is asked again.
    clock.Advance(2000);
    Check(kDev, 10, 3, 1 << STATUS_DSS);
    WaitJobs();
    EXPECT_EQ(Sim().Count("status:DSS"), 2);
}

TEST_F(StatusChecker, MissingCodeIsGrantedOnceAndAskedAgain) {
    // The device has no code yet, but the server is willing to grant one for tps.
    Sim().EditAccount("alice@example.com", [](cloudsim::Account& a) { a.devices[0].grantable = {"tps"}; });
    Sim().SetStatusReply("TPS", kDev, "\"Status\":\"Online\",\"ServerIP\":\"127.0.0.1\",\"ServerPort\":6000");
    Check(kDev, 10, 1, 1 << STATUS_TPS);
    WaitJobs();
    // c934 is the request for a grant, and openStyle names the kind asked for.
    EXPECT_EQ(Sim().Count("c934"), 1);
    EXPECT_EQ(Sim().Last("c934").Form("openStyle"), "tps");
    EXPECT_EQ(Sim().Count("status:TPS"), 1);
    EXPECT_EQ(CDevStatusChecker::Instance()->GetStatus(kDev, STATUS_TPS), 1);
    auto a = rec->Of(4044);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].param1, 1 << STATUS_TPS);

    // A device the server will not grant ends as not allowed, after one grant.
    Check(kDev2, 10, 2, 1 << STATUS_TPS);
    WaitJobs();
    EXPECT_EQ(Sim().Count("c934"), 2);
    EXPECT_EQ(CDevStatusChecker::Instance()->GetStatus(kDev2, STATUS_TPS), -3);
    EXPECT_EQ(rec->Of(4044).size(), 2u);

    // Asked again a minute later (past the 3 s reuse) it reads not allowed without a new
    // grant; a grant is asked for again only 60000 s after that kind's last answer.
    clock.Advance(61 * 1000);
    Check(kDev2, 10, 3, 1 << STATUS_TPS);
    WaitJobs();
    EXPECT_EQ(Sim().Count("c934"), 2);
    EXPECT_EQ(CDevStatusChecker::Instance()->GetStatus(kDev2, STATUS_TPS), -3);
    ASSERT_EQ(rec->Of(4044).size(), 3u);
    // Together with the 61 s before, 59961 s have passed since the refusal, still short of 60000.
    clock.Advance(59900LL * 1000);
    Check(kDev2, 10, 4, 1 << STATUS_TPS);
    WaitJobs();
    EXPECT_EQ(Sim().Count("c934"), 2) << "within 60000 s of the last answer";
    ASSERT_EQ(rec->Of(4044).size(), 4u);
    // Another 60001 s is past the limit whichever of the earlier answers the period is counted
    // from.
    clock.Advance(60001LL * 1000);
    Check(kDev2, 10, 5, 1 << STATUS_TPS);
    WaitJobs();
    EXPECT_EQ(Sim().Count("c934"), 3);
    EXPECT_EQ(Sim().Last("c934").Form("openStyle"), "tps");
    EXPECT_EQ(CDevStatusChecker::Instance()->GetStatus(kDev2, STATUS_TPS), -3);
    EXPECT_EQ(rec->Of(4044).size(), 5u);
}

TEST_F(StatusChecker, P2POnlineRegistersWithTheNatLibrary) {
    Sim().SetStatusReply("P2P", kDev, "\"Status\":\"Online\",\"ServerIP\":\"127.0.0.1\",\"ServerPort\":7000,\"NatType\":2");
    Check(kDev, 10, 1, 1 << STATUS_P2P);
    WaitJobs();
    std::lock_guard<std::mutex> g(nat.m);
    ASSERT_EQ(nat.regs.size(), 1u);
    EXPECT_EQ(nat.regs[0].count, 1);
    EXPECT_STREQ(nat.regs[0].uuid[0], kDev);
    EXPECT_EQ(nat.regs[0].valid[0], 1);
    EXPECT_STREQ(nat.regs[0].serverIp[0], "127.0.0.1");
    EXPECT_EQ(nat.regs[0].serverPort[0], 7000);
    EXPECT_EQ(nat.regs[0].natType[0], 2);
}

TEST_F(StatusChecker, NatQueryAnswers) {
    nat.online.insert(kDev);
    Check(std::string(kDev).append(";").append(kDev2).c_str(), 10, 1, 1 << STATUS_P2P_V0);
    // No clock movement is needed: the library accepted the query, so the job ends although one of
    // the two devices got no callback.
    WaitJobs();
    auto chk = CDevStatusChecker::Instance();
    EXPECT_EQ(chk->GetStatus(kDev, STATUS_P2P_V0), 1);
    EXPECT_EQ(chk->GetStatus(kDev2, STATUS_P2P_V0), 0);  // never answered: value kept
    EXPECT_EQ(rec->Of(4044).size(), 2u);                 // but its waiter is not left behind
    // The 5 is a marker: for a kind without a server the name comes back empty and the port must
    // stay untouched.
    int port = 5;
    EXPECT_STREQ(chk->GetServerInfo(kDev, port, STATUS_P2P_V0).c_str(), "");
    EXPECT_EQ(port, 5);
}

TEST_F(StatusChecker, WaiterIsAnsweredWhenItsWindowEnds) {
    nat.failing = true;
    Check(kDev, 10, 9, 1 << STATUS_P2P_V0);
    XBASIC::RunUntilIdle();
    EXPECT_TRUE(rec->Of(4044).empty());
    // 9 s lies inside the window of 10 s and must bring no answer. The next 2.1 s make 11.1 s,
    // which is past it.
    XBASIC::RunFor(9000);
    EXPECT_TRUE(rec->Of(4044).empty());
    XBASIC::RunFor(2100);
    auto a = rec->Of(4044);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].seq, 9);
    // The waiter goes away together with its answer, so the job's own end later finds nobody to
    // tell.
    EXPECT_EQ(CDevStatusChecker::Instance()->WaiterCount(kDev), 0u);
    WaitJobs(true);  // the NAT query gives up after 12 s
    EXPECT_EQ(rec->Of(4044).size(), 1u);
}

TEST_F(StatusChecker, TickToTheManagerAtMostEveryFiveSeconds) {
    // The recorder also plays the manager here, so the 4029 messages arrive beside the 4044
    // answers and are told apart by their id.
    host.manager = rec->GetHandle();
    clock.Advance(6000);
    // Three checks at the same moment may cause one tick between them.
    for (int i = 0; i < 3; i++) Check("10.1.1.1", 10, i, -1);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(rec->Of(4029).size(), 1u);
    clock.Advance(5001);
    Check("10.1.1.1", 10, 4, -1);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(rec->Of(4029).size(), 2u);
    // The wall clock set back an hour: the manager is told at once, not an hour later.
    clock.StepWall(-3600 * 1000);
    Check("10.1.1.1", 10, 5, -1);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(rec->Of(4029).size(), 3u);
    // After the jump back the 5 s spacing holds again from the new time, so this check adds no
    // tick.
    Check("10.1.1.1", 10, 6, -1);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(rec->Of(4029).size(), 3u);
}

TEST_F(StatusChecker, AutomaticMasks) {
    auto chk = CDevStatusChecker::Instance();
    EXPECT_EQ(chk->AutoMask("10.0.0.1"), 64);
    // 173 is 128 + 32 + 8 + 4 + 1, the choice for a device of which nothing is known.
    EXPECT_EQ(chk->AutoMask(kDev), 173);
    host.SetIntValue(2, kDev, 1, 0);
    // A stored value of kind 2 takes kinds away: 1 leaves 128 + 8 + 4 = 140, 2 leaves 128 + 32 + 8
    // + 1 = 169, and 5 leaves 128 + 8 = 136.
    EXPECT_EQ(chk->AutoMask(kDev), 140);
    host.SetIntValue(2, kDev, 2, 0);
    EXPECT_EQ(chk->AutoMask(kDev), 169);
    host.SetIntValue(2, kDev, 5, 0);
    EXPECT_EQ(chk->AutoMask(kDev), 136);
    host.types[kDev] = 21;
    // The stored 5 is still there, yet this is the mask a type 21 device also gets without one, as
    // the wake-up test shows.
    EXPECT_EQ(chk->AutoMask(kDev), 392);
}

TEST_F(StatusChecker, AnsweredOnAP2PAnswerWhenRelayProxyIsKnownAbsent) {
    // RPS history 2 (answered, not online) and no cloud-media history: a P2P answer is enough.
    host.SetIntValue(4, kDev, 2, 0);
    host.SetDssSupportHistory(kDev, 0);
    cloudsim::Faults slow;
    // The other three servers reply 400 ms late, so the first answer can only rest on the P2P
    // reply.
    slow.delayMs = 400;
    for (const char* s : {"status:TPS", "status:DSS", "status:RPS"}) Sim().SetFaults(s, slow);
    Sim().SetStatusReply("P2P", kDev, "\"Status\":\"Online\",\"ServerIP\":\"127.0.0.1\",\"ServerPort\":7000");
    GiveCodes(kDev, {{"tps", "tps-code-001"}, {"dss", "dss-code-001"}, {"rps", "rps-code-001"}});
    nat.failing = true;
    Check(kDev, 10, 1, -1);
    // Waits for the first answer only; WaitJobs would wait for the slow servers too and hide which
    // reply set it off.
    cloudwait::Pump([&] { return !rec->Of(4044).empty(); });
    auto a = rec->Of(4044);
    ASSERT_EQ(a.size(), 1u) << "answers 4044 " << xs::Within(cloudwait::kExchange);
    EXPECT_EQ(a[0].param1 & 1, 1);
    EXPECT_EQ(CDevStatusChecker::Instance()->GetStatus(kDev, STATUS_DSS), 0);  // not waited for
    WaitJobs(true);
    EXPECT_GE(Sim().Count("status:DSS"), 1);  // but asked
    EXPECT_EQ(rec->Of(4044).size(), 1u);
}

TEST_F(StatusChecker, ManyConcurrentChecks) {
    GiveCodes(kDev, {{"dss", "dss-code-001"}});
    Sim().SetStatusReply("DSS", kDev, "\"Status\":\"Online\"");
    std::vector<std::thread> ts;
    for (int i = 0; i < 50; i++)
        ts.emplace_back([this, i] {
            // Odd numbers ask about the same device and even ones about an address of their own,
            // 25 questions each.
            std::string id = i % 2 ? kDev : "10.0.0." + std::to_string(i);
            Check(id.c_str(), 10, i, 1 << STATUS_DSS);
            CDevStatusChecker::Instance()->GetStatusMask(kDev);
        });
    for (auto& t : ts) t.join();
    WaitJobs();
    // Each question gets its own answer, even where 25 of them wait for the same device.
    EXPECT_EQ(rec->Of(4044).size(), 50u);
    // Questions about one device share a request that is under way or a recent answer, so 25 of
    // them cost two requests at most.
    EXPECT_LE(Sim().Count("status:DSS"), 2);
}

TEST_F(StatusChecker, ClearAllDropsEntriesAndLateAnswers) {
    nat.failing = true;
    Check(kDev, 10, 1, 1 << STATUS_P2P_V0);
    // The question is still open at this point, since the failing NAT query has neither answered
    // nor timed out.
    CDevStatusChecker::Instance()->ClearAll();
    // An answer for a dropped device is refused with -1 and must not create the entry anew.
    EXPECT_EQ(CDevStatusChecker::SetDevStatus(kDev, STATUS_DSS, 1), -1);
    EXPECT_EQ(CDevStatusChecker::Instance()->GetRPSDevicePort(kDev), -1);
    EXPECT_EQ(CDevStatusChecker::Instance()->GetStatusMask(kDev), 0);
    WaitJobs(true);
    // The waiter went away with its entry, so it gets no answer at all, not even when the job
    // ends.
    EXPECT_TRUE(rec->Of(4044).empty());
}

TEST_F(StatusChecker, DnsCache) {
    int port = CfgPort();
    Sim().SetDnsServer("aaaa000000000001", "127.0.0.11");
    Sim().SetDnsServer("aaaa000000000002", "NOT FOUND");
    Sim().SetDnsServer("aaaa000000000003", "127.0.0.13");
    const char* domain = "dss.cloud.test";
    {
        auto cloud = IZQCloud::Instance();
        std::vector<SZString> out;
        // The cache is shared by the whole process, so entries that an earlier test may have left
        // for these ids are removed first.
        cloud->ClearDevServer(domain, "aaaa000000000001;aaaa000000000002;aaaa000000000003");
        EXPECT_EQ(cloud->GetDevServer(domain, "aaaa000000000001", out, "127.0.0.1", port, "", 3000), 0);
        EXPECT_EQ(Sim().Count("dns"), 1);
        EXPECT_EQ(cloud->GetDevServer(domain, "aaaa000000000001;aaaa000000000002;aaaa000000000003", out, "127.0.0.1",
                                      port, "", 3000),
                  0);
        // The first id is already cached, so a single request goes out, and it names just the ids
        // that are missing.
        EXPECT_EQ(Sim().Count("dns"), 2);
        EXPECT_NE(Sim().Last("dns").body.find("aaaa000000000002"), std::string::npos);
        EXPECT_EQ(Sim().Last("dns").body.find("aaaa000000000001"), std::string::npos);
        ASSERT_EQ(out.size(), 3u);
        EXPECT_STREQ(out[0].c_str(), "127.0.0.11");
        // For an id the server does not know, the domain itself is the answer. The results keep
        // the order of the ids asked for.
        EXPECT_STREQ(out[1].c_str(), domain);
        EXPECT_STREQ(out[2].c_str(), "127.0.0.13");
    }
    // Two overlapping background queries leave one entry, holding the newer answer.
    Sim().SetDnsServer("aaaa000000000004", "127.0.0.14");
    IZQCloud::Instance()->StartDNSQuery(domain, "aaaa000000000004", "127.0.0.1", port, "", 3000);
    IZQCloud::Instance()->StartDNSQuery(domain, "aaaa000000000004", "127.0.0.1", port, "", 3000);
    EXPECT_TRUE(cloudwait::Await([] { return IZQCloud::RunningDNSQueries() == 0; }))
        << "DNS queries still running " << xs::Within(cloudwait::kExchange) << ": " << IZQCloud::RunningDNSQueries();
    auto cloud = IZQCloud::Instance();
    EXPECT_STREQ(cloud->CachedServer(domain, "aaaa000000000004").c_str(), "127.0.0.14");
    // Four ids were looked up but three entries remain: the one that was not found is not kept,
    // and the doubled query adds just one.
    EXPECT_EQ(cloud->CachedCount(domain), 3u);
}
