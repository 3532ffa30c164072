// The management API of a running agent, over real loopback connections.
#include <gtest/gtest.h>
#include <json/json.h>
#include <memory>
#include "AgentTestUtil.h"
#include "agent/AgentClient.h"
#include "agent/AgentHttp.h"
#include "base/XClock.h"

using namespace agenttest;

namespace {

// accessPort is pasted in as raw JSON, quotes included. The default yields the string "6000",
// while passing 6000 without quotes yields a JSON number, which the agent refuses.
std::string BindBody(const std::string& uuid = "0123456789abcdef", const std::string& service = "RpsCmd",
                     const std::string& accessPort = "\"6000\"") {
    return "{\"tcp_access_ip\":\"127.0.0.1\",\"tcp_access_port\":" + accessPort + ",\"dest_uuid\":\"" + uuid +
           "\",\"dest_port\":\"34567\",\"service_type\":\"" + service + "\",\"authcode\":\"secret-code\"}";
}

// The parse result is ignored, so a body that is not JSON shows up in the comparisons of the
// caller.
Json::Value ParseBody(const std::string& s) {
    Json::Value v;
    agent_json_parse(s.data(), s.size(), &v);
    return v;
}

class AgentMgmt : public ::testing::Test {
protected:
    // An ASSERT that fails here leaves only this helper, not the test. port is set last and then
    // stays 0.
    void StartAgent(AgentOptions o) {
        agent = std::make_unique<AgentClient>(o);
        ASSERT_EQ(agent->Start(), 0);
        ASSERT_TRUE(agent->WaitListening(3000));
        port = o.managementPort;
    }
    void StartAgent() {
        AgentOptions o;
        o.managementPort = PortBase();
        StartAgent(o);
    }
    void TearDown() override {
        if (agent) agent->Stop();
        XBASIC::SetClock(nullptr);
    }
    Reply Req(const std::string& path, const std::string& body, const char* method = "POST") {
        return Talk(port, Post(path, body, method));
    }
    std::unique_ptr<AgentClient> agent;
    int port = 0;
};

// The management port is 24000 and binds are numbered from the next one. Repeating a request
// returns 24001 again, while changing only the service type makes a new key and gives 24002.
TEST_F(AgentMgmt, DefaultAgentHandsOutPortsFrom24001AndReusesTheKey) {
    StartAgent(AgentOptions()); // 127.0.0.1:24000, as the process-wide agent
    Reply r = Req("/createbind", BindBody());
    ASSERT_EQ(r.status, 200) << r.head;
    Json::Value v = ParseBody(r.body);
    EXPECT_EQ(v["local_port"].asString(), "24001");
    EXPECT_EQ(v["dest_uuid"].asString(), "0123456789abcdef");
    // The echoed request object in the agent's one-line form, names in order.
    EXPECT_EQ(r.body.substr(0, 25), "{ \"authcode\" : \"secret-co");
    EXPECT_EQ(r.body.back(), '\n');

    EXPECT_EQ(ParseBody(Req("/createbind", BindBody()).body)["local_port"].asString(), "24001");
    EXPECT_EQ(ParseBody(Req("/createbind", BindBody("0123456789abcdef", "RpsAV")).body)["local_port"].asString(),
              "24002");
    // The bind listens on loopback.
    int fd = Connect(24001);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
}

// text is the exact body expected, so an empty string means that the answer must carry no body.
struct BadCase {
    const char* name;
    const char* path;
    std::string body;
    int status;
    const char* text;
};

TEST_F(AgentMgmt, MalformedRequestsAnswerTheirCodes) {
    StartAgent();
    // The port given as a number fails although its value is fine, since members must be strings.
    // Destroying an unknown bind still answers 200, whereas listing with no binds answers 404.
    const BadCase cases[] = {
        {"not json", "/createbind", "hello", 400, "request body is not a json object !"},
        {"array", "/createbind", "[1,2]", 400, "request body is not a json object !"},
        {"port as number", "/createbind", BindBody("0123456789abcdef", "RpsCmd", "6000"), 400, "invalid arguments !"},
        {"member missing", "/createbind", "{\"tcp_access_ip\":\"127.0.0.1\"}", 400, "invalid arguments !"},
        {"destroy not json", "/destroybind", "", 400, "request body is not a json object !"},
        {"destroy member missing", "/destroybind", "{\"dest_uuid\":\"a\",\"dest_port\":\"1\"}", 400,
         "invalid arguments !"},
        {"unknown path", "/nothing", "{}", 404, "invalid url"},
        {"root", "/", "", 404, "invalid url"},
        {"list with no bind", "/listbind", "", 404, ""},
        {"destroy of an unknown bind", "/destroybind",
         "{\"dest_uuid\":\"a\",\"dest_port\":\"1\",\"service_type\":\"RpsAV\"}", 200, ""},
    };
    for (const auto& c : cases) {
        Reply r = Req(c.path, c.body);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.body, c.text) << c.name;
    }
    // An answer without a body still states its length, so a client on an open connection knows
    // where it ends.
    Reply r = Req("/listbind", "");
    EXPECT_NE(r.head.find("content-length: 0\r\n"), std::string::npos);
}

TEST_F(AgentMgmt, OnlyThePathChoosesTheRequest) {
    StartAgent();
    // The method is not looked at: any request with a bind body to "/createbind" makes it.
    Reply r = Req("/createbind", BindBody(), "GET");
    EXPECT_EQ(r.status, 200);
    // This is 200 and not 404 only because the GET above really created a bind.
    EXPECT_EQ(Req("/listbind", "", "PUT").status, 200);
    EXPECT_EQ(Req("/nothing", "", "POST").status, 404);
}

// The binds are created in the order b, a but listed by key as a, b, so list[1] holds the first
// port, base + 1. Destroying a does not free its number: the new bind gets base + 3, not base + 2.
TEST_F(AgentMgmt, ListLeavesAuthCodesOutAndDestroyRemoves) {
    StartAgent();
    ASSERT_EQ(Req("/createbind", BindBody("bbbbbbbbbbbbbbbb")).status, 200);
    ASSERT_EQ(Req("/createbind", BindBody("aaaaaaaaaaaaaaaa")).status, 200);
    Reply r = Req("/listbind", "");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body.find("secret-code"), std::string::npos);
    Json::Value list = ParseBody(r.body);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["dest_uuid"].asString(), "aaaaaaaaaaaaaaaa"); // key order
    EXPECT_EQ(list[1]["local_port"].asString(), std::to_string(port + 1));
    EXPECT_EQ(list[0]["tcp_access_port"].asString(), "6000");

    EXPECT_EQ(Req("/destroybind",
                  "{\"dest_uuid\":\"aaaaaaaaaaaaaaaa\",\"dest_port\":\"34567\",\"service_type\":\"RpsCmd\"}")
                  .status,
              200);
    list = ParseBody(Req("/listbind", "").body);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["dest_uuid"].asString(), "bbbbbbbbbbbbbbbb");
    // A new bind for the destroyed key takes a new port.
    EXPECT_EQ(ParseBody(Req("/createbind", BindBody("aaaaaaaaaaaaaaaa")).body)["local_port"].asString(),
              std::to_string(port + 3));
}

TEST_F(AgentMgmt, AnswersLargerThanTheBufferAreSentWhole) {
    StartAgent();
    for (int i = 0; i < 30; i++) {
        char uuid[32];
        // Zero padding to 16 digits gives each bind a different key, so none is reused.
        snprintf(uuid, sizeof uuid, "%016d", i);
        ASSERT_EQ(Req("/createbind", BindBody(uuid, "RpsVoIP")).status, 200) << i;
    }
    Reply r = Req("/listbind", "");
    ASSERT_EQ(r.status, 200);
    // Thirty entries pass 4096 bytes once they average 137 bytes each (30 x 137 = 4110), so the
    // answer cannot go out in one buffer of that size.
    EXPECT_GT(r.body.size(), 4096u);
    EXPECT_EQ(ParseBody(r.body).size(), 30u);
}

TEST_F(AgentMgmt, RequestInTwoSegmentsAndPipelinedRequests) {
    StartAgent();
    int fd = Connect(port);
    ASSERT_GE(fd, 0);
    std::string req = Post("/createbind", BindBody());
    // The bind body alone is longer than 40 bytes, so this part cannot be a complete request, and
    // the agent must stay silent until the rest arrives.
    SendAll(fd, req.substr(0, 40));
    EXPECT_EQ(RecvFor(fd, 250), "");
    SendAll(fd, req.substr(40));
    Reply r = ReadReply(fd);
    EXPECT_EQ(r.status, 200);
    // Two requests in one segment get two answers.
    SendAll(fd, Post("/nothing", "") + Post("/listbind", ""));
    std::string both;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(EventMs());
    // The search starts at 1 to skip the first status line. The 13 bytes are "HTTP/1.1 " (9) plus
    // the code and a blank (4), enough for the comparison below.
    auto secondStatus = [&] {
        size_t at = both.find("HTTP/1.1 ", 1);
        return at != std::string::npos && both.size() >= at + 13;
    };
    while (!secondStatus() && std::chrono::steady_clock::now() < end) {
        std::string more = RecvFor(fd, EventMs(), 1);
        if (more.empty()) break;
        both += more;
    }
    size_t second = both.find("HTTP/1.1 ", 1);
    ASSERT_NE(second, std::string::npos) << both;
    // rfind with position 0 is a starts-with test. The 404 has to come first, because answers keep
    // the order of the requests.
    EXPECT_EQ(both.rfind("HTTP/1.1 404 ", 0), 0u) << both;
    EXPECT_EQ(both.compare(second, 13, "HTTP/1.1 200 "), 0) << both;
    close(fd);
}

TEST_F(AgentMgmt, MalformedRequestClosesTheConnection) {
    StartAgent();
    // The first text lacks a content length and the second has a one-word first line. The parser
    // gives -1 for both, and the connection then closes without an answer, unlike a readable
    // request with a bad body, which gets a 400.
    for (const char* raw : {"POST /createbind HTTP/1.1\r\nHost: x\r\n\r\n", "JUNK\r\n\r\n"}) {
        int fd = Connect(port);
        ASSERT_GE(fd, 0);
        SendAll(fd, raw);
        bool closed = false;
        EXPECT_EQ(RecvFor(fd, EventMs(2000), 1, &closed), "") << raw;
        EXPECT_TRUE(closed) << raw;
        close(fd);
    }
    // A request that can never fit the input buffer.
    int fd = Connect(port);
    // Only 5000 of the 9000 announced bytes are sent, so the request is never complete and the
    // close must come from its size.
    SendAll(fd, "POST /createbind HTTP/1.1\r\nContent-Length: 9000\r\n\r\n" + std::string(5000, 'x'));
    bool closed = false;
    RecvFor(fd, EventMs(2000), 1, &closed);
    EXPECT_TRUE(closed);
    close(fd);
}

TEST_F(AgentMgmt, SilentClientIsDroppedAfterFourSeconds) {
    XBASIC::XManualClock clock;
    XBASIC::SetClock(&clock);
    StartAgent();
    int fd = Connect(port);
    ASSERT_GE(fd, 0);
    // Without a blank line the parser keeps asking for more, so only the time limit can end this
    // connection.
    SendAll(fd, "POST /list");
    EXPECT_EQ(RecvFor(fd, 300), ""); // several status checks, no time passed: still open
    clock.Advance(4000);
    bool closed = false;
    RecvFor(fd, 300, 1, &closed);
    EXPECT_FALSE(closed); // 4 s is not more than 4 s
    // The total is now 5000 ms, which is past the limit.
    clock.Advance(1000);
    RecvFor(fd, EventMs(2000), 1, &closed);
    EXPECT_TRUE(closed);
    close(fd);
}

// With base port p, the counter starts at p + 3 and the limit is p + 4. The first bind takes p +
// 4, and the second wraps to p + 1, not to p, where the management listener sits.
TEST_F(AgentMgmt, PortNumberingWrapsAfterTheLimit) {
    AgentOptions o;
    o.managementPort = PortBase();
    o.portBase = o.managementPort;
    o.portCounter = o.managementPort + 3; // as if ports up to base+3 had been handed out
    o.portLimit = o.managementPort + 4;   // the last port before wrapping
    StartAgent(o);
    EXPECT_EQ(ParseBody(Req("/createbind", BindBody("1111111111111111")).body)["local_port"].asString(),
              std::to_string(port + 4));
    EXPECT_EQ(ParseBody(Req("/createbind", BindBody("2222222222222222")).body)["local_port"].asString(),
              std::to_string(port + 1));
}

TEST_F(AgentMgmt, BindThatCannotListenAnswers500) {
    AgentOptions o;
    o.managementPort = PortBase();
    StartAgent(o);
    // The expected 500 relies on skipTakenPorts being off; with it on, Start would move on to the
    // next free port.
    int blocker = agent_listen_socket("127.0.0.1", port + 1); // the next bind port is taken
    ASSERT_GE(blocker, 0);
    Reply r = Req("/createbind", BindBody());
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "internal server error while create work server!");
    close(blocker);
    // The failed attempt has already used up port + 1, so this request is given port + 2 and does
    // not depend on the blocker being closed.
    EXPECT_EQ(Req("/createbind", BindBody()).status, 200); // the next port
}

} // namespace
