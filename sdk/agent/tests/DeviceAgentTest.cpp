// The binding client against a running agent and against scripted management servers.
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>
#include "AgentTestUtil.h"
#include "agent/AgentClient.h"
#include "agent/AgentHttp.h"
#include "agent/CDeviceAgent.h"
#include "agent/CDeviceAgentBinder.h"
#include "device/DeviceDefs.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XLogClient.h"

using namespace agenttest;


namespace {

// Answers every request on its port with one fixed HTTP reply.
class ScriptedServer {
public:
    explicit ScriptedServer(std::string reply) : m_reply(std::move(reply)) {
        m_fd = agent_listen_socket("127.0.0.1", 0);
        sockaddr_in a{};
        socklen_t l = sizeof a;
        getsockname(m_fd, (sockaddr*)&a, &l);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                int c = accept(m_fd, nullptr, nullptr);
                if (c < 0) continue;
                std::string in;
                while (in.find("\r\n\r\n") == std::string::npos) {
                    std::string more = RecvFor(c, EventMs(1000), 1);
                    if (more.empty()) break;
                    in += more;
                }
                m_last = in;
                SendAll(c, m_reply);
                RecvFor(c, EventMs(1000), 1); // until the client closes
                close(c);
            }
        });
    }
    ~ScriptedServer() {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    int Port() const { return m_port; }
    std::string m_last;

private:
    std::string m_reply;
    int m_fd;
    int m_port;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::string HttpOk(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

SAgentBindParam BindParam(const char* service = "RpsCmd") {
    SAgentBindParam p{};
    snprintf(p.dest_uuid, sizeof p.dest_uuid, "0123456789abcdef");
    p.dest_port = 34567;
    snprintf(p.tcp_access_ip, sizeof p.tcp_access_ip, "127.0.0.1");
    p.tcp_access_port = 6000;
    snprintf(p.authcode, sizeof p.authcode, "code");
    snprintf(p.service_type, sizeof p.service_type, "%s", service);
    return p;
}

std::atomic<int> g_starts{0};
int CountingStart() {
    g_starts++;
    return 0;
}
int FailingStart() { return -1; }

class DeviceAgent : public ::testing::Test {
protected:
    void TearDown() override {
        CDeviceAgent::ReleaseInstance();
        CDeviceAgent::SetAgentStarter(&agent_client_start);
        CDeviceAgent::SetAgentAddress("127.0.0.1", 24000);
    }
    // A client pointed at port, whose agent start always succeeds without starting anything.
    CDeviceAgent* ClientFor(int port) {
        CDeviceAgent::ReleaseInstance();
        CDeviceAgent::SetAgentStarter(&CountingStart);
        CDeviceAgent::SetAgentAddress("127.0.0.1", port);
        return CDeviceAgent::Instance();
    }
};

TEST_F(DeviceAgent, ServiceTypeNames) {
    const char* expect[] = {"RpsCmd", "RpsAV", "RpsVoIP", "", ""};
    for (int k = 0; k < 5; k++) EXPECT_STREQ(CDeviceAgent::ServiceTypeName(k == 4 ? -1 : k).c_str(), expect[k]) << k;
}

TEST_F(DeviceAgent, CreateAndDestroyAgainstARealAgent) {
    AgentOptions o;
    o.managementPort = PortBase();
    AgentClient agent(o);
    ASSERT_EQ(agent.Start(), 0);
    CDeviceAgent* c = ClientFor(o.managementPort);
    SAgentBindParam p = BindParam();
    int port = 0;
    ASSERT_EQ(c->CreateBindRetry(&p, &port), 0); // retries while the agent comes up
    EXPECT_EQ(port, o.managementPort + 1);
    int again = 0;
    EXPECT_EQ(c->CreateBind(&p, &again, 1000), 0);
    EXPECT_EQ(again, port);
    SAgentUnbindParam u{};
    snprintf(u.dest_uuid, sizeof u.dest_uuid, "0123456789abcdef");
    u.dest_port = 34567;
    snprintf(u.service_type, sizeof u.service_type, "RpsCmd");
    EXPECT_EQ(c->DestroyBind(&u), 0);
    EXPECT_LT(Connect(port), 0);
    SZString answer;
    EXPECT_EQ(c->ControlByHttp("listbind", "", &answer, 1000), 0);
    EXPECT_STREQ(answer.c_str(), "");
    agent.Stop();
}

TEST_F(DeviceAgent, RequestOnTheWire) {
    ScriptedServer s(HttpOk("{\"local_port\":\"24007\"}"));
    CDeviceAgent* c = ClientFor(s.Port());
    SAgentBindParam p = BindParam("RpsAV");
    int port = 0;
    ASSERT_EQ(c->CreateBind(&p, &port, 1000), 0);
    EXPECT_EQ(port, 24007);
    const std::string& in = s.m_last;
    EXPECT_EQ(in.rfind("POST /createbind HTTP/1.1\r\n", 0), 0u) << in;
    EXPECT_NE(in.find("Host: 127.0.0.1:" + std::to_string(s.Port()) + "\r\n"), std::string::npos) << in;
    EXPECT_NE(in.find("Content-Length: "), std::string::npos);
    // Members in the request's order, every value a string.
    std::string body = in.substr(in.find("\r\n\r\n") + 4);
    const char* order[] = {"\"tcp_access_ip\"", "\"tcp_access_port\"", "\"dest_uuid\"",
                           "\"dest_port\"",     "\"service_type\"",    "\"authcode\""};
    size_t at = 0;
    for (const char* name : order) {
        size_t f = body.find(name, at);
        ASSERT_NE(f, std::string::npos) << name;
        at = f;
    }
    EXPECT_NE(body.find("\"6000\""), std::string::npos);
    EXPECT_NE(body.find("\"34567\""), std::string::npos);
}

struct AnswerCase {
    const char* name;
    std::string reply;
    int result;
    int port;
};

TEST_F(DeviceAgent, AnswersMapToResults) {
    const AnswerCase cases[] = {
        {"no local_port", HttpOk("{}"), 0, -1},
        {"numeric local_port", HttpOk("{\"local_port\":24003}"), 0, 24003},
        {"not json", HttpOk("<html>"), -3, -1},
        {"empty body", HttpOk(""), -2, -1},
        {"server error status still has a body", "HTTP/1.1 500 message\r\ncontent-length: 2\r\n\r\n{}", 0, -1},
    };
    for (const auto& c : cases) {
        ScriptedServer s(c.reply);
        CDeviceAgent* a = ClientFor(s.Port());
        SAgentBindParam p = BindParam();
        int port = 99;
        EXPECT_EQ(a->CreateBind(&p, &port, 1000), c.result) << c.name;
        EXPECT_EQ(port, c.port) << c.name;
    }
}

// The runtime clock moved on by every sleep: a retry loop runs through its whole schedule at
// once, and how long it waited is counted in virtual time, whatever the machine's load.
class SleepAdvancedClock : public XBASIC::XManualClock {
public:
    void SleepMs(int ms) override {
        if (ms > 0) Advance((uint64_t)ms);
    }
};

TEST_F(DeviceAgent, UnreachableAgentFailsAndTheRetryGivesUp) {
    int freePort = PortBase() + 9; // nothing listens there
    CDeviceAgent* c = ClientFor(freePort);
    SAgentBindParam p = BindParam();
    int port = 0;
    EXPECT_EQ(c->CreateBind(&p, &port, 300), -2);
    SleepAdvancedClock clock;
    XBASIC::SetClock(&clock);
    const uint64_t t0 = XBASIC::MonoMs();
    EXPECT_EQ(c->CreateBindRetry(&p, &port), -1);
    const uint64_t ms = XBASIC::MonoMs() - t0;
    XBASIC::SetClock(nullptr);
    // Attempts 100 ms apart until four seconds have passed.
    EXPECT_GT(ms, 4000u);
    EXPECT_LE(ms, 4100u);
}

TEST_F(DeviceAgent, AgentThatCannotStartRefusesEveryRequest) {
    CDeviceAgent::ReleaseInstance();
    CDeviceAgent::SetAgentStarter(&FailingStart);
    CDeviceAgent* c = CDeviceAgent::Instance();
    EXPECT_FALSE(CDeviceAgent::AgentStarted());
    XBASIC::SetLogFlags(XBASIC::ELOG_FLAG_PRINT);
    testing::internal::CaptureStdout();
    SAgentUnbindParam u{};
    int r = c->DestroyBind(&u);
    std::string out = testing::internal::GetCapturedStdout();
    XBASIC::SetLogFlags(0);
    EXPECT_EQ(r, -1);
    EXPECT_NE(out.find("DeviceAgent Not Start\r\n"), std::string::npos) << out;
    SAgentBindParam p = BindParam();
    int port = 0;
    EXPECT_EQ(c->CreateBind(&p, &port, 100), -1);
    // A later start that works is picked up by the next request.
    CDeviceAgent::SetAgentStarter(&CountingStart);
    EXPECT_EQ(c->CreateBind(&p, &port, 100), -2); // started; nothing listens on 24000 here
    EXPECT_TRUE(CDeviceAgent::AgentStarted());
}

TEST_F(DeviceAgent, InstanceFromTwoThreadsStartsTheAgentOnce) {
    CDeviceAgent::ReleaseInstance();
    CDeviceAgent::SetAgentStarter(&CountingStart);
    g_starts = 0;
    CDeviceAgent* got[2] = {nullptr, nullptr};
    std::thread a([&] { got[0] = CDeviceAgent::Instance(); });
    std::thread b([&] { got[1] = CDeviceAgent::Instance(); });
    a.join();
    b.join();
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(g_starts.load(), 1);
}


// Another program (another instance of the application, say) listens on the agent's port.
class ForeignListener {
public:
    ForeignListener() : fd(agent_listen_socket("127.0.0.1", 24000)) {
        if (fd >= 0) set_socket_nonblock(fd);
    }
    ~ForeignListener() {
        if (fd >= 0) close(fd);
    }
    // Whether anything connected to it since it started.
    bool Asked() {
        int c = accept(fd, nullptr, nullptr);
        if (c < 0) return false;
        close(c);
        return true;
    }
    int fd;
};

class OwnAgent : public DeviceAgent {
protected:
    void TearDown() override {
        DeviceAgent::TearDown();
        CDeviceAgent::StopAgent();
        agent_client_configure(agent_client_default_options());
    }
};

// The process's agent takes a port of its own; requests go there with a nonce and the answer
// carries the agent's proof; the program on 24000 hears nothing.
TEST_F(OwnAgent, ForeignListenerOnTheManagementPortIsNeverAsked) {
    ForeignListener foreign;
    ASSERT_GE(foreign.fd, 0);
    CDeviceAgent::ReleaseInstance();
    CDeviceAgent::StopAgent();
    CDeviceAgent::SetAgentStarter(&agent_client_start);
    CDeviceAgent::SetAgentAddress("127.0.0.1", 24000);
    int port = -1;
    EXPECT_EQ(CDeviceAgentBinder::Get()->CreateBind("0123456789abcdef", 34567, "127.0.0.1", 6000, "secret-code",
                                                    "RpsCmd", &port),
              0);
    EXPECT_GT(port, 0);
    AgentClient* a = agent_client_instance();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->Listening());
    EXPECT_GT(a->ManagementPort(), 0);
    EXPECT_NE(a->ManagementPort(), 24000);
    EXPECT_EQ(a->StartFailures(), 0);
    EXPECT_FALSE(foreign.Asked()) << "a /createbind went to another program's port";
    // The bind is our agent's: it listens.
    int c = Connect(port);
    EXPECT_GE(c, 0);
    if (c >= 0) close(c);
}

// Without a port of its own the agent tries a bounded number of times, then says there is no
// relay agent; binds fail at once with that code and nothing is sent to the other program.
TEST_F(OwnAgent, NoRelayAgentAfterBoundedTriesIsReported) {
    ForeignListener foreign;
    ASSERT_GE(foreign.fd, 0);
    CDeviceAgent::ReleaseInstance();
    CDeviceAgent::StopAgent();
    AgentOptions o = agent_client_default_options();
    o.ownPortWhenTaken = false;
    o.maxStartTries = 3;
    o.startBackoffMs = 10;
    agent_client_configure(o);
    CDeviceAgent::SetAgentStarter(&agent_client_start);
    CDeviceAgent::SetAgentAddress("127.0.0.1", 24000);
    int port = -1;
    EXPECT_EQ(CDeviceAgentBinder::Get()->CreateBind("0123456789abcdef", 34567, "127.0.0.1", 6000, "secret-code",
                                                    "RpsCmd", &port),
              EE_NO_RELAY_AGENT);
    AgentClient* a = agent_client_instance();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->Unavailable());
    EXPECT_EQ(a->StartFailures(), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(a->StartFailures(), 3) << "no more tries once given up";
    EXPECT_EQ(agent_client_start(), -1);
    EXPECT_FALSE(foreign.Asked());
    SAgentBindParam p = BindParam();
    EXPECT_EQ(CDeviceAgent::Instance()->CreateBindRetry(&p, &port), -4);
}

// The proof: the agent's HMAC of the caller's nonce, after the status line; none without a
// nonce (the answer's form is then unchanged); another agent's proof differs.
TEST(AgentProof, AnswersProveTheAgentThatMadeThem) {
    AgentOptions o;
    o.managementPort = PortBase();
    AgentClient agent(o), other(o);
    const std::string with = agent.HandleRequest("POST", "/listbind", "", 0, "n0nce");
    EXPECT_EQ(with.rfind("HTTP/1.1 404 message\r\nx-agent-proof: " + agent.Proof("n0nce") + "\r\n", 0), 0u) << with;
    EXPECT_EQ(agent.Proof("n0nce").size(), 64u);
    EXPECT_NE(agent.Proof("n0nce"), other.Proof("n0nce"));
    EXPECT_NE(agent.Proof("n0nce"), agent.Proof("n0nce2"));
    EXPECT_EQ(agent.HandleRequest("POST", "/listbind", "", 0), agent_http_response(404, "", 0));
}

} // namespace
