/*
 * Turns plain serial, port and service arguments into the agent's request structures and passes
 * them to the CDeviceAgent singleton. That singleton installs this object as the process binder
 * when it is created. CreateBind blocks through the retries and can take several seconds, while
 * DestroyBind returns no result.
 */
#include "agent/CDeviceAgentBinder.h"
#include <cstdio>
#include "agent/CDeviceAgent.h"
#include "device/DeviceDefs.h"

CDeviceAgentBinder* CDeviceAgentBinder::Get() {
    // Never deleted, so the pointer stays valid and ReleaseInstance can compare against it.
    static CDeviceAgentBinder* b = new CDeviceAgentBinder();
    return b;
}

int CDeviceAgentBinder::CreateBind(const char* serial, int devicePort, const char* server, int serverPort,
                                   const char* authCode, const char* service, int* localPort) {
    SAgentBindParam p{};
    // snprintf cuts text that is too long and still ends it with NUL.
    snprintf(p.dest_uuid, sizeof p.dest_uuid, "%s", serial ? serial : "");
    p.dest_port = devicePort;
    snprintf(p.tcp_access_ip, sizeof p.tcp_access_ip, "%s", server ? server : "");
    p.tcp_access_port = serverPort;
    snprintf(p.authcode, sizeof p.authcode, "%s", authCode ? authCode : "");
    snprintf(p.service_type, sizeof p.service_type, "%s", service ? service : "");
    int port = -1;
    int r = CDeviceAgent::Instance()->CreateBindRetry(&p, &port);
    // Written on failure too, so the caller may see -1 here.
    if (localPort) *localPort = port;
    // No agent of this process can run (or none of ours answers): the caller tells the user.
    if (r == -4) return EE_NO_RELAY_AGENT;
    // A bind without a usable port is a failed bind.
    return r == 0 && port > 0 ? 0 : -1;
}

void CDeviceAgentBinder::DestroyBind(const char* serial, int devicePort, const char* service) {
    SAgentUnbindParam u{};
    snprintf(u.dest_uuid, sizeof u.dest_uuid, "%s", serial ? serial : "");
    u.dest_port = devicePort;
    snprintf(u.service_type, sizeof u.service_type, "%s", service ? service : "");
    CDeviceAgent::Instance()->DestroyBind(&u);
}
