#include "device/CDeviceV2.h"
#include "device/CDeviceSettings.h"
#include "device/CSynDevRecImage.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cjson/cJSON.h>
#include "base/CXJson.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "device/CDataCenter.h"
#include "device/CDeviceConfig.h"
#include "device/CJSONDB.h"
#include "device/DevIdUtil.h"
#include "device/DeviceUtil.h"
#include "device/IAgentBinder.h"
#include "device/IDeviceCloud.h"
#include "device/LanSearch.h"
#include "device/ReplyRule.h"
#include "netsdk/NetIPProtocol.h"
#include "netsdk/NetSDK.h"

using XBASIC::CXJson;

namespace {
std::atomic<IAgentBinder*> g_binder{nullptr};

// A kept answer's "Ret" says the device's success (100), as the one reader reads it.
bool RetIsOk(const char* text) {
    cJSON* root = text ? cJSON_Parse(text) : nullptr;
    int ret = 0;
    const bool ok = MNetSDK::ReadRet(root, &ret) && ret == 100;
    if (root) cJSON_Delete(root);
    return ok;
}
const char* const kServices[3] = {"RpsCmd", "RpsAV", "RpsVoIP"};
} // namespace

IAgentBinder* AgentBinder() { return g_binder.load(); }
void SetAgentBinder(IAgentBinder* b) { g_binder = b; }

const char* ClientKindText(int appType) {
    switch (appType) {
    case 0: return "QENTO-Web";
    case 1: return "";
    case 2: return "QENTO-Upgrade";
    case 3: return "H264_DVR_LOGIN_TYPE_PCCLIENT";
    case 5: return "QENTO-Ostrabelin";
    case 6: return "QENTO-Vantor";
    case 7: return "QENTO-Brisola";
    default: return "QENTO-Mobile";
    }
}

bool CDeviceV2::SearchDevices(char* buf, int size, int* outLen, int windowMs) {
    return LanSearch::SearchDevices(buf, size, outLen, windowMs);
}

// ---------------------------------------------------------------- life cycle

CDeviceV2::CDeviceV2(const char* devId, int mainObject)
    : CDeviceBase(devId), m_sysInfo(nullptr, "SystemInfo"), m_mainObject(mainObject) {
    std::memset(&m_loginRecord, 0, sizeof(m_loginRecord));
    std::memset(&m_connectInfo, 0, sizeof(m_connectInfo));
    StoreStrAttr(ATTR_DEVICE_ID, devId ? devId : "");
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::New CDeviceV2[%s]\n", devId ? devId : "");
    SetTickTimer(1000);
    m_sysInfoRefresh = 1;
    CDataCenter* dc = CDataCenter::Instance();
    for (const char* name : {"SystemInfo", "SystemFunction"}) {
        SZString text;
        if (!dc || dc->ReadCfgFile(DeviceId(), name, &text) <= 0 || text.Empty()) continue;
        // A kept answer is taken only as the rule would take it fresh: a file spoiled on the
        // disk (or kept by a version that took more) is forgotten, and the device asked again.
        if (ReplyRule::Check(Asked(ReplyRule::ERequest::ConfigRead, name), text.c_str(), text.Length()) == 0 &&
            RetIsOk(text.c_str()))
            m_jsonCache[name] = text.c_str();
        else
            dc->RemoveCfgFile(DeviceId(), name);
    }
    const std::string info = CachedJson("SystemInfo");
    m_sysInfo.Parse(info.empty() ? kSystemInfoDefaultJson : info.c_str());
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::%s----%s\r\n", m_sysInfo.HardWare.Value(),
                 m_sysInfo.SoftWareVersion.Value());
    const std::string func = CachedJson("SystemFunction");
    if (!func.empty()) ParseSystemFunction(func.c_str());
}

CDeviceV2::~CDeviceV2() {
    if (m_handle != -1) {
        XBASIC::FreeHandle(m_handle);
        m_handle = -1;
    }
    Stop();
    if (m_tickTimer) XBASIC::KillRepeatTimer(m_tickTimer);
    for (auto& rp : m_realPlays) {
        auto* p = new MNetSDK::SNetMediaControlParam();
        p->MediaType = rp.second.mediaType;
        p->Control = MNetSDK::EMCTRL_STOP;
        p->Channel = rp.second.channel;
        MNetSDK::PostMsgObj(m_hNetDevice, -1, MNetSDK::ECMD_MEDIA_CONTROL, 0, m_timeout2, nullptr, p, 0);
    }
    for (auto& pb : m_playbackEntries) {
        auto* p = new MNetSDK::SNetMediaControlParam();
        p->MediaType = MNetSDK::EMEDIA_PLAYBACK;
        p->Control = MNetSDK::EMCTRL_STOP;
        p->Channel = pb.second.channel;
        MNetSDK::PostMsgObj(m_hNetDevice, -1, MNetSDK::ECMD_MEDIA_CONTROL, 0, m_timeout2, nullptr, p, 0);
    }
    if (m_loginHandle) {
        Logout();
        for (auto& pb : m_playbackEntries) XBASIC::PostNew(pb.second.notified, 5513);
        for (auto& d : m_downloads) XBASIC::PostNew((int)d.first, 4019);
    }
    m_realPlays.clear();
    m_playbackEntries.clear();
    m_downloads.clear();
    m_downloadChannels.clear();
    if (m_hNetDevice) MNetSDK::DestroyObject(m_hNetDevice);
    if (m_sysFuncRoot) cJSON_Delete(m_sysFuncRoot);
    m_waiting.clear();
    m_pending.clear();
    ClearPictureQueue();
    delete m_synImage;
    m_synImage = nullptr;
    ReleaseAgentBinds();
}

const char* CDeviceV2::DeviceId() {
    if (m_devId.Empty()) m_devId = CMSGObject::GetStrAttr(ATTR_DEVICE_ID);
    return m_devId.c_str();
}

int64_t CDeviceV2::NowSec() const { return (int64_t)(XBASIC::MonoMs() / 1000); }

std::string CDeviceV2::CachedJson(const char* name) const {
    auto it = m_jsonCache.find(name ? name : "");
    return it == m_jsonCache.end() ? std::string() : it->second;
}

int CDeviceV2::OnMsg(XMSG* msg) {
    if (msg->id >= 11000 && msg->id <= 11027) return OnReply(msg);
    TeskSDK(msg, 1);
    return 0;
}

int CDeviceV2::GetAttr(int attr, void* inout) {
    if (attr == 100) {
        if (!m_sysFuncItem) return -11306;
        return CXJson::GetIntByPath(m_sysFuncItem, (const char*)inout, 0);
    }
    return CDeviceBase::GetAttr(attr, inout);
}

bool CDeviceV2::ParseSystemFunction(const char* text) {
    if (m_sysFuncRoot) cJSON_Delete(m_sysFuncRoot);
    m_sysFuncRoot = nullptr;
    m_sysFuncItem = nullptr;
    cJSON* root = text ? cJSON_Parse(text) : nullptr;
    cJSON* item = root ? cJSON_GetObjectItem(root, "SystemFunction") : nullptr;
    if (!item) {
        if (root) cJSON_Delete(root);
        return false;
    }
    m_sysFuncRoot = root;
    m_sysFuncItem = item;
    return true;
}

void CDeviceV2::SetTickTimer(int interval) {
    if (interval > 0 && !m_tickTimer) {
        m_tickTimer = XBASIC::SetRepeatTimer(GetHandle(), interval, new XMSG(2));
    } else if (interval > 0 && interval != m_tickInterval) {
        XBASIC::ChangeRepeatTimer(m_tickTimer, interval);
    } else if (interval <= 0 && m_tickTimer) {
        XBASIC::KillRepeatTimer(m_tickTimer);
        m_tickTimer = 0;
    }
    m_tickInterval = interval;
}

int CDeviceV2::RefreshLoginInfo() {
    int changed = 0;
    SZString id = CMSGObject::GetStrAttr(ATTR_DEVICE_ID);
    if (!(m_devId == id.c_str())) {
        m_devId = id;
        changed |= 1;
    }
    SDBDeviceInfo rec;
    std::memset(&rec, 0, sizeof(rec));
    if (CDataCenter* dc = CDataCenter::Instance())
        dc->GetLoginInfo(DeviceId(), &rec, &m_user, &m_password, "", "", -1);
    else
        OS::StrSafeCopy(rec.Devmac, DeviceId(), sizeof(rec.Devmac));
    if (std::memcmp(&rec, &m_loginRecord, sizeof(rec)) != 0) {
        std::memcpy(&m_loginRecord, &rec, sizeof(rec));
        changed += 1;
    }
    return changed;
}

void CDeviceV2::Logout() {
    if (m_loginHandle) {
        m_loginHandle = 0;
        m_talkOpen = 0;
    }
}

bool CDeviceV2::IsIdle() const {
    // A playback the lost link cut waits for the re-login: a failed attempt must not end the
    // tries (its player asks again only once the session is back).
    for (int player : m_lostPlaybacks)
        if (XBASIC::IsValidHandle(player)) return false;
    return m_realPlays.empty() && m_playbackEntries.empty() && m_downloads.empty() && m_talkOpen == 0 &&
           m_pending.empty() && m_waiting.empty();
}

// ---------------------------------------------------------------- login

int CDeviceV2::LoginDevice(int sendLogin, int timeoutMs) {
    RefreshLoginInfo();
    if (CDataCenter* dc = CDataCenter::Instance(); sendLogin && dc) {
        // A login its record could not hold is not sent at all (it would go empty, as the
        // default user): it fails as a refused login does, after the request that asked for it
        // is parked.
        if (const int refused = dc->LoginRefusal(DeviceId())) {
            m_activeLogin = 1;
            XBASIC::PostNew(GetHandle(), MNetSDK::ECMD_LOGIN, refused, 0, 0, "", nullptr, 0, 0, -1);
            return refused;
        }
    }
    if (m_loginCycleStart == 0) m_loginCycleStart = NowSec();
    char address[128];
    OS::StrSafeCopy(address, m_loginRecord.Devmac, sizeof(address));
    int port = m_loginRecord.nPort;
    const int idPort = SplitDevAddress(address);
    if (port <= 0) port = idPort;
    const int idKind = GetDevIdKind(address);
    m_netType = DefaultNetType(m_loginRecord.nType, idKind);
    m_agentError = 0;
    MNetSDK::SDevConnectInfo block;
    std::memset(&block, 0, sizeof(block));
    OS::StrSafeCopy(block.address, address, sizeof(block.address));
    OS::StrSafeCopy(block.user, m_user, sizeof(block.user));
    OS::StrSafeCopy(block.password, m_password, sizeof(block.password));
    MNetSDK::SDevLoginParam lp;
    std::memset(&lp, 0, sizeof(lp));
    OS::StrSafeCopy(lp.user, m_user, sizeof(lp.user));
    OS::StrSafeCopy(lp.password, m_password, sizeof(lp.password));
    CDataCenter* dc = CDataCenter::Instance();
    OS::StrSafeCopy(lp.clientKind, ClientKindText(dc ? dc->GetAppType() : 4), sizeof(lp.clientKind));
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::LoginDevice[%s/%s/%s]\n", m_loginRecord.Devmac, m_user.c_str(), "***");
    m_activeLogin = sendLogin ? 1 : 0;
    if (port <= 0) port = 34567;
    int timeout = timeoutMs;
    if (idKind == EDEVID_ADDRESS) {
        m_netType = 2;
        block.connectKind = 0;
        block.port = port;
        XLog_Message(3, 0, "SDK_LOG", "SearchBy_IP_DNS: %s,Port = %d, nNetType = %d, user:%s, deviceType=%d\n", address,
                     port, 2, m_user.c_str(), m_loginRecord.nType);
    } else if (idKind == EDEVID_SERIAL) {
        if (dc) dc->StartP2PServer();
        SDevSearchInfo found;
        int ports[3] = {0, 0, 0};
        int mask = 0;
        if (dc && dc->GetSearchResult(address, &found) == 0) {
            IPToText(found.HostIP, block.address, sizeof(block.address));
            block.port = found.TCPPort;
            block.connectKind = 0;
            m_netType = 2;
        } else if (AgentBinds(address, ports) == 0) {
            block.connectKind = 4;
            block.port = port;
            OS::StrSafeCopy(block.address2, "127.0.0.1", sizeof(block.address2));
            block.rpsCmdPort = ports[0];
            block.rpsAVPort = ports[1];
            block.rpsVoIPPort = ports[2];
            m_netType = 5;
            XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::Agent SIGN[%s], port0[%d], port1[%d], port2[%d]",
                         block.address2, ports[0], ports[1], ports[2]);
        } else {
            mask = DeviceCloud()->GetStatusMask(address);
        }
        if (block.connectKind == 0 && m_netType != 2) {
            if (mask & 0xE5) {
                if (mask & 0x04) {
                    block.connectKind = 3;
                    m_netType = 1;
                } else {
                    block.connectKind = 1;
                    m_netType = 0;
                }
            } else {
                block.connectKind = m_netType != 0 ? 3 : 1;
                timeout = 8000;
            }
            block.port = 0;
            XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::ENET_CNN_SN Device ip %s, port %d, type %d\n", address, 0,
                         block.connectKind);
        }
    } else {
        block.connectKind = 0;
        block.port = 0;
    }
    m_timeout = timeout;
    m_timeout2 = timeout < 16000 ? CDeviceSettings::Instance().CommandTimeoutMs() : timeout / 2;
    bool configure = true;
    if (!XBASIC::IsValidHandle(m_hNetDevice)) {
        std::memcpy(&m_connectInfo, &block, sizeof(block));
        m_hNetDevice = MNetSDK::CreateDevice(&block);
        if (m_hNetDevice) {
            XBASIC::AddChildObject(this, m_hNetDevice);
            int enc = dc ? dc->GetIntAttr(ETESK_ATTR_LOGIN_ENC_TYPE) : 0;
            if (enc == 0 && dc) {
                SDeviceDB rec;
                if (dc->GetDeviceDB(DeviceId(), &rec) == 0) enc = rec.LoginEncType;
            }
            XBASIC::SetIntAttr(m_hNetDevice, MNetSDK::EATTR_ENCRYPT, enc);
            MNetSDK::PostMsg(m_hNetDevice, GetHandle(), MNetSDK::ECMD_SET_OWNER, 0, 0, nullptr, nullptr, 0, 0);
        }
    } else if (std::memcmp(&block, &m_connectInfo, sizeof(block)) != 0) {
        std::memcpy(&m_connectInfo, &block, sizeof(block));
        Logout();
        MNetSDK::SetDeviceConnect(m_hNetDevice, &block);
    } else {
        configure = false; // the same block: the network device stays as it is
    }
    if (configure) {
        XBASIC::SetIntAttr(m_hNetDevice, MNetSDK::EATTR_LOGIN_TIMEOUT, m_timeout);
        XBASIC::SetIntAttr(m_hNetDevice, MNetSDK::EATTR_CMD_TIMEOUT, m_timeout2);
        XBASIC::SetIntAttr(m_hNetDevice, MNetSDK::EATTR_NET_TYPE, m_netType);
    }
    if (sendLogin && m_hNetDevice)
        MNetSDK::PostMsg(m_hNetDevice, GetHandle(), MNetSDK::ECMD_LOGIN, 0, m_timeout, address, &lp, sizeof(lp), 0);
    else if (sendLogin)
        m_activeLogin = 0;
    // The login data must not keep the password longer than the post needs it.
    std::memset(&lp, 0, sizeof(lp));
    return 0;
}

int CDeviceV2::AgentBinds(const char* serial, int ports[3]) {
    if (DeviceCloud()->GetStatus(serial, 7) <= 0) return -1;
    // Binds of an earlier login go first: the server or the device port may have moved.
    ReleaseAgentBinds();
    int serverPort = 0;
    const std::string server = DeviceCloud()->GetServerInfo(serial, &serverPort, 7);
    const int devPort = DeviceCloud()->GetRPSDevicePort(serial);
    if (devPort <= 0 || serverPort <= 0 || server.empty()) return -2;
    IAgentBinder* binder = AgentBinder();
    if (!binder) return -3;  // no relay agent in this process: every bind fails
    const std::string code = DeviceCloud()->GetOrApplyAuthCode(serial, 7);
    for (int i = 0; i < 3; i++) {
        ports[i] = 0;
        const int rc = binder->CreateBind(serial, devPort, server.c_str(), serverPort, code.c_str(), kServices[i],
                                          &ports[i]);
        if (rc == EE_NO_RELAY_AGENT) {
            m_agentError = rc;
            XLog_Message(6, 0, "SDK_LOG", "CDeviceV2::%s no relay agent can run: trying without it\n", serial);
        }
        if (rc != 0 || ports[i] <= 0) return -3 - i;
    }
    m_agentServer = server;
    m_agentServerPort = serverPort;
    m_agentDevicePort = devPort;
    return 0;
}

void CDeviceV2::ReleaseAgentBinds() {
    if (m_agentDevicePort <= 0) return;
    if (IAgentBinder* b = AgentBinder())
        for (const char* s : kServices) b->DestroyBind(DeviceId(), m_agentDevicePort, s);
    m_agentServer.clear();
    m_agentServerPort = 0;
    m_agentDevicePort = 0;
}

void CDeviceV2::RequestSessionInfo() {
    if (m_sysInfoRefresh || CachedJson("SystemInfo").empty()) {
        int seq = SendDevCmd(1020, "{ \"Name\" : \"SystemInfo\" }", m_timeout2, "SystemInfo", 0);
        SPendingRequest e;
        e.RequestId = 5128;
        e.Name = "SystemInfo";
        e.Extra = -1;
        AddPending(seq, e);
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::[ToGetSystemInfo[%s]]\r\n", DeviceId());
    }
    if (!m_sysFuncItem || CachedJson("SystemInfo").empty()) RequestSystemFunction();
}

void CDeviceV2::SendDueSessionInfo() {
    if (!m_sessionInfoDue) return;
    m_sessionInfoDue = 0;
    if (m_loginHandle) RequestSessionInfo();
}

void CDeviceV2::RequestSystemFunction() {
    SendDevCmd(1360, "{ \"Name\" : \"SystemFunction\" }", m_timeout2, "SystemFunction", 0);
}

int CDeviceV2::SendDevCmd(int cmdId, const char* json, int timeoutMs, const char* name, int seq) {
    return MNetSDK::SendDevPTL(m_hNetDevice, GetHandle(), cmdId, json, 0, timeoutMs, name, seq);
}

namespace {
// More channels than any device has: a count above it is a reply no session can act on.
constexpr long long kMaxLoginChannels = 4096;

// A channel count of the login reply: missing counts as 0; present, it must be a whole number
// (or its decimal text) from 0 to kMaxLoginChannels.
bool LoginChannelCount(cJSON* root, const char* name, int* out) {
    *out = 0;
    cJSON* item = cJSON_GetObjectItem(root, name);
    if (!item) return true;
    long long v = -1;
    // As the SDK reads numbers, in any spelling its reader takes.
    if (!ReplyRule::NumberHolds(item, ReplyRule::kSdk, 0, kMaxLoginChannels, &v)) return false;
    *out = (int)v;
    return true;
}
} // namespace

void CDeviceV2::OnDevLoginReslt(XMSG* msg) {
    m_activeLogin = 0;
    int result = msg->param1;
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::ECMD_LOGIN Result: %s:%d\n", DeviceId(), result);
    // A login refused again after the encrypted attempt ends with the device's own "Ret"
    // (203, a wrong password): read it as a reply's "Ret" is read, so it is the final error
    // it is and not an unknown one that keeps the session retrying.
    if (result > 100) result = MNetSDK::RetToResult(result);
    auto* body = dynamic_cast<XData*>(msg->pObject);
    bool ok = false;
    if (result != 0) {
        m_loginHandle = 0;
        m_lastLoginError = ErrorFromResult(result);
        // The device was online through the relay, which no relay agent could serve: that is
        // what the user can act on, not the other link's failure.
        if (m_agentError == EE_NO_RELAY_AGENT) m_lastLoginError = EE_NO_RELAY_AGENT;
    } else if (!body) {
        m_loginHandle = 0;
        XLog_Message(6, 0, "SDK_LOG", "CDeviceV2::EDEV_CMD_LOGIN ERROR(pParam null)");
        m_lastLoginError = -100000;
    } else if (!LoginReplyUsable(body)) {
        // Channel counts no device has (2^63, -1): nothing the session would do with them is
        // sound, so the login fails with the bad-reply error the user can be told.
        m_loginHandle = 0;
        XLog_Message(6, 0, "SDK_LOG", "CDeviceV2::%s login reply with impossible channel counts\n", DeviceId());
        m_lastLoginError = EE_BAD_REPLY;
        // The network device took the login: it leaves the device before anything else is sent.
        MNetSDK::PostMsg(m_hNetDevice, GetHandle(), MNetSDK::ECMD_LOGOUT, 0, m_timeout2, nullptr, nullptr, 0, 0);
    } else {
        ok = true;
        m_lastLoginError = 0;
        if (m_netType == 0) m_netType = XBASIC::GetIntAttr(m_hNetDevice, MNetSDK::EATTR_NET_TYPE);
        std::string text((const char*)body->data, strnlen((const char*)body->data, (size_t)body->len));
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::%s-->Logintype[%d]\r\n", DeviceId(), m_netType);
        // A session counts as logged in once the network device took the login; the
        // reply's details are read when they parse.
        m_loginHandle = m_hNetDevice;
        m_sessionId = XBASIC::GetIntAttr(m_hNetDevice, MNetSDK::EATTR_SESSION);
        char sid[16];
        std::snprintf(sid, sizeof(sid), "0x%08x", (unsigned)m_sessionId);
        m_sessionIdText = sid;
        if (cJSON* root = cJSON_Parse(text.c_str())) {
            int channels = 0, extra = 0;
            LoginChannelCount(root, "ChannelNum", &channels);
            LoginChannelCount(root, "ExtraChannel", &extra);
            m_sysInfo.VideoInChannel.SetValue(channels);
            m_sysInfo.DigChannel.SetValue(extra);
            SZString type = CXJson::GetStr(root, "DeviceType ", "");
            if (type.Empty()) type = CXJson::GetStr(root, "DeviceType", "");
            m_devTypeIndex = DevTypeFromName(type, 0);
            m_linkCenter = type == "zqjp_LinkCenter" ? 14 : -1;
            cJSON_Delete(root);
        }
        SetTickTimer(1000);
        // Streams that were open before the link dropped come back after a re-login.
        if (m_reconnectTime != 0) {
            m_reconnectTime = NowSec();
            ReopenStreams();
        }
        m_reconnectTime = NowSec() ? NowSec() : 1;
        m_loginCycleStart = 0;
    }
    if (!ok) {
        // The dump is the text that refused requests carry: it names the failed login.
        char netType[16];
        std::snprintf(netType, sizeof netType, "%d", m_netType);
        SetInfo("DevId", DeviceId());
        SetInfo("NetType", netType);
        AddInfoLog("Login", DeviceId(), m_lastLoginError);
        GetObjectInfoStr(m_lastLoginErrorText);
        CDataCenter* dc = CDataCenter::Instance();
        std::string replyText;
        if (body) replyText.assign((const char*)body->data, strnlen((const char*)body->data, (size_t)body->len));
        if (m_netType == 2 && IsSerialNumber(DeviceId()) && !IsLoginRefusedError(result) && dc)
            XBASIC::PostNew(dc->GetHandle(), EMSG_DEL_SEARCH_ENTRY, 0, 0, 0, DeviceId());
        if (m_netType == 5 && !IsLoginRefusedError(result))
            DeviceCloud()->CheckDevStatus(DeviceId(), GetHandle(), 0, 10, 0, -1);
    }
    ReplayWaiting(MNetSDK::ECMD_LOGIN, "", nullptr);
    // The session's own configuration requests go after the parked ones; when a live start
    // waited for this login they go with the next tick, so their replies (files written,
    // records saved) are not handled while its first picture is on the way.
    if (ok && m_loginHandle) {
        m_sessionInfoDue = 0;
        for (auto& rp : m_realPlays)
            if (!rp.second.opened) m_sessionInfoDue = 1;
        if (!m_sessionInfoDue) RequestSessionInfo();
    }
    if (!ok) {
        if (IsLoginRefusedError(result) || IsIdle()) m_keepConnecting = 0;
        SetTickTimer(5000);
    }
}

bool CDeviceV2::LoginReplyUsable(XData* body) {
    std::string text((const char*)body->data, strnlen((const char*)body->data, (size_t)body->len));
    cJSON* root = cJSON_Parse(text.c_str());
    // A reply that does not parse still logs in; its details are simply not read.
    if (!root) return true;
    int n = 0;
    const bool ok = LoginChannelCount(root, "ChannelNum", &n) && LoginChannelCount(root, "ExtraChannel", &n);
    cJSON_Delete(root);
    return ok;
}

void CDeviceV2::OnDevicePTL(XMSG* msg) {
    auto* body = dynamic_cast<XData*>(msg->pObject);
    const std::string name = msg->str ? msg->str : "";
    if (name != "SystemInfo" && name != "SystemFunction") return;
    // No answer came (time-out, the link lost): what was kept stays.
    if (!body || body->len <= 0) return;
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::OnDevicePTL[%d]\r\n", msg->param1);
    std::string text((const char*)body->data, strnlen((const char*)body->data, (size_t)body->len));
    CDataCenter* dc = CDataCenter::Instance();
    // Cached only when the device said the configuration is good and its answer carries the
    // record whole. A device that answers otherwise has no record to show any more: the one
    // kept from before is forgotten, so no screen shows it as if just read.
    if (ReplyRule::Verdict(Asked(ReplyRule::ERequest::ConfigRead, name), msg->param1, text.c_str(), text.size()) != 0) {
        XLog_Message(6, 0, "SDK_LOG", "CDeviceV2::%s %s refused, the kept one forgotten\n", DeviceId(), name.c_str());
        m_jsonCache.erase(name);
        if (dc) dc->RemoveCfgFile(DeviceId(), name.c_str());
        if (name == "SystemInfo") m_sysInfoRefresh = 1;
        if (name == "SystemFunction") ParseSystemFunction("");
        return;
    }
    if (name == "SystemInfo" && LanDeviceMismatch(text)) return;
    if (name == "SystemInfo") m_sysInfoRefresh = 0;
    if (dc) dc->WriteCfgFile(DeviceId(), name.c_str(), text.c_str());
    m_jsonCache[name] = text;
    if (name == "SystemFunction") {
        ParseSystemFunction(text.c_str());
        return;
    }
    m_sysInfo.Parse(text.c_str());
    if (!m_mainObject || !dc) return;
    const char* serial = m_sysInfo.SerialNo.Value();
    if (!IsSerialNumber(m_loginRecord.Devmac) && dc->GetLoginMode() != ELOGIN_MODE_AP && serial && *serial)
        dc->SetStrValue(5, m_loginRecord.Devmac, serial, 1000);
    auto rec = MakeRef<SDeviceDB>();
    if (dc->GetDeviceDB(DeviceId(), rec.Get()) == 0 && rec->SoftWareVersion == m_sysInfo.SoftWareVersion.Value() &&
        rec->buildTime == m_sysInfo.BuildTime.Value())
        return;
    if (m_sysInfo.BuildTime.Value()[0]) RequestSystemFunction();
    char name128[129];
    OS::StrSafeCopy(name128, m_loginRecord.Devname, sizeof(name128));
    rec->name = name128;
    rec->serial = serial ? serial : "";
    rec->buildTime = m_sysInfo.BuildTime.Value();
    rec->version = m_sysInfo.SoftWareVersion.Value();
    rec->type = m_loginRecord.nType;
    rec->ChnCount = m_sysInfo.DigChannel.Value() + m_sysInfo.VideoInChannel.Value();
    rec->LoginEncType = XBASIC::GetIntAttr(m_hNetDevice, MNetSDK::EATTR_ENCRYPT);
    rec->HardWare = m_sysInfo.HardWare.Value();
    rec->SoftWareVersion = m_sysInfo.SoftWareVersion.Value();
    XBASIC::PostNew(dc->GetHandle(), EMSG_DEVICE_RECORD, 0, 0, 0, DeviceId(), rec.Get());
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::[SaveSystemInfo[%s][%s][%s][%s]]\r\n", DeviceId(),
                 m_sysInfo.HardWare.Value(), m_sysInfo.SoftWareVersion.Value(), m_sysInfo.BuildTime.Value());
}

// A device found on the LAN speaks for the serial it announced; when its SystemInfo names
// another serial, the session leaves it, forgets the LAN entry and takes the next link kind.
bool CDeviceV2::LanDeviceMismatch(const std::string& text) {
    if (m_connectInfo.connectKind != 0 || m_netType != 2 || !IsSerialNumber(DeviceId())) return false;
    cJSON* root = cJSON_Parse(text.c_str());
    SZString sn = root ? CXJson::GetStrByPath(root, "SystemInfo/SerialNo", "") : SZString();
    if (root) cJSON_Delete(root);
    if (sn.Empty() || sn == DeviceId()) return false;
    XLog_Message(6, 0, "SDK_LOG", "CDeviceV2::LAN device [%s] answers as [%s]\n", DeviceId(), sn.c_str());
    if (CDataCenter* dc = CDataCenter::Instance()) dc->OnDeleteDevsSearch(DeviceId());
    MNetSDK::PostMsg(m_hNetDevice, GetHandle(), MNetSDK::ECMD_LOGOUT, 0, m_timeout2, nullptr, nullptr, 0, 0);
    OnDevDisconnect(-100000);
    m_netType = DefaultNetType(m_loginRecord.nType, EDEVID_SERIAL);
    m_keepConnecting = 1;
    return true;
}

// ---------------------------------------------------------------- tick and link

void CDeviceV2::Tick(int64_t now) {
    if (m_loginHandle) {
        SendDueSessionInfo();
        for (auto& pb : m_playbackEntries) XBASIC::PostNew(pb.second.notified, 4020);
        // Thumbnail passes follow one another while nothing else uses the device.
        if (m_synImage && m_downloads.empty() && m_realPlays.empty() && m_playbackEntries.empty())
            m_synImage->Resume();
        return;
    }
    if (m_activeLogin || !m_keepConnecting) return;
    if (m_loginCycleStart == 0) m_loginCycleStart = now;
    const char* id = DeviceId();
    int mask = DeviceCloud()->GetStatusMask(id);
    const int idr = DeviceCloud()->GetStatus(id, 8);
    // A device reached without the cloud (an address, or a serial the LAN search found)
    // counts as reachable over IP.
    if (GetDevIdKind(id) != EDEVID_SERIAL) mask |= 0x40;
    else if (CDataCenter* dc = CDataCenter::Instance())
        if (dc->GetSearchResult(id, nullptr) == 0) mask |= 0x40;
    const bool sleepy = m_loginRecord.nType == 21;
    if ((mask & 0xE5) && idr != 2 && (idr == 1 || !sleepy)) {
        LoginDevice(1, 10000);
        return;
    }
    const int limit = sleepy ? 15 : 6;
    if (now - m_loginCycleStart > limit) {
        m_loginCycleStart = 0;
        auto fail = MakeRef<XMSG>(0, 1, 0, 0, nullptr, nullptr, nullptr, 0, 0);
        OnDevLoginReslt(fail.Get());
        return;
    }
    if ((idr == 2 || (sleepy && idr != 1)) && now - m_wakeupTime >= 5) {
        SendMsgToWakeupServer(GetHandle(), -1, id, 4103, "MSG_CLIENT_WAKEUP_REQ", 0, -1);
        m_wakeupTime = now;
    }
    if (m_statusCheck && now - m_statusCheckTime >= 2)
        m_statusCheck = DeviceCloud()->CheckDevStatus(id, GetHandle(), -1, 3, -2, -1) != 0 ? 1 : 0;
    if (!XBASIC::IsValidHandle(m_hNetDevice)) LoginDevice(0, 10000);
}

void CDeviceV2::OnDevDisconnect(int code) {
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::OnDevDisconnect[%s][Param=%d]\n", DeviceId(), code);
    m_loginHandle = 0;
    m_sessionInfoDue = 0;  // the next login asks
    for (auto& rp : m_realPlays) {
        if (rp.second.linkKind == 3) continue;
        rp.second.opened = 0;
        XBASIC::PostNew(rp.second.player, 5513);
    }
    // The notice goes to the player itself (the notified handle of a start is none, of a seek its
    // decoder, and neither tells the window); the player asks again from where it was once the
    // session is back (ReopenStreams).
    // A playback whose stop was asked (played to its end, or closed) wants nothing of it.
    for (auto& pb : m_playbackEntries) {
        if (pb.second.stopping) continue;
        XBASIC::PostNew((int)pb.first, 5513);
        m_lostPlaybacks.push_back((int)pb.first);
        m_keepConnecting = 1;
    }
    m_playbackEntries.clear();
    DropDownloads();
    if (m_upgradeReceiver) {
        XMSG* m = new XMSG(5103, 0, 0, 0, nullptr, "", nullptr, 0, m_upgradeReceiver);
        m->sender = GetHandle();
        PostToUI(m_upgradeReceiver, m);
    }
    CDataCenter* dc = CDataCenter::Instance();
    if (dc && dc->GetEventListener() != 0) {
        XMSG* m = new XMSG(5103, 0, 0, 0, nullptr, DeviceId(), nullptr, 0, dc->GetEventListener());
        m->sender = GetHandle();
        PostToUI(dc->GetEventListener(), m);
    }
}

void CDeviceV2::LanCheck() {
    CDataCenter* dc = CDataCenter::Instance();
    if (!dc || dc->GetSearchResult(DeviceId(), nullptr) != 0) {
        m_lanCheck = 0;
        return;
    }
    if (m_loginHandle && IsIdle() && m_netType != 2 && !m_activeLogin) {
        ReleaseStreams();
        m_keepConnecting = 1;
        SetTickTimer(1000);
        Tick(NowSec());
        m_lanCheck = 0;
        return;
    }
    m_lanCheck = m_netType != 2 ? 1 : 0;
}

void CDeviceV2::ReplayWaiting(int waitId, const char* waitName, XMSG* cause) {
    std::list<SWaiting> take;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->waitId == waitId && it->name == (waitName ? waitName : "")) {
            take.push_back(std::move(*it));
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& w : take) {
        if (cause) OnUserMsg(w.msg.Get(), cause);
        else TeskSDK(w.msg.Get(), 0);
        w.msg.Reset(); // each request goes as soon as it has been replayed
    }
}

void CDeviceV2::QueueWaiting(int waitId, const char* name, XMSG* msg) {
    m_waiting.push_back({waitId, name ? name : "", XAutoRef<XMSG>(msg)});
}

void CDeviceV2::ReleaseStreams() {
    Logout();
    m_realPlays.clear();
    for (auto& pb : m_playbackEntries) XBASIC::PostNew(pb.second.notified, 5513);
    m_playbackEntries.clear();
    DropDownloads();
    ClearPictureQueue();
}

// Both tables go together: a channel left behind by a download that a lost link ended would
// stay for good, one more for every such download over the client's life.
void CDeviceV2::DropDownloads() {
    for (auto& d : m_downloads) XBASIC::PostNew((int)d.first, 4019);
    m_downloads.clear();
    m_downloadChannels.clear();
}

void CDeviceV2::ReopenStreams() {
    CDataCenter* dc = CDataCenter::Instance();
    if (dc && dc->GetEventListener() != 0) {
        XMSG* m = new XMSG(5104, 0, 0, 0, nullptr, DeviceId(), nullptr, 0, dc->GetEventListener());
        m->sender = GetHandle();
        PostToUI(dc->GetEventListener(), m);
    }
    if (m_upgradeReceiver) {
        XMSG* m = new XMSG(5104, 0, 0, 0, nullptr, "", nullptr, 0, m_upgradeReceiver);
        m->sender = GetHandle();
        PostToUI(m_upgradeReceiver, m);
        m_upgradeReceiver = 0;
    }
    // Playbacks cut by the lost link: their players start again from the time they reached.
    for (int player : m_lostPlaybacks) XBASIC::PostNew(player, 5514);
    m_lostPlaybacks.clear();
    for (auto& rp : m_realPlays) {
        if (rp.second.opened) continue;
        auto* p = new MNetSDK::SNetMediaControlParam();
        p->MediaType = 0;
        p->Control = MNetSDK::EMCTRL_START;
        p->Channel = rp.second.channel;
        p->StreamType = rp.second.streamType;
        int seq = MNetSDK::PostMsgObj(m_hNetDevice, GetHandle(), MNetSDK::ECMD_MEDIA_CONTROL, rp.second.requestParam1,
                                      m_timeout2, "Reconnect", p, rp.second.player);
        SPendingRequest e;
        e.RequestId = 4002;
        e.UserSeq = 0;
        AddPending(seq, e);
    }
    if (m_transComOpen == 1) {
        MNetSDK::STransComSubscribe b{0, m_transComType, GetHandle()};
        MNetSDK::PostMsg(m_hNetDevice, GetHandle(), MNetSDK::ECMD_TRANS_SUBSCRIBE, 0, m_timeout2, nullptr, &b,
                         sizeof(b), 0);
    }
    if (m_alarmGuard)
        MNetSDK::PostMsg(m_hNetDevice, GetHandle(), MNetSDK::ECMD_ALARM_GUARD, GetHandle(), m_timeout2, nullptr,
                         nullptr, 0, 0);
}

// ---------------------------------------------------------------- pending requests

int CDeviceV2::AddPending(int seq, const SPendingRequest& e) {
    if (seq <= 0) return -1;
    RemovePending(seq);
    m_pending[seq] = e;
    return 0;
}

SPendingRequest* CDeviceV2::FindPending(int seq) {
    auto it = m_pending.find(seq);
    return it == m_pending.end() ? nullptr : &it->second;
}

void CDeviceV2::RemovePending(int seq) {
    auto it = m_pending.find(seq);
    if (it == m_pending.end()) return;
    m_pending.erase(it);
}
