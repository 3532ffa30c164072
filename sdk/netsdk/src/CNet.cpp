#include "netsdk/CNet.h"
#include <cstring>
#include "base/CSocketWatcher.h"
#include "base/DeviceText.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "netsdk/CNetTCP.h"
#include "netsdk/CNetTransport.h"
#include "netsdk/CNetZQP2P.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetIPProtocol.h"

namespace MNetSDK {

namespace {
constexpr int64_t kInitialCapacity = 0x20000;
constexpr int64_t kGrowSlack = 10240;
// Reads per turn, so that one busy link does not hold a worker.
constexpr int kMaxReadsPerTurn = 32;
// Smallest read while the backlog is under its limit.
constexpr int kMinRead = 4096;
// Internal: receivers have let go of enough media for a paused link to read again.
constexpr int kReadRetryMsg = 20990;

std::atomic<int64_t> g_backlogLimit{4 << 20};
std::atomic<int64_t> g_backlogPeak{0};

// A media body that gives its bytes back to its link's backlog when the last holder
// releases it.
class BacklogData : public XData {
public:
    BacklogData(unsigned char* owned, int len, std::shared_ptr<CNet::SBacklog> backlog)
        : XData(owned, len, 0), m_backlog(std::move(backlog)) {
        int64_t now = m_backlog->bytes.fetch_add(len) + len;
        int64_t peak = g_backlogPeak.load();
        while (now > peak && !g_backlogPeak.compare_exchange_weak(peak, now)) {
        }
    }
    ~BacklogData() override {
        int64_t left = m_backlog->bytes.fetch_sub(len) - len;
        // The holder may be anywhere, holding locks of its own: the paused link is told
        // through the socket watcher's thread, never by posting from here.
        if (left < MediaBacklogLimit() && m_backlog->paused.load() && m_backlog->paused.exchange(false))
            XBASIC::PostSoon(m_backlog->link, kReadRetryMsg);
    }

private:
    std::shared_ptr<CNet::SBacklog> m_backlog;
};
} // namespace

void SetMediaBacklogLimit(int64_t bytes) { g_backlogLimit.store(bytes > 0 ? bytes : (4 << 20)); }
int64_t MediaBacklogLimit() { return g_backlogLimit.load(); }
int64_t MediaBacklogPeak(bool reset) { return reset ? g_backlogPeak.exchange(0) : g_backlogPeak.load(); }

// The receive buffers are not cleared: a link writes before it reads, and leaving them
// untouched keeps a new link from faulting in pages its stream may never use.
CNet::CNet(const char* address, int port)
    : XBASIC::CMSGObject(XBASIC::GetRunDriver()), m_socket(-1), m_address(address), m_port(port),
      m_state(STATE_CLOSED), m_recv(std::make_unique_for_overwrite<unsigned char[]>(kInitialCapacity + 1)),
      m_body(std::make_unique_for_overwrite<unsigned char[]>(kInitialCapacity + 1)), m_capacity(kInitialCapacity), m_count(0),
      m_session(-1), m_errorFlag(0), m_backlog(std::make_shared<SBacklog>()) {
    m_backlog->link = GetHandle();
    m_recv[0] = 0;
}

CNet::~CNet() {
    CMSGObject::Stop();
    CNet::Close();
}

int CNet::Close() {
    if (m_watchedFd >= 0) {
        XBASIC::UnwatchSocket(m_watchedFd, m_watchGen);
        m_watchedFd = -1;
    }
    m_state = STATE_CLOSED;
    m_count = 0;
    return 0;
}

void CNet::PostEvent(int id, int param1, int param2, int param3, int seq, const void* body, int len) {
    XData* data = nullptr;
    if (body && len >= 1) {
        // The copy carries a NUL past its length so JSON bodies read as texts.
        unsigned char* copy = new unsigned char[(size_t)len + 1];
        memcpy(copy, body, (size_t)len);
        copy[len] = 0;
        data = id == E_NET_MEDIA_DATA ? new BacklogData(copy, len, m_backlog) : new XData(copy, len, 0);
    }
    XBASIC::PostNew(m_parent, id, param1, param2, param3, nullptr, data, seq, 0, GetHandle());
}

int CNet::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case E_NET_CONNECT:
        Close();
        m_state = STATE_CONNECTING;
        m_parent = msg->sender;
        Connect(msg->param2, msg->param1, msg->seq);
        return 0;
    case E_NET_DISCONNECT: {
        int result = ENET_CLOSE_FAILED;
        if (m_socket < 0)
            result = ENET_NO_CONNECTION;
        else if (Close() == 0)
            result = 0;
        XLog_Message(3, 0, "SDK_LOG", "E_NET_DISCONNECT OnMsg\n");
        XBASIC::PostNew(m_parent, E_NET_ON_DISCONNCET, result, 0, 0, nullptr, nullptr, msg->seq, 0,
                        GetHandle());
        m_state = STATE_CLOSED;
        return 0;
    }
    case E_NET_SEND_PACKET: {
        XData* pkt = dynamic_cast<XData*>(msg->pObject);
        // To a device that writes GB 18030, its JSON goes in GB 18030 (a new body length in the
        // head).
        std::string gb, out;
        if (pkt && m_deviceGb18030 && pkt->len > NET_HEAD_LEN &&
            JsonBodyToGb18030(pkt->data + NET_HEAD_LEN, (size_t)(pkt->len - NET_HEAD_LEN), &gb)) {
            out.assign((const char*)pkt->data, NET_HEAD_LEN);
            out += gb;
            out.push_back('\0');
            const uint32_t bodyLen = (uint32_t)(out.size() - NET_HEAD_LEN);
            for (int i = 0; i < 4; ++i) out[16 + i] = (char)(bodyLen >> (8 * i));
        }
        bool ok = m_socket >= 0 && pkt &&
                  (out.empty() ? Send(pkt->data, pkt->len, msg->param2) : Send(out.data(), (int)out.size(), msg->param2)) >= 0;
        if (!ok) {
            int requester = msg->sender;
            msg->id = E_NET_ON_RECV_DATA;
            msg->param1 = ENET_SEND_FAILED;
            msg->sender = GetHandle();
            XBASIC::PostMsg(requester, XAutoRef<XMSG>(msg));
            Close();
            XBASIC::PostNew(m_parent, E_NET_ON_DISCONNCET, ENET_SEND_FAILED, 0, 0, nullptr, nullptr,
                            -1, 0, GetHandle());
        }
        return 0;
    }
    case ESKT_READABLE:
        // Reports of a socket closed or replaced since are stale.
        if (msg->param1 == m_watchedFd && msg->param2 == m_watchGen && m_socket == m_watchedFd) m_readPending = true;
        return 0;
    case kReadRetryMsg:
        m_readPending = true;
        return 0;
    default:
        return XBASIC::CMSGObject::OnMsg(msg);
    }
}

void CNet::WatchSocket() {
    if (m_watchedFd >= 0) XBASIC::UnwatchSocket(m_watchedFd, m_watchGen);
    m_watchedFd = -1;
    int gen = XBASIC::WatchSocket(m_socket, GetHandle());
    if (gen > 0) {
        m_watchedFd = m_socket;
        m_watchGen = gen;
    }
}

int CNet::OnRun() {
    int r = XBASIC::CMSGObject::OnRun();
    if (!m_readPending || m_socket < 0 || m_state != STATE_CONNECTED) return r;
    return ReadSocket() || r == 0 ? 0 : 1;
}

bool CNet::ReadSocket() {
    for (int i = 0; i < kMaxReadsPerTurn && m_socket >= 0 && m_state == STATE_CONNECTED; i++) {
        int room = (int)(m_capacity - m_count - 1);
        if (room <= 0) break;
        // Back-pressure: while receivers hold too much, the socket is left unread and
        // unwatched. Reads never take much beyond the limit.
        int64_t spare = MediaBacklogLimit() - m_backlog->bytes.load();
        if (spare <= 0) {
            // Paused until a release brings the backlog under the limit. The flag is set
            // before the second look, so a release in between is seen by one side or both.
            m_backlog->paused.store(true);
            spare = MediaBacklogLimit() - m_backlog->bytes.load();
            if (spare <= 0) return false; // m_readPending stays: the retry message reads
            m_backlog->paused.store(false);
        }
        const int64_t want = spare < kMinRead ? kMinRead : spare;
        if (want < room) room = (int)want;
        int n = Recv(m_recv.get() + m_count, room, 0);
        if (n == 0) break;
        if (n < 0) {
            m_readPending = false;
            Close();
            XLog_Message(3, 0, "SDK_LOG", "E_NET_ON_DISCONNCET OnRun\n");
            XBASIC::PostNew(m_parent, E_NET_ON_DISCONNCET, ENET_READ_FAILED, 0, 0, nullptr, nullptr,
                            -1, 0, GetHandle());
            return false;
        }
        m_count += n;
        m_recv[m_count] = 0;
        OnData();
        // The bound is reached with data still coming: another turn after the objects
        // queued meanwhile, so one busy link does not hold a worker.
        if (i == kMaxReadsPerTurn - 1 && m_socket >= 0 && m_state == STATE_CONNECTED) return true;
    }
    // Drained: wait for the watcher's next report.
    m_readPending = false;
    if (m_watchedFd >= 0 && m_watchedFd == m_socket && m_state == STATE_CONNECTED)
        XBASIC::RearmSocket(m_watchedFd, m_watchGen);
    return false;
}

void CNet::FramingError() {
    XLog_Message(3, 0, "SDK_LOG",
                 "NetIPProtocol Errror11111111111111111111111111111111111111111[%d]\n", GetHandle());
    XBASIC::PostNew(m_parent, E_NET_ON_PTL_ERROR, ENET_NO_PACKET, 0, 0, nullptr, nullptr, 0, 0,
                    GetHandle());
}

void CNet::OnData() {
    const int variant = GetIntAttr(EATTR_PTL_VARIANT);
    int64_t pos = 0;
    while (pos < m_count) {
        unsigned char* p = m_recv.get() + pos;
        const int64_t avail = m_count - pos;
        int normSeq = 0, headLen = 0;
        uint32_t bodyLen = 0;
        int64_t r = ParsePacketHead(0, p, avail, &normSeq, &headLen, &bodyLen);
        if (r != -1 && avail >= NET_HEAD_LEN && (int64_t)bodyLen > NET_MAX_BODY) {
            // No device sends such a body: the stream is unusable, so the link is dropped
            // instead of waiting for bytes that could never fit.
            FramingError();
            Close();
            XBASIC::PostNew(m_parent, E_NET_ON_DISCONNCET, ENET_READ_FAILED, 0, 0, nullptr, nullptr,
                            -1, 0, GetHandle());
            return;
        }
        if (r == -1) {
            if (!m_errorFlag && m_session != -1) m_errorFlag = 1;
            FramingError();
            if (!m_errorFlag) {
                m_count = 0;
                m_recv[0] = 0;
                return;
            }
            int64_t off = 0;
            if (FindPacketStart(0, p, m_recv.get() + m_count, (uint32_t)m_session, &off)) {
                m_errorFlag = 0;
                pos += off;
                continue;
            }
            pos += off;
            break;
        }
        if (r == 0) {
            if (avail >= NET_HEAD_LEN) {
                const int64_t total = NET_HEAD_LEN + (int64_t)bodyLen;
                if (bodyLen >= 1 && total >= m_capacity) {
                    const int64_t cap = total + kGrowSlack;
                    auto recv = std::make_unique_for_overwrite<unsigned char[]>((size_t)cap + 1);
                    memcpy(recv.get(), p, (size_t)avail);
                    m_recv = std::move(recv);
                    m_body = std::make_unique_for_overwrite<unsigned char[]>((size_t)cap + 1);
                    m_capacity = cap;
                    m_count = avail;
                    m_recv[m_count] = 0;
                    return;
                }
            }
            break;
        }
        int seq = 0, session = 0, blen = 0, ev = E_NET_ON_RECV_DATA, code = 0, kind = 0;
        ParsePacket(variant, p, r, &seq, &session, m_body.get(), &blen, &ev, &code, &kind);
        if (session > 0) m_session = session;
        // A device's JSON in GB 18030 goes on as the UTF-8 text it is; the link remembers to
        // write to the device as it writes.
        std::string utf8;
        const bool gb = ev != E_NET_MEDIA_DATA && blen > 0 && Gb18030JsonBody(m_body.get(), (size_t)blen, &utf8);
        if (gb) m_deviceGb18030 = true;
        else if (ev != E_NET_MEDIA_DATA && blen > 0 && OS::HasNonAscii(m_body.get(), strnlen((const char*)m_body.get(), (size_t)blen)) &&
                 OS::ValidUtf8(m_body.get(), strnlen((const char*)m_body.get(), (size_t)blen)))
            m_deviceGb18030 = false;
        if (ev != -1) {
            if (gb) PostEvent(ev, code, kind, session, seq, utf8.c_str(), (int)utf8.size() + 1);
            else PostEvent(ev, code, kind, session, seq, m_body.get(), blen);
        }
        pos += r;
    }
    if (pos > 0) {
        int64_t left = m_count - pos;
        if (left > 0) memmove(m_recv.get(), m_recv.get() + pos, (size_t)left);
        m_count = left > 0 ? left : 0;
        m_recv[m_count] = 0;
    }
}

int CreateNet(int kind, const char* address, int port) {
    switch (kind) {
    case ENET_LINK_TCP: {
        CNetTCP* net = new CNetTCP(address ? address : "", port);
        return net->GetHandle();
    }
    case ENET_LINK_P2P: return (new CNetZQP2P(address ? address : "", port))->GetHandle();
    case ENET_LINK_TRANSPORT: return (new CNetTransport(address ? address : "", port))->GetHandle();
    default:
        return 0;
    }
}

} // namespace MNetSDK
