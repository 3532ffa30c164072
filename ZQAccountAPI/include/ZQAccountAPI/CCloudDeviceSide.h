#pragma once
// The cloud side as the device layer sees it (IDeviceCloud): device status from the status
// checker, authorisation codes from the account API client, the cloud-media DNS warm-up.
#include "device/IDeviceCloud.h"

namespace ZQAccountAPI {

class CCloudDeviceSide : public IDeviceCloud {
public:
    int GetStatusMask(const char* devId) override;
    int GetStatus(const char* devId, int kind) override;
    std::string GetServerInfo(const char* devId, int* port, int kind) override;
    int GetRPSDevicePort(const char* devId) override;
    int CheckDevStatus(const char* ids, int hTarget, int hUser, int windowSec, int seq, int kindMask) override;
    void PrintStatus(const char* devId) override;
    int GetDSSStatus(const char* devId) override;
    int GetDSSStreamLevel(const char* devId, int channel, int index) override;
    int GetDSSLevelStream(const char* devId, int channel, int index) override;
    int GetDSSChnState(const char* devId, int channel, int stream) override;
    void ClearStatus() override;
    std::string GetAuthCode(const char* devId, int kind, bool cacheOnly) override;
    std::string GetOrApplyAuthCode(const char* devId, int kind) override;
    void GetDevsAuthCode(const std::vector<std::string>& serials) override;
    void ClearAuthCodes() override;
    void SetUserInfo(const char* user, const char* password, int userId, const char* host, int port) override;
    void StartDNSQuery(const char* serials) override;
    int CreateUpgradeObject(const char* folder) override;
    void DssPreOpenHls(const char* devId, int channel, int stream) override;
    // The cloud-mode account object (TESKSDK_LIB::CServer).
    int CreateCloudServer(const char* serverList, int port) override;
    void OnDeviceAdded(const char* devId) override;
};

// Installs one process-wide CCloudDeviceSide with SetDeviceCloud.
void InstallCloudDeviceSide();

}  // namespace ZQAccountAPI
