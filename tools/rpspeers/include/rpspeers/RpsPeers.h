#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rpspeers {

// What the access server and the relay server do; change it any time with Update().
struct Behaviour {
    // Access answer.
    int accessHttpStatus = 200;
    std::string accessMessageType = "MSG_CLI_NEED_CON_RSP";
    std::string accessErrorNum = "200";
    bool accessSilent = false;      // read the request, never answer
    std::string relayIpOverride;    // answer this relay address instead of our own
    int relayPortOverride = 0;
    // Relay server.
    std::string relayErrorNum = "200";
    std::string relayGreeting;      // bytes sent in the same segment right after the reply
    bool relaySilent = false;       // read the handshake, never answer
    std::string requiredAuthCode;   // non-empty: a handshake with another code is refused
    // Where relayed connections go: 127.0.0.1 and the access request's DestPort; "echo" when
    // the port is 0 or no access request named the session.
    bool echo = false;
};

struct AccessRequest {
    std::string version, messageType, authcode, serial, clientToken, destPort, serviceType, sessionId;
    std::string host;               // the request's Host header
    std::string method, url;
};

struct Handshake {
    std::string authCode, destUuid, srcUuid, sessionId;
    bool markerAfterLineFeed = false; // the JSON line ended with "\n" right before "XXEE"
};

struct Counters {
    int accessConnections = 0;
    int accessRequests = 0;
    int relayConnections = 0;
    int handshakes = 0;
    int relayedSessions = 0; // handshakes answered "200"
    long long bytesToDevice = 0;
    long long bytesFromDevice = 0;
};

// An access server and a relay server on loopback, written apart from the agent's code: the
// access server answers the "AgentProtocol" request with the relay's address, the relay
// server checks the handshake and then joins the connection to the device port that the
// access request named (or echoes).
class RpsPeers {
public:
    RpsPeers();
    ~RpsPeers();
    int Start();   // 0, or -1 when a port cannot be opened
    void Stop();
    int AccessPort() const { return m_accessPort; }
    int RelayPort() const { return m_relayPort; }

    void Update(const std::function<void(Behaviour&)>& fn);
    Counters Get() const;
    std::vector<AccessRequest> AccessRequests() const;
    std::vector<Handshake> Handshakes() const;
    // Waits (real time) until pred holds; false after timeoutMs, raised under sanitizers and in CI
    // (XsDeadline.h).
    bool WaitFor(const std::function<bool(const Counters&)>& pred, int timeoutMs = 5000) const;

private:
    void AcceptLoop(int listenFd, bool access);
    void ServeAccess(int fd);
    void ServeRelay(int fd);
    void Pump(int a, int b);

    mutable std::mutex m_mu;
    mutable std::condition_variable m_cv;
    Behaviour m_b;
    Counters m_c;
    std::vector<AccessRequest> m_access;
    std::vector<Handshake> m_handshakes;
    std::map<std::string, int> m_sessionPort; // session id -> device port
    std::atomic<bool> m_stop{false};
    int m_accessFd = -1, m_relayFd = -1;
    int m_accessPort = 0, m_relayPort = 0;
    std::vector<std::thread> m_threads;
};

} // namespace rpspeers
