// Live streams and the wake-up server client of the device session.
#include <cstring>
#include "base/XBasic.h"
#include "base/XLog.h"
#include "device/CDeviceV2.h"
#include "device/IDeviceCloud.h"

bool CDeviceV2::IfNeedLoginDev_RealPlay(XMSG*) { return !m_loginHandle; }

void CDeviceV2::OnUserMsg(XMSG* msg, XMSG*) { TeskSDK(msg, 0); }

int CDeviceV2::SendMsgToWakeupServer(int, int, const char* serial, int, const char*, int, int) {
    std::string code = DeviceCloud()->GetOrApplyAuthCode(serial, 7);
    if (code.empty()) return -201121;
    return -201121;
}
