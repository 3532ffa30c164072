/*
 * Runs a media stream over a link of its own. A start connects the link, sends a claim on it and,
 * once the claim is accepted, goes back to the requesting object as a channel control so that it
 * can carry on; media packets are then passed to the data receiver. Between these steps the
 * request waits under a sequence number that the matching answer carries, and an answer that finds
 * no entry is ignored. The state shows which step the stream is at and decides whether arriving
 * media belongs to it.
 */
#include "netsdk/CMediaChannel.h"
#include <atomic>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetIPProtocol.h"

namespace MNetSDK {

namespace {
// Failed sends are logged at most once a second across all channels.
std::atomic<int64_t> g_lastSendFailLog{0};
}

CMediaChannel::CMediaChannel(int hLink)
    : m_link(hLink), m_dataReceiver(0), m_mediaType(0), m_state(STATE_IDLE), m_heartBeatTimer(0),
      m_answer(0) {
    StoreIntAttr(EATTR_STREAM_TYPE, 0);
    if (hLink) AddChild(hLink, 0, 0);
}

// The channel owns its link and destroys it here; link 0 means there is none.
CMediaChannel::~CMediaChannel() {
    XLog_Message(3, 0, "SDK_LOG", "~CMediaChannel\n");
    CMSGObject::Stop();
    StopRPSTimer();
    if (m_link) XBASIC::DestroyObject(m_link);
    m_link = 0;
}

// Null for a null message and for one whose object is missing or of another type.
SNetMediaControlParam* CMediaChannel::Record(XMSG* msg) {
    return msg ? dynamic_cast<SNetMediaControlParam*>(msg->pObject) : nullptr;
}

// The index is ignored because this class has a single receiver; CDownloadMediaChannel overrides
// this with one receiver per index.
int CMediaChannel::GetDataReceiver(int) { return m_dataReceiver; }

// Returns -1 without a packet, else the result of the post. That result covers only the hand-over
// to the link; a failed send is handled in OnSendFailed, which looks up the same seq.
int CMediaChannel::SendPacket(XData* pkt, int seq, int timeoutMs) {
    if (!pkt) return -1;
    auto m = MakeRef<XMSG>(E_NET_SEND_PACKET, 0, timeoutMs, 0, nullptr, nullptr, pkt, seq, 0);
    m->sender = GetHandle();
    return XBASIC::PostMsg(m_link, std::move(m));
}

void CMediaChannel::PostToDevice(int id, int param1, int param2, IReferable* obj, int seq, int hUser,
                                 const char* text) {
    XBASIC::PostNew(m_answer, id, param1, param2, 0, text, obj, seq, hUser, GetHandle());
}

void CMediaChannel::Disconnect(int timeoutMs, int seq) {
    XBASIC::PostNew(m_link, E_NET_DISCONNECT, 0, timeoutMs, 0, nullptr, nullptr, seq, 0, GetHandle());
}

int CMediaChannel::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case E_NET_CHANNEL_CTRL: OnControl(msg); return 0;
    case E_NET_ON_CONNECT: OnConnectResult(msg); return 0;
    case E_NET_MEDIA_RSP: OnClaimReply(msg); return 0;
    case E_NET_ON_DISCONNCET: OnLinkClosed(msg); return 0;
    case E_NET_CLAIM_TIMEOUT: OnClaimTimeout(msg); return 0;
    case E_NET_MEDIA_DATA: OnMediaData(msg); return 0;
    case E_NET_TALK_DATA: OnTalkData(msg); return 0;
    case E_NET_ON_RECV_DATA: OnSendFailed(msg); return 0;
    case E_NET_ON_PTL_ERROR: OnProtocolError(msg); return 0;
    case E_NET_KEEP_ALIVE_TICK: OnHeartBeat(); return 0;
    default: return CWaitMsgObject::OnMsg(msg);
    }
}

// The record is checked here, so OnStart and OnStop use it without a test of their own.
void CMediaChannel::OnControl(XMSG* req) {
    SNetMediaControlParam* rec = Record(req);
    if (!rec) return;
    switch (rec->Control) {
    case EMCTRL_START: OnStart(req); return;
    case EMCTRL_STOP: OnStop(req); return;
    case EMCTRL_PAUSE:
    case EMCTRL_CONTINUE:
        // Only the relay-agent switch reaches a channel; the pause itself goes on the command link.
        if (req->param3 != 4) return;
        m_mediaType = rec->MediaType;
        if (rec->Control == EMCTRL_PAUSE)
            StartRPSTimer();
        else
            StopRPSTimer();
        return;
    default:
        return;
    }
}

// Files the request under a fresh sequence and sends that with the connect, so OnConnectResult can
// find it again. The request keeps its own sequence for the final answer.
void CMediaChannel::OnStart(XMSG* req) {
    SNetMediaControlParam* rec = Record(req);
    m_answer = req->sender;
    m_mediaType = rec->MediaType;
    m_dataReceiver = req->param1;
    StoreIntAttr(EATTR_STREAM_TYPE, rec->StreamType);
    // From here until the claim is accepted, IsStale makes OnMediaData drop what arrives.
    m_state = STATE_CONNECTING;
    const int seq = NextSeq();
    AddWait(seq, req);
    XBASIC::PostNew(m_link, E_NET_CONNECT, rec->Channel, req->param2, 0, nullptr, nullptr, seq, 0,
                    GetHandle());
}

bool CMediaChannel::SendClaim(XMSG* req, int seq) {
    // Works on a copy: the waiting request must keep its start control, because a claim time-out
    // posts it again and the final answer carries its record.
    SNetMediaControlParam claim(*Record(req));
    claim.Control = EMCTRL_CLAIM;
    const uint32_t session = (uint32_t)XBASIC::GetIntAttr(m_answer, EATTR_SESSION_ID);
    XData* pkt = BuildMediaControlPacket(CMSGObject::GetIntAttr(EATTR_PTL_VARIANT), (uint32_t)seq,
                                         session, claim);
    if (!pkt) return false;
    SendPacket(pkt, seq, req->param2);
    return true;
}

void CMediaChannel::OnConnectResult(XMSG* ev) {
    auto req = TakeWait(ev->seq);
    if (!req || !Record(req.Get())) return;
    // Codes 0 and 11 both go on to the claim; any other is reported as ENET_CONNECT_FAILED, with
    // the event's text passed along.
    if (ev->param1 != 0 && ev->param1 != 11) {
        m_state = STATE_IDLE;
        PostToDevice(E_NET_MEDIA_RSP, ENET_CONNECT_FAILED, req->param2, req->pObject, req->seq, 0, ev->str);
        return;
    }
    // The claim gets a sequence of its own, so a repeated connect result cannot take its wait
    // entry.
    const int seq = NextSeq();
    AddWait(seq, req.Get());
    if (!SendClaim(req.Get(), seq)) {
        // No claim for this protocol variant: the start cannot go on.
        TakeWait(seq);
        m_state = STATE_IDLE;
        PostToDevice(E_NET_MEDIA_RSP, ENET_NO_PACKET, req->param2, req->pObject, req->seq, 0);
        return;
    }
    m_state = STATE_CLAIMING;
    // The timer is not cancelled when the reply comes. It carries the claim's sequence, and by
    // then OnClaimTimeout finds no entry and does nothing.
    XMSG* t = new XMSG(E_NET_CLAIM_TIMEOUT, 0, 0, 0, nullptr, nullptr, nullptr, seq, 0);
    t->sender = -1;
    XBASIC::SetTimer(GetHandle(), t, CLAIM_TIMEOUT_MS);
}

// A reply arriving after the time-out finds no entry and is dropped. Refusal and success go out
// under different ids: a media reply with the code ends the start, a channel control lets the
// device object continue it.
void CMediaChannel::OnClaimReply(XMSG* ev) {
    auto req = TakeWait(ev->seq);
    if (!req) return;
    if (ev->param1 != 0) {
        m_state = STATE_IDLE;
        PostToDevice(E_NET_MEDIA_RSP, ev->param1, req->param2, req->pObject, req->seq, ev->hUser);
    } else {
        m_state = STATE_CLAIMED;
        PostToDevice(E_NET_CHANNEL_CTRL, 0, req->param2, req->pObject, req->seq, ev->hUser);
    }
}

// Closes the link and runs the whole start again from the connect. The special disconnect sequence
// makes OnLinkClosed ignore this close, which would otherwise be reported to the receiver as the
// end of the stream.
void CMediaChannel::OnClaimTimeout(XMSG* ev) {
    auto req = TakeWait(ev->seq);
    if (!req) return;
    XLog_Message(3, 0, "SDK_LOG", "CMediaChannel: no claim reply, retrying [%d]\n", GetHandle());
    Disconnect(CLOSE_TIMEOUT_MS, RETRY_DISCONNECT_SEQ);
    // The start request itself runs again, with the wait entry's reference.
    if (XBASIC::PostMsg(GetHandle(), std::move(req)) != 0) m_state = STATE_IDLE;
}

// The stop is not answered here: it waits under the disconnect's sequence until OnLinkClosed
// confirms it.
void CMediaChannel::OnStop(XMSG* req) {
    SNetMediaControlParam* rec = Record(req);
    m_answer = req->sender;
    m_mediaType = rec->MediaType;
    StopRPSTimer();
    const int seq = NextSeq();
    AddWait(seq, req);
    Disconnect(req->param2, seq);
}

// Tells three closes apart by sequence: one made for a claim retry is ignored, one matching a wait
// entry belongs to that request, and any other is reported as a closed channel to both the
// receiver and the device object.
void CMediaChannel::OnLinkClosed(XMSG* ev) {
    if (ev->seq == RETRY_DISCONNECT_SEQ) return;
    if (auto req = TakeWait(ev->seq)) {
        // A link that had no connection counts as stopped too, so stopping twice still succeeds.
        if (req->id == E_NET_CHANNEL_CTRL && Record(req.Get()) && Record(req.Get())->Control == EMCTRL_STOP &&
            (ev->param1 == 0 || ev->param1 == ENET_NO_CONNECTION)) {
            m_state = STATE_IDLE;
            XMSG* done = new XMSG(E_NET_MEDIA_RSP, 0, req->param2, 0, nullptr, nullptr, nullptr, req->seq,
                                  ev->hUser);
            done->sender = GetHandle();
            // The confirmation carries the stop's own sequence and is posted after a delay.
            XBASIC::SetTimer(m_answer, done, STOP_CONFIRM_DELAY_MS);
        }
        return;
    }
    StopRPSTimer();
    m_state = STATE_IDLE;
    XBASIC::PostNew(GetDataReceiver(0), ECMD_CHANNEL_CLOSED, ev->param1, m_mediaType, 0, nullptr, nullptr,
                    0, 0, GetHandle());
    PostToDevice(ECMD_CHANNEL_CLOSED, ev->param1, m_mediaType, nullptr, 0, 0);
}

void CMediaChannel::OnMediaData(XMSG* ev) {
    if (IsStale()) return;
    m_state = STATE_STREAMING;
    // A param3 of -1 marks the end of the stream. It is read before the message is passed on,
    // because the receiver shares the message afterwards.
    const bool last = ev->param3 == -1;
    const int receiver = GetDataReceiver(ev->param1);
    // Passed on as it is: no copy of the packet body.
    ev->id = ECMD_MEDIA_DATA;
    ev->param2 = m_mediaType;
    ev->sender = GetHandle();
    XBASIC::PostMsg(receiver, XAutoRef<XMSG>(ev));
    if (last) {
        m_state = STATE_IDLE;
        Disconnect(CLOSE_TIMEOUT_MS, m_nextSeq);
    }
}

// A start connects the link again; what the link read before that is the earlier stream's
// and still waits here. Media comes only once a claim is accepted: until then, given to the
// new receiver, the earlier stream's end mark would end the new transfer with none of its data.
bool CMediaChannel::IsStale() const {
    return m_state == STATE_CONNECTING || m_state == STATE_CLAIMING;
}

// Handles outgoing audio: wraps it in a talk packet with the session id of the device object and
// sends it on the link. Param3 gives the channel and param2 the send time-out. Sequence 0 is used
// since no request waits for these packets.
void CMediaChannel::OnTalkData(XMSG* ev) {
    m_state = STATE_TALKING;
    XData* audio = dynamic_cast<XData*>(ev->pObject);
    if (!audio) return;
    const uint32_t session = (uint32_t)XBASIC::GetIntAttr(m_answer, EATTR_SESSION_ID);
    XData* pkt = BuildTalkDataPacket(CMSGObject::GetIntAttr(EATTR_PTL_VARIANT), 0, session, ev->param3,
                                     m_mediaType, audio->data, audio->len);
    if (pkt) SendPacket(pkt, 0, ev->param2);
}

void CMediaChannel::OnSendFailed(XMSG* ev) {
    const int64_t now = (int64_t)XBASIC::MonoMs();
    int64_t last = g_lastSendFailLog.load();
    // With a last log at 5000 ms, a failure at 5600 stays silent and one at 6000 is logged. When
    // several channels fail together, the exchange lets just one of them write the line.
    if (now - last >= 1000 && g_lastSendFailLog.compare_exchange_strong(last, now))
        XLog_Message(3, 0, "SDK_LOG", "CMediaChannel E_NET_ON_RECV_DATA[%d] result %d\n", GetHandle(),
                     ev->param1);
    auto req = TakeWait(ev->seq);
    if (!req) return;
    // Sequence 0 matches no request of the network device: its own time-out answers it.
    PostToDevice(req->id, ev->param1, req->param2, req->pObject, 0, 0);
}

// Passes the event itself on to the receiver under another id; the state and the link are left as
// they are.
void CMediaChannel::OnProtocolError(XMSG* ev) {
    XLog_Message(3, 0, "SDK_LOG", "E_NET_ON_PTL_ERROR\n");
    const int receiver = GetDataReceiver(ev->param1);
    ev->id = ECMD_PROTOCOL_ERROR;
    ev->sender = GetHandle();
    XBASIC::PostMsg(receiver, XAutoRef<XMSG>(ev));
}

void CMediaChannel::StartRPSTimer() {
    // Without this, a second pause in a row would overwrite the handle of a running timer, which
    // could then no longer be killed.
    StopRPSTimer();
    auto tick = MakeRef<XMSG>(E_NET_KEEP_ALIVE_TICK, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0);
    tick->sender = -1;
    m_heartBeatTimer = XBASIC::SetRepeatTimer(GetHandle(), RPS_HEARTBEAT_MS, tick.Get());
}

void CMediaChannel::StopRPSTimer() {
    if (m_heartBeatTimer) XBASIC::KillRepeatTimer(m_heartBeatTimer);
    // Zero also tells OnHeartBeat that the timer is off.
    m_heartBeatTimer = 0;
}

void CMediaChannel::OnHeartBeat() {
    // A tick already queued when the timer was killed still arrives, and is dropped here.
    if (!m_heartBeatTimer) return;
    static const unsigned char zero = 0;
    // A single bare zero byte goes out, without the protocol header.
    SendPacket(new XData(&zero, 1), -1, 8000);
    XLog_Message(3, 0, "SDK_LOG", "CMediaChannel::RPS Channel HeartBeat\n");
}

} // namespace MNetSDK
