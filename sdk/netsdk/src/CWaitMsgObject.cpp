/*
 * Keeps requests that await a reply, keyed by sequence number, and answers them itself when the
 * time runs out. AddWait stores a request and starts one repeating timer; TakeWait hands a request
 * back and stops the timer with the last one. Each tick arrives in OnMsg and runs CheckTimeouts,
 * which posts a failure reply to this same object. The entry stays in the map until that reply's
 * handler takes it out.
 */
#include "netsdk/CWaitMsgObject.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTimer.h"
#include "netsdk/NetDefs.h"

namespace MNetSDK {

namespace {
constexpr int kCheckIntervalMs = 500;
}

CWaitMsgObject::CWaitMsgObject()
    : XBASIC::CMSGObject(XBASIC::GetRunDriver()), m_nextSeq(8), m_checkTimer(0) {}

CWaitMsgObject::~CWaitMsgObject() {
    CMSGObject::Stop();
    ReleaseWaits();
}

// Drops the waiting requests without answering them; FailWaits is the way to answer them.
void CWaitMsgObject::ReleaseWaits() {
    m_waits.clear();
    if (m_checkTimer) {
        XBASIC::KillRepeatTimer(m_checkTimer);
        m_checkTimer = 0;
    }
}

int CWaitMsgObject::NextSeq() {
    // Numbers are multiples of 8: the first call gives 16, then 24 and so on up to 992, after
    // which 8 follows. A request still waiting under a reused number is replaced by AddWait.
    m_nextSeq += 8;
    if (m_nextSeq >= 1000) m_nextSeq = 8;
    return m_nextSeq;
}

void CWaitMsgObject::AddWait(int seq, XMSG* msg) {
    if (!msg) return;
    // Assigning over an entry references msg before the old request is let go: it may be msg.
    m_waits[seq] = SWaitMsg{XAutoRef<XMSG>(msg), (int64_t)XBASIC::MonoMs()};
    // One timer serves all entries, so it is started just for the first of them.
    if (!m_checkTimer) {
        auto tick = MakeRef<XMSG>(E_NET_WAIT_CHECK, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0);
        tick->sender = -1;
        m_checkTimer = XBASIC::SetRepeatTimer(GetHandle(), kCheckIntervalMs, tick.Get());
    }
}

XAutoRef<XMSG> CWaitMsgObject::TakeWait(int seq) {
    auto it = m_waits.find(seq);
    if (it == m_waits.end()) return {};
    // The reference is moved out before the entry is erased, which keeps the request alive for the
    // caller.
    XAutoRef<XMSG> m = std::move(it->second.msg);
    m_waits.erase(it);
    if (m_waits.empty() && m_checkTimer) {
        XBASIC::KillRepeatTimer(m_checkTimer);
        m_checkTimer = 0;
    }
    return m;
}

// Takes the request only if it has the expected id. On a mismatch the entry stays and can still be
// answered.
XAutoRef<XMSG> CWaitMsgObject::TakeWaitOf(int seq, int id) {
    auto it = m_waits.find(seq);
    if (it == m_waits.end() || it->second.msg->id != id) return {};
    return TakeWait(seq);
}

// Most kinds time out with the event their real reply would carry, so one handler can serve both.
// Logout and PTZ have time-out events of their own.
int CWaitMsgObject::TimeoutReplyId(int requestId) {
    switch (requestId) {
    case ECMD_LOGIN: return E_NET_LOGIN_RSP;
    case ECMD_LOGOUT: return E_NET_LOGOUT_TIMEOUT;
    case ECMD_MEDIA_CONTROL: return E_NET_MEDIA_RSP;
    case ECMD_ALARM_GUARD: return E_NET_ALARM_GUARD_RSP;
    case ECMD_ALARM_UNGUARD: return E_NET_ALARM_UNGUARD_RSP;
    case EDEV_CMD_UPGRADE_CONTROL: return E_NET_UPGRADE_RSP;
    case ECMD_PTZ_CONTROL: return E_NET_PTZ_TIMEOUT;
    default: return E_NET_ON_RECV_DATA;
    }
}

void CWaitMsgObject::CheckTimeouts() {
    const int64_t now = (int64_t)XBASIC::MonoMs();
    for (auto& w : m_waits) {
        XMSG* req = w.second.msg.Get();
        // param2 is the time allowed in milliseconds; 0 or less means no limit. With a tick each
        // 500 ms, a request allowing 3000 ms is reported up to about half a second late.
        if (req->param2 <= 0 || now - w.second.startMs <= req->param2) continue;
        // The reply is posted and not handled on the spot: its handler may call TakeWait, which
        // would erase from the map while this loop walks it.
        XBASIC::PostNew(GetHandle(), TimeoutReplyId(req->id), ENET_TIMEOUT, req->param1,
                        req->param3, nullptr, nullptr, w.first, 0, -1);
    }
}

// Answers the waiting requests with code whatever time they have left, leaving out the one
// numbered except.
void CWaitMsgObject::FailWaits(int code, int except) {
    for (auto& w : m_waits) {
        if (w.first == except) continue;
        XMSG* req = w.second.msg.Get();
        XBASIC::PostNew(GetHandle(), TimeoutReplyId(req->id), code, req->param1, req->param3, nullptr, nullptr,
                        w.first, 0, -1);
    }
}

int CWaitMsgObject::OnMsg(XMSG* msg) {
    if (msg->id == E_NET_WAIT_CHECK) CheckTimeouts();
    return XBASIC::CMSGObject::OnMsg(msg);
}

} // namespace MNetSDK
