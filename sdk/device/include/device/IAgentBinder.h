#pragma once

// The relay-agent binding client as the session uses it: a bind gives a local TCP port on
// 127.0.0.1 that reaches one service of a device behind an RPS relay. The relay-agent
// client installs itself with SetAgentBinder; without one every bind fails and the link
// choice falls through to the cloud status.
class IAgentBinder {
public:
    virtual ~IAgentBinder() {}
    // 0 with *localPort set, or a negative code (may take up to about 4 s).
    virtual int CreateBind(const char* serial, int devicePort, const char* server, int serverPort,
                           const char* authCode, const char* service, int* localPort) = 0;
    virtual void DestroyBind(const char* serial, int devicePort, const char* service) = 0;
};

IAgentBinder* AgentBinder();
void SetAgentBinder(IAgentBinder* binder);
