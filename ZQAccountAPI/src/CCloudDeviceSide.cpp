/*
 * Connects the device and network layers to the cloud: calls made on CCloudDeviceSide are passed
 * to the status checker, the account API, the DNS query and the media functions. The methods here
 * keep no state of their own; it lives in the singletons they call. InstallCloudDeviceSide
 * registers one such object together with a table of DSS functions, and has to run before the
 * lower layers can use either.
 */
#include "ZQAccountAPI/CCloudDeviceSide.h"
#include "ZQAccountAPI/CServer.h"

#include "ZQAccountAPI/CDevStatusChecker.h"
#include "ZQAccountAPI/CDevUpgradeFileV2.h"
#include "ZQAccountAPI/CMediaDss.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "ZQAccountAPI/IZQCloud.h"
#include "cloud/CAppConfig.h"
#include "cloud/CCloudSettings.h"
#include "netsdk/DssApi.h"
#include "base/XWorkers.h"
#include "ZQAccountAPI/ZQUtil.h"

#include <algorithm>
#include <cstring>

namespace ZQAccountAPI {

int CCloudDeviceSide::GetStatusMask(const char* devId) { return CDevStatusChecker::Instance()->GetStatusMask(devId); }

int CCloudDeviceSide::GetStatus(const char* devId, int kind) {
    return CDevStatusChecker::Instance()->GetStatus(devId, kind);
}

// The checker takes the port by reference, so a local stands in when the caller passes null. For
// an unknown device the text is empty and the caller's port keeps its value.
std::string CCloudDeviceSide::GetServerInfo(const char* devId, int* port, int kind) {
    int p = port ? *port : 0;
    SZString s = CDevStatusChecker::Instance()->GetServerInfo(devId, p, kind);
    if (port) *port = p;
    return s.c_str();
}

int CCloudDeviceSide::GetRPSDevicePort(const char* devId) {
    return CDevStatusChecker::Instance()->GetRPSDevicePort(devId);
}

int CCloudDeviceSide::CheckDevStatus(const char* ids, int hTarget, int hUser, int windowSec, int seq, int kindMask) {
    return CDevStatusChecker::Instance()->CheckDevStatus(ids, hTarget, hUser, windowSec, seq, kindMask);
}

void CCloudDeviceSide::PrintStatus(const char* devId) { CDevStatusChecker::Instance()->PrintStatus(devId); }

int CCloudDeviceSide::GetDSSStatus(const char* devId) { return CDevStatusChecker::Instance()->GetDSSStatus(devId); }

int CCloudDeviceSide::GetDSSStreamLevel(const char* devId, int channel, int index) {
    return CDevStatusChecker::Instance()->GetDSSStreamLevel(devId, channel, index);
}

int CCloudDeviceSide::GetDSSLevelStream(const char* devId, int channel, int index) {
    return CDevStatusChecker::Instance()->GetDSSLevelStream(devId, channel, index);
}

int CCloudDeviceSide::GetDSSChnState(const char* devId, int channel, int stream) {
    return CDevStatusChecker::Instance()->GetDSSChnState(devId, channel, stream);
}

void CCloudDeviceSide::ClearStatus() { CDevStatusChecker::Instance()->ClearAll(); }

// The account API's result is a temporary; its text is copied into the returned std::string before
// the temporary ends.
std::string CCloudDeviceSide::GetAuthCode(const char* devId, int kind, bool cacheOnly) {
    return IZQAccount::Instance()->GetAuthCode(devId, kind, cacheOnly ? 1 : 0).c_str();
}

std::string CCloudDeviceSide::GetOrApplyAuthCode(const char* devId, int kind) {
    return IZQAccount::Instance()->GetOrApplyAuthCode(devId, kind).c_str();
}

void CCloudDeviceSide::GetDevsAuthCode(const std::vector<std::string>& serials) {
    IZQAccount::Instance()->GetDevsAuthCode(serials);
}

void CCloudDeviceSide::ClearAuthCodes() { IZQAccount::Instance()->ClearAuthCodes(); }

void CCloudDeviceSide::SetUserInfo(const char* user, const char* password, int userId, const char* host, int port) {
    IZQAccount::Instance()->SetUserInfo(user, password, std::to_string(userId).c_str(), host, port);
}

// GetServer fills in host and port for the CFG_SERVER entry; the Host.PubConfig setting and port
// 8086 are passed along as the fallback. The query then receives that server together with the DSS
// domain.
void CCloudDeviceSide::StartDNSQuery(const char* serials) {
    CCloudSettings& s = CCloudSettings::Instance();
    SZString host;
    int port = 0;
    std::string def = s.Get("Host.PubConfig", "127.0.0.1");
    TESKSDK_LIB::CAppConfig::Instance()->GetServer("CFG_SERVER", host, port, def.c_str(), 8086);
    std::string domain = s.Get("Cloud.DssDomain", "127.0.0.1");
    ZQCloudAPI::IZQCloud::Instance()->StartDNSQuery(domain.c_str(), serials, host.c_str(), port, "", 8000);
}

// Returns only the handle and keeps no pointer, so the caller must hold on to the handle to reach
// the object or end it. A null or empty folder gives -1 and creates nothing.
int CCloudDeviceSide::CreateUpgradeObject(const char* folder) {
    if (!folder || !*folder) return -1;
    return (new CDevUpgradeFileV2(folder))->GetHandle();
}

void CCloudDeviceSide::DssPreOpenHls(const char* devId, int channel, int stream) {
    ZQCloudAPI::DSS_PreOpenHls(devId, channel, stream);
}

int CCloudDeviceSide::CreateCloudServer(const char* serverList, int port) {
    return (new TESKSDK_LIB::CServer(serverList, port))->GetHandle();
}

// Old codes are removed before the new request, so that it cannot be met with a code kept from
// before the device was added. The id is copied into the worker's closure, because devId need not
// outlive this call.
void CCloudDeviceSide::OnDeviceAdded(const char* devId) {
    if (!devId) return;
    IZQAccount::Instance()->RemoveAuthCodes(devId);
    // The account API's lock is held across its exchanges: never on the caller's worker.
    XBASIC::StartWorker([id = std::string(devId)] { IZQAccount::Instance()->GetOrApplyAuthCode(id.c_str(), AUTH_DSS); });
}

namespace {

// The network layer's cloud-media channel drives playbacks through these.
int DssStart(int hParent, const MNetSDK::SDssStartParam* in) {
    if (!in) return -1;
    // Works on a copy, since the input is const, and closes its three text arrays with a zero in
    // case they were filled to the last byte.
    ZQCloudAPI::SMediaDssStart r = *in;
    r.hlsDomain[sizeof r.hlsDomain - 1] = 0;
    r.serial[sizeof r.serial - 1] = 0;
    r.authCode[sizeof r.authCode - 1] = 0;
    return ZQCloudAPI::MediaDss_Start(hParent, &r);
}

void DssHlsService(char* host, int size, int* port) {
    CCloudSettings& s = CCloudSettings::Instance();
    std::string h = s.Get("Cloud.DssDomain", "127.0.0.1");
    if (host && size > 0) {
        std::memset(host, 0, (size_t)size);
        std::memcpy(host, h.data(), std::min(h.size(), (size_t)size - 1));
    }
    if (port) *port = ZQCloudAPI::DssHlsPort();
}

}  // namespace

// The object and the table are static because only their addresses are handed over, and these must
// stay valid after the return. A second call registers the same two again.
void InstallCloudDeviceSide() {
    static CCloudDeviceSide side;
    SetDeviceCloud(&side);
    static const MNetSDK::SDssApi dss = {DssStart, ZQCloudAPI::MediaDss_Stop, ZQCloudAPI::MediaDss_Pause,
                                         ZQCloudAPI::MediaDss_Control, DssHlsService};
    MNetSDK::SetDssApi(&dss);
}

}  // namespace ZQAccountAPI
