// Server objects: the P2P directory query on loopback and the start with its retries, in
// virtual time, over a scripted NAT library.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include "NetTestUtil.h"
#include "ScriptedNat.h"
#include "netsdk/CNetServer.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetSDK.h"

using namespace MNetSDK;

namespace {

// Returns a bound UDP socket that the caller closes, or -1 if the address cannot be bound. Port 0
// lets the system pick a free one.
int UdpOn(const char* ip, int port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    if (bind(fd, (sockaddr*)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A directory server on 127.0.0.1: answers each query once, from where the test says.
class Directory {
public:
    // An empty reply means the server stays silent. With answerFrom the reply leaves from a second
    // socket on that address, so its source differs from the address that was asked. The thread
    // starts last, once both sockets are set, and is needed because the query blocks the test
    // thread until it returns.
    explicit Directory(std::string reply, const char* answerFrom = nullptr) : m_reply(std::move(reply)) {
        m_fd = UdpOn("127.0.0.1", 7999);
        if (answerFrom) m_from = UdpOn(answerFrom, 0);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                // The short wait lets the loop notice m_stop soon. If the bind failed, poll
                // ignores the negative descriptor and the thread just idles until the destructor
                // runs.
                if (poll(&p, 1, 20) <= 0) continue;
                uint8_t b[512];
                sockaddr_in src{};
                socklen_t l = sizeof src;
                ssize_t n = recvfrom(m_fd, b, sizeof b, 0, (sockaddr*)&src, &l);
                if (n <= 0) continue;
                {
                    std::lock_guard<std::mutex> g(m_mu);
                    m_last.assign((const char*)b, n);
                }
                // The query is stored and counted before the reply goes out, so a test that has
                // its answer can read both without waiting.
                m_queries++;
                if (!m_reply.empty())
                    sendto(m_from >= 0 ? m_from : m_fd, m_reply.data(), m_reply.size(), 0, (sockaddr*)&src, l);
            }
        });
    }
    // The thread is joined before the sockets are closed, since it would otherwise poll and read
    // closed descriptors.
    ~Directory() {
        m_stop = true;
        m_thread.join();
        close(m_fd);
        if (m_from >= 0) close(m_from);
    }
    // Tests check this first: without the port, a missing reply would prove nothing.
    bool Ok() const { return m_fd >= 0; }
    std::string Last() {
        std::lock_guard<std::mutex> g(m_mu);
        return m_last;
    }
    std::atomic<int> m_queries{0};

private:
    std::mutex m_mu;
    std::string m_last;
    std::string m_reply;
    int m_fd = -1;
    // Stays at -1 when replies leave from the asked socket.
    int m_from = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Builds a reply: the code in four bytes, lowest first, then the address as zero-ended text.
// 0x05F52014 becomes 14 20 F5 05.
std::string Reply(uint32_t code, const char* ip) {
    std::string r(4, '\0');
    for (int i = 0; i < 4; i++) r[i] = (char)(code >> (8 * i));
    r += ip;
    r.push_back('\0');
    return r;
}

TEST(P2PDirectory, QueryBytesAndAcceptedReply) {
    Directory d(Reply(0x05F52014u, "127.0.0.5"));
    ASSERT_TRUE(d.Ok());
    char out[64] = {0};
    EXPECT_EQ(P2PDirectoryQuery("127.0.0.1", "1234567890ab", out, sizeof out), 1);
    EXPECT_STREQ(out, "127.0.0.5");
    const std::string last = d.Last();
    // The first four bytes are 0x05F42014, lowest byte first. The reply's code differs from it in
    // the third byte, F5 in place of F4.
    ASSERT_EQ(last.size(), 104u);
    EXPECT_EQ((uint8_t)last[0], 0x14);
    EXPECT_EQ((uint8_t)last[1], 0x20);
    EXPECT_EQ((uint8_t)last[2], 0xF4);
    EXPECT_EQ((uint8_t)last[3], 0x05);
    // The serial's 12 characters and their zero fill bytes 4 to 16, so everything from byte 17 to
    // the end at 104 has to be zero.
    EXPECT_EQ(last.substr(4, 13), std::string("1234567890ab\0", 13));
    EXPECT_EQ(last.find_first_not_of('\0', 17), std::string::npos);
}

// Each row breaks one condition. The third has the right code and text and fails solely because it
// comes from 127.0.0.2.
TEST(P2PDirectory, RepliesThatDoNotCount) {
    struct Case {
        const char* name;
        std::string reply;
        const char* from;
    } cases[] = {
        {"other code", Reply(0x05F52015u, "127.0.0.5"), nullptr},
        {"shorter than the code", std::string("\x14\x20\xF5", 3), nullptr},
        {"from another address", Reply(0x05F52014u, "127.0.0.5"), "127.0.0.2"},
        {"no answer", "", nullptr},
    };
    for (const auto& c : cases) {
        Directory d(c.reply, c.from);
        ASSERT_TRUE(d.Ok());
        char out[64] = {0};
        EXPECT_EQ(P2PDirectoryQuery("127.0.0.1", "1234567890ab", out, sizeof out, 7999, 400), -1) << c.name;
        // The output stays empty, so nothing of a rejected reply reaches the caller.
        EXPECT_STREQ(out, "") << c.name;
    }
}

class NetServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        nattest::Reset();
        api = nattest::Api();
        // The SDK is given the address of this member, so it has to be taken back in TearDown
        // before the fixture goes away.
        SetNatApi(&api);
        owner = new nettest::Recorder();
    }
    void TearDown() override {
        // Servers go first, as one may still have a retry due that calls the NAT library. The pump
        // lets pending work finish before that library is taken away, and default settings are put
        // back for the next test.
        UnInitServers();
        XBASIC::DestroyObject(owner->GetHandle());
        nettest::PumpFor(20);
        SetNatApi(nullptr);
        SetP2PServerSettings(SP2PServerSettings());
    }
    int StartP2P(const char* host) {
        SNetServerParam p{};
        snprintf(p.host, sizeof p.host, "%s", host);
        p.port = 8765;
        p.clientKind = 2;
        return MNetSDK::PostMsg(GetServerHandle(0), owner->GetHandle(), ECMD_START_STARTSERVER, 0, 0, nullptr, &p,
                                sizeof p, 0);
    }
    // Counts the tries to start the library: the script logs the host of each one.
    int Inits() {
        std::lock_guard<std::mutex> g(nattest::S().mu);
        return (int)nattest::S().inits.size();
    }
    nettest::VirtualRuntime rt;
    NatApi api;
    nettest::Recorder* owner = nullptr;
};

TEST_F(NetServerTest, DefaultDomainAsksTheDirectoryOtherHostsOnlyDns) {
    Directory d(Reply(0x05F52014u, "127.0.0.7"));
    ASSERT_TRUE(d.Ok());
    StartP2P("p2p.service.local");
    ASSERT_TRUE(nettest::PumpUntil([&] { return !owner->Of(ECMD_START_STARTSERVER).empty(); }));
    EXPECT_EQ(owner->Of(ECMD_START_STARTSERVER)[0].param1, 1);
    EXPECT_EQ(owner->Of(ECMD_START_STARTSERVER)[0].param2, 2);
    EXPECT_EQ(d.m_queries.load(), 1);
    {
        std::lock_guard<std::mutex> g(nattest::S().mu);
        ASSERT_EQ(nattest::S().inits.size(), 1u);
        // The address from the directory is what the library is started with, not the domain name.
        EXPECT_EQ(nattest::S().inits[0], "127.0.0.7");
    }
    // Without this the wait below would be satisfied by the first start's answer.
    owner->Clear();
    StartP2P("127.0.0.9");
    ASSERT_TRUE(nettest::PumpUntil([&] { return !owner->Of(ECMD_START_STARTSERVER).empty(); }));
    EXPECT_EQ(d.m_queries.load(), 1); // no query for a configured server
    std::lock_guard<std::mutex> g(nattest::S().mu);
    EXPECT_EQ(nattest::S().inits.back(), "127.0.0.9");
}

TEST_F(NetServerTest, FailingStartIsAnsweredAfterThreeTriesThenRetriedEverySecond) {
    nattest::S().initResult = -4;
    StartP2P("127.0.0.9");
    ASSERT_TRUE(nettest::PumpUntil([&] { return !owner->Of(ECMD_START_STARTSERVER).empty(); }));
    EXPECT_EQ(owner->Of(ECMD_START_STARTSERVER)[0].param1, -4);
    EXPECT_EQ(Inits(), 3);
    // Counted from the answer, the clock stands at 450 ms here, then at 550, 1450 and 1600.
    // Retries at 500 and 1500 ms therefore raise the count to 4 and 5.
    XBASIC::RunFor(450);
    EXPECT_EQ(Inits(), 3);
    XBASIC::RunFor(100); // the first retry 500 ms after the answer
    EXPECT_EQ(Inits(), 4);
    XBASIC::RunFor(900);
    EXPECT_EQ(Inits(), 4);
    XBASIC::RunFor(150); // then one every 1000 ms
    EXPECT_EQ(Inits(), 5);
    // The retry at 2500 ms now succeeds, as the sixth try.
    nattest::S().initResult = 1;
    XBASIC::RunFor(1000);
    EXPECT_EQ(Inits(), 6);
    XBASIC::RunFor(5000);
    EXPECT_EQ(Inits(), 6); // started: no more retries
    EXPECT_EQ(owner->Of(ECMD_START_STARTSERVER).size(), 1u); // and no second answer
}

TEST_F(NetServerTest, NewerStartVoidsTheRetriesOfTheOlder) {
    nattest::S().initResult = -4;
    StartP2P("127.0.0.9");
    ASSERT_TRUE(nettest::PumpUntil([&] { return owner->Of(ECMD_START_STARTSERVER).size() == 1; }));
    XBASIC::RunFor(300);
    StartP2P("127.0.0.9");
    ASSERT_TRUE(nettest::PumpUntil([&] { return owner->Of(ECMD_START_STARTSERVER).size() == 2; }));
    // Three tries for each of the two starts.
    EXPECT_EQ(Inits(), 6);
    // The first start's retry falls due at 500 ms: void. The second's at 500 ms after it.
    XBASIC::RunFor(250);
    EXPECT_EQ(Inits(), 6);
    // Counted from the first answer, the second start came at 300 ms, so its retry is due at 800.
    // The clock goes from 550 to 850 here and then to 1850, past the one due at 1800.
    XBASIC::RunFor(300);
    EXPECT_EQ(Inits(), 7);
    XBASIC::RunFor(1000);
    EXPECT_EQ(Inits(), 8);
}

TEST_F(NetServerTest, MissingBlockAndTransportServer) {
    // A start without a parameter block is still answered, with an error code of its own.
    XBASIC::PostNew(GetServerHandle(0), ECMD_START_STARTSERVER, 0, 0, 0, nullptr, nullptr, 0, owner->GetHandle());
    ASSERT_TRUE(nettest::PumpUntil([&] { return !owner->Of(ECMD_START_STARTSERVER).empty(); }));
    EXPECT_EQ(owner->Of(ECMD_START_STARTSERVER)[0].param1, -99999);
    EXPECT_EQ(GetServerHandle(2), 0);
    owner->Clear();
    SNetServerParam p{};
    snprintf(p.host, sizeof p.host, "relay.local");
    p.port = 6604;
    MNetSDK::PostMsg(GetServerHandle(1), owner->GetHandle(), ECMD_START_STARTSERVER, 0, 0, nullptr, &p, sizeof p, 0);
    ASSERT_TRUE(nettest::PumpUntil([&] { return !owner->Of(ECMD_START_STARTSERVER).empty(); }));
    EXPECT_EQ(owner->Of(ECMD_START_STARTSERVER)[0].param1, 1);
    // The start's host and port can be read back from the server afterwards.
    SNetServerParam kept{};
    ASSERT_TRUE(CNetServer::GetServerParam(1, &kept));
    EXPECT_STREQ(kept.host, "relay.local");
    EXPECT_EQ(kept.port, 6604);
}

TEST_F(NetServerTest, DeviceStateQueryAnswersPerSerial) {
    // Eight bytes of head, with 2 at offset 4, and then a 64-byte slot for each serial. The slots
    // begin at 8 and 72, and the unused rest of each stays zero.
    std::string req(8 + 64 * 2, '\0');
    req[4] = 2;
    memcpy(&req[8], "aaaaaaaaaaaaaaaa", 16);
    memcpy(&req[8 + 64], "bbbbbbbbbbbbbbbb", 16);
    XData* d = new XData(req.data(), (int)req.size(), 1);
    XBASIC::PostNew(GetServerHandle(0), ECMD_GET_DEV_STATE, 0, 1000, 0, nullptr, d, 0, owner->GetHandle());
    // One query gives two answers, one for each serial.
    ASSERT_TRUE(nettest::PumpUntil([&] { return owner->Of(ECMD_GET_DEV_STATE).size() == 2; }));
    nattest::S().status = 0;
    XData* d2 = new XData(req.data(), (int)req.size(), 1);
    XBASIC::PostNew(GetServerHandle(0), ECMD_GET_DEV_STATE, 0, 1000, 0, nullptr, d2, 0, owner->GetHandle());
    // This time the query gets a single answer for both serials, so the total is 3 and not 4.
    ASSERT_TRUE(nettest::PumpUntil([&] { return owner->Of(ECMD_GET_DEV_STATE).size() == 3; }));
    EXPECT_EQ(owner->Of(ECMD_GET_DEV_STATE)[2].param1, 7); // the library is not up
}

} // namespace
