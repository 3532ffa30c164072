/*
 * Plays cloud media through a table of callbacks installed at run time, where the base class would
 * use a device link. A start request calls the table's start entry and keeps the handle it
 * returns; the connection result and the media arrive later as messages to this same object.
 * Replies go to the sender of the latest control request, media to the receiver named by the
 * latest start. The table is shared by the whole process under a mutex, and each use works on a
 * copy.
 */
#include "netsdk/CDssChannel.h"
#include <cstring>
#include <mutex>
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "netsdk/DssApi.h"
#include "netsdk/NetDefs.h"

namespace MNetSDK {

namespace {

std::mutex g_apiLock;
SDssApi g_api{};
bool g_installed = false;

enum { DSS_RESULT_ID = 20011, DSS_DATA_ID1 = 101, DSS_DATA_ID2 = 102 };

} // namespace

// The table is copied, so the caller's own may go away afterwards. Null uninstalls it: the entries
// are zeroed and GetDssApi returns false.
void SetDssApi(const SDssApi* api) {
    std::lock_guard<std::mutex> g(g_apiLock);
    g_installed = api != nullptr;
    g_api = api ? *api : SDssApi{};
}

// Hands out a copy so that callers run the callbacks without holding the lock. The copy is written
// even when the result is false; its entries are then null.
bool GetDssApi(SDssApi& out) {
    std::lock_guard<std::mutex> g(g_apiLock);
    out = g_api;
    return g_installed;
}

// With link 0 the base class adds no child and has no link to destroy.
CDssChannel::CDssChannel() : CMediaChannel(0) { m_mediaType = EMEDIA_CLOUD; }

CDssChannel::~CDssChannel() {
    if (m_dssHandle) {
        SDssApi api;
        if (GetDssApi(api) && api.stop) api.stop(m_dssHandle);
        m_dssHandle = 0;
    }
}

// Turns the media layer's negative codes into this layer's results by index -code - 1: -1 gives
// table[0] = 13, -9 gives table[8] = 46. A code outside -9..0 becomes -1.
int CDssChannel::MapResult(int code) {
    static const int table[] = {13, 41, 42, 43, 44, 45, DSS_START_REFUSED, 15, 46};  // -1 .. -9
    if (code == 0) return 0;
    if (code >= -9 && code <= -1) return table[-code - 1];
    return -1;
}

int CDssChannel::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case E_NET_CHANNEL_CTRL: OnDssControl(msg); return 0;
    case E_NET_ON_CONNECT: OnDssResult(msg); return 0;
    case E_NET_MEDIA_DATA: OnDssData(msg); return 0;
    default: return CWaitMsgObject::OnMsg(msg);  // no link, no heart-beat
    }
}

void CDssChannel::Reply(int code, int seq, int hUser) {
    XBASIC::PostNew(m_answer, E_NET_MEDIA_RSP, code, 0, 0, nullptr, nullptr, seq, hUser, GetHandle());
}

void CDssChannel::OnDssControl(XMSG* req) {
    SNetMediaControlParam* rec = Record(req);
    if (!rec) return;
    m_answer = req->sender;
    SDssApi api;
    const bool have = GetDssApi(api);
    switch (rec->Control) {
    case EMCTRL_START:
        // Only a start's sequence waits for the connection result; the answers of the other
        // controls carry their own, so a pause in between cannot orphan the start.
        m_answerSeq = req->seq;
        Start(req, rec);
        return;
    case EMCTRL_STOP:
        // A stop with nothing playing is still answered with success.
        if (m_dssHandle && have && api.stop) api.stop(m_dssHandle);
        m_dssHandle = 0;
        Reply(0, req->seq, req->hUser);
        return;
    case EMCTRL_PAUSE:
    case EMCTRL_CONTINUE:
        if (m_dssHandle && have && api.pause) api.pause(m_dssHandle, rec->Control == EMCTRL_PAUSE ? 1 : 0);
        Reply(0, req->seq, req->hUser);
        return;
    // Unlike the other controls handled here, these two send no reply.
    case 8:
    case 9:
        if (m_dssHandle && have && api.control) api.control(m_dssHandle, rec->Control == 8 ? 1 : 0);
        return;
    default:
        return;
    }
}

void CDssChannel::Start(XMSG* req, SNetMediaControlParam* rec) {
    m_dssState = DSS_STARTING;
    m_receiver = req->param1;
    m_dataReceiver = req->param1;
    StoreIntAttr(EATTR_STREAM_TYPE, rec->StreamType);
    SDssApi api;
    if (!GetDssApi(api) || !api.start) {
        XLog_Message(6, 0, "SDK_LOG", "Dss Connect error[no cloud media layer]\n");
        m_dssState = DSS_IDLE;
        Reply(ENET_CONNECT_FAILED, m_answerSeq, 0);
        return;
    }
    // A second start replaces the running playback.
    if (m_dssHandle && api.stop) api.stop(m_dssHandle);
    // Cleared before the new start, so that a failed start leaves no stopped handle behind to be
    // stopped again.
    m_dssHandle = 0;
    SDssStartParam s;
    std::memset(&s, 0, sizeof s);
    // This port stays in use when the layer has no hlsService entry or leaves the value alone.
    int port = 8080;
    if (api.hlsService) api.hlsService(s.hlsDomain, (int)sizeof s.hlsDomain, &port);
    s.hlsDomain[sizeof s.hlsDomain - 1] = 0;
    s.hlsPort = port;
    OS::StrSafeCopy(s.serial, GetStrAttr(EATTR_ADDRESS).c_str(), (int)sizeof s.serial);
    // One byte longer than the field and zero-filled, so the text ends in a NUL even when it fills
    // the whole field.
    char text[sizeof rec->Text + 1] = {};
    std::memcpy(text, rec->Text, sizeof rec->Text);
    OS::StrSafeCopy(s.authCode, text, (int)sizeof s.authCode);
    s.channel = rec->Channel;
    s.stream = rec->StreamType;
    s.reserved = 0;
    s.hParent = GetHandle();
    s.resultId = DSS_RESULT_ID;
    s.hData = req->param1;
    s.dataId1 = DSS_DATA_ID1;
    s.dataId2 = DSS_DATA_ID2;
    s.seq = 0;
    s.level = rec->Extra1;
    s.levelStream = rec->Extra2;
    const int h = api.start(GetHandle(), &s);
    if (h > 0) {
        m_dssHandle = h;
        return;  // answered with the connection result
    }
    XLog_Message(6, 0, "SDK_LOG", "Dss Connect error[%d]\n", h);
    m_dssState = DSS_IDLE;
    Reply(ENET_CONNECT_FAILED, m_answerSeq, 0);
}

// A result without a positive sender cannot be matched to a playback and is taken as the current
// one's.
void CDssChannel::OnDssResult(XMSG* ev) {
    // Results of a playback this channel already stopped or replaced are old news.
    if (ev->sender > 0 && ev->sender != m_dssHandle) return;
    if (ev->param1 == 0) {
        XLog_Message(3, 0, "SDK_LOG", "Dss Connected\n");
        m_dssState = DSS_CONNECTED;
        Reply(0, m_answerSeq, 0);
        return;
    }
    XLog_Message(6, 0, "SDK_LOG", "Dss Connect error[%d]\n", ev->param1);
    m_dssState = DSS_IDLE;
    Reply(MapResult(ev->param1), m_answerSeq, 0);
}

void CDssChannel::OnDssData(XMSG* ev) {
    m_dssState = DSS_DATA;
    // Read before the message is passed on, since the receiver shares it from then on.
    const bool last = ev->param1 == -1;
    ev->id = ECMD_MEDIA_DATA;
    ev->param2 = EMEDIA_CLOUD;
    ev->sender = GetHandle();
    XBASIC::PostMsg(m_receiver, XAutoRef<XMSG>(ev));  // dropped when the receiver is gone
    if (last) m_dssState = DSS_IDLE;
}

} // namespace MNetSDK
