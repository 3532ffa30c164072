// Reply side of the device session: answers and events of the network device (11000 to
// 11027) and the device-command replies by the pending request they answer.
#include <cstring>
#include <map>
#include "base/XBasic.h"
#include "base/XLog.h"
#include "device/CDataCenter.h"
#include "device/CDeviceV2.h"
#include "device/DeviceUtil.h"
#include "netsdk/NetSDK.h"

// Device-command replies by the RequestId of their pending entry. New commands add a line.
const std::map<int, CDeviceV2::CmdReplyHandler>& CDeviceV2::CmdReplyTable() {
    static const std::map<int, CDeviceV2::CmdReplyHandler> table = [] {
        std::map<int, CDeviceV2::CmdReplyHandler> t;
        return t;
    }();
    return table;
}

int CDeviceV2::OnReply(XMSG* msg) {
    switch (msg->id) {
    case MNetSDK::ECMD_LOGIN: OnDevLoginReslt(msg); break;
    case MNetSDK::ECMD_DEV_PTL: OnDevPtlReply(msg); break;
    case MNetSDK::ECMD_LINK_LOST: OnLinkLost(msg); break;
    default: break;
    }
    return 0;
}

void CDeviceV2::OnLinkLost(XMSG*) {
    if (m_loginHandle) OnDevDisconnect(-99993);
}

void CDeviceV2::OnDevPtlReply(XMSG* reply) {
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::ON ECMD_DEV_PTL PTLID=%d, result=%d\n", reply->param2, reply->param1);
    OnDevicePTL(reply);
    SPendingRequest* e = FindPending(reply->param3);
    if (!e) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::Cmd Not Found Seq[%d] ptlid[%d] name[%s]!!!\n", reply->param3,
                     reply->param2, reply->str);
        ReplayWaiting(MNetSDK::ECMD_DEV_PTL, reply->str, reply);
        return;
    }
    auto& t = CmdReplyTable();
    auto it = t.find(e->RequestId);
    if (it == t.end()) {
        // The session's own SystemInfo read and commands nobody waits for end here.
        RemovePending(reply->param3);
        ReplayWaiting(MNetSDK::ECMD_DEV_PTL, reply->str, reply);
        return;
    }
    (this->*(it->second))(reply, *e);
}
