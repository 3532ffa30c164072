#include "ZQAccountAPI/CMediaDss.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ZQAccountAPI/IZQCloud.h"
#include "ZQAccountAPI/ZQUtil.h"
#include "base/CSingletonObject.h"
#include "base/CSocketWatcher.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XSocket.h"
#include "base/XTimer.h"
#include "base/XValues.h"
#include "cloud/CSMPHttp.h"
#include "device/CDataCenter.h"

namespace ZQCloudAPI {

std::string DssHlsServer(const char* serial, const char* recordDomain);

namespace {

constexpr uint64_t kNoPieceMs = 7000;   // no piece since the last one (or the connect): reconnect

std::string Field(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

// State traces of the cloud media player: module "DSS", the step traced (the object) and its
// state.
std::string ChannelState(const char* kind, int number) { return std::string(kind) + "(" + std::to_string(number) + ")"; }
void BeginTrace(const std::string& object, const std::string& state = "") {
    CStateManager::BeginState("DSS", state.c_str(), object.c_str(), 0);
}
void EndTrace(const std::string& object, const std::string& state) {
    CStateManager::EndState("DSS", state.c_str(), nullptr, object.c_str(), 0);
}

// One numbered stream on one kept-open connection to the media server.
class CMediaDssTalker : public XBASIC::CMSGObject {
public:
    CMediaDssTalker(int hParent, const SMediaDssStart& rec, int number, int dataId, const std::string& host, int port,
                    int64_t playlistMs, int targetMs)
        : XBASIC::CMSGObject(hParent, XBASIC::GetRunDriver()), m_rec(rec), m_number(number), m_dataId(dataId),
          m_host(host), m_port(port), m_playlistMs(playlistMs) {
        SetPace(targetMs);
        XLOG_TRACE("MediaDss CMediaDssTalker::CMediaDssTalker[%x]\n", GetHandle());
        BeginTrace(ChannelState("FChn", m_number));
    }
    ~CMediaDssTalker() override {
        CloseSocket();
        XLOG_TRACE("MediaDss CMediaDssTalker::~~~~CMediaDssTalker[%x]\n", GetHandle());
    }
    int OnMsg(XMSG* msg) override {
        switch (msg->id) {
        case EDSS_START:
            if (msg->str && *msg->str) {
                m_host = msg->str;
                m_port = msg->param1;
            }
            SetPace(msg->param2);
            m_etag.clear();
            Connect();
            return 0;
        case EDSS_PAUSE:
            if (msg->param1 == 1) Close(); else Connect();
            return 0;
        case ESKT_CONNECT_RESULT:
            OnConnect(msg);
            return 0;
        case ESKT_READABLE:
            // Reports of a socket closed since are stale.
            if (m_socket >= 0 && msg->param1 == m_socket && msg->param2 == m_watchGen) OnReadable();
            return 0;
        case kCheckMsg:
            if (msg->param1 == m_checkGen) OnCheck();
            return 0;
        default:
            return XBASIC::CMSGObject::OnMsg(msg);
        }
    }

private:
    // Internal: a time limit of the current state may have passed (param1: the arming).
    static constexpr int kCheckMsg = 20090;
    // Retry after a failed connect, and the pause before asking again after an answer
    // without a new piece when the playlist gave no target duration.
    static constexpr uint64_t kReconnectMs = 1200, kAskAgainMs = 200;

    // A "not modified" answer means the next piece is not made yet: asked for again after the
    // playlist's target duration (no new piece is due sooner), not every 200 ms. A new piece
    // is followed by a request at once, so a talker that fell behind catches up. Kept well
    // inside the 7 s without a piece after which the connection counts as lost.
    void SetPace(int targetMs) {
        m_askAgainMs = targetMs > 0 ? std::min<uint64_t>((uint64_t)targetMs, kNoPieceMs / 2) : kAskAgainMs;
    }

    // Reads what the socket watcher reported while a request is out; in other states the
    // socket stays unarmed until the next request goes out.
    void OnReadable() {
        if (m_state != 4) return;
        uint64_t now = XBASIC::MonoMs();
        bool lost = false;
        for (int i = 0; i < 10 && m_socket >= 0; i++) {
            int room = 0;
            char* at = m_reader.Room(room);
            if (room <= 0) break;
            int n = SKT_Recv(m_socket, at, room, 0);
            if (n < 0) { lost = true; break; }
            if (n == 0) break;
            m_lastRead = now;
            int r = m_reader.Commit(n);
            if (r == DssPieceReader::COMPLETE) { OnReply(); return; }
            if (r < 0) { Connect(); return; }
        }
        if (lost || m_socket < 0) {
            XLOG_TRACE("MediaDss DSS Net error.\n");
            Lost();
            return;
        }
        // Armed again: what the read bound left is reported at once.
        XBASIC::RearmSocket(m_socket, m_watchGen);
    }
    void OnCheck() {
        // Checked whether or not a request is in flight at this moment, so that a stream
        // answered only "nothing new" ends after 7 s.
        uint64_t now = XBASIC::MonoMs();
        if ((m_state == 3 || m_state == 4) && m_socket >= 0 && now - m_lastReply >= kNoPieceMs) {
            XLOG_TRACE("MediaDss DSS rec data timeout(6S)，disconnect\n");
            Lost();
            return;
        }
        if (m_state == 3 && now - m_stateTime >= m_askAgainMs) {
            Send();
            return;
        }
        if (m_state == 2 && now - m_stateTime > kReconnectMs) {
            Connect();
            return;
        }
        ArmCheck();
    }
    // One pending check at a time, at the first time limit of the current state.
    void ArmCheck() {
        uint64_t due = 0;
        if ((m_state == 3 || m_state == 4) && m_socket >= 0) due = m_lastReply + kNoPieceMs;
        if (m_state == 3) due = std::min(due ? due : UINT64_MAX, m_stateTime + m_askAgainMs);
        if (m_state == 2) due = m_stateTime + kReconnectMs + 1;
        if (m_checkTimer) XBASIC::KillTimer(m_checkTimer);
        m_checkTimer = 0;
        m_checkGen++;
        if (!due) return;
        uint64_t now = XBASIC::MonoMs();
        m_checkTimer = XBASIC::SetTimer(GetHandle(), new XMSG(kCheckMsg, m_checkGen, nullptr, 0, 0),
                                        due > now ? (int)(due - now) : 0);
    }
    void SetState(int s) {
        m_state = s;
        m_stateTime = XBASIC::MonoMs();
        ArmCheck();
    }
    void CloseSocket() {
        if (m_socket >= 0) XBASIC::UnwatchSocket(m_socket, m_watchGen);
        m_watchGen = 0;
        SKT_Close(m_socket);
    }
    void Close() {
        CloseSocket();
        m_etag.clear();
        SetState(0);
    }
    void Connect() {
        Close();
        m_connectSeq++;
        XLOG_TRACE("MediaDss CMediaDssTalker::MConnectAAA[%x]\n", GetHandle());
        BeginTrace(ChannelState("NetConnect", m_number));
        SKT_ConnectAsyn(GetHandle(), m_host.c_str(), m_port, m_connectSeq, 0, 4000);
        m_stateTime = XBASIC::MonoMs();
    }
    void OnConnect(XMSG* msg) {
        if (msg->param3 != m_connectSeq) return;  // an earlier connect's: its socket closes with the message
        int s = SKT_TakeConnected(msg);
        if (s < 0) {
            XLOG_TRACE("MediaDss EMSG_ON_TCP_CONNECT Failed[%x]\n", GetHandle());
            EndTrace(ChannelState("NetConnect", m_number), "Failed");
            SetState(2);
            return;
        }
        XLOG_TRACE("MediaDss EMSG_ON_TCP_CONNECT Success[%d][%x]\n", s, GetHandle());
        EndTrace(ChannelState("NetConnect", m_number), "Success");
        m_socket = s;
        m_lastReply = XBASIC::MonoMs();
        int gen = XBASIC::WatchSocket(m_socket, GetHandle());
        m_watchGen = gen > 0 ? gen : 0;
        Send();
    }
    void Send() {
        m_reader.Reset();
        std::string path = DssPiecePath(Field(m_rec.authCode, 64).c_str(), Field(m_rec.serial, 64).c_str(), m_number);
        std::string req = "GET " + path + " HTTP/1.1\r\nHost: " + m_host + ":" + std::to_string(m_port) + "\r\n";
        if (!m_etag.empty()) req += "If-None-Match: " + m_etag + "\r\n";
        req += "User-Agent: Moblie IOS APP\r\n\r\n";
        if (m_socket >= 0 && SKT_Send(m_socket, req.data(), (int)req.size(), 500) == 0) {
            m_sentAt = XBASIC::MonoMs();
            SetState(4);
            XBASIC::RearmSocket(m_socket, m_watchGen);
        } else {
            SetState(2);
        }
    }
    void OnReply() {
        m_reader.ETag(m_etag);
        if (m_reader.Status() == 403) {
            // The cloud no longer serves this device's stream to this code: asking again only
            // gets the same answer.
            XLOG_TRACE("MediaDss piece refused (403)[%x]\n", GetHandle());
            CloseSocket();
            SetState(0);
            XBASIC::PostNew(GetParent(), EDSS_REFUSED, 0, 0, 0, nullptr, nullptr, 0, 0, GetHandle());
            return;
        }
        auto d = XAutoRef<XData>::Adopt(m_reader.TakePiece());
        if (!d) {
            SetState(3);  // not modified, or nothing in it
            return;
        }
        uint64_t now = XBASIC::MonoMs();
        const int took = (int)(now - m_sentAt);
        const int gap = m_lastPiece ? (int)(now - m_lastPiece) : 0;
        // Gap class: 0 pieces back to back, 1 within a piece's length (2 s), 2 a stall.
        const int cls = gap <= 200 ? 0 : gap <= 2000 ? 1 : 2;
        XLOG_TRACE("DSS%d-%d-time:%d; tt=%d, allt:%d, len=%d; speed:%dKB/s--%s\r\n", cls, m_number, took, gap, took,
                   d->len, d->len / std::max(1, took), m_etag.c_str());
        const bool first = !m_lastPiece;
        if (!m_lastPiece) {
            XLOG_TRACE("_____MediaDss_TTTT[%d]\n", (int)(now - m_made));
            EndTrace(ChannelState("FChn", m_number), std::to_string(now - m_made));
        }
        BeginTrace(ChannelState("DChn", m_number));
        m_lastPiece = now;
        m_lastReply = now;
        // The playlist's date goes with the first piece, for a stream that carries none; an
        // undated one is dated by the decoder from the moment its pictures are read.
        const std::string dated = first && m_playlistMs ? std::to_string(m_playlistMs) : std::string();
        auto m = MakeRef<XMSG>(m_dataId, d->len, 0, 0, d->data, dated.empty() ? nullptr : dated.c_str(), d.Get(),
                               m_rec.seq, 0);
        d.Reset();  // the message holds it
        m->sender = GetHandle();
        XBASIC::PostMsg(m_rec.hData, std::move(m));  // releases the message itself when the receiver is gone
        Send();
    }
    void Lost() {
        CloseSocket();
        SetState(0);
        XBASIC::PostNew(GetParent(), EDSS_LOST, 0, 0, 0, nullptr, nullptr, 0, 0, GetHandle());
    }

    SMediaDssStart m_rec;
    int m_number;
    int m_dataId;
    std::string m_host;
    int m_port;
    int64_t m_playlistMs;
    uint64_t m_askAgainMs = kAskAgainMs;
    DssPieceReader m_reader;
    int m_socket = -1;
    std::string m_etag;
    int m_connectSeq = 100;
    int m_state = 0;
    uint64_t m_stateTime = 0;
    uint64_t m_lastRead = 0;
    uint64_t m_lastReply = 0;
    uint64_t m_sentAt = 0;
    uint64_t m_lastPiece = 0;
    uint64_t m_made = XBASIC::MonoMs();
    int m_watchGen = 0;
    int m_checkGen = 0;
    int m_checkTimer = 0;
};

}  // namespace

CMediaDss::CMediaDss(int hParent) : XBASIC::CMSGObject(hParent, XBASIC::GetRunDriver()) {
    XLOG_TRACE("MediaDss CMediaDss::CMediaDss[%x]\n", GetHandle());
}

CMediaDss::~CMediaDss() { XLOG_TRACE("MediaDss CMediaDss::~CMediaDss[%x]\n", GetHandle()); }

int CMediaDss::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case EDSS_START: {
        XData* d = dynamic_cast<XData*>(msg->pObject);
        if (d && d->len == (int)sizeof m_rec) std::memcpy(&m_rec, d->data, sizeof m_rec);
        GetBaseInfo(false);
        return 0;
    }
    case EDSS_REFUSED:
        if (msg->sender && (msg->sender == m_talker1 || msg->sender == m_talker2)) Refused();
        return 0;
    case EDSS_LOST:
        if (m_refused) return 0;
        if (msg->sender == m_talker2 && m_talker2) {
            XBASIC::DestroyObject(m_talker2);
            m_talker2 = 0;
        } else if (msg->sender == m_talker1 && m_talker1) {
            GetBaseInfo(true);
        }
        return 0;
    case EDSS_RETRY:
        if (!m_refused) GetBaseInfo(msg->param1 != 0);
        return 0;
    case EDSS_PAUSE:
        if (msg->param1 == 0) {
            // Continuing is the user's own start: a refused stream is asked for once more.
            m_refused = false;
            GetBaseInfo(true);
        } else {
            for (int t : {m_talker1, m_talker2})
                if (t) XBASIC::PostNew(t, EDSS_PAUSE, msg->param1, 0, 0, nullptr, nullptr, 0, 0, GetHandle());
        }
        return 0;
    case EDSS_STOP:
        if (m_talker1) XBASIC::DestroyObject(m_talker1);
        if (m_talker2) XBASIC::DestroyObject(m_talker2);
        m_talker1 = m_talker2 = 0;
        SendStop();
        DestroyAsyn();
        return 0;
    case EDSS_CONTROL:
        return 0;
    default:
        return XBASIC::CMSGObject::OnMsg(msg);
    }
}

void CMediaDss::GetBaseInfo(bool again) {
    std::string serial = Field(m_rec.serial, sizeof m_rec.serial);
    XLOG_TRACE("_____MediaDss[%d:%d]__GetInfo[%s]______\n", (int)(XBASIC::NowMs() / 1000), (int)(XBASIC::NowMs() % 1000),
               serial.c_str());
    BeginTrace("GetHLS", serial);
    m_hls = DssHlsServer(serial.c_str(), Field(m_rec.hlsDomain, 64).c_str());
    EndTrace("GetHLS", m_hls);
    std::string name = DssStreamName(m_rec.channel, m_rec.level, m_rec.level == -1 ? m_rec.stream : m_rec.levelStream);
    std::string url = "http://" + m_hls + ":" + std::to_string(m_rec.hlsPort) +
                      DssPlaylistPath(Field(m_rec.authCode, 64).c_str(), serial.c_str(), GetClientUUID(), name);
    auto p = MakeRef<CHttpProtocol>();
    p->SetMethod("GET");
    p->SetURL(url.c_str(), m_hls.c_str(), m_rec.hlsPort);
    p->SetHead("Host", (m_hls + ":" + std::to_string(m_rec.hlsPort)).c_str());
    // The request as a debug value, with the device's authorisation code hidden: object
    // information reaches logs and reports.
    {
        std::string shown = url;
        const std::string code = ZQAccountAPI::EncodePathField(Field(m_rec.authCode, 64).c_str());
        const size_t at = code.empty() ? std::string::npos : shown.find("/hls/" + code + "/");
        if (at != std::string::npos) shown.replace(at + 5, code.size(), "***");
        SetInfo("DSS_BaseInfo", ("GET " + shown).c_str());
    }
    CSMPHttp http;
    int r = http.HttpTalk(p.Get(), 5000, nullptr);
    if (r != 0) {
        OnGetBaseInfo(-2, again);
        return;
    }
    int st = p->GetStatusCode();
    if (st == 200 && p->GetContentLen() > 0) {
        std::string host;
        int port = 0;
        const char* body = p->GetContent();
        int c = ParsePlaylistServer(body, host, port);
        if (c == 0) {
            m_media = host;
            m_mediaPort = port;
            // The first playlist dates the stream; a later one (after a reconnect) would move
            // the clock of pictures already shown.
            if (!m_playlistMs) m_playlistMs = ParsePlaylistDateMs(body);
            m_targetMs = ParsePlaylistTargetMs(body);
            SetInfo("DSS_Server/Port", (host + ":" + std::to_string(port)).c_str());
        } else {
            const bool anyAddress = body && std::strstr(body, "http://");
            AddInfoLog(anyAddress ? "Dss Step4(Result Fromat Error)" : "Dss Step3(Reuslt Error)", body ? body : "", c);
        }
        OnGetBaseInfo(c, again);
        return;
    }
    int code = st == 200 ? -4 : st == 400 ? -6 : st == 403 ? -7 : st == 404 ? -8 : st == 500 ? -9 : -100000;
    OnGetBaseInfo(code, again);
}

void CMediaDss::Result(int code) {
    auto m = MakeRef<XMSG>(m_rec.resultId, code, 0, 0, nullptr, nullptr, nullptr, m_rec.seq, 0);
    m->sender = GetHandle();
    XBASIC::PostMsg(m_rec.hParent, std::move(m));  // releases the message itself when the parent is gone
}

void CMediaDss::OnGetBaseInfo(int code, bool again) {
    if (code == 0) {
        if (!again) Result(0);
        EndTrace("GetIP", m_media + ":" + std::to_string(m_mediaPort));
        StartTalkers();
        return;
    }
    if (again && code == -7) {
        // Refused while playing (the device's key changed on the cloud): retrying every second
        // would only be refused again.
        Refused();
        return;
    }
    if (code == -2 || again) {
        XLOG_TRACE("OnGetBaseInfo Error[%d]\n", code);
        auto m = MakeRef<XMSG>(EDSS_RETRY, again ? 1 : 0, nullptr, 0, 0);
        XBASIC::SetTimer(GetHandle(), m.Get(), 1000);  // the timer holds its own reference
        return;
    }
    {
        auto cloud = IZQCloud::Instance();
        std::string domain = Field(m_rec.hlsDomain, 64);
        cloud->ClearDevServer(domain.c_str(), Field(m_rec.serial, 64).c_str());
    }
    Result(code);
}

void CMediaDss::Refused() {
    if (m_refused) return;
    m_refused = true;
    XLOG_TRACE("MediaDss refused by the cloud[%x]\n", GetHandle());
    AddInfoLog("Dss Refused", Field(m_rec.serial, sizeof m_rec.serial).c_str(), -7);
    for (int* t : {&m_talker1, &m_talker2}) {
        if (*t) XBASIC::DestroyObject(*t);
        *t = 0;
    }
    // The consumer learns that the stream ended and why: a data message without a piece.
    auto m = MakeRef<XMSG>(m_rec.dataId1, MNetSDK::DSS_END_REFUSED, 0, 0, nullptr, nullptr, nullptr, m_rec.seq, 0);
    m->sender = GetHandle();
    XBASIC::PostMsg(m_rec.hData, std::move(m));
}

int CMediaDss::MakeTalker(int offset, int dataId) {
    int number = offset + DssStreamNumber(m_rec.channel, m_rec.level == -1 ? m_rec.stream : m_rec.levelStream);
    CMediaDssTalker* t =
        new CMediaDssTalker(GetHandle(), m_rec, number, dataId, m_media, m_mediaPort, m_playlistMs, m_targetMs);
    int h = t->GetHandle();
    XBASIC::PostNew(h, EDSS_START, m_mediaPort, m_targetMs, 0, m_media.c_str());
    return h;
}

void CMediaDss::StartTalkers() {
    if (m_talker1 && XBASIC::IsValidHandle(m_talker1))
        XBASIC::PostNew(m_talker1, EDSS_START, m_mediaPort, m_targetMs, 0, m_media.c_str());
    else
        m_talker1 = MakeTalker(0, m_rec.dataId1);
    if (m_talker2 && XBASIC::IsValidHandle(m_talker2))
        XBASIC::PostNew(m_talker2, EDSS_START, m_mediaPort, m_targetMs, 0, m_media.c_str());
    else
        m_talker2 = MakeTalker(1000, m_rec.dataId2);
}

void CMediaDss::SendStop() {
    if (m_hls.empty()) return;
    int n = DssStreamNumber(m_rec.channel, m_rec.level == -1 ? m_rec.stream : m_rec.levelStream);
    std::string url = "http://" + m_hls + ":" + std::to_string(m_rec.hlsPort) + "/hls/stop/" +
                      ZQAccountAPI::EncodePathField(Field(m_rec.authCode, 64).c_str()) + "/" +
                      ZQAccountAPI::EncodePathField(Field(m_rec.serial, 64).c_str()) + "/" +
                      ZQAccountAPI::EncodePathField(GetClientUUID()) + "/" + std::to_string(n);
    auto p = MakeRef<CHttpProtocol>();
    p->SetMethod("GET");
    p->SetURL(url.c_str(), m_hls.c_str(), m_rec.hlsPort);
    p->SetHead("Host", (m_hls + ":" + std::to_string(m_rec.hlsPort)).c_str());
    BeginTrace("Stop");
    CSMPHttp http;
    const int r = http.HttpTalk(p.Get(), 2000, nullptr);
    EndTrace("Stop", r == 0 ? "Complete" : "Error");
}

int MediaDss_Start(int hParent, const SMediaDssStart* rec) {
    if (!rec) return -1;
    CMediaDss* o = new CMediaDss(hParent);
    int h = o->GetHandle();
    XData* d = new XData(rec, (int)sizeof *rec, 1);
    XBASIC::PostNew(h, EDSS_START, 0, 0, 0, nullptr, d);
    return h;
}

int MediaDss_Stop(int handle) { return XBASIC::PostNew(handle, EDSS_STOP) == 0 ? 0 : -1; }
int MediaDss_Pause(int handle, int pause) { return XBASIC::PostNew(handle, EDSS_PAUSE, pause) == 0 ? 0 : -1; }
int MediaDss_Control(int handle, int flag) { return XBASIC::PostNew(handle, EDSS_CONTROL, flag) == 0 ? 0 : -1; }

}  // namespace ZQCloudAPI
