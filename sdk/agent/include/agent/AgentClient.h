#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include "agent/gevent.h"

class agent_work_server;
class agent_mgr_connection;
class agent_session;

// Where the agent listens. The defaults are the process-wide agent's.
struct AgentOptions {
    std::string listenAddress = "127.0.0.1"; // management port and every bind
    int managementPort = 24000;
    // The bind port counter starts here; the next port is the counter plus 1, and after
    // portLimit numbering starts again at portBase + 1. -1: the management port.
    int portCounter = -1;
    int portBase = -1;      // -1: the management port
    int portLimit = 65000;
    // The process-wide agent's safe forms (off for agents a caller makes with its own ports):
    // another program on the management port makes the agent listen on a port of its own
    // (the system's choice) instead of retrying that port for ever; a bind port held by
    // another program is passed over for the next free one (at most 64 tries).
    bool ownPortWhenTaken = false;
    bool skipTakenPorts = false;
    // Failed starts of the management socket in a row before the agent gives up (no relay
    // agent then; Start answers -1), and the first pause between them (doubling, at most 3.2 s).
    int maxStartTries = 6;
    int startBackoffMs = 100;
};

// The relay-proxy agent: a master thread running the event loop (management connections,
// binds, relayed sessions) and a status thread that wakes it every 100 ms. Its state is
// touched only on the master thread.
class AgentClient {
public:
    explicit AgentClient(const AgentOptions& o = AgentOptions());
    ~AgentClient();
    AgentClient(const AgentClient&) = delete;
    AgentClient& operator=(const AgentClient&) = delete;

    // Starts both threads: 0, or -1 when a thread cannot be made. Starting a running agent
    // does nothing and answers 0.
    int Start();
    // Ends both threads and frees binds, connections and sessions (tests; the process-wide
    // agent is never stopped).
    void Stop();
    bool Running() const { return m_running; }
    // True once the management socket listens (it is rebuilt after failures).
    bool Listening() const { return m_listening; }
    // The port the management socket listens on (-1 while it does not).
    int ManagementPort() const { return m_boundPort; }
    // True when the management socket could not be made maxStartTries times in a row: no
    // relay agent runs in this process.
    bool Unavailable() const { return m_unavailable; }
    int StartFailures() const { return m_startFailures; }
    // The proof that an answer comes from this agent: hex HMAC-SHA256 of the caller's nonce
    // under a secret made for this agent (never sent). Any thread.
    std::string Proof(const std::string& nonce) const;
    // Waits (real time) until the management socket listens; false on time-out.
    bool WaitListening(int timeoutMs) const;
    const AgentOptions& Options() const { return m_opt; }

    // --- master thread only ---
    gevent& Base() { return m_base; }
    const std::string& ClientId() const { return m_clientId; }
    int NextPort();
    void AddSession(agent_session* s) { m_sessions.push_back(s); }
    // Routes one management request; returns the whole HTTP answer. A request with a nonce
    // ("x-agent-nonce") is answered with the proof ("x-agent-proof") after the status line.
    std::string HandleRequest(const std::string& method, const std::string& url, const char* body, int bodyLen,
                              const std::string& nonce = std::string());
    void RequestRestart();
    void Notify();

private:
    void MasterThread();
    void StatusThread();
    bool InitLoop();
    void TeardownLoop();
    void StatusCheck();
    void HandleMasterIn();
    std::string CreateBind(const char* body, int len);
    std::string DestroyBind(const char* body, int len);
    std::string ListBind();
    void FreeAll();

    AgentOptions m_opt;
    gevent m_base;
    std::string m_clientId;
    std::list<agent_mgr_connection*> m_conns;
    std::list<agent_session*> m_sessions;
    std::map<std::string, agent_work_server*> m_binds;
    int m_masterFd = -1;
    AgentEvent m_masterEv;
    int m_pipe[2] = {-1, -1};
    AgentEvent m_notifyEv;
    bool m_notifyAdded = false;
    bool m_masterAdded = false;
    int m_portCounter;
    std::atomic<bool> m_stop{false};
    // Wakes the status thread at once when the agent stops.
    std::mutex m_stopLock;
    std::condition_variable m_stopWake;
    std::atomic<bool> m_restart{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_listening{false};
    std::atomic<int> m_boundPort{-1};
    std::atomic<bool> m_unavailable{false};
    std::atomic<int> m_startFailures{0};
    std::string m_secret; // made once in the constructor, read-only after
    std::thread m_master;
    std::thread m_status;
};

// The process-wide agent's options by default: 127.0.0.1:24000, a port of its own when
// another program holds that one, taken bind ports passed over.
AgentOptions agent_client_default_options();
// Sets the options of the process-wide agent; only before its first start.
void agent_client_configure(const AgentOptions& o);
// Starts the process-wide agent (once; later calls answer 0 while it runs): 0 or -1.
int agent_client_start();
// The process-wide agent, or null before agent_client_start.
AgentClient* agent_client_instance();
// Ends the process-wide agent (threads, management socket, binds); the next
// agent_client_start makes it anew. Used when the library ends (TESK_UnInit with the runtime).
void agent_client_stop();
