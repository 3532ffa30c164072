#pragma once
#include "device/IAgentBinder.h"

// The device sessions' way to the relay-proxy agent: binds through CDeviceAgent. Installed by
// CDeviceAgent::Instance and removed by CDeviceAgent::ReleaseInstance.
class CDeviceAgentBinder : public IAgentBinder {
public:
    int CreateBind(const char* serial, int devicePort, const char* server, int serverPort, const char* authCode,
                   const char* service, int* localPort) override;
    void DestroyBind(const char* serial, int devicePort, const char* service) override;
    static CDeviceAgentBinder* Get();
};
