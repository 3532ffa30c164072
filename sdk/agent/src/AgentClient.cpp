/*
 * Runs a local HTTP management service that opens, lists and closes relay binds. The master thread
 * makes the listening socket and runs the event loop, where connections are accepted, requests
 * routed and failed objects cleared away; the status thread writes to a pipe about every 100 ms to
 * trigger those checks. The bind map and the lists have no lock: they belong to the master thread,
 * and Stop frees them after joining both threads. A restart ends the loop and rebuilds the
 * management socket, while binds and sessions stay. The functions at the end keep one process-wide
 * agent behind a mutex.
 */
#include "agent/AgentClient.h"
#include <fcntl.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include "agent/AgentHttp.h"
#include "agent/agent_mgr_connection.h"
#include "agent/agent_session.h"
#include "agent/agent_work_server.h"
#include "base/XLog.h"

#define RPS_LOG(...) XLog_Message(3, 0, "RPS", __VA_ARGS__)

namespace {
void PaceSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const char* const kBindMembers[] = {"tcp_access_ip", "tcp_access_port", "dest_uuid",
                                    "dest_port",     "service_type",    "authcode"};

// The caller must have checked that v is an object, because isMember fails on other JSON types.
// Numbers are refused: a port has to arrive as "34567", not 34567.
bool StringMember(const Json::Value& v, const char* name) { return v.isMember(name) && v[name].isString(); }
} // namespace

AgentClient::AgentClient(const AgentOptions& o) : m_opt(o) {
    // The base is settled before the counter, which falls back to it. With the default options
    // both become 24000, so the first bind port handed out is 24001.
    if (m_opt.portBase < 0) m_opt.portBase = m_opt.managementPort;
    if (m_opt.portCounter < 0) m_opt.portCounter = m_opt.portBase;
    m_portCounter = m_opt.portCounter;
    m_secret = agent_random_string(32);
}

std::string AgentClient::Proof(const std::string& nonce) const {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Without a secret there is no proof: the empty result makes WithProof leave the header out.
    if (m_secret.empty() ||
        !HMAC(EVP_sha256(), m_secret.data(), (int)m_secret.size(), (const unsigned char*)nonce.data(), nonce.size(),
              md, &len))
        return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; i++) {
        // High half first, so the byte 0xa7 gives "a7" and the 32-byte digest gives 64 characters.
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 15];
    }
    return out;
}

AgentClient::~AgentClient() { Stop(); }

int AgentClient::Start() {
    // Gave up on its management socket: no agent here until the library starts again.
    if (m_unavailable) return -1;
    if (m_running) return 0;
    m_clientId = "c_" + agent_random_string(24);
    // An earlier Stop or a failed Start leaves this flag set, and both threads would end at once
    // if it were not cleared before they are made.
    m_stop = false;
    // The notify pipe lives as long as the threads, so the status thread never writes to a
    // descriptor the master thread has closed.
    if (m_pipe[0] < 0) {
        if (pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
            m_pipe[0] = m_pipe[1] = -1;
            return -1;
        }
    }
    try {
        m_status = std::thread(&AgentClient::StatusThread, this);
    } catch (...) {
        return -1;
    }
    try {
        m_master = std::thread(&AgentClient::MasterThread, this);
    } catch (...) {
        // The status thread already runs, so it has to be ended and joined here. The pipe stays
        // open for the next Start, which reuses it, or for Stop, which closes it.
        m_stop = true;
        m_status.join();
        return -1;
    }
    // Says that the threads exist, not that the port is open; WaitListening tells that. It stays
    // true after the master thread gives up, until Stop.
    m_running = true;
    RPS_LOG("agent client start success\n");
    return 0;
}

void AgentClient::Stop() {
    if (m_master.joinable() || m_status.joinable()) {
        {
            // The flag is set under the lock that the status thread holds while testing it, so the
            // wake-up cannot fall between its test and its wait.
            std::lock_guard<std::mutex> g(m_stopLock);
            m_stop = true;
        }
        m_stopWake.notify_all();
        m_base.Stop();
        if (m_master.joinable()) m_master.join();
        if (m_status.joinable()) m_status.join();
    }
    // Only after both joins: from here no other thread of the agent touches the lists, the loop or
    // the pipe.
    FreeAll();
    m_unavailable = false;
    m_startFailures = 0;
    if (m_pipe[0] >= 0) close(m_pipe[0]);
    if (m_pipe[1] >= 0) close(m_pipe[1]);
    m_pipe[0] = m_pipe[1] = -1;
    m_running = false;
}

bool AgentClient::WaitListening(int timeoutMs) const {
    // Counts sleeps, not clock time. A time-out of 10 tests at 0, 5 and 10, sleeps after each test
    // and looks once more at the end. It does not return early when the agent becomes unavailable.
    for (int waited = 0; waited <= timeoutMs; waited += 5) {
        if (m_listening) return true;
        PaceSleep(5);
    }
    return m_listening;
}

void AgentClient::FreeAll() {
    for (auto* s : m_sessions) delete s;
    m_sessions.clear();
    for (auto* c : m_conns) delete c;
    m_conns.clear();
    for (auto& kv : m_binds) delete kv.second;
    m_binds.clear();
    // Last, so that the objects above are destroyed before the management socket and the notify
    // event go.
    TeardownLoop();
}

int AgentClient::NextPort() {
    // Wraps to one above the base: with base 24000 and limit 65000, the port after 65000 is 24001,
    // so the numbering does not hand out the management port. Whether the port is free is not
    // checked here.
    m_portCounter = m_portCounter >= m_opt.portLimit ? m_opt.portBase + 1 : m_portCounter + 1;
    return m_portCounter;
}

void AgentClient::Notify() {
    char b = 0;
    ssize_t r = write(m_pipe[1], &b, 1);
    // EAGAIN means the pipe is full. The unread bytes already wake the loop, so nothing is lost.
    if (r != 1 && errno != EAGAIN) RPS_LOG("agent master notify, write pipe ret = %d, errno = %d\n", (int)r, errno);
}

void AgentClient::RequestRestart() {
    // Only leaves a mark. The status thread picks it up on its next turn and stops the loop, so
    // the callback that asked for the restart finishes normally first.
    m_restart = true;
    Notify();
}

bool AgentClient::InitLoop() {
    RPS_LOG("try init agent client\n");
    // Each of the three steps is skipped when it is already done, so a retry after a partial
    // failure goes on from the step that failed.
    if (m_masterFd < 0) {
        m_masterFd = agent_listen_socket(m_opt.listenAddress.c_str(), m_opt.managementPort);
        if (m_masterFd < 0 && m_opt.ownPortWhenTaken) {
            // Another program holds the port: never talk to it, listen where the system says.
            m_masterFd = agent_listen_socket(m_opt.listenAddress.c_str(), 0);
            if (m_masterFd >= 0) RPS_LOG("agent management port %d taken, using a port of its own\n", m_opt.managementPort);
        }
        if (m_masterFd < 0) {
            RPS_LOG("create master socket failed\n");
            return false;
        }
        // A client may vanish between poll and accept; on a blocking socket accept would then hold
        // up the whole loop.
        set_socket_nonblock(m_masterFd);
        sockaddr_in a{};
        socklen_t al = sizeof a;
        // The port is read back from the socket because the system chose it when 0 was asked for.
        // It can differ after a restart, so callers should ask for it again.
        m_boundPort = getsockname(m_masterFd, (sockaddr*)&a, &al) == 0 ? (int)ntohs(a.sin_port) : -1;
    }
    if (!m_masterAdded) {
        m_masterEv.fd = m_masterFd;
        m_masterEv.SetCallbacks([this](int) { HandleMasterIn(); }, nullptr, [this](int) {
            RPS_LOG("handle_master_err\n");
            RequestRestart();
        });
        if (m_base.Add(&m_masterEv) != 0) {
            RPS_LOG("gevent add master event failed\n");
            return false;
        }
        m_masterAdded = true;
    }
    if (!m_notifyAdded) {
        m_notifyEv.fd = m_pipe[0];
        auto check = [this](int) { StatusCheck(); };
        m_notifyEv.SetCallbacks(check, nullptr, check);
        if (m_base.Add(&m_notifyEv) != 0) {
            RPS_LOG("create notify event failed\n");
            return false;
        }
        m_notifyAdded = true;
    }
    m_listening = true;
    return true;
}

// Works on a half-built loop too, since every step looks at its own flag or descriptor. The pipe
// itself stays open because the status thread still writes to it.
void AgentClient::TeardownLoop() {
    m_listening = false;
    m_boundPort = -1;
    if (m_masterAdded) m_base.Remove(&m_masterEv);
    m_masterAdded = false;
    if (m_masterFd >= 0) close(m_masterFd);
    m_masterFd = -1;
    if (m_notifyAdded) m_base.Remove(&m_notifyEv);
    m_notifyAdded = false;
}

void AgentClient::MasterThread() {
    int pause = m_opt.startBackoffMs > 0 ? m_opt.startBackoffMs : 1;
    while (!m_stop) {
        if (!InitLoop()) {
            const int failures = ++m_startFailures;
            RPS_LOG("agent master start failed\n");
            // With the defaults the pauses are 100, 200, 400, 800 and 1600 ms, and the sixth
            // failure gives up after about 3.1 s.
            if (failures >= m_opt.maxStartTries) {
                // Tried enough: the caller is told there is no relay agent instead of a log
                // line every second for ever.
                RPS_LOG("agent master gave up after %d tries: no relay agent\n", failures);
                TeardownLoop();
                m_unavailable = true;
                {
                    std::lock_guard<std::mutex> g(m_stopLock);
                    m_stop = true; // the status thread has nothing left to wake
                }
                m_stopWake.notify_all();
                return;
            }
            // Sleeps in steps of 10 ms so that Stop does not have to wait out a long pause.
            for (int waited = 0; waited < pause && !m_stop; waited += 10) PaceSleep(10);
            pause = pause * 2 > 3200 ? 3200 : pause * 2;
            continue;
        }
        // Only failures in a row count: one good start resets both the count and the pause.
        m_startFailures = 0;
        pause = m_opt.startBackoffMs > 0 ? m_opt.startBackoffMs : 1;
        // Returns on a restart or on Stop; the loop condition tells the two apart after the
        // teardown.
        m_base.Run();
        TeardownLoop();
    }
}

void AgentClient::StatusThread() {
    while (!m_stop) {
        // The exchange clears the mark, so one request stops the loop once. Notify follows to wake
        // the poll, so the loop notices the stop without waiting for its time-out.
        if (m_restart.exchange(false)) m_base.Stop();
        Notify();
        std::unique_lock<std::mutex> g(m_stopLock);
        m_stopWake.wait_for(g, std::chrono::milliseconds(100), [this] { return m_stop.load(); });
    }
}

void AgentClient::StatusCheck() {
    char b[64];
    // Empties the pipe, so several notifications lead to one check. Bytes left behind would keep
    // the descriptor readable and make the loop spin.
    while (read(m_pipe[0], b, sizeof b) > 0) {
    }
    for (auto& kv : m_binds) {
        agent_work_server* w = kv.second;
        if (w->Status() == -1) {
            // The bind keeps its port through Close and Start, so the local_port a client was
            // given stays valid.
            w->Close();
            if (w->Start() != 0) RPS_LOG("work server restart failed, port = %d\n", w->LocalPort());
        }
    }
    for (auto it = m_conns.begin(); it != m_conns.end();) {
        if (!(*it)->CheckStatus()) {
            // While the loop runs, listed connections and sessions are deleted only in this
            // function. Other code marks them as failed and leaves the deletion to the next check.
            delete *it;
            it = m_conns.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (!(*it)->CheckStatus()) {
            delete *it;
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
}

void AgentClient::HandleMasterIn() {
    int fd = accept4(m_masterFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        // These errors concern a single connection attempt or none at all, so the listening socket
        // is kept. Other errors lead to its being rebuilt.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return;
        RPS_LOG("handle_master_in failed, accept ret = %d, errno = %d\n", fd, errno);
        RequestRestart();
        return;
    }
    if (set_socket_nonblock(fd) != 0) {
        RPS_LOG("handle_master_in failed, set_socket_nonblock\n");
        close(fd);
        return;
    }
    auto* c = new agent_mgr_connection(*this, fd);
    int r = c->Init();
    if (r != 0) {
        RPS_LOG("handle_master_in failed, agent_mgr_connection init ret = %d\n", r);
        delete c; // closes fd
        return;
    }
    RPS_LOG("accept a connection, fd = %d\n", fd);
    RPS_LOG("create mgr connection object success\n");
    // Listed only once registered, so StatusCheck never meets a half-made connection.
    m_conns.push_back(c);
}

namespace {
// The proof goes right after the status line; the rest of the answer is as without it.
std::string WithProof(std::string answer, const std::string& proof) {
    if (proof.empty()) return answer;
    size_t eol = answer.find("\r\n");
    // For "HTTP/1.1 200 message" the line end is found at 20 and the header goes in at 22, before
    // the other headers.
    if (eol != std::string::npos) answer.insert(eol + 2, "x-agent-proof: " + proof + "\r\n");
    return answer;
}
} // namespace

// With a nonce of 1 to 128 bytes it calls itself once without the nonce and adds the proof to that
// answer; a longer nonce is ignored. The method plays no part in routing, and the URL must match
// exactly, so one with a query string gets 404.
std::string AgentClient::HandleRequest(const std::string& method, const std::string& url, const char* body,
                                       int bodyLen, const std::string& nonce) {
    // A nonce of sane size only: the proof is of the caller's text as sent.
    if (!nonce.empty() && nonce.size() <= 128)
        return WithProof(HandleRequest(method, url, body, bodyLen, std::string()), Proof(nonce));
    bool known = url == "/createbind" || url == "/destroybind" || url == "/listbind";
    if (!known) {
        static const char kBody[] = "invalid url";
        return agent_http_response(404, kBody, sizeof kBody - 1);
    }
    if (url == "/createbind") return CreateBind(body, bodyLen);
    if (url == "/destroybind") return DestroyBind(body, bodyLen);
    return ListBind();
}

namespace {
std::string BadRequest(const char* text) { return agent_http_response(400, text, (int)strlen(text)); }
// Gives for example "SN1:34567:RpsCmd". Callers check the three members with StringMember first,
// as asString throws on arrays and objects.
std::string BindKey(const Json::Value& v) {
    return v["dest_uuid"].asString() + ":" + v["dest_port"].asString() + ":" + v["service_type"].asString();
}
} // namespace

std::string AgentClient::CreateBind(const char* body, int len) {
    Json::Value req;
    if (!agent_json_parse(body, len, &req) || !req.isObject()) return BadRequest("request body is not a json object !");
    for (const char* m : kBindMembers)
        if (!StringMember(req, m)) return BadRequest("invalid arguments !");
    const std::string key = BindKey(req);
    agent_work_server* w = nullptr;
    auto it = m_binds.find(key);
    if (it != m_binds.end()) {
        // A working bind is reused, so repeating a create gives the same port. The access address
        // and authcode are not part of the key: new values for them do not change the existing
        // bind. A failed bind is replaced by a new one.
        if (it->second->Status() == 0) {
            w = it->second;
        } else {
            delete it->second;
            m_binds.erase(it);
        }
    }
    if (!w) {
        AgentBindTexts t;
        t.tcp_access_ip = req["tcp_access_ip"].asString();
        t.tcp_access_port = req["tcp_access_port"].asString();
        t.authcode = req["authcode"].asString();
        t.dest_uuid = req["dest_uuid"].asString();
        t.dest_port = req["dest_port"].asString();
        t.service_type = req["service_type"].asString();
        w = new agent_work_server(*this, t);
        int r = w->Start();
        if (r != 0) {
            RPS_LOG("work server start failed, ret = %d\n", r);
            delete w;
            static const char kBody[] = "internal server error while create work server!";
            return agent_http_response(500, kBody, sizeof kBody - 1);
        }
        // Entered only after a successful start, so the map holds no bind that never listened.
        m_binds[key] = w;
    }
    // The answer is the request itself with the port added as a string.
    req["local_port"] = agent_itoa(w->LocalPort());
    std::string out = agent_json_write(req);
    return agent_http_response(200, out.c_str(), (int)out.size());
}

std::string AgentClient::DestroyBind(const char* body, int len) {
    Json::Value req;
    if (!agent_json_parse(body, len, &req) || !req.isObject()) return BadRequest("request body is not a json object !");
    for (const char* m : {"dest_uuid", "dest_port", "service_type"})
        if (!StringMember(req, m)) return BadRequest("invalid arguments !");
    auto it = m_binds.find(BindKey(req));
    // Destroying an unknown bind also answers 200, so a client may repeat the request.
    if (it != m_binds.end()) {
        delete it->second; // its sessions keep their own copies of the texts and go on
        m_binds.erase(it);
    }
    return agent_http_response(200, "", 0);
}

std::string AgentClient::ListBind() {
    // No binds gives 404 with an empty body, not an empty array.
    if (m_binds.empty()) return agent_http_response(404, "", 0);
    Json::Value arr(Json::arrayValue);
    for (auto& kv : m_binds) {
        const AgentBindTexts& t = kv.second->Texts();
        Json::Value o(Json::objectValue);
        o["dest_uuid"] = t.dest_uuid;
        o["dest_port"] = t.dest_port;
        o["service_type"] = t.service_type;
        o["tcp_access_ip"] = t.tcp_access_ip;
        o["tcp_access_port"] = t.tcp_access_port;
        // The authorisation code stays out: any local process may ask for the list.
        o["local_port"] = agent_itoa(kv.second->LocalPort());
        arr.append(o);
    }
    std::string out = agent_json_write(arr);
    return agent_http_response(200, out.c_str(), (int)out.size());
}

AgentOptions agent_client_default_options() {
    AgentOptions o;
    o.ownPortWhenTaken = true;
    o.skipTakenPorts = true;
    return o;
}

namespace {
std::mutex g_agentLock;
AgentOptions g_agentOptions = agent_client_default_options();
AgentClient* g_agent = nullptr; // runs until the library ends (agent_client_stop) or the process does
} // namespace

void agent_client_configure(const AgentOptions& o) {
    std::lock_guard<std::mutex> g(g_agentLock);
    // Without effect while an agent exists, even one whose start failed; agent_client_stop makes
    // it possible again.
    if (!g_agent) g_agentOptions = o;
}

int agent_client_start() {
    std::lock_guard<std::mutex> g(g_agentLock);
    // The object is kept when Start fails, so a later call tries again on the same agent with the
    // same options.
    if (!g_agent) g_agent = new AgentClient(g_agentOptions);
    return g_agent->Start();
}

AgentClient* agent_client_instance() {
    std::lock_guard<std::mutex> g(g_agentLock);
    // The pointer is only lent: agent_client_stop deletes the agent, so it must not be used past
    // that call.
    return g_agent;
}

void agent_client_stop() {
    AgentClient* a;
    {
        std::lock_guard<std::mutex> g(g_agentLock);
        a = g_agent;
        // Taken out under the lock but stopped outside it, so callers of the other functions do
        // not wait for the thread joins. A start made meanwhile creates a new agent while the old
        // one is still ending.
        g_agent = nullptr;
    }
    if (a) a->Stop();
    delete a;
}
