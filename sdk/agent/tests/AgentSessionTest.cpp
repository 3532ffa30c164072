// Relayed sessions through the access and relay server stand-ins.
#include <gtest/gtest.h>
#include <json/json.h>
#include <memory>
#include "AgentTestUtil.h"
#include "agent/AgentClient.h"
#include "agent/AgentHttp.h"
#include "base/XClock.h"
#include "rpspeers/RpsPeers.h"

using namespace agenttest;

namespace {

// Fixture for one agent and its peers in one process. A local client connects to bindPort, the
// agent asks the access server for a relay, shakes hands with it and then passes bytes both ways.
// The tests shape each stage through peers.Update and watch it through the peers' counters and
// records.
class AgentSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(peers.Start(), 0);
        // With echo on, what a client sends comes back, so one local socket can check both
        // directions.
        peers.Update([](rpspeers::Behaviour& b) { b.echo = true; });
    }
    // Starts the agent and makes the bind over its HTTP interface. Needs the peers running, since
    // their access port goes into the request. Tests with a manual clock install it before this
    // call.
    void StartAgent() {
        AgentOptions o;
        o.managementPort = PortBase();
        agent = std::make_unique<AgentClient>(o);
        ASSERT_EQ(agent->Start(), 0);
        ASSERT_TRUE(agent->WaitListening(3000));
        std::string body = "{\"tcp_access_ip\":\"127.0.0.1\",\"tcp_access_port\":\"" + std::to_string(peers.AccessPort()) +
                           "\",\"dest_uuid\":\"0123456789abcdef\",\"dest_port\":\"0\",\"service_type\":\"RpsCmd\","
                           "\"authcode\":\"code-1\"}";
        Reply r = Talk(o.managementPort, Post("/createbind", body));
        ASSERT_EQ(r.status, 200);
        Json::Value v;
        agent_json_parse(r.body.data(), r.body.size(), &v);
        // The reply carries local_port as a JSON string, hence the atoi.
        bindPort = atoi(v["local_port"].asCString());
        mgmtPort = o.managementPort;
    }
    void TearDown() override {
        // gtest runs TearDown even after a failed SetUp, when no agent has been made yet.
        if (agent) agent->Stop();
        peers.Stop();
        XBASIC::SetClock(nullptr);
    }
    rpspeers::RpsPeers peers;
    std::unique_ptr<AgentClient> agent;
    int bindPort = 0;
    int mgmtPort = 0;
};

TEST_F(AgentSession, AccessRequestAndHandshakeCarryTheBindAndTheIds) {
    StartAgent();
    int fd = Connect(bindPort);
    ASSERT_GE(fd, 0);
    // Being relayed is the last stage, so the wait comes before the request and handshake records
    // are read.
    ASSERT_TRUE(peers.WaitFor([](const rpspeers::Counters& c) { return c.relayedSessions == 1; }));
    auto reqs = peers.AccessRequests();
    ASSERT_EQ(reqs.size(), 1u);
    const auto& a = reqs[0];
    EXPECT_EQ(a.method, "POST");
    EXPECT_EQ(a.url, "/");
    EXPECT_EQ(a.host, "127.0.0.1"); // no port in Host
    EXPECT_EQ(a.version, "1.0");
    EXPECT_EQ(a.messageType, "MSG_CLI_NEED_CON_REQ");
    EXPECT_EQ(a.authcode, "code-1");
    EXPECT_EQ(a.serial, "0123456789abcdef");
    EXPECT_EQ(a.destPort, "0");
    EXPECT_EQ(a.serviceType, "RpsCmd");
    EXPECT_EQ(a.sessionId.size(), 32u);
    // 26 is the "c_" prefix plus 24 more characters.
    EXPECT_EQ(a.clientToken.size(), 26u);
    EXPECT_EQ(a.clientToken.substr(0, 2), "c_");
    auto hs = peers.Handshakes();
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_EQ(hs[0].authCode, "code-1");
    EXPECT_EQ(hs[0].destUuid, "0123456789abcdef");
    // The test can't know the token and session id beforehand, so the handshake is compared with
    // what the access request carried: both servers must see the same pair.
    EXPECT_EQ(hs[0].srcUuid, a.clientToken);
    EXPECT_EQ(hs[0].sessionId, a.sessionId);
    EXPECT_TRUE(hs[0].markerAfterLineFeed);
    close(fd);
}

TEST_F(AgentSession, BytesAfterTheRelayReplyReachTheLocalClient) {
    peers.Update([](rpspeers::Behaviour& b) { b.relayGreeting = "HELLO-FROM-DEVICE"; });
    StartAgent();
    int fd = Connect(bindPort);
    ASSERT_GE(fd, 0);
    // 17 is the greeting's length, so RecvFor returns as soon as it is complete and the time limit
    // only matters on failure.
    EXPECT_EQ(RecvFor(fd, EventMs(3000), 17), "HELLO-FROM-DEVICE");
    close(fd);
}

TEST_F(AgentSession, EarlyLocalBytesWaitForTheHandshakeThenRelayBothWays) {
    // A char: gcc 12 at -O3 misreads a one-letter literal's copy as overlapping.
    peers.Update([](rpspeers::Behaviour& b) { b.relayGreeting = 'G'; });
    StartAgent();
    int fd = Connect(bindPort);
    ASSERT_GE(fd, 0);
    // Sent straight after the connect, without waiting for the relay, so the agent may have to
    // hold these bytes.
    SendAll(fd, "early");
    // The relay saw a clean handshake (its parser would have refused extra bytes before the
    // marker), and the early bytes come back through the echo after the greeting.
    EXPECT_EQ(RecvFor(fd, EventMs(3000), 6), "Gearly");
    auto hs = peers.Handshakes();
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_EQ(hs[0].authCode, "code-1");
    // A large transfer through the 4096-byte buffers, both ways.
    std::string big(300000, 0);
    // The pattern repeats every 26 bytes, and 4096 % 26 is 14, so one lost or swapped buffer
    // shifts the letters and shows in the comparison.
    for (size_t i = 0; i < big.size(); i++) big[i] = (char)('a' + i % 26);
    // Sending needs its own thread: the echo comes back meanwhile, and if nobody read it, the full
    // socket buffers could block both directions for good.
    std::thread w([&] { SendAll(fd, big); });
    std::string back = RecvFor(fd, EventMs(10000), big.size());
    w.join();
    EXPECT_EQ(back.size(), big.size());
    EXPECT_TRUE(back == big);
    close(fd);
}

TEST_F(AgentSession, RefusedAccessOpensNoRelayAndClosesAfterFiveSeconds) {
    XBASIC::XManualClock clock;
    XBASIC::SetClock(&clock);
    peers.Update([](rpspeers::Behaviour& b) { b.accessErrorNum = "403"; });
    StartAgent();
    int fd = Connect(bindPort);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(peers.WaitFor([](const rpspeers::Counters& c) { return c.accessRequests == 1; }));
    bool closed = false;
    // Asking for one byte makes RecvFor a probe for the close: it runs out of time with closed
    // false while the session lives. These real milliseconds don't move the manual clock.
    RecvFor(fd, 400, 1, &closed);
    EXPECT_FALSE(closed);
    clock.Advance(4000);
    RecvFor(fd, 300, 1, &closed);
    EXPECT_FALSE(closed);
    // 4000 + 1000 reaches exactly 5000 ms, so the limit must act at five seconds and not only past
    // it.
    clock.Advance(1000);
    RecvFor(fd, EventMs(2000), 1, &closed);
    EXPECT_TRUE(closed);
    // Checked after the close, so it covers the session's whole life.
    EXPECT_EQ(peers.Get().relayConnections, 0);
    close(fd);
}

// One way for the set-up to fail; set changes a fresh Behaviour that only has echo turned on.
struct FailCase {
    const char* name;
    std::function<void(rpspeers::Behaviour&)> set;
    bool needsClock; // the session only ends by its 5 s limit
};

// One agent and one bind serve all the cases in turn, so each case also shows that the bind still
// accepts after the failures before it.
TEST_F(AgentSession, FailedSetUpsCloseTheLocalConnection) {
    XBASIC::XManualClock clock;
    XBASIC::SetClock(&clock);
    const FailCase cases[] = {
        {"relay refuses", [](rpspeers::Behaviour& b) { b.relayErrorNum = "500"; }, false},
        {"relay checks the code", [](rpspeers::Behaviour& b) { b.requiredAuthCode = "other"; }, false},
        {"access answers 404", [](rpspeers::Behaviour& b) { b.accessHttpStatus = 404; }, true},
        {"access wrong type", [](rpspeers::Behaviour& b) { b.accessMessageType = "MSG_OTHER"; }, true},
        {"relay port closed", [](rpspeers::Behaviour& b) { b.relayPortOverride = 1; }, false},
        {"relay silent", [](rpspeers::Behaviour& b) { b.relaySilent = true; }, true},
        {"access silent", [](rpspeers::Behaviour& b) { b.accessSilent = true; }, true},
    };
    StartAgent();
    for (const auto& c : cases) {
        // Starts again from the defaults, or the settings of earlier cases would pile up.
        peers.Update([&](rpspeers::Behaviour& b) {
            b = rpspeers::Behaviour();
            b.echo = true;
            c.set(b);
        });
        // The counter runs on across cases, so it is read before connecting; read later, it might
        // already include this request and the wait would never end.
        int before = peers.Get().accessRequests;
        int fd = Connect(bindPort);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(peers.WaitFor([&](const rpspeers::Counters& k) { return k.accessRequests > before; })) << c.name;
        bool closed = false;
        if (c.needsClock) {
            // Still open while the clock stands, which shows that the close below comes from the
            // time limit.
            RecvFor(fd, 300, 1, &closed);
            EXPECT_FALSE(closed) << c.name;
            clock.Advance(6000);
        }
        // Without needsClock no virtual time has passed here, so the failure itself must close the
        // connection.
        RecvFor(fd, EventMs(3000), 1, &closed);
        EXPECT_TRUE(closed) << c.name;
        close(fd);
    }
}

TEST_F(AgentSession, DestroyedBindKeepsItsRunningSession) {
    StartAgent();
    int fd = Connect(bindPort);
    ASSERT_GE(fd, 0);
    // The session must be running before the bind goes, or the test would cover a set-up cut short
    // instead.
    ASSERT_TRUE(peers.WaitFor([](const rpspeers::Counters& c) { return c.relayedSessions == 1; }));
    // Freeing the bind must not free the texts the session uses (it keeps its own copy).
    Reply r = Talk(mgmtPort, Post("/destroybind",
                                  "{\"dest_uuid\":\"0123456789abcdef\",\"dest_port\":\"0\",\"service_type\":\"RpsCmd\"}"));
    ASSERT_EQ(r.status, 200);
    EXPECT_LT(Connect(bindPort), 0); // the port no longer listens
    SendAll(fd, "still-here");
    EXPECT_EQ(RecvFor(fd, EventMs(3000), 10), "still-here");
    close(fd);
}

TEST_F(AgentSession, SessionsStartedWhileTheAccessServerIsDownFail) {
    XBASIC::XManualClock clock;
    XBASIC::SetClock(&clock);
    StartAgent();
    // Stopped only now because StartAgent needs the access port for the bind. TearDown calls Stop
    // a second time.
    peers.Stop(); // nothing listens on the access port any more
    int fd = Connect(bindPort);
    // The connect still succeeds, as the agent itself listens on this port.
    ASSERT_GE(fd, 0);
    // Real time for the agent to accept and start the session; if it started after the Advance,
    // its limit would count from the later time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    clock.Advance(6000); // a refused connect fails at once, or by the set-up limit
    bool closed = false;
    RecvFor(fd, EventMs(3000), 1, &closed);
    EXPECT_TRUE(closed);
    close(fd);
}

} // namespace
