#pragma once
#include <cstdint>
#include "base/SZString.h"

class AgentClient;

// A bind request filled by a device session.
struct SAgentBindParam {
    char dest_uuid[64];      // the device's serial number
    int32_t dest_port;       // the device's port behind the relay server
    char tcp_access_ip[64];  // the access server's address
    int32_t tcp_access_port;
    char authcode[64];       // the device's relay authorisation code
    char service_type[64];   // "RpsCmd", "RpsAV" or "RpsVoIP"
    int32_t reserved;
};

struct SAgentUnbindParam {
    char dest_uuid[64];
    int32_t dest_port;
    char service_type[64];
};

// Client of the relay-proxy agent's local management port: starts the agent, creates and
// destroys binds. One instance per process; the requests block the calling thread.
class CDeviceAgent {
public:
    static CDeviceAgent* Instance();
    static void ReleaseInstance();

    // 0 (port out = "local_port", -1 when absent), -1 the agent cannot be started (no relay
    // agent can run in this process), -2 the exchange failed or the answer was empty, -3 the
    // answer is not JSON, -4 the answer is not from this process's agent.
    int CreateBind(const SAgentBindParam* req, int* localPort, int timeoutMs);
    // CreateBind with 400 ms tries for up to 4000 ms: 0 or -1; -4 at once when no relay agent
    // of this process can run or answers.
    int CreateBindRetry(const SAgentBindParam* req, int* localPort);
    // The exchange's result (0 on success), or -1 when the agent cannot be started.
    int DestroyBind(const SAgentUnbindParam* req);
    // POST "/<command>" with a JSON text: 0 with the answer's body, or the exchange's code.
    int ControlByHttp(const char* command, const char* json, SZString* answer, int timeoutMs);

    static SZString ServiceTypeName(int kind);

    // Where new instances find the agent (default 127.0.0.1:24000). At the default, with the
    // default starter, requests go to this process's own agent wherever it listens, and an
    // answer counts only with that agent's proof of the request's nonce; any other program
    // on port 24000 is never asked.
    static void SetAgentAddress(const char* host, int port);
    // The function that starts the agent (default agent_client_start); tests replace it.
    typedef int (*StartFn)();
    static void SetAgentStarter(StartFn fn);
    // Ends the relay-proxy agent itself (when the library ends); the next Instance starts it.
    static void StopAgent();
    static bool AgentStarted();

private:
    CDeviceAgent();
    bool EnsureStarted();
    // The process's own agent when requests go to it, else null (an address set by a caller).
    static AgentClient* OwnAgent();

    SZString m_host;
    int m_port;
};
