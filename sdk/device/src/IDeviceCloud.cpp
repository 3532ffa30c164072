/*
 * Supplies the cloud interface that callers get while no other one is installed. DeviceCloud
 * returns the object set by SetDeviceCloud or else the built-in default, whose queries answer at
 * once with fixed values such as 0, -1 or an empty text. CreateCloudServer hands out an object
 * that refuses account requests instead of leaving them unanswered.
 */
#include "device/IDeviceCloud.h"
#include <atomic>
#include <cstring>
#include <string>
#include "base/CMSGObject.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "device/DeviceDefs.h"

namespace {

// The account object of cloud mode while no cloud agent is installed: every request is
// answered with a failure, so a screen never waits.
class CNoCloudServer : public XBASIC::CMSGObject {
public:
    CNoCloudServer() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* msg) override {
        if (msg->id >= 5000 && msg->id <= 5061) {
            // The reply repeats the request's id, seq and hUser, so the waiting screen can match
            // it to what it asked. Ids outside 5000 to 5061 go to the base class.
            auto a = MakeRef<XMSG>(msg->id, EE_FAILED, 0, 0, nullptr, "", nullptr, msg->seq, msg->hUser);
            a->sender = GetHandle();
            XBASIC::SendToUI(msg->hUser, a.Get());
            return 0;
        }
        return XBASIC::CMSGObject::OnMsg(msg);
    }
};

IDeviceCloud g_default;
// Atomic because it is read without a lock. It does not own the object: nothing here deletes it,
// so whoever installs one must keep it alive while it may be in use.
std::atomic<IDeviceCloud*> g_cloud{nullptr};

} // namespace

// Never null. The pointer is loaded once into a local, so a change between the test and the return
// cannot turn the result into null.
IDeviceCloud* DeviceCloud() {
    IDeviceCloud* c = g_cloud.load();
    return c ? c : &g_default;
}

// Passing null brings the default back.
void SetDeviceCloud(IDeviceCloud* cloud) { g_cloud = cloud; }

int IDeviceCloud::GetStatusMask(const char*) { return 0; }
int IDeviceCloud::GetStatus(const char*, int) { return 0; }
std::string IDeviceCloud::GetServerInfo(const char*, int* port, int) {
    if (port) *port = 0;
    return "";
}
int IDeviceCloud::GetRPSDevicePort(const char*) { return -1; }

// Posts one result with value 0 for each non-empty id of the ';' list, so "a;;b" gives two
// messages. At most the first 256 parts are looked at, and a null list posts nothing.
int IDeviceCloud::CheckDevStatus(const char* ids, int hTarget, int hUser, int, int seq, int) {
    if (!ids) return 0;
    OS::StrArray parts(ids, ";");
    for (int i = 0; i < parts.GetCount() && i < 256; i++) {
        const char* id = parts.GetAt(i);
        if (!id || !*id) continue;
        XBASIC::PostNew(hTarget, EMSG_DEV_STATUS_RESULT, 0, 0, 0, id, nullptr, seq, hUser);
    }
    return 0;
}

void IDeviceCloud::PrintStatus(const char*) {}
int IDeviceCloud::GetDSSStatus(const char*) { return 0; }
int IDeviceCloud::GetDSSStreamLevel(const char*, int, int) { return -1; }
// Hands the asked index back unchanged, where the neighbouring queries give -1.
int IDeviceCloud::GetDSSLevelStream(const char*, int, int index) { return index; }
int IDeviceCloud::GetDSSChnState(const char*, int, int) { return -1; }
void IDeviceCloud::ClearStatus() {}
std::string IDeviceCloud::GetAuthCode(const char*, int, bool) { return ""; }
std::string IDeviceCloud::GetOrApplyAuthCode(const char*, int) { return ""; }
void IDeviceCloud::GetDevsAuthCode(const std::vector<std::string>&) {}
void IDeviceCloud::ClearAuthCodes() {}
void IDeviceCloud::SetUserInfo(const char*, const char*, int, const char*, int) {}
void IDeviceCloud::StartDNSQuery(const char*) {}
void IDeviceCloud::DssPreOpenHls(const char*, int, int) {}

// Only the handle leaves this function; no pointer to the new object is kept here.
int IDeviceCloud::CreateCloudServer(const char*, int) {
    auto* s = new CNoCloudServer();
    return s->GetHandle();
}

int IDeviceCloud::CreateUpgradeObject(const char*) { return -1; }
void IDeviceCloud::SetSleeping(const char*) {}
int IDeviceCloud::AlarmPushHandle() { return 0; }
void IDeviceCloud::OnDeviceAdded(const char*) {}
