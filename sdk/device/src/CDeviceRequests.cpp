// Request side of the device session: entry checks, the login gate and the request table.
#include <cstring>
#include <map>
#include "base/XBasic.h"
#include "base/XLog.h"
#include "device/CDataCenter.h"
#include "device/CDeviceV2.h"
#include "device/DeviceUtil.h"
#include "device/IDeviceCloud.h"
#include "netsdk/NetSDK.h"

namespace {

struct SRequestEntry {
    CDeviceV2::RequestHandler handler;
};

// Request ids that run without a login.
const int kLoginFree[] = {2,    2001, 4003, 4007, 4008, 4034, 4041, 4044, 4048, 4065, 4079,
                          4103, 4104, 5103, 5113, 5121, 5124, 5141, 5500, 5512, 5523};

} // namespace

// Linear scan of kLoginFree. A listed id passes the gate in TeskSDK even with no login, so its
// handler must cope with m_loginHandle being 0; an unlisted id is held back there when checkLogin
// is set.
bool CDeviceV2::IsLoginFree(int id) {
    for (int x : kLoginFree)
        if (x == id) return true;
    return false;
}

// The one place where request ids meet their handlers. New requests add a line here.
const std::map<int, CDeviceV2::RequestHandler>& CDeviceV2::RequestTable() {
    // Built once, on the first call, and shared by every session afterwards. Some ids share a
    // handler (4005 and 4006, for example), and assigning an id twice would silently keep only the
    // later handler.
    static const std::map<int, CDeviceV2::RequestHandler> table = [] {
        std::map<int, CDeviceV2::RequestHandler> t;
        t[2] = &CDeviceV2::OnTickMsg;
        t[EMSG_DEV_STATUS_RESULT] = &CDeviceV2::OnStatusChange;
        t[EMSG_RECONNECT] = &CDeviceV2::OnReconnect;
        t[EMSG_LAN_CHECK] = &CDeviceV2::OnLanCheckMsg;
        t[4079] = &CDeviceV2::OnLoginQuery;
        t[4103] = &CDeviceV2::OnWakeupAnswer;
        // Unlike 4079, the ids 5139 and 5142 are not login-free: with checkLogin set and no login
        // they wait in the queue instead of being answered at once.
        t[5139] = &CDeviceV2::OnLoginStateQuery;
        t[5142] = &CDeviceV2::OnLoginStateQuery;
        // Live streams (control of a running stream), record playback and downloads.
        t[4002] = &CDeviceV2::OnRealPlayRequest;
        t[4003] = &CDeviceV2::OnStopRealPlay;
        t[4004] = &CDeviceV2::OnPauseRealPlay;
        t[5523] = &CDeviceV2::OnRealPlayStalled;
        t[5512] = &CDeviceV2::OnRealPlaySound;
        t[4005] = &CDeviceV2::OnPlayBack;
        t[4006] = &CDeviceV2::OnPlayBack;
        t[4007] = &CDeviceV2::OnStopPlayBack;
        t[4008] = &CDeviceV2::OnStopPlayBack;
        t[4020] = &CDeviceV2::OnPlayBackSource;
        t[4045] = &CDeviceV2::OnPausePlayBack;
        t[4048] = &CDeviceV2::OnSeekPercent;
        t[4050] = &CDeviceV2::OnSeekTime;
        t[4035] = &CDeviceV2::OnDownload;
        t[4036] = &CDeviceV2::OnStopDownload;
        t[4101] = &CDeviceV2::OnPictureList;
        t[4102] = &CDeviceV2::OnPictureList;
        t[5500] = &CDeviceV2::OnPlaySpeed;
        // Talk, PTZ, attributes, channel names.
        t[5111] = &CDeviceV2::OnStartTalk;
        t[5112] = &CDeviceV2::OnTalkData;
        t[5113] = &CDeviceV2::OnStopTalk;
        t[5105] = &CDeviceV2::OnPTZ;
        t[5109] = &CDeviceV2::OnGetAttr;
        t[5110] = &CDeviceV2::OnSetAttr;
        t[5100] = &CDeviceV2::OnChannelNames;
        t[5101] = &CDeviceV2::OnFindFile;
        t[5102] = &CDeviceV2::OnFindMinuteMap;
        // Configuration and device commands.
        t[5128] = &CDeviceV2::OnGetConfig;
        t[5129] = &CDeviceV2::OnSetConfig;
        t[5131] = &CDeviceV2::OnDevCmd;
        // Firmware.
        t[EMSG_DEV_VERSION_CHECK] = &CDeviceV2::OnVersionCheck;
        t[EMSG_DEV_START_UPGRADE] = &CDeviceV2::OnUpgrade;
        t[EMSG_DEV_STOP_UPGRADE] = &CDeviceV2::OnStopUpgrade;
        t[EMSG_DEV_UPGRADE_FILE_STATE] = &CDeviceV2::OnCheckUpgrade;
        // Options, pictures, sleep, data upload, thumbnails.
        t[EMSG_DEV_OPTION] = &CDeviceV2::OnOption;
        t[EMSG_DEV_SEARCH_PIC] = &CDeviceV2::OnSearchPicture;
        t[EMSG_DEV_SEARCH_PIC_STOP] = &CDeviceV2::OnSearchPictureStop;
        t[EMSG_DEV_SLEEP] = &CDeviceV2::OnSleep;
        t[EMSG_DEV_SLEEP_RESULT] = &CDeviceV2::OnSleepResult;
        t[EMSG_DEV_START_UPLOAD_DATA] = &CDeviceV2::OnStartUploadData;
        t[EMSG_DEV_STOP_UPLOAD_DATA] = &CDeviceV2::OnStopUploadData;
        t[EMSG_DEV_START_SYN_IMAGE] = &CDeviceV2::OnStartSynImage;
        t[EMSG_DEV_STOP_SYN_IMAGE] = &CDeviceV2::OnStopSynImage;
        return t;
    }();
    return table;
}

// Runs one request in a fixed order: notice a dead link, hold the request back if it needs a
// login, do a pending LAN check, then dispatch by id. The return value is 0 whether the request
// ran or was queued; results travel as messages.
int CDeviceV2::TeskSDK(XMSG* msg, int checkLogin) {
    const int id = msg->id;
    if (id != 2) XLog_Message(3, 0, "SDK_LOG", "\r\n--------------[CDeviceV2::%s:%d]----------------\r\n", DeviceId(), id);
    // A link that died under a logged-in session is noticed before the request runs.
    if (m_loginHandle && m_hNetDevice && id != 5103 && !m_activeLogin &&
        XBASIC::GetIntAttr(m_hNetDevice, MNetSDK::EATTR_LOGIN_STATE) != MNetSDK::ELOGIN_DONE) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::Check OnDevDisconnect\r\n");
        // Has to precede the login gate, which reads m_loginHandle afresh: once the handle is
        // cleared, this same request waits for a new login instead of running on the dead link.
        OnDevDisconnect(-100000);
    }
    if (checkLogin && !m_loginHandle && !IsLoginFree(id)) {
        bool wait = true;
        // Only 4002 can get past the gate without a login: when no wait is needed it goes on to
        // its handler below, while the connecting started here continues.
        if (id == 4002) {
            wait = IfNeedLoginDev_RealPlay(msg);
            XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_REAL_PLAY[bWaitForLogin:%d]\r\n", wait ? 1 : 0);
        }
        m_keepConnecting = 1;
        if (!m_tickTimer) SetTickTimer(1000);
        // Queued before the Tick below, so that whatever the tick does about the login already
        // finds the request waiting.
        if (wait) QueueWaiting(MNetSDK::ECMD_LOGIN, "", msg);
        Tick(NowSec());
        if (wait) return 0;
    }
    if (m_lanCheck && m_loginHandle && !m_activeLogin) LanCheck();
    auto& t = RequestTable();
    // An id without a table entry is left to the base class.
    auto it = t.find(id);
    if (it != t.end()) (this->*(it->second))(msg);
    else CDeviceBase::OnMsg(msg);
    return 0;
}

// ---------------------------------------------------------------- session requests

void CDeviceV2::OnTickMsg(XMSG*) { Tick(NowSec()); }

void CDeviceV2::OnStatusChange(XMSG* msg) {
    if (msg->seq == -2) m_statusCheck = 1;
    // The sign test comes first because a negative value such as -1 would pass the mask. Of the
    // positive values, 4 shares a bit with 0xE5 and ticks at once, while 2 shares none and is
    // ignored.
    if (msg->param1 > 0 && (msg->param1 & 0xE5) && !m_loginHandle) Tick(NowSec());
}

// Disconnects without testing m_loginHandle, unlike OnLinkLost, so it also takes effect when no
// login exists.
void CDeviceV2::OnReconnect(XMSG*) {
    Logout();
    OnDevDisconnect(-90000);
}

void CDeviceV2::OnLanCheckMsg(XMSG*) {
    // The flag outlives this call: if the session is not logged in or a login is running, TeskSDK
    // does the check on a later request.
    m_lanCheck = 1;
    if (m_loginHandle && !m_activeLogin) LanCheck();
}

// Login-free, so asking never starts a login; the answer is a new message to the sender with 1 or
// 0 in param1.
void CDeviceV2::OnLoginQuery(XMSG* msg) {
    XBASIC::PostNew(msg->sender, 4079, m_loginHandle ? 1 : 0, 0, 0, nullptr, nullptr, msg->seq, msg->hUser,
                    GetHandle());
}

void CDeviceV2::OnLoginStateQuery(XMSG* msg) {
    if (m_loginHandle) {
        msg->param1 = 0;
        PostToUI(msg->hUser, msg);
    } else {
        msg->param1 = m_lastLoginError;
        msg->SetStr(m_lastLoginErrorText);
        PostToUI(msg->hUser, msg);
    }
}

// Does nothing, but its table entry keeps 4103 from reaching CDeviceBase::OnMsg.
void CDeviceV2::OnWakeupAnswer(XMSG*) {}

// ---------------------------------------------------------------- answers

void CDeviceV2::AnswerInPlace(XMSG* msg, int param1) {
    // Saved first, because sender is overwritten with this session's handle before the fallback
    // below needs the requester.
    const int requester = msg->sender;
    msg->param1 = param1;
    msg->sender = GetHandle();
    if (msg->hUser != -1) {
        PostToUI(msg->hUser, msg);
    } else if (requester > 0 && requester != GetHandle()) {
        XBASIC::PostMsg(requester, XAutoRef<XMSG>(msg));
    }
}

// For requests that find no login: the text is set before AnswerInPlace posts the message.
void CDeviceV2::AnswerLoginError(XMSG* msg) {
    msg->SetStr(m_lastLoginErrorText);
    AnswerInPlace(msg, m_lastLoginError);
}
