#pragma once
#include <string>
#include <vector>

// What the device manager and the sessions ask of the cloud side: device status, account
// authorisation codes, the cloud account object and the firmware-upgrade object. The cloud
// agents install their implementation with SetDeviceCloud; until then the default answers
// as a cloud side without network would: no status (mask 0, reported as such), no codes,
// an account object that refuses every request, no upgrade object.
class IDeviceCloud {
public:
    virtual ~IDeviceCloud() {}

    // Device status (bit i of the mask: kind i online or sleeping; kinds P2P, TPS_V0, TPS,
    // DSS, CSS, P2P_V0, IP, RPS, IDR).
    virtual int GetStatusMask(const char* devId);
    virtual int GetStatus(const char* devId, int kind);
    virtual std::string GetServerInfo(const char* devId, int* port, int kind);
    virtual int GetRPSDevicePort(const char* devId);
    // Starts status queries; each device's mask reaches hTarget as 4044 {str id, param1
    // mask, hUser, seq}. The default answers every id with mask 0 at once.
    virtual int CheckDevStatus(const char* ids, int hTarget, int hUser, int timeoutMs, int seq, int kindMask);
    virtual void PrintStatus(const char* devId);
    // Cloud media (DSS): status (1 online, 2 sleeping, <= 0 none), usable stream levels.
    virtual int GetDSSStatus(const char* devId);
    virtual int GetDSSStreamLevel(const char* devId, int channel, int index);
    virtual int GetDSSLevelStream(const char* devId, int channel, int index);
    virtual int GetDSSChnState(const char* devId, int channel, int stream);
    virtual void ClearStatus();
    // The device went to sleep at the client's request (its wake-up status becomes sleeping).
    virtual void SetSleeping(const char* devId);

    // Account API.
    virtual std::string GetAuthCode(const char* devId, int kind, bool cacheOnly);
    virtual std::string GetOrApplyAuthCode(const char* devId, int kind);
    virtual void GetDevsAuthCode(const std::vector<std::string>& serials);
    virtual void ClearAuthCodes();
    virtual void SetUserInfo(const char* user, const char* password, int userId, const char* host, int port);

    // Cloud media preparation.
    virtual void StartDNSQuery(const char* serials);
    virtual void DssPreOpenHls(const char* devId, int channel, int stream);

    // The cloud account object of cloud mode (a message object answering 5000 to 5061);
    // returns its handle.
    virtual int CreateCloudServer(const char* serverList, int port);
    // The firmware-upgrade object for a folder; handle, or -1 for none.
    virtual int CreateUpgradeObject(const char* folder);
    // Handle of the alarm-push client (0 for none).
    virtual int AlarmPushHandle();
    // A serial-number device was added to an account: its cached codes are dropped and its
    // DSS code asked for on a thread of its own.
    virtual void OnDeviceAdded(const char* devId);
};

// The installed cloud side (never null). The caller keeps ownership; null restores the default.
IDeviceCloud* DeviceCloud();
void SetDeviceCloud(IDeviceCloud* cloud);
