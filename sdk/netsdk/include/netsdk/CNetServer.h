#pragma once
#include <string>
#include "base/CMSGObject.h"
#include "base/XThread.h"
#include "netsdk/NetDefs.h"

namespace MNetSDK {

// Where the P2P server start looks: the default service domain (for which the directory
// servers are asked first), two directory servers and the DNS fallback. Settings; the
// defaults point at loopback.
struct SP2PServerSettings {
    std::string defaultDomain = "p2p.service.local";
    std::string directoryA = "127.0.0.1";
    std::string directoryB = "127.0.0.1";
    std::string dnsFallback = "127.0.0.1";
    int directoryPort = 7999;
    int retryFirstMs = 500;
    int retryMs = 1000;
    int startPauseMs = 400;
    // How long one directory question waits for its answer.
    int directoryWaitMs = 3000;
    // Off: the P2P start fails at once without touching the NAT library (tests that must not
    // start it against the network).
    bool natEnabled = true;
};
void SetP2PServerSettings(const SP2PServerSettings& s);
SP2PServerSettings GetP2PServerSettings();

// A server behind the links that reach devices by serial number. A process-wide singleton
// per kind: 0 P2P, 1 transport relay.
class CNetServer : public XBASIC::CMSGObject {
public:
    CNetServer();
    ~CNetServer() override;
    int OnMsg(XMSG* msg) override;

    // The run unit's own starts stay callable beside the server's.
    using XBASIC::CMSGObject::Start;
    // Above 0 when the server is usable.
    virtual int Start(const char* host, int port, int clientKind, const char* ownId) = 0;
    // 0 when the answers come later.
    virtual int QueryDevState(int hResult, XData* request, int timeoutMs) = 0;

    bool Started() const { return m_started; }
    static int GetServerOfKind(int kind);
    static void ReleaseServerOfKind(int kind);
    // On: a P2P start under way stops at its next step and waits end at once; off when a new
    // P2P server object is made.
    static void AbortStarts(bool on);
    static bool StartsAborted();
    // A copy of the block of the last start request of a kind; false when none.
    static bool GetServerParam(int kind, SNetServerParam* out);

protected:
    void KeepParam(int kind, const SNetServerParam& p);
    virtual int Kind() const = 0;

    XBASIC::XThread m_thread;
    SNetServerParam m_param;
    int m_attempt = 1;
    bool m_started = false;
};

class CNetServerP2P : public CNetServer {
public:
    CNetServerP2P();
    static int Instance();
    int Start(const char* host, int port, int clientKind, const char* ownId) override;
    int QueryDevState(int hResult, XData* request, int timeoutMs) override;
    static bool IsNatReady();
    static int OnUuidState(const char* uuid, int state, int hResult);

protected:
    int Kind() const override { return 0; }
};

class CNetServerTransport : public CNetServer {
public:
    CNetServerTransport();
    static int Instance();
    int Start(const char*, int, int, const char*) override { return 1; }
    int QueryDevState(int, XData*, int) override { return 0; }

protected:
    int Kind() const override { return 1; }
};

// Asks a directory server (UDP, the directory port) which P2P server to use: 1 with the
// address text in out (at most 20 characters), -1 on time-out, error, another code, or a
// reply from another address.
int P2PDirectoryQuery(const char* directory, const char* queryId, char* out, int outSize, int port = 7999,
                      int waitMs = 3000);

} // namespace MNetSDK
