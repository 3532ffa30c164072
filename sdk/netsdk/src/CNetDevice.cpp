/*
 * Drives one device session as a message-handling object on top of a link object, which it reaches
 * by handle. Requests come in as messages; a handler parks each under a fresh sequence number,
 * sends a packet carrying that number, and the link's event with the same number takes the request
 * back out to be answered. The login state gates this: commands are refused until login is done,
 * and a lost link fails what still waits, closes channels and tells the owner. Login may take
 * several steps, each with its own number, and keep-alive runs from a successful login until the
 * link goes.
 */
#include "netsdk/CNetDevice.h"
#include <cstring>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "netsdk/NetIPProtocol.h"
#include "netsdk/NetLogin.h"

namespace MNetSDK {

// The device takes over the link handle: it becomes a child here and is destroyed in the
// destructor or when another link replaces it. A zero handle leaves the device without a link, and
// a null info gives an all-zero connect record.
CNetDevice::CNetDevice(int hLink, const SDevConnectInfo* info)
    : m_link(hLink), m_keepAliveTimer(0),
      m_keepAliveInterval(KEEPALIVE_INTERVAL_MS), m_deadTime(KEEPALIVE_DEAD_MS), m_lastKeepAlive(0),
      m_owner(0), m_alarmReceiver(0), m_upgradeRequester(0), m_upgradeFile(nullptr), m_loginState(ELOGIN_NONE), m_loginWaitKey(0), m_mediaKey(0),
      m_encrypted(0), m_ownDisconnects(0) {
    if (info)
        memcpy(&m_connectInfo, info, sizeof(m_connectInfo));
    else
        memset(&m_connectInfo, 0, sizeof(m_connectInfo));
    if (hLink) AddChild(hLink, 0, 0);
    StoreIntAttr(EATTR_TALK_OPEN, 0);
    StoreIntAttr(EATTR_UPGRADE_SENT, 0);
    StoreIntAttr(EATTR_UPGRADE_INDEX, 0);
}

CNetDevice::~CNetDevice() {
    CMSGObject::Stop();
    StopKeepAlive();
    CloseUpgradeFile();
    DestroyChannels(4);
    // Swapping in 0 first means that the member no longer names the link while it is being
    // destroyed.
    int link = m_link.exchange(0);
    if (link) XBASIC::DestroyObject(link);
    m_loginReply.Reset();
    memset(m_connectInfo.password, 0, sizeof(m_connectInfo.password));
}

// Zero or negative values leave the current setting as it is. A running timer keeps its old
// interval until StartKeepAlive is called again, while a new dead time counts from the next tick.
void CNetDevice::SetKeepAliveTimes(int intervalMs, int deadMs) {
    if (intervalMs > 0) m_keepAliveInterval = intervalMs;
    if (deadMs > 0) m_deadTime = deadMs;
}

int CNetDevice::GetIntAttr(int attr) {
    if (attr == EATTR_LOGIN_STATE) return m_loginState.load();
    if (attr == EATTR_ENCRYPT) return m_encrypted.load();
    return CWaitMsgObject::GetIntAttr(attr);
}

int CNetDevice::SetIntAttr(int attr, int value) {
    switch (attr) {
    case EATTR_NET_TYPE:
        return StoreIntAttr(attr, value);
    case EATTR_ENCRYPT:
        m_encrypted = value;
        return 0;
    case EATTR_RETARGET: {
        int old = m_link.exchange(value);
        if (old && old != value) {
            RemoveChild(old);
            // Asynchronous: this runs under the handle-table lock, which the old link's
            // worker may be waiting for.
            XBASIC::DestroyObjectAsyn(old);
        }
        if (value) AddChild(value, 0, 0);
        // Closing reports still owed by the old link are dropped by the sender check in
        // OnLinkClosed before they can lower the counter. A count left over would later swallow a
        // report of the new link, so it starts again from zero.
        m_ownDisconnects = 0;
        return 0;
    }
    default:
        return CWaitMsgObject::SetIntAttr(attr, value);
    }
}

// Replaces only the stored connect record; the link itself is swapped through SetIntAttr with the
// same attribute. A non-null value must point to a full SDevConnectInfo, since that many bytes are
// copied.
int CNetDevice::SetAttr(int attr, void* value) {
    if (attr != EATTR_RETARGET) return CWaitMsgObject::SetAttr(attr, value);
    XBASIC::XAutoLock g(m_attrLock);
    if (value)
        memcpy(&m_connectInfo, value, sizeof(m_connectInfo));
    else
        memset(&m_connectInfo, 0, sizeof(m_connectInfo));
    return 0;
}

int CNetDevice::GetAttr(int attr, void* out) {
    if (attr != EATTR_RETARGET || !out) return CWaitMsgObject::GetAttr(attr, out);
    XBASIC::XAutoLock g(m_attrLock);
    memcpy(out, &m_connectInfo, sizeof(m_connectInfo));
    return 0;
}

// The request message itself travels back as the answer, with the result written over param1. A
// caller that must keep the command number therefore moves it to param2 before calling this.
void CNetDevice::Answer(XMSG* req, int result) {
    req->sender = GetHandle();
    req->param1 = result;
    XBASIC::PostMsg(req->hUser, XAutoRef<XMSG>(req));
}

// Hands the packet to the link with the sequence number in the message. If CNet cannot send it, it
// returns this same message as E_NET_ON_RECV_DATA with ENET_SEND_FAILED, so OnCommandReply finds
// the waiting request by that number. With toHead the packet goes ahead of those already queued.
void CNetDevice::SendPacket(XData* pkt, int timeoutMs, int seq, bool toHead) {
    if (!pkt) return;
    auto m = MakeRef<XMSG>(E_NET_SEND_PACKET, m_mediaKey, timeoutMs, 0, nullptr, nullptr, pkt, seq, 0);
    m->sender = GetHandle();
    if (!toHead) {
        XBASIC::PostMsg(m_link.load(), std::move(m));
        return;
    }
    int r = XBASIC::CallByHandle(m_link.load(), -1, [&](XBASIC::CMSGObject* o) { return o->PostMsgToHead(m.Get()); });
    if (r == 0) m.Detach(); // the link's queue owns it now
}

// Closes the link on the device's own account, using sequence number 0. CNet echoes the number in
// its closing report, and OnLinkClosed uses up one count to ignore it. If the post fails no report
// will follow, so the count is taken back.
void CNetDevice::DisconnectLink() {
    m_ownDisconnects++;
    if (XBASIC::PostNew(m_link.load(), E_NET_DISCONNECT, 0, 0, 0, nullptr, nullptr, 0, 0, GetHandle()) != 0)
        m_ownDisconnects--;
}

// Requests below 1000 ms count as unset. For example, 500 with the attribute at 8000 gives 8000,
// and 500 with the attribute at 200 gives DEFAULT_CMD_TIMEOUT_MS.
int CNetDevice::CommandTimeout(int requested) {
    if (requested >= 1000) return requested;
    int t = CWaitMsgObject::GetIntAttr(EATTR_CMD_TIMEOUT);
    return t >= 1000 ? t : DEFAULT_CMD_TIMEOUT_MS;
}

int CNetDevice::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case ECMD_LOGIN: OnLogin(msg); return 0;
    case ECMD_LOGOUT: OnLogout(msg); return 0;
    case ECMD_SET_OWNER: m_owner = msg->hUser; return 0;
    case ECMD_DEV_PTL: OnDevCommand(msg); return 0;
    case ECMD_MEDIA_CONTROL: OnMediaControl(msg); return 0;
    case ECMD_MEDIA_DATA: OnTalkData(msg); return 0;
    case ECMD_ALARM_GUARD: OnAlarmGuard(msg, true); return 0;
    case ECMD_ALARM_UNGUARD: OnAlarmGuard(msg, false); return 0;
    case ECMD_SNAP: OnSnap(msg); return 0;
    case ECMD_PTZ_CONTROL: OnPTZ(msg); return 0;
    case ECMD_UPLOAD_SUBSCRIBE: OnUploadSubscribe(msg); return 0;
    case ECMD_TRANS_SUBSCRIBE: OnTransSubscribe(msg); return 0;
    case ECMD_TRANS_DATA: OnTransData(msg); return 0;
    case ECMD_PACKET_OBJ: OnPacketObject(msg); return 0;
    case ECMD_PACKET_OBJ_RSP: OnPacketObjectReply(msg); return 0;
    case EDEV_CMD_UPGRADE_CONTROL: OnUpgradeControl(msg); return 0;
    case E_NET_CHANNEL_CTRL: OnChannelReady(msg); return 0;
    case E_NET_BUSY_RETRY: OnBusyRetry(msg); return 0;
    case E_NET_MEDIA_RSP: OnMediaReply(msg); return 0;
    case E_NET_ALARM_GUARD_RSP: OnAlarmGuardReply(msg, true); return 0;
    case E_NET_ALARM_UNGUARD_RSP: OnAlarmGuardReply(msg, false); return 0;
    case E_NET_ALARM_REPORT: OnAlarmReport(msg); return 0;
    case E_NET_UPLOAD_DATA: OnUploadData(msg); return 0;
    case E_NET_TRANS_DATA: OnTransReport(msg); return 0;
    case E_NET_UPGRADE_RSP: OnUpgradeReply(msg); return 0;
    case E_NET_UPGRADE_NEXT: OnUpgradeChunk(msg); return 0;
    case E_NET_UPGRADE_PROGRESS: OnUpgradeProgress(msg); return 0;
    case E_NET_KEEP_ALIVE_TICK: OnKeepAliveTick(); return 0;
    case E_NET_KEEP_ALIVE_RSP: m_lastKeepAlive = (int64_t)XBASIC::MonoMs(); return 0;
    case E_NET_ON_CONNECT: OnLinkConnected(msg); return 0;
    case E_NET_ON_DISCONNCET: OnLinkClosed(msg); return 0;
    case E_NET_LOGIN_RSP: OnLoginReply(msg); return 0;
    case E_NET_LOGIN_INFO_ENCRYPT_RSP: OnEncryptInfo(msg); return 0;
    case E_NET_ON_RECV_DATA: OnCommandReply(msg); return 0;
    case E_NET_LOGOUT_TIMEOUT:
    case E_NET_PTZ_TIMEOUT: OnPlainTimeout(msg); return 0;
    // Needs no action here: CNet either finds its place in the stream again or reports the closing
    // separately.
    case E_NET_ON_PTL_ERROR: return 0;
    default: return CWaitMsgObject::OnMsg(msg);
    }
}

// ---- login ----

void CNetDevice::OnLogin(XMSG* req) {
    XData* data = dynamic_cast<XData*>(req->pObject);
    // SendLoginPacket casts the object without checking it, so the type and size have to be
    // settled here.
    if (!data || data->len < (int)sizeof(SDevLoginParam)) {
        Answer(req, ENET_NO_DATA);
        return;
    }
    StartLogin(req);
}

// Also used for the second attempt from OnLoginReply. The wait is added before the connect is
// posted, so the link's answer finds it, and m_loginWaitKey follows the current step so that
// OnLogout can cancel it.
void CNetDevice::StartLogin(XMSG* req) {
    m_loginState = ELOGIN_RUNNING;
    int key = NextSeq();
    m_loginWaitKey = key;
    AddWait(key, req);
    XBASIC::PostNew(m_link.load(), E_NET_CONNECT, 0, req->param2, 0, nullptr, nullptr, key, 0, GetHandle());
}

// Events from a link that has since been replaced are ignored. Once connected, the request moves
// to a new key: with m_encrypted at 1 the encrypt info is fetched first, with 0 the login packet
// goes out directly.
void CNetDevice::OnLinkConnected(XMSG* ev) {
    if (ev->sender != m_link.load()) return;
    auto req = TakeWait(ev->seq);
    if (!req) return;
    if (ev->param1 != 0 && ev->param1 != 11) {
        m_loginState = ELOGIN_NONE;
        NextSeq();
        Answer(req.Get(), ev->param1);
    } else if (m_encrypted == 1) {
        int key = NextSeq();
        m_loginWaitKey = key;
        AddWait(key, req.Get());
        SendPacket(BuildEncryptInfoPacket(Variant(), (uint32_t)key), req->param2, key);
    } else if (m_encrypted == 0) {
        SendLoginPacket(req.Get());
    }
}

void CNetDevice::SendLoginPacket(XMSG* req) {
    const SDevLoginParam* lp = (const SDevLoginParam*)static_cast<XData*>(req->pObject)->data;
    // Each field is cut to 63 characters plus a NUL, so a field filled to the end without a
    // terminator still reads as a bounded string.
    char user[64], pwd[64], kind[64];
    memcpy(user, lp->user, 63); user[63] = 0;
    memcpy(pwd, lp->password, 63); pwd[63] = 0;
    memcpy(kind, lp->clientKind, 63); kind[63] = 0;
    int key = NextSeq();
    int error = 0;
    XData* pkt = BuildLoginPacket(Variant(), (uint32_t)key, user, pwd, kind, m_encryptInfo.c_str(), &error);
    memset(pwd, 0, sizeof(pwd));
    if (!pkt) {
        m_loginState = ELOGIN_NONE;
        XLog_Message(6, 0, "SDK_LOG", "LOGIN : dev %ld, login packet not built [%d]\n", (long)GetHandle(), error);
        Answer(req, error ? error : ENET_NO_PACKET);
        return;
    }
    m_loginWaitKey = key;
    AddWait(key, req);
    SendPacket(pkt, req->param2, key);
}

void CNetDevice::OnEncryptInfo(XMSG* ev) {
    auto req = TakeWait(ev->seq);
    if (!req) return;
    XLog_Message(3, 0, "SDK_LOG", "E_NET_LOGIN_INFO_ENCRYPT_RSP-->%d\n", ev->param1);
    XData* body = dynamic_cast<XData*>(ev->pObject);
    if (ev->param1 == 0 && body) {
        m_encryptInfo.assign((const char*)body->data, strnlen((const char*)body->data, (size_t)body->len));
        SendLoginPacket(req.Get());
    } else {
        m_loginState = ELOGIN_NONE;
        // The device's own error code is passed on only when a body came with it; a missing body
        // gives ENET_ENCRYPT_FAILED whatever the code.
        Answer(req.Get(), body && ev->param1 != 0 ? ev->param1 : ENET_ENCRYPT_FAILED);
    }
}

void CNetDevice::OnLoginReply(XMSG* ev) {
    auto req = TakeWait(ev->seq);
    if (!req) return;
    int result = ev->param1;
    if (ev->param1 == ENET_PWD_ENCODING) {
        m_loginState = ELOGIN_NONE;
        // Allows a single retry. A plain login refused with this code sets m_encrypted to 1 and
        // starts again over a new connection; if the code comes back then, or encryption was
        // already on, the login ends with ENET_LOGIN_ENCODING.
        if (!m_encryptInfo.empty() || m_encrypted == 1) {
            result = ENET_LOGIN_ENCODING;
        } else {
            m_encrypted = 1;
            // The disconnect is queued before the new connect, and its report is counted as the
            // device's own. Otherwise that report would arrive in the running state and break off
            // the login just restarted.
            DisconnectLink();
            StartLogin(req.Get());
            return;
        }
    } else if (ev->param1 == 0) {
        m_loginState = ELOGIN_DONE;
        // The session is stored before the keep-alive starts, because the tick message takes
        // SessionId() when it is built.
        StoreIntAttr(EATTR_SESSION_ID, ev->param3);
        StoreIntAttr(EATTR_SESSION, ev->param3);
        StartKeepAlive();
    } else {
        m_loginState = ELOGIN_NONE;
    }
    XData* body = dynamic_cast<XData*>(ev->pObject);
    if (body) {
        // The reply body replaces the login parameters in the request, which is why the retry
        // above returns before reaching this point.
        XBASIC::SetMsgObject(req.Get(), body);
        m_loginReply.Reset(body);
        // Masking costs a parse of the whole reply: only when bodies are logged at all.
        if (LogBodies()) {
            std::string text((const char*)body->data, strnlen((const char*)body->data, (size_t)body->len));
            XLog_Message(3, 0, "SDK_LOG", "LOGIN : dev %ld, result: %d, content: %s", (long)GetHandle(), result,
                         MaskSecrets(text.c_str()).c_str());
        } else {
            XLog_Message(3, 0, "SDK_LOG", "LOGIN : dev %ld, result: %d, content: [%d bytes]", (long)GetHandle(),
                         result, body->len);
        }
    } else {
        XLog_Message(3, 0, "SDK_LOG", "LOGIN : dev %ld, result: %d, content: %s", (long)GetHandle(), result, "");
    }
    Answer(req.Get(), result);
}

// ---- logout and link loss ----

void CNetDevice::OnLogout(XMSG* req) {
    switch (m_loginState.load()) {
    case ELOGIN_RUNNING: {
        // Cancels the login at whatever step it is, and answers both requests.
        if (auto login = TakeWait(m_loginWaitKey)) Answer(login.Get(), XBASIC::EOBJ_ERR_REMOVED);
        m_loginState = ELOGIN_NONE;
        DisconnectLink();
        Answer(req, 0);
        return;
    }
    case ELOGIN_DONE: {
        // The disconnect carries the request's key instead of 0, so the closing report is not
        // ignored and OnLinkClosed can answer the logout with its result.
        int key = NextSeq();
        AddWait(key, req);
        XBASIC::PostNew(m_link.load(), E_NET_DISCONNECT, 0, req->param2, 0, nullptr, nullptr, key, 0, GetHandle());
        return;
    }
    default:
        Answer(req, 0);
        return;
    }
}

// Destroys the channels of kinds 0 to lastKind. The destructor passes 4 for all five kinds, while
// a lost link passes 3 and leaves kind 4 in place.
void CNetDevice::DestroyChannels(int lastKind) {
    for (int k = 0; k <= lastKind && k < 5; k++) {
        for (auto& c : m_channels[k]) XBASIC::DestroyObjectAsyn(c.second);
        m_channels[k].clear();
    }
}

// Tells three cases apart by sequence number: 0 with a count outstanding is the device's own
// disconnect, a number with a waiting request answers that request, and anything else is a lost
// link reported to the owner. Outside the running and done states there is nothing to tear down.
void CNetDevice::OnLinkClosed(XMSG* ev) {
    XLog_Message(3, 0, "SDK_LOG", "CNetDevice::E_NET_ON_DISCONNCET\r\n");
    if (ev->sender != -1 && ev->sender != m_link.load()) return;
    if (ev->seq == 0 && m_ownDisconnects > 0) {
        m_ownDisconnects--;
        return;
    }
    const int state = m_loginState.load();
    if (state != ELOGIN_RUNNING && state != ELOGIN_DONE) return;
    DisconnectLink();
    NextSeq();
    StopKeepAlive();
    DestroyChannels(3);
    StoreIntAttr(EATTR_TALK_OPEN, 0);
    // An upload cannot go on over a new link; the flag would keep the keep-alive off.
    CloseUpgradeFile();
    StoreIntAttr(EATTR_UPGRADE_RUNNING, 0);
    // Requests and starts sent on the lost link are answered now, not at their time-outs.
    FailWaits(ev->param1 > 0 ? ev->param1 : ENET_READ_FAILED, ev->seq);
    // A clean logout reports 0, so its request is answered with 0 while other waiting requests got
    // ENET_READ_FAILED from the line above.
    if (auto req = TakeWait(ev->seq)) {
        m_loginState = ELOGIN_NONE;
        XBASIC::SetMsgObject(req.Get(), ev->pObject);
        Answer(req.Get(), ev->param1);
        XLog_Message(3, 0, "SDK_LOG", "LOGOUT: Dev %d, Result %d", GetHandle(), ev->param1);
        return;
    }
    m_loginState = ELOGIN_LINK_LOST;
    if (m_owner && XBASIC::IsValidHandle(m_owner))
        XBASIC::PostNew(m_owner, ECMD_LINK_LOST, ev->param1, 0, 0, nullptr, nullptr, 0, 0, GetHandle());
}

// ---- keep-alive ----

void CNetDevice::StartKeepAlive() {
    StopKeepAlive();
    auto tick = MakeRef<XMSG>(E_NET_KEEP_ALIVE_TICK, (int)SessionId(), 0, 0, nullptr, nullptr, nullptr, 0, 0);
    tick->sender = GetHandle();
    m_keepAliveTimer = XBASIC::SetRepeatTimer(GetHandle(), m_keepAliveInterval, tick.Get());
    m_lastKeepAlive = (int64_t)XBASIC::MonoMs();
}

void CNetDevice::StopKeepAlive() {
    if (m_keepAliveTimer) XBASIC::KillRepeatTimer(m_keepAliveTimer);
    m_keepAliveTimer = 0;
}

// With an interval of 10000 and a dead time of 30000, the tick at 20000 ms of silence gives 25000
// and sends another packet, while the one at 30000 gives 35000 and drops the link.
void CNetDevice::OnKeepAliveTick() {
    if (!m_keepAliveTimer) return;  // a tick already queued when the timer was killed
    // During an upgrade neither the packet nor the silence check is done, so the link is not
    // dropped for missing keep-alive answers.
    if (CWaitMsgObject::GetIntAttr(EATTR_UPGRADE_RUNNING)) return;
    // The ticks come every interval, one of them right at the dead time: half an interval of
    // slack makes that tick decide, instead of a millisecond of timer jitter either way.
    if ((int64_t)XBASIC::MonoMs() - m_lastKeepAlive + m_keepAliveInterval / 2 > m_deadTime) {
        // Sequence number -1 keeps the closing report from being counted as the device's own, so
        // it is handled as a loss.
        XBASIC::PostNew(m_link.load(), E_NET_DISCONNECT, 4, 1000, 0, nullptr, nullptr, -1, 0, GetHandle());
        return;
    }
    // Goes to the head of the queue so that waiting packets do not delay it.
    SendPacket(BuildKeepAlivePacket(Variant(), SessionId()), KEEPALIVE_SEND_TIMEOUT_MS, 0, true);
}

// ---- device commands ----

void CNetDevice::OnDevCommand(XMSG* req) {
    if (m_loginState != ELOGIN_DONE) {
        req->param2 = req->param1;
        Answer(req, ENET_NOT_LOGIN);
        return;
    }
    // Written back into the request because the send below takes its time-out from there; the
    // command number replaces it only when the answer is made.
    req->param2 = CommandTimeout(req->param2);
    int key = NextSeq();
    XData* body = dynamic_cast<XData*>(req->pObject);
    XData* pkt = BuildCommandPacket(Variant(), req->param1, (uint32_t)key, SessionId(),
                                    body ? body->data : nullptr, body ? body->len : 0,
                                    req->pData != nullptr);
    if (!pkt) {
        req->param2 = req->param1;
        Answer(req, ENET_NO_PACKET);
        return;
    }
    AddWait(key, req);
    SendPacket(pkt, req->param2, key);
}

void CNetDevice::OnCommandReply(XMSG* ev) {
    auto req = TakeWait(ev->seq);
    if (!req) return;
    // Any reply to a snap, failed or not, restarts the timer and resets the time of the last
    // answer, so silence is counted afresh.
    if (req->id == ECMD_SNAP) StartKeepAlive();
    req->param2 = req->param1;
    // A failed send comes back as the packet itself, which is no reply body.
    XBASIC::SetMsgObject(req.Get(), ev->param1 == ENET_SEND_FAILED ? nullptr : ev->pObject);
    Answer(req.Get(), ev->param1);
}

// The request leaves the wait table here, so a reply that comes later under the same number finds
// nothing and is dropped.
void CNetDevice::OnPlainTimeout(XMSG* ev) {
    auto req = TakeWait(ev->seq);
    if (!req) return;
    req->param2 = req->param1;
    Answer(req.Get(), ENET_TIMEOUT);
}

} // namespace MNetSDK
