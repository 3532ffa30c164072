/*
 * Runs a link over connections made by the vv_nat library. Connect starts a thread that retries
 * until the library yields a connection id, enters that id in g_table and posts the result; OnMsg
 * then adopts the connection or closes it. Library callbacks know a connection just by its id, so
 * they look up the link's handle in g_table and post data or the disconnect to it. Received pieces
 * queue in m_pieces until Recv copies them out.
 */
#include "netsdk/CNetZQP2P.h"
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XThread.h"
#include "netsdk/CNetServer.h"
#include "netsdk/NatApi.h"
#include "netsdk/NetDefs.h"

namespace MNetSDK {

namespace {
std::mutex g_tableLock;
std::map<int, int> g_table; // NAT connection id -> link handle

// Everything the connect thread needs, held by value. The link may be destroyed while the thread
// runs, so the job carries its handle and not a pointer. The thread deletes the job when it ends.
struct ConnectJob {
    int hLink;
    std::string serial;
    int attempt;
    int timeoutMs;
};

std::string TimeText() {
    uint64_t ms = XBASIC::NowMs();
    time_t t = (time_t)(ms / 1000);
    struct tm tm;
    localtime_r(&t, &tm);
    char b[64];
    snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec, (int)(ms % 1000));
    return b;
}

// Gives 0 for an unknown id, which the callers take as "no link".
int Lookup(int id) {
    std::lock_guard<std::mutex> g(g_tableLock);
    auto it = g_table.find(id);
    return it == g_table.end() ? 0 : it->second;
}

void Forget(int id) {
    std::lock_guard<std::mutex> g(g_tableLock);
    g_table.erase(id);
}

// Closes a connection on a thread of its own, so that OnNatRecv does not have to call close from
// inside a library callback. The id travels in the pointer value itself and nothing needs freeing.
void* CloseDetached(void* arg) {
    int id = (int)(intptr_t)arg;
    Nat().close(id);
    return nullptr;
}
} // namespace

CNetZQP2P::CNetZQP2P(const char* serial, int port) : CNet(serial, port) {
    StoreIntAttr(EATTR_CONNECT_KIND, ENET_LINK_P2P);
}

CNetZQP2P::~CNetZQP2P() {
    // The handle goes first: a callback arriving now finds no link and closes its connection.
    CMSGObject::Stop();
    CNetZQP2P::Close();
    m_pieces.clear();
}

int CNetZQP2P::LinkOfConnection(int id) { return Lookup(id); }

int CNetZQP2P::Connect(int, int userValue, int seq) {
    SetInfo("DevceIP", m_address.c_str());
    m_state = STATE_CONNECTING;
    // m_attempt tells the tries of this link apart, and OnMsg turns away results that carry an
    // older number. m_connectSeq is the caller's number and goes back to the parent unchanged.
    m_attempt++;
    m_userValue = userValue;
    m_connectSeq = seq;
    XLog_Message(3, 0, "SDK_LOG", "SKT_ConnectAsyn ThreadConnect1\n");
    // The serial is cut to 63 characters. The caller's time-out is not used; the job asks for
    // 20000 ms, which the thread limits further to CONNECT_CAP_MS.
    auto* job = new ConnectJob{GetHandle(), std::string(m_address.c_str()).substr(0, 63), m_attempt, 20000};
    XBASIC::XThread t;
    if (!t.CreateThread(&CNetZQP2P::ConnectThread, job, 1)) {
        // No thread took the job over, so it is deleted here. The failure is reported by the same
        // message as a failed attempt, which is why Connect still returns 0.
        delete job;
        m_state = STATE_FAILED;
        XBASIC::PostNew(m_parent, E_NET_ON_CONNECT, ENET_CONNECT_FAILED, 0, 0, "no thread", nullptr, seq, 0,
                        GetHandle());
    }
    return 0;
}

void* CNetZQP2P::ConnectThread(void* arg) {
    ConnectJob* job = static_cast<ConnectJob*>(arg);
    const char* sn = job->serial.c_str();
    XLog_Message(3, 0, "SDK_LOG", "ThreadP2PConnect\n");
    const uint64_t limit = (uint64_t)(job->timeoutMs < CONNECT_CAP_MS ? job->timeoutMs : CONNECT_CAP_MS);
    const uint64_t start = XBASIC::MonoMs();
    uint64_t lastCheck = start;
    XLog_Message(3, 0, "SDK_LOG", "vv_nat_connect_%s_000 Start[%s]\n", sn, TimeText().c_str());
    int last = 0;
    bool linkGone = false;
    // A connect is tried only while the server status is 1; otherwise the turn just waits. The
    // limit is checked after the try, so a call that blocks for long can run past it.
    for (;;) {
        if (Nat().getServerStatus() == 1) {
            Nat().setSliceSize(1000);
            XLog_Message(3, 0, "SDK_LOG", "vv_nat_connect_%s_111 Start[%s]\n", sn, TimeText().c_str());
            last = Nat().connect(sn, 1);
            if (last > 0) {
                XLog_Message(3, 0, "SDK_LOG", "vv_nat_connect_%s_111 Success[Time:%s][%d]\n", sn, TimeText().c_str(), last);
                break;
            }
            XLog_Message(3, 0, "SDK_LOG", "vv_nat_connect_%s_111 Error[Time:%s][%d]\n", sn, TimeText().c_str(), last);
        }
        const uint64_t now = XBASIC::MonoMs();
        if (now - start > limit) break;
        // The handle is checked at most once a second. If the link is gone, the retries end early
        // instead of using up the whole limit.
        if (now - lastCheck >= 1000) {
            lastCheck = now;
            if (!XBASIC::IsValidHandle(job->hLink)) {
                linkGone = true;
                break;
            }
        }
        XBASIC::SleepMs(4);
    }
    XLog_Message(3, 0, "SDK_LOG", "vv_nat_connect_%s_222 [Time:%s][Ret:%d]\n", sn, TimeText().c_str(), last);
    // Positive ids stay as they are. Library errors move below -999 so that they can be told from
    // ids: 0 gives -1000, -5 gives -1005, -99 gives -1099, and anything lower gives -1100.
    const int value = last > 0 ? last : (last < -99 ? -1100 : last - 1000);
    int code = 0, type = 0;
    std::string desc;
    if (value > 0) {
        int limits[7] = {0};
        type = Nat().getConnectType(value, limits);
        XLog_Message(3, 0, "SDK_LOG", "vv_nat_get_connect_type end[%s][Ret:%d]\n", sn, type);
        if (type >= 0) {
            XLog_Message(3, 0, "SDK_LOG", "%s----%s\n", sn, type == 0 ? "P2P" : "P2P_AGNET");
            // The id is entered before the result is posted, so data that arrives in between
            // already finds its link.
            std::lock_guard<std::mutex> g(g_tableLock);
            g_table[value] = job->hLink;
        } else {
            // The id is not registered in this case but still travels in the result, so that the
            // link can close the connection.
            code = ENET_P2P_TYPE_UNKNOWN;
        }
    }
    if (value <= 0 || code == ENET_P2P_TYPE_UNKNOWN) {
        char err[128] = {0};
        Nat().getLastError(err, sizeof err, 0);
        XLog_Message(3, 0, "SDK_LOG", "vv_nat_get_last_error end[%s][Ret:%s]\n", sn, err);
        char d[512];
        snprintf(d, sizeof d, "vv_nat_connect[%s][Error=%d]\nvv_nat_get_last_error[%s]", sn, value, err);
        desc = d;
        if (value <= 0) code = ENET_CONNECT_FAILED;
        if (type < 0) type = 0;
    }
    // The result goes to the handle, so a link destroyed meanwhile is not touched; the post then
    // fails and the connection is undone below.
    int posted = linkGone ? -1
                          : XBASIC::PostNew(job->hLink, EMSG_P2P_CONNECT_RESULT, code, value, type, desc.c_str(),
                                            nullptr, job->attempt, 0, -1);
    // Until the message is delivered this thread owns the connection. With no receiver nobody else
    // would close it or remove its table entry.
    if (posted != 0 && value > 0) {
        Forget(value);
        Nat().close(value);
    }
    delete job;
    return nullptr;
}

int CNetZQP2P::OnMsg(XMSG* msg) {
    if (msg->id == EMSG_P2P_CONNECT_RESULT) {
        if (msg->seq != m_attempt || m_state != STATE_CONNECTING) {
            // A connection made by an older attempt is not used: close it.
            if (msg->param1 == 0 && msg->param2 > 0) CloseConnection(msg->param2);
        } else {
            if (msg->param1 == 0) {
                m_socket = msg->param2;
                m_connectType = msg->param3;
                m_state = STATE_CONNECTED;
            } else {
                // The connection itself was made although its type could not be read. It is not
                // adopted, so it has to be closed here.
                if (msg->param1 == ENET_P2P_TYPE_UNKNOWN && msg->param2 > 0) CloseConnection(msg->param2);
                m_state = STATE_FAILED;
            }
            XBASIC::SetIntAttr(m_parent, EATTR_NET_TYPE, m_connectType);
            XBASIC::PostNew(m_parent, E_NET_ON_CONNECT, msg->param1, m_connectType, 0, msg->str, nullptr,
                            m_connectSeq, 0, GetHandle());
        }
    } else if (msg->id == EMSG_P2P_RECV_DATA) {
        // An object of another type, or none, gives a null pointer and the message adds nothing to
        // the queue.
        if (auto* d = dynamic_cast<XData*>(msg->pObject)) {
            // The queue is bounded: when MAX_PIECES are waiting, the newest piece is the one
            // dropped and those already queued keep their order.
            if ((int)m_pieces.size() >= MAX_PIECES) {
                XLog_Message(6, 0, "SDK_LOG", "CNetZQP2P: receive queue full, piece dropped\n");
            } else {
                m_pieces.emplace_back(d);
                MoreToRead();
            }
        }
    }
    // The messages handled above also go on to the base class, unlike in the TCP and relay links,
    // which return after a connect result.
    return CNet::OnMsg(msg);
}

void CNetZQP2P::CloseConnection(int id) {
    // Both 0 and -1 stand for "no connection", so calling this without one is harmless.
    if (id == 0 || id == -1) return;
    Nat().close(id);
    Forget(id);
}

// Returns 0 if a connection was closed and -1 if there was none. m_socket is -1 afterwards in both
// cases, so a second call does not close the same id again.
int CNetZQP2P::Close() {
    CNet::Close();
    if (m_socket != 0 && m_socket != -1) {
        CloseConnection(m_socket);
        m_socket = -1;
        return 0;
    }
    m_socket = -1;
    return -1;
}

int CNetZQP2P::Send(const void* data, int len, int) {
    // A block must be 1 to 32767 bytes long. Larger ones are refused and not split, so the caller
    // has to divide them.
    if (len < 1 || len > 32767 || !CNetServerP2P::IsNatReady()) return -1;
    if (m_socket <= 0) return -1;
    return Nat().safeSend(m_socket, data, len, 1, 1);
}

int CNetZQP2P::Recv(void* buf, int size, int) {
    if (m_pieces.empty() || size <= 0) return 0;
    // A piece larger than the room is handed out over several reads.
    XData* d = m_pieces.front().Get();
    // A piece of 1000 bytes read with a size of 600 gives 600, then 400. One call does not join
    // two pieces, so a short count does not mean the queue is empty.
    int left = d->len - m_pieceOffset;
    int n = left < size ? left : size;
    memcpy(buf, d->data + m_pieceOffset, n);
    m_pieceOffset += n;
    if (m_pieceOffset >= d->len) {
        // The offset belongs to the front piece, so it goes back to 0 together with the pop. d
        // must not be used after this.
        m_pieces.pop_front();
        m_pieceOffset = 0;
    }
    return n;
}

void CNetZQP2P::OnNatConnected(int) {}

// Tells the link through its handle, with the library's status as the first parameter. The table
// entry stays for now; CloseConnection removes it.
void CNetZQP2P::OnNatClosed(int id, int status) {
    int h = Lookup(id);
    if (h) XBASIC::PostNew(h, E_NET_DISCONNECT, status, 0, 0, nullptr, nullptr, 0, 0, -1);
}

void CNetZQP2P::OnNatRecv(int id, const void* data, unsigned len) {
    // An oversized block is dropped whole, while the connection stays open.
    if (len > MAX_P2P_RECV) {
        XLog_Message(6, 0, "SDK_LOG", "CNetZQP2P::OnRecv len > MAX_P2P_REVC_BUFSIZE[%d]\n", (int)len);
        return;
    }
    int h = Lookup(id);
    if (h) {
        XData* copy = new XData(data, (int)len, 1);
        // A result of 0 means the message was accepted; a handle that is no longer valid falls
        // through to the clean-up below.
        if (XBASIC::PostNew(h, EMSG_P2P_RECV_DATA, 0, 0, 0, nullptr, copy, 0, 0, -1) == 0) return;
    }
    // Data for a connection without a (live) link: the connection is closed.
    Forget(id);
    XBASIC::XThread t;
    t.CreateThread(&CloseDetached, (void*)(intptr_t)id, 1);
}

} // namespace MNetSDK
