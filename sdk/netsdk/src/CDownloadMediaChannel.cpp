#include "netsdk/CDownloadMediaChannel.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "netsdk/NetDefs.h"

namespace MNetSDK {

CDownloadMediaChannel::CDownloadMediaChannel(int hLink) : CMediaChannel(hLink) {
    for (int& r : m_receivers) r = 0;
}

CDownloadMediaChannel::~CDownloadMediaChannel() {
    CMSGObject::Stop();
    ClearWaiting();
}

void CDownloadMediaChannel::ClearWaiting() {
    m_waiting.clear();
}

int CDownloadMediaChannel::GetDataReceiver(int index) {
    return index >= 0 && index < MAX_RECEIVERS ? m_receivers[index] : 0;
}

int CDownloadMediaChannel::OnMsg(XMSG* msg) {
    return CMediaChannel::OnMsg(msg);
}

void CDownloadMediaChannel::OnStart(XMSG* req) {
    SNetMediaControlParam* rec = Record(req);
    XLog_Message(3, 0, "SDK_LOG", "ENET_MEDIA_CONTROL_START[%d]\r\n", rec->Channel);
    m_answer = req->sender;
    m_mediaType = rec->MediaType;
    if (rec->Channel >= 0 && rec->Channel < MAX_RECEIVERS) {
        m_receivers[rec->Channel] = req->param1;
        // Ahead of the first packet of this stream, behind the last one of the stream the
        // receiver had before (a seek restarts on the same decoder): the receiver can tell
        // the two apart in its own queue, whenever the device's answer to the start comes.
        if (req->param1)
            XBASIC::PostNew(req->param1, ECMD_STREAM_BEGIN, rec->Channel, rec->MediaType, 0, nullptr, nullptr, 0, 0,
                            GetHandle());
    }
    StoreIntAttr(EATTR_STREAM_TYPE, rec->StreamType);
    // A claimed link serves the new stream at once, also while media flows; a start that
    // comes while the claim is out waits for its answer.
    if (m_state == STATE_CLAIMED || m_state == STATE_STREAMING || m_state == STATE_TALKING) {
        PostToDevice(E_NET_CHANNEL_CTRL, 0, req->param2, req->pObject, req->seq, req->hUser);
        return;
    }
    m_waiting.emplace_back(req);
    if (m_state == STATE_IDLE) {
        m_state = STATE_CONNECTING;
        XBASIC::PostNew(m_link, E_NET_CONNECT, 0, req->param2, 0, nullptr, nullptr, m_nextSeq, 0,
                        GetHandle());
    }
}

void CDownloadMediaChannel::OnConnectResult(XMSG* ev) {
    if (ev->param1 != 0 && ev->param1 != 11) {
        AnswerWaiting(ev->param1);
        return;
    }
    if (m_waiting.empty()) {
        m_state = STATE_IDLE;
        Disconnect(CLOSE_TIMEOUT_MS, -1);
        return;
    }
    // The first waiting start claims the link for all of them; it stays in the list.
    XMSG* first = m_waiting.front().Get();
    const int seq = NextSeq();
    AddWait(seq, first);
    if (!SendClaim(first, seq)) {
        TakeWait(seq);
        Disconnect(CLOSE_TIMEOUT_MS, -1);
        AnswerWaiting(ENET_NO_PACKET);
        return;
    }
    m_state = STATE_CLAIMING;
}

void CDownloadMediaChannel::OnClaimReply(XMSG* ev) {
    if (!TakeWait(ev->seq)) return;
    if (ev->param1 != 0) Disconnect(CLOSE_TIMEOUT_MS, -1);
    AnswerWaiting(ev->param1);
}

void CDownloadMediaChannel::AnswerWaiting(int code) {
    m_state = code == 0 ? STATE_CLAIMED : STATE_IDLE;
    std::deque<XAutoRef<XMSG>> waiting;
    waiting.swap(m_waiting);
    for (auto& m : waiting) {
        // A failure goes out as a failed media reply, which the network device answers;
        // a ready with a code would be dropped there.
        PostToDevice(code == 0 ? E_NET_CHANNEL_CTRL : E_NET_MEDIA_RSP, code, m->param2, m->pObject, m->seq,
                     m->hUser);
    }
}

void CDownloadMediaChannel::OnStop(XMSG* req) {
    SNetMediaControlParam* rec = Record(req);
    XLog_Message(3, 0, "SDK_LOG", "ENET_MEDIA_CONTROL_STOP[%d]\r\n", rec->Channel);
    m_answer = req->sender;
    m_mediaType = rec->MediaType;
    if (rec->Channel >= 0 && rec->Channel < MAX_RECEIVERS) m_receivers[rec->Channel] = 0;
    // A start still waiting for the claim is taken back by its stop, and answered.
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        SNetMediaControlParam* w = Record(it->Get());
        if (w && w->Channel == rec->Channel) {
            XMSG* m = it->Get();
            PostToDevice(E_NET_MEDIA_RSP, XBASIC::EOBJ_ERR_REMOVED, m->param2, m->pObject, m->seq, m->hUser);
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    if (m_state == STATE_IDLE) return;
    for (int r : m_receivers)
        if (r) return;
    m_state = STATE_IDLE;
    StopRPSTimer();
    Disconnect(req->param2, NextSeq());
}

void CDownloadMediaChannel::OnMediaData(XMSG* ev) {
    if (IsStale()) return;
    if (ev->param3 != -1) {
        CMediaChannel::OnMediaData(ev);
        return;
    }
    const int index = ev->param1;
    const int receiver = GetDataReceiver(index);
    ev->id = ECMD_MEDIA_DATA;
    ev->param2 = m_mediaType;
    ev->sender = GetHandle();
    XBASIC::PostMsg(receiver, XAutoRef<XMSG>(ev));
    if (index >= 0 && index < MAX_RECEIVERS && m_receivers[index]) {
        m_receivers[index] = 0;
        XBASIC::PostNew(receiver, ECMD_CHANNEL_CLOSED, 0, m_mediaType, 0, nullptr, nullptr, 0, 0, GetHandle());
        PostToDevice(ECMD_CHANNEL_CLOSED, index, m_mediaType, nullptr, 0, 0);
    }
    // The link serves the others on; it closes with the last receiver, as a stop does.
    for (int r : m_receivers)
        if (r) return;
    m_state = STATE_IDLE;
    StopRPSTimer();
    Disconnect(CLOSE_TIMEOUT_MS, m_nextSeq);
}

void CDownloadMediaChannel::OnLinkClosed(XMSG* ev) {
    XLog_Message(3, 0, "SDK_LOG", "NET-->E_NET_ON_DISCONNCET:%s\n", "OnMsg");
    if (ev->seq == RETRY_DISCONNECT_SEQ) return;
    StopRPSTimer();
    // Starts still waiting for a claim on this link will not get one.
    if (!m_waiting.empty()) AnswerWaiting(ev->param1 ? ev->param1 : ENET_READ_FAILED);
    for (int i = 0; i < MAX_RECEIVERS; i++) {
        if (!m_receivers[i]) continue;
        XBASIC::PostNew(m_receivers[i], ECMD_CHANNEL_CLOSED, ev->param1, m_mediaType, 0, nullptr, nullptr, 0,
                        0, GetHandle());
        PostToDevice(ECMD_CHANNEL_CLOSED, i, m_mediaType, nullptr, 0, 0);
    }
    m_state = STATE_IDLE;
}

} // namespace MNetSDK
