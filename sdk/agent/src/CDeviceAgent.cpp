/*
 * Starts the relay agent and sends it bind and unbind commands as HTTP POSTs to its management
 * port. CreateBind and DestroyBind make sure the agent is started, build a JSON body and pass it
 * to ControlByHttp, which asks for proof of identity when the agent belongs to this process. The
 * instance pointer and configured address share one lock, while the started flag and start
 * function are atomics. SetAgentAddress has to run before the first Instance call, because the
 * constructor copies the address.
 */
#include "agent/CDeviceAgent.h"
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include "agent/AgentClient.h"
#include "agent/AgentHttp.h"
#include "agent/CDeviceAgentBinder.h"
#include "base/CXJson.h"
#include "base/XClock.h"
#include "base/XLock.h"
#include "base/XLog.h"
#include "cloud/CHttpProtocol.h"
#include "cloud/CSMPHttp.h"

namespace {
XBASIC::CLock& InstanceLock() {
    // Never freed, so it can still be taken while static objects are destroyed at exit. Instance
    // holds it while the constructor takes it again on the same thread, so the lock must allow
    // re-entry.
    static XBASIC::CLock* l = new XBASIC::CLock(true);
    return *l;
}
CDeviceAgent* g_instance = nullptr;
std::atomic<bool> g_started{false};
std::atomic<CDeviceAgent::StartFn> g_starter{&agent_client_start};
std::string g_host = "127.0.0.1";
int g_port = 24000;

// The flag follows the latest attempt; a null start function counts as a failed start.
int TryStart() {
    CDeviceAgent::StartFn fn = g_starter.load();
    int r = fn ? fn() : -1;
    g_started = (r == 0);
    return r;
}
} // namespace

// Copies the address, so a later SetAgentAddress doesn't reach this instance. A failed start isn't
// fatal: EnsureStarted tries again at the next bind.
CDeviceAgent::CDeviceAgent() {
    {
        XBASIC::XAutoLock g(InstanceLock());
        m_host = g_host.c_str();
        m_port = g_port;
    }
    TryStart();
    XLog_Message(3, 0, "SDK_LOG", "CDeviceAgent start[%d]\r\n", g_started ? 1 : 0);
}

CDeviceAgent* CDeviceAgent::Instance() {
    XBASIC::XAutoLock g(InstanceLock());
    if (!g_instance) {
        g_instance = new CDeviceAgent();
        SetAgentBinder(CDeviceAgentBinder::Get()); // device sessions bind through us from now on
    }
    return g_instance;
}

// Removes the binder only if it is still the one Instance set, so a binder installed by other code
// stays. The agent itself keeps running until StopAgent.
void CDeviceAgent::ReleaseInstance() {
    XBASIC::XAutoLock g(InstanceLock());
    if (g_instance && AgentBinder() == CDeviceAgentBinder::Get()) SetAgentBinder(nullptr);
    delete g_instance;
    g_instance = nullptr;
}

void CDeviceAgent::SetAgentAddress(const char* host, int port) {
    XBASIC::XAutoLock g(InstanceLock());
    g_host = host ? host : "127.0.0.1";
    g_port = port;
}

void CDeviceAgent::SetAgentStarter(StartFn fn) { g_starter = fn; }

void CDeviceAgent::StopAgent() {
    agent_client_stop();
    g_started = false;
}

bool CDeviceAgent::AgentStarted() { return g_started; }

// The flag says just that the last start returned 0. Our own agent may have become unavailable
// since then, so it is asked as well and started again if needed.
bool CDeviceAgent::EnsureStarted() {
    if (g_started) {
        AgentClient* own = OwnAgent();
        if (!own || !own->Unavailable()) return true;
    }
    return TryStart() == 0;
}

// Returns the agent of this process, or null when a different start function is set, no agent
// exists, or its listen address or management port differs from the configured one. Null makes
// ControlByHttp use the configured port and send no nonce.
AgentClient* CDeviceAgent::OwnAgent() {
    if (g_starter.load() != &agent_client_start) return nullptr;
    AgentClient* a = agent_client_instance();
    if (!a) return nullptr;
    XBASIC::XAutoLock g(InstanceLock());
    return g_host == a->Options().listenAddress && g_port == a->Options().managementPort ? a : nullptr;
}

SZString CDeviceAgent::ServiceTypeName(int kind) {
    switch (kind) {
    case 0: return SZString("RpsCmd");
    case 1: return SZString("RpsAV");
    case 2: return SZString("RpsVoIP");
    default: return SZString("");
    }
}

// Returns 0 with *answer filled, -1 when our own agent is unavailable or has no port, -4 when the
// proof doesn't match, and otherwise the result of HttpTalk. *answer is emptied first, so a failed
// call leaves no old text in it.
int CDeviceAgent::ControlByHttp(const char* command, const char* json, SZString* answer, int timeoutMs) {
    if (answer) *answer = "";
    int port = m_port;
    std::string nonce;
    AgentClient* own = OwnAgent();
    if (own) {
        // Its own port, once it listens (or has given up).
        for (int waited = 0; !own->Listening() && !own->Unavailable() && waited < 2000; waited += 10)
            XBASIC::SleepMs(10);
        // Read after the wait, and used in place of the configured port for both the connection
        // and the Host header.
        port = own->ManagementPort();
        if (own->Unavailable() || port <= 0) return -1;
        // A new nonce for each call means the proof from an earlier answer doesn't fit this one.
        nonce = agent_random_string(24);
    }
    auto p = MakeRef<CHttpProtocol>();
    char target[128];
    snprintf(target, sizeof target, "/%s", command ? command : "");
    p->SetURL(target, m_host.c_str(), port);
    char host[128];
    snprintf(host, sizeof host, "%s:%d", m_host.c_str(), port);
    p->SetHead("Host", host);
    if (!nonce.empty()) p->SetHead("X-Agent-Nonce", nonce.c_str());
    p->SetMethod("POST");
    if (json && *json) p->SetContent(json);
    else p->SetHead("Content-Length", "0"); // the agent needs the header even without a body
    int r = CSMPHttp(4096000).HttpTalk(p.Get(), timeoutMs, nullptr);
    XLog_Message(3, 0, "SDK_LOG", "agent ControlByHttp[%d]\r\n", r);
    if (r == 0 && own) {
        SZString proof;
        const char* head = p->GetHead();
        const int headLen = head ? (int)strlen(head) : 0;
        bool ours = GetHeadValue(head, headLen, "x-agent-proof", proof) == 0;
        // Leading blanks of the header value are removed before the comparison, which is exact.
        std::string got = ours ? proof.c_str() : "";
        while (!got.empty() && got.front() == ' ') got.erase(0, 1);
        if (!ours || got != own->Proof(nonce)) {
            // Whatever answered is not this process's agent: nothing it says is used.
            XLog_Message(6, 0, "SDK_LOG", "agent ControlByHttp: the answer on port %d is not from our agent\r\n", port);
            return -4;
        }
    }
    if (r == 0) {
        if (answer) *answer = p->GetContent();
        // Answers of "/createbind" echo the authorisation code: never logged in the clear.
        XLog_Message(3, 0, "SDK_LOG", "agent ControlByHttp retMsg[%d bytes]\r\n", p->GetContentLen());
    }
    return r;
}

// Returns -1 when the agent can't be started, -2 for a null request, a failed call or an empty
// answer, -3 when the answer isn't JSON, and passes on -1 and -4 from ControlByHttp. A result of 0
// can still leave *localPort at -1 if the answer has no local_port, so callers check both.
int CDeviceAgent::CreateBind(const SAgentBindParam* req, int* localPort, int timeoutMs) {
    if (localPort) *localPort = -1;
    if (!EnsureStarted()) return -1;
    if (!req) return -2;
    XLog_Message(3, 0, "SDK_LOG", "CDeviceAgent::CreateBind\r\n");
    // The request fields are fixed arrays that may be full without a final NUL; strnlen stops at
    // the array's end.
    auto field = [](const char* f, size_t n) { return std::string(f, strnlen(f, n)); };
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "tcp_access_ip", field(req->tcp_access_ip, sizeof req->tcp_access_ip).c_str());
    // Ports travel as decimal strings, so 443 is sent as "443".
    cJSON_AddStringToObject(o, "tcp_access_port", std::to_string(req->tcp_access_port).c_str());
    cJSON_AddStringToObject(o, "dest_uuid", field(req->dest_uuid, sizeof req->dest_uuid).c_str());
    cJSON_AddStringToObject(o, "dest_port", std::to_string(req->dest_port).c_str());
    cJSON_AddStringToObject(o, "service_type", field(req->service_type, sizeof req->service_type).c_str());
    cJSON_AddStringToObject(o, "authcode", field(req->authcode, sizeof req->authcode).c_str());
    SZString text = XBASIC::CXJson::Print(o, "");
    cJSON_Delete(o);
    SZString answer;
    int r = ControlByHttp("createbind", text.c_str(), &answer, timeoutMs);
    // These two codes are kept apart because CreateBindRetry uses them to decide whether another
    // attempt makes sense.
    if (r == -1 || r == -4) return r;
    if (r != 0 || answer.Empty()) return -2;
    cJSON* a = cJSON_Parse(answer.c_str());
    if (!a) return -3;
    if (localPort) *localPort = XBASIC::CXJson::GetInt(a, "local_port", -1);
    cJSON_Delete(a);
    return 0;
}

int CDeviceAgent::CreateBindRetry(const SAgentBindParam* req, int* localPort) {
    const uint64_t start = XBASIC::MonoMs();
    for (;;) {
        SAgentBindParam copy{};
        if (req) copy = *req;
        const int r = CreateBind(req ? &copy : nullptr, localPort, 400);
        if (r == 0) return 0;
        // No relay agent of ours can run or answers: trying again changes nothing.
        AgentClient* own = OwnAgent();
        if (r == -4 || (r == -1 && own && own->Unavailable())) return -4;
        // Tested after a failed attempt, so the total can pass 4000 ms: a failure at 3950 ms still
        // sleeps 100 ms and starts another try at about 4050. The monotonic clock keeps changes of
        // the system time out of this.
        if (XBASIC::MonoMs() - start > 4000) return -1;
        XBASIC::SleepMs(100);
    }
}

// Makes one attempt, without the retries of a bind, and returns the result of ControlByHttp; the
// answer text isn't examined. EnsureStarted comes first, so an unbind may start the agent.
int CDeviceAgent::DestroyBind(const SAgentUnbindParam* req) {
    XLog_Message(3, 0, "SDK_LOG", "CDeviceAgent::DestroyBind\r\n");
    if (!EnsureStarted()) {
        XLog_Message(3, 0, "SDK_LOG", "DeviceAgent Not Start\r\n");
        return -1;
    }
    if (!req) return -1;
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "dest_uuid", std::string(req->dest_uuid, strnlen(req->dest_uuid, sizeof req->dest_uuid)).c_str());
    cJSON_AddStringToObject(o, "dest_port", std::to_string(req->dest_port).c_str());
    cJSON_AddStringToObject(o, "service_type",
                            std::string(req->service_type, strnlen(req->service_type, sizeof req->service_type)).c_str());
    SZString text = XBASIC::CXJson::Print(o, "");
    cJSON_Delete(o);
    SZString answer;
    int r = ControlByHttp("destroybind", text.c_str(), &answer, 1000);
    XLog_Message(3, 0, "SDK_LOG", "DestroyBind[%d]", r);
    return r;
}
