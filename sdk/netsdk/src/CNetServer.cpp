/*
 * Runs the two server objects of the process, one for P2P and one for transport, each created on
 * demand and found by its kind. A start request is tried three times with pauses and then repeated
 * by timer until it succeeds, is replaced by a newer request or is aborted. State queries run on a
 * thread of their own and return their results as messages. The P2P start first finds the server's
 * address, through directory servers or DNS, and then initialises the NAT library. One abort flag,
 * shared by all starts, cuts short their pauses and socket waits at shut-down, and creating a new
 * server clears it.
 */
#include "netsdk/CNetServer.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XSocket.h"
#include "base/XTimer.h"
#include "base/XValues.h"
#include "netsdk/CNetZQP2P.h"
#include "netsdk/NatApi.h"

namespace MNetSDK {

namespace {
// Guards the handles and kept parameters below, indexed by kind: 0 for P2P, 1 for transport. It is
// not recursive, and AbortStarts takes g_abortLock while Instance holds this one, so the two must
// not be taken in the opposite order.
std::mutex g_serverLock;
int g_servers[2] = {0, 0};
bool g_haveParam[2] = {false, false};
SNetServerParam g_params[2];
std::mutex g_settingsLock;
SP2PServerSettings g_settings;

constexpr uint32_t kDirectoryRequest = 0x05F42014u;
constexpr uint32_t kDirectoryReply = 0x05F52014u;
const char kQueryId[] = "1234567890ab";

// Lowest byte first, whatever the byte order of the machine: 0x05F42014 is written as 14 20 F4 05.
void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}
uint32_t GetLE32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

std::string Field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

// What the query thread needs: the server by handle, since it may be destroyed meanwhile, and the
// request message, held beyond the return of OnMsg.
struct StateQuery {
    int hServer;
    XAutoRef<XMSG> msg;
};

// The shut-down's signal to a P2P start under way: a flag for its steps, a condition for its
// pauses and an event descriptor that ends its socket waits.
std::atomic<bool> g_abort{false};
std::mutex g_abortLock;
std::condition_variable g_abortCv;
std::vector<int> g_abortFds;  // event descriptors of the socket waits under way

// An event descriptor that the abort makes readable, for one socket wait; -1 when none could
// be made (the wait then only ends by its time).
int WatchAbort() {
    std::lock_guard<std::mutex> g(g_abortLock);
    // If the abort is already on, the descriptor starts out readable. Together with the lock this
    // means that an abort just before the wait is not missed.
    const int fd = eventfd(g_abort.load() ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd >= 0) g_abortFds.push_back(fd);
    return fd;
}
void UnwatchAbort(int fd) {
    if (fd < 0) return;
    {
        std::lock_guard<std::mutex> g(g_abortLock);
        // Taken off the list before it is closed; otherwise AbortStarts could write to a number
        // that has since been given to another file or socket.
        g_abortFds.erase(std::remove(g_abortFds.begin(), g_abortFds.end(), fd), g_abortFds.end());
    }
    close(fd);
}

// Waits ms unless the start is aborted first; true when aborted.
bool PauseUnlessAborted(int ms) {
    // A manual clock does not drive the condition variable, so the pause goes through the clock's
    // own sleep and looks at the flag afterwards.
    if (XBASIC::Clock()->IsManual()) {
        XBASIC::SleepMs(ms);
        return g_abort.load();
    }
    std::unique_lock<std::mutex> l(g_abortLock);
    // The predicate makes the wait return at once if the abort is already on, and ignores wake-ups
    // without one.
    return g_abortCv.wait_for(l, std::chrono::milliseconds(ms), [] { return g_abort.load(); });
}
} // namespace

void CNetServer::AbortStarts(bool on) {
    {
        std::lock_guard<std::mutex> g(g_abortLock);
        // A repeated call with the same value does nothing. The flag changes under the lock, so a
        // pause about to begin cannot miss the notification.
        if (g_abort.exchange(on) == on) return;
        if (on) {
            const uint64_t one = 1;
            // Done under the lock, so none of these descriptors can be closed meanwhile. The write
            // makes them readable and thereby ends the polls.
            for (int fd : g_abortFds)
                if (write(fd, &one, sizeof one) < 0) {}
        }
    }
    g_abortCv.notify_all();
    if (Nat().abortInit) Nat().abortInit(on ? 1 : 0);
}

bool CNetServer::StartsAborted() { return g_abort.load(); }

void SetP2PServerSettings(const SP2PServerSettings& s) {
    std::lock_guard<std::mutex> g(g_settingsLock);
    g_settings = s;
}
SP2PServerSettings GetP2PServerSettings() {
    std::lock_guard<std::mutex> g(g_settingsLock);
    return g_settings;
}

CNetServer::CNetServer() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) { memset(&m_param, 0, sizeof m_param); }
CNetServer::~CNetServer() {}

// Keeps the parameters of the latest start request for GetServerParam, whether or not the start
// succeeds, until the server is released.
void CNetServer::KeepParam(int kind, const SNetServerParam& p) {
    std::lock_guard<std::mutex> g(g_serverLock);
    g_params[kind] = p;
    g_haveParam[kind] = true;
}

// On false, for an unknown kind, a null pointer or no start request yet, the output is left
// untouched.
bool CNetServer::GetServerParam(int kind, SNetServerParam* out) {
    if (kind < 0 || kind > 1 || !out) return false;
    std::lock_guard<std::mutex> g(g_serverLock);
    if (!g_haveParam[kind]) return false;
    *out = g_params[kind];
    return true;
}

int CNetServer::GetServerOfKind(int kind) {
    if (kind == 0) return CNetServerP2P::Instance();
    if (kind == 1) return CNetServerTransport::Instance();
    return 0;
}

void CNetServer::ReleaseServerOfKind(int kind) {
    if (kind < 0 || kind > 1) return;
    int h;
    {
        std::lock_guard<std::mutex> g(g_serverLock);
        // The handle is taken out under the lock and destroyed after it is released, so the
        // destruction does not run with the lock held and a new Instance call already creates a
        // fresh server.
        h = g_servers[kind];
        g_servers[kind] = 0;
        g_haveParam[kind] = false;
    }
    if (!h) return;
    if (kind == 0) XBASIC::DestroyObject(h);
    else XBASIC::DestroyObjectAsyn(h);
}

int CNetServer::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case ECMD_START_STARTSERVER: {
        XData* d = dynamic_cast<XData*>(msg->pObject);
        SNetServerParam block;
        // Fields the short form does not set stay zero, so the own id is empty there.
        memset(&block, 0, sizeof block);
        if (d && d->len >= (int)sizeof(SNetServerParam)) {
            memcpy(&block, d->data, sizeof block);
        } else if (msg->str && msg->str[0]) {
            // The device manager's short form: the host as text, the port in param1.
            snprintf(block.host, sizeof block.host, "%s", msg->str);
            block.port = msg->param1;
            block.clientKind = 2;
        } else {
            XBASIC::PostNew(msg->hUser, ECMD_START_STARTSERVER, -99999, 0, 0, nullptr, nullptr, 0, 0, -1);
            return 0;
        }
        // Pending retry messages carry the number of their attempt: with a retry of attempt 1
        // still in the timer, a second request raises this to 2 and that retry is dropped when it
        // arrives.
        m_attempt++;
        m_param = block;
        KeepParam(Kind(), m_param);
        const SP2PServerSettings s = GetP2PServerSettings();
        const std::string host = Field(m_param.host, sizeof m_param.host);
        const std::string own = Field(m_param.ownId, sizeof m_param.ownId);
        int r = 0;
        for (int i = 0; i < 3 && !StartsAborted(); i++) {
            r = Start(host.c_str(), m_param.port, m_param.clientKind, own.c_str());
            if (r > 0) {
                m_started = true;
                break;
            }
            if (PauseUnlessAborted(s.startPauseMs)) break;
        }
        // A start ended by the abort gets no retry.
        if (r <= 0 && !StartsAborted()) {
            XMSG* retry = new XMSG(EMSG_SERVER_RETRY_START, m_attempt, 0, 0, nullptr, nullptr, nullptr, 0, 0);
            retry->sender = -1;
            XBASIC::SetTimer(GetHandle(), retry, s.retryFirstMs);
        }
        // The result of these first tries is reported even when a retry has been set; the later
        // retries report nothing.
        XBASIC::PostNew(msg->hUser, ECMD_START_STARTSERVER, r, m_param.clientKind, 0, nullptr, nullptr, 0, 0, -1);
        return 0;
    }
    case EMSG_SERVER_RETRY_START: {
        // A newer start request makes the retries of older ones void.
        if (m_started || msg->param1 != m_attempt || StartsAborted()) return 0;
        const std::string host = Field(m_param.host, sizeof m_param.host);
        const std::string own = Field(m_param.ownId, sizeof m_param.ownId);
        if (Start(host.c_str(), m_param.port, m_param.clientKind, own.c_str()) > 0) {
            m_started = true;
            return 0;
        }
        XMSG* retry = new XMSG(EMSG_SERVER_RETRY_START, m_attempt, 0, 0, nullptr, nullptr, nullptr, 0, 0);
        retry->sender = -1;
        XBASIC::SetTimer(GetHandle(), retry, GetP2PServerSettings().retryMs);
        return 0;
    }
    // The query runs on its own thread, so this object's messages do not wait for it.
    case ECMD_GET_DEV_STATE: {
        auto q = std::make_unique<StateQuery>(StateQuery{GetHandle(), XAutoRef<XMSG>(msg)});
        auto entry = [](void* arg) -> void* {
            std::unique_ptr<StateQuery> sq(static_cast<StateQuery*>(arg));
            XMSG* m = sq->msg.Get();
            XData* d = dynamic_cast<XData*>(m->pObject);
            int attr = 0;
            int r = 0;
            // The server is reached through its handle: it may be gone by now.
            XBASIC::CallByHandle(sq->hServer, 0, [&](XBASIC::CMSGObject* o) {
                auto* s = static_cast<CNetServer*>(o);
                attr = s->GetIntAttr(EATTR_CONNECT_KIND);
                if (d) r = s->QueryDevState(m->hUser, d, m->param2);
                return 0;
            });
            // A result of 0 posts nothing here, since the states then come one by one through the
            // library's callback. The same silence follows when the server is already gone.
            if (d && r != 0)
                XBASIC::PostNew(m->hUser, ECMD_GET_DEV_STATE, r, attr, 0, nullptr, nullptr, 0, 0, -1);
            return nullptr;
        };
        // The thread owns the query once it runs; without a thread it is freed here.
        if (m_thread.CreateThread(entry, q.get(), 1)) q.release();
        return 0;
    }
    default:
        return XBASIC::CMSGObject::OnMsg(msg);
    }
}

CNetServerP2P::CNetServerP2P() {
    StoreIntAttr(EATTR_CONNECT_KIND, 0);
    XBASIC::RegisterToManager(GetHandle());
}

// Creates the server on first use, and again when the kept handle is no longer valid. The
// constructor runs under g_serverLock, so it must not call anything that takes that lock.
int CNetServerP2P::Instance() {
    std::lock_guard<std::mutex> g(g_serverLock);
    if (!g_servers[0] || !XBASIC::IsValidHandle(g_servers[0])) {
        AbortStarts(false);
        g_servers[0] = (new CNetServerP2P())->GetHandle();
    }
    return g_servers[0];
}

CNetServerTransport::CNetServerTransport() { StoreIntAttr(EATTR_CONNECT_KIND, 1); }

int CNetServerTransport::Instance() {
    std::lock_guard<std::mutex> g(g_serverLock);
    if (!g_servers[1] || !XBASIC::IsValidHandle(g_servers[1])) {
        // A new server after a shut-down starts again (the shut-down left starts aborted).
        AbortStarts(false);
        g_servers[1] = (new CNetServerTransport())->GetHandle();
    }
    return g_servers[1];
}

bool CNetServerP2P::IsNatReady() { return Nat().getServerStatus() == 1; }

// Called with the state of one device; it posts to the handle given with the query and touches no
// server object, which may be gone by then.
int CNetServerP2P::OnUuidState(const char* uuid, int state, int hResult) {
    return XBASIC::PostNew(hResult, ECMD_GET_DEV_STATE, state, 0, 0, uuid, nullptr, 0, 0, -1) == 0 ? 0 : -1;
}

namespace {
void UuidStateCallback(const char* uuid, int state, int user) { CNetServerP2P::OnUuidState(uuid, state, user); }
} // namespace

// The request holds the count as a little-endian number at byte 4 and, from byte 8, one 64-byte
// field per serial number. Two devices need at least 8 + 128 = 136 bytes. The states arrive later
// through UuidStateCallback; a nonzero result here is reported by the caller.
int CNetServerP2P::QueryDevState(int hResult, XData* request, int timeoutMs) {
    if (!request || !request->data) return -1;
    if (Nat().getServerStatus() != 1) return 7;
    NatUuidQuery q;
    memset(&q, 0, sizeof q);
    if (request->len < 8) return -1;
    int count = (int)GetLE32(request->data + 4);
    // A count of 2^31 or more turns negative in the cast and is refused here too. The limit also
    // keeps the product in the next check small.
    if (count < 0 || count > 32) return -1;
    if (8 + 64 * count > request->len) return -1; // the list must hold what it counts
    q.count = count;
    for (int i = 0; i < count; i++) {
        const char* sn = (const char*)request->data + 8 + 64 * i;
        size_t n = strnlen(sn, 64);
        // At most 31 characters are copied and no terminator is added; the zeroed structure
        // supplies it.
        memcpy(q.uuid[i], sn, n < 31 ? n : 31);
    }
    return Nat().getUuidsInfo(timeoutMs != 0 ? 1 : 0, &q, &UuidStateCallback, hResult);
}

// Finds the server's address, then restarts the NAT library with it. A result above 0 is success;
// -1 covers traversal switched off, an abort or no address.
int CNetServerP2P::Start(const char* host, int port, int clientKind, const char* ownId) {
    const SP2PServerSettings s = GetP2PServerSettings();
    if (StartsAborted()) return -1;
    if (!s.natEnabled) {
        XLog_Message(3, 0, "SDK_LOG", "CNetServerP2P::Start: NAT traversal switched off\n");
        return -1;
    }
    char server[64] = {0};
    // Only the default domain is looked up through the directories; another host goes straight to
    // DNS.
    if (!host || s.defaultDomain != host) {
        char ip[64] = {0};
        if (XBASIC::DNSToIP(host ? host : "", ip, nullptr, 4000) != 0 || !ip[0]) return -1;
        snprintf(server, sizeof server, "%s", ip);
    } else {
        char got[64] = {0};
        // The second directory is asked only if the first gives no answer.
        if (P2PDirectoryQuery(s.directoryA.c_str(), kQueryId, got, sizeof got, s.directoryPort, s.directoryWaitMs) == 1 ||
            P2PDirectoryQuery(s.directoryB.c_str(), kQueryId, got, sizeof got, s.directoryPort, s.directoryWaitMs) == 1) {
            snprintf(server, sizeof server, "%s", got);
        } else if (!StartsAborted()) {
            char ip[64] = {0};
            // The result is judged by whether an address was written. That address is first asked
            // as a directory and, if it does not answer as one, used as the server itself.
            XBASIC::DNSToIP(host, ip, s.dnsFallback.c_str(), 2000);
            if (ip[0] && P2PDirectoryQuery(ip, kQueryId, got, sizeof got, s.directoryPort, s.directoryWaitMs) == 1)
                snprintf(server, sizeof server, "%s", got);
            else
                snprintf(server, sizeof server, "%.32s", ip);
        }
        // A dotted IPv4 address has at most 15 characters, as in 255.255.255.255. An empty or
        // longer text cannot be one, so plain DNS has the last word.
        if (!server[0] || strlen(server) >= 16) {
            char ip[64] = {0};
            if (XBASIC::DNSToIP(host, ip, nullptr, 4000) != 0 || !ip[0]) return -1;
            snprintf(server, sizeof server, "%s", ip);
        }
    }
    if (StartsAborted()) return -1;
    NatCallbacks cb;
    memset(&cb, 0, sizeof cb);
    cb.onConnected = &CNetZQP2P::OnNatConnected;
    cb.onClosed = &CNetZQP2P::OnNatClosed;
    cb.onRecv = &CNetZQP2P::OnNatRecv;
    // Ends an earlier session first, as this code also runs for retries and repeated start
    // requests.
    Nat().uninit();
    int r = Nat().init(server, (unsigned short)port, ownId && *ownId ? ownId : nullptr, 0, &cb, clientKind);
    XLog_Message(3, 0, "SDK_LOG", "vv_nat_init[ip=%s],ret:%d\n", server, r);
    if (r >= 1) {
        Nat().setFlag(1);
        Nat().setOption(3);
        Nat().setCacheEnable(1);
    }
    return r;
}

// Sends one datagram to a directory server and waits up to waitMs for its address. Returns 1 with
// the text in out, or -1, in which case out is unchanged.
int P2PDirectoryQuery(const char* directory, const char* queryId, char* out, int outSize, int port, int waitMs) {
    if (!directory || !out || outSize <= 0 || g_abort.load()) return -1;
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons((uint16_t)port);
    if (inet_pton(AF_INET, directory, &dst.sin_addr) != 1) return -1;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    bind(fd, (sockaddr*)&any, sizeof any);
    // The request has a fixed size: the 4-byte code, then the id in 100 bytes filled up with
    // zeros.
    uint8_t req[104] = {0};
    PutLE32(req, kDirectoryRequest);
    snprintf((char*)req + 4, 100, "%s", queryId ? queryId : "");
    if (sendto(fd, req, sizeof req, MSG_NOSIGNAL, (sockaddr*)&dst, sizeof dst) != (ssize_t)sizeof req) {
        close(fd);
        return -1;
    }
    // A socket wait: real time, like every socket time-out of the layer.
    const int abortFd = WatchAbort();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int result = -1;
    for (;;) {
        // Worked out anew each round, so stray datagrams do not prolong the wait: one that arrives
        // after 200 of 500 ms leaves 300 for the next poll.
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        // The shut-down's event ends the wait at once.
        pollfd p[2] = {{fd, POLLIN, 0}, {abortFd, POLLIN, 0}};
        if (poll(p, abortFd >= 0 ? 2 : 1, left) <= 0) continue;
        if (g_abort.load()) break;
        if (!(p[0].revents & POLLIN)) continue;
        // One byte more than recvfrom may fill, for the terminator set below.
        uint8_t buf[1025];
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        ssize_t n = recvfrom(fd, buf, 1024, 0, (sockaddr*)&from, &fl);
        // Only the asked server may answer.
        if (n < 4 || from.sin_addr.s_addr != dst.sin_addr.s_addr || from.sin_port != dst.sin_port) continue;
        // A different code from the asked server ends the query as failed, whereas datagrams from
        // elsewhere are skipped.
        if (GetLE32(buf) != kDirectoryReply) break;
        buf[n] = 0;
        char ip[21] = {0};
        // Copies at most 20 characters into the zeroed 21, so the text is terminated. A reply of
        // just 4 bytes gives an empty text with result 1, which the P2P start catches with its
        // check for an empty address.
        memcpy(ip, buf + 4, n - 4 < 20 ? n - 4 : 20);
        snprintf(out, outSize, "%s", ip);
        XLog_Message(3, 0, "SDK_LOG", "recv-retIp:%s\n", out);
        result = 1;
        break;
    }
    UnwatchAbort(abortFd);
    close(fd);
    return result;
}

} // namespace MNetSDK
