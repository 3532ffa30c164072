/*
 * Opens, reads, writes and closes TCP sockets with time limits, and turns host names into IPv4
 * addresses through a cache. Lookups that may block run on a detached thread, which shares a
 * reference-counted parameter object with the caller; the caller polls it every 5 ms and may give
 * up first. SKT_Connect tries IPv6 routes until some IPv4 connect has succeeded, then goes
 * straight to IPv4. SKT_ConnectAsyn runs that same connect on a thread and posts the outcome as a
 * message, from which SKT_TakeConnected takes the socket.
 */
#include "base/XSocket.h"
#include "base/XConnectsUnderWay.h"
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <atomic>
#include <vector>
#include "base/CKeyValue.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XThread.h"

namespace {

constexpr int kRecvBuf = 64000;
// In seconds, about 16 hours 40 minutes. An entry of exactly this age is still valid.
constexpr uint64_t kCacheLifeS = 59999;

// Time-outs here bound real kernel waits (poll, connect, getaddrinfo), which a manual
// clock cannot advance, so they run on the real monotonic clock.
uint64_t RealMs() {
    using namespace std::chrono;
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
void RealSleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Set by the first successful IPv4 connect and kept for the rest of the process.
std::atomic<int> g_ipv4Works{0};
// Set once an address under 64:ff9b:: has connected; SKT_Connect then skips the other prefix.
std::atomic<int> g_wellKnownPrefix{0};
std::atomic<XBASIC::DNSLookupFn> g_lookupFn{nullptr};
// Counts asynchronous connects from just before their thread starts until their result is posted.
std::atomic<int> g_connectsUnderWay{0};

struct DnsEntry {
    std::string host;
    std::string address;
    uint64_t storedS;
};

// Built before main and never destroyed: detached resolver threads may still use them
// while the process ends.
XBASIC::CLock& CacheLock() {
    static XBASIC::CLock* l = new XBASIC::CLock();
    return *l;
}
std::vector<DnsEntry>& Cache() {
    static std::vector<DnsEntry>* c = new std::vector<DnsEntry>();
    return *c;
}
XBASIC::CLock& HostTableLock() {
    static XBASIC::CLock* l = new XBASIC::CLock();
    return *l;
}
CKeyValue& HostTable() {
    static CKeyValue* t = new CKeyValue("");
    return *t;
}
// The comma expression calls the accessors for their side effect of building the objects; the bool
// just carries the initialiser.
[[maybe_unused]] const bool g_touch = (CacheLock(), Cache(), HostTableLock(), HostTable(), true);

// Cache ages are spans of time: monotonic, so a clock step neither keeps nor drops entries.
uint64_t NowS() { return XBASIC::MonoMs() / 1000; }

bool IsDottedIPv4(const char* host) {
    in_addr a;
    return host && inet_pton(AF_INET, host, &a) == 1;
}

// Writes the first IPv4 address of the answer in dotted form; out must hold 64 bytes. Returns -1
// when the lookup fails and -2 when the answer has no usable IPv4 address.
int SystemLookup(const char* host, char* out) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return -1;
    int r = -2;
    for (addrinfo* p = res; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addr) {
            auto* sin = reinterpret_cast<sockaddr_in*>(p->ai_addr);
            if (inet_ntop(AF_INET, &sin->sin_addr, out, 64)) {
                r = 0;
                break;
            }
        }
    }
    freeaddrinfo(res);
    return r;
}

bool IsLoopbackIPv4(const char* host) {
    in_addr a;
    if (!host || inet_pton(AF_INET, host, &a) != 1) return false;
    return (ntohl(a.s_addr) >> 24) == 127;
}

} // namespace

namespace XBASIC {

CGetHostNameParam::CGetHostNameParam(const char* h) : result(PENDING) {
    OS::StrSafeCopy(host, h, sizeof host);
    address[0] = 0;
}

// Address and result change under one lock, so a waiter that reads 0 also finds the address
// complete.
void CGetHostNameParam::SetResult(int code, const char* addr) {
    XAutoLock g(lock);
    if (code == 0) OS::StrSafeCopy(address, addr, sizeof address);
    result = code;
}

int CGetHostNameParam::GetResult(char* out, int outSize) {
    XAutoLock g(lock);
    if (result == PENDING) return PENDING;
    // A failed lookup leaves the caller's default in place.
    if (result == 0 && out && outSize > 0) {
        size_t n = strnlen(address, sizeof address - 1);
        // Keeps room for the terminator: with an outSize of 8, at most 7 characters are copied.
        if ((int)n > outSize - 1) n = (size_t)outSize - 1;
        std::memcpy(out, address, n);
        out[n] = 0;
    }
    return result;
}

NetCnnParam::NetCnnParam()
    : port(0), socket(-1), state(PENDING), timeout(8000), nonBlocking(1) {}

NetCnnParam::~NetCnnParam() {
    // Closes a socket that was not taken, as happens when the connect succeeds after the caller
    // has stopped waiting.
    if (socket >= 0) ::close(socket);
}

// Hands the socket over once. The field goes back to -1, so the caller is the owner from then on
// and the destructor leaves the descriptor open.
int NetCnnParam::TakeResult(int* sock) {
    XAutoLock g(lock);
    *sock = -1;
    if (state == DONE) {
        *sock = socket;
        socket = -1;
    }
    return state;
}

void NetCnnParam::SetResult(int st, int sock) {
    XAutoLock g(lock);
    socket = sock;
    state = st;
}

int DNSCacheSet(const char* host, const char* address) {
    if (!host || !address) return -1;
    XAutoLock g(CacheLock());
    for (auto& e : Cache()) {
        if (e.host == host) {
            e.address = address;
            return 0;
        }
    }
    Cache().push_back({host, address, NowS()});
    return 0;
}

// Expiry happens here too: stale entries met before the match are erased, those behind it wait for
// a later call. out must hold 64 bytes and is written only on a hit.
int DNSCacheGet(const char* host, char* out) {
    if (!host || !out) return -1;
    XAutoLock g(CacheLock());
    uint64_t now = NowS();
    auto& c = Cache();
    for (auto it = c.begin(); it != c.end();) {
        // The first test protects the unsigned subtraction, which would wrap to a huge age if
        // storedS were later than now.
        if (now > it->storedS && now - it->storedS > kCacheLifeS) {
            it = c.erase(it);
            continue;
        }
        if (it->host == host) {
            OS::StrSafeCopy(out, it->address.c_str(), 64);
            XLog_Message(3, 0, "SDK_LOG", "DNS-->IP--Buffer[%s-->%s]\n", host, out);
            return 0;
        }
        ++it;
    }
    return -1;
}

// Null brings back the system lookup.
void SetDNSLookupFn(DNSLookupFn fn) { g_lookupFn.store(fn); }

// An installed lookup function replaces getaddrinfo altogether. A positive error code from it
// becomes -1, so failure is negative whichever lookup ran, and out is written only on success.
int DNSResolve(const char* host, char* out) {
    if (!host || !out) return -1;
    char addr[64] = {0};
    DNSLookupFn fn = g_lookupFn.load();
    int r = fn ? fn(host, addr) : SystemLookup(host, addr);
    if (r != 0) return r < 0 ? r : -1;
    // Ends the text even if the lookup function filled all 64 bytes.
    addr[63] = 0;
    OS::StrSafeCopy(out, addr, 64);
    XLog_Message(3, 0, "SDK_LOG", "DNS-->IP From Net[%s-->%s]\n", host, out);
    DNSCacheSet(host, out);
    return 0;
}

void* DNSThread(void* param) {
    // Takes over the reference that GetHostByName gave up with Detach, so the object stays valid
    // here even if the waiter has already left.
    auto p = XAutoRef<CGetHostNameParam>::Adopt(static_cast<CGetHostNameParam*>(param));
    char addr[64] = {0};
    int r = DNSResolve(p->host, addr);
    p->SetResult(r, addr);
    return nullptr;
}

// Asks the cache first, then checks for a literal address, and starts a thread only if both fail.
// Returns -100 for a null argument and -2 for a failure or time-out, where out keeps its old
// content. An answer that comes too late still enters the cache through DNSResolve, so a later
// call can find it.
int GetHostByName(char* out, const char* host, int timeoutMs) {
    if (!out || !host) return -100;
    if (DNSCacheGet(host, out) == 0) return 0;
    in_addr a;
    if (inet_pton(AF_INET, host, &a) == 1) {
        inet_ntop(AF_INET, &a, out, 64);
        return 0;
    }
    auto p = MakeRef<CGetHostNameParam>(host);
    // The thread's reference is taken before the start, because the thread may run and finish at
    // once. If no thread starts, forThread drops it again.
    XAutoRef<CGetHostNameParam> forThread(p);
    XThread t;
    if (!t.CreateThread(&DNSThread, forThread.Get(), 1)) return -2;
    forThread.Detach(); // the resolver thread owns that reference now
    uint64_t start = RealMs();
    int r;
    for (;;) {
        r = p->GetResult(out, 64);
        if (r != CGetHostNameParam::PENDING) break;
        // Checked after the result, so a time-out of 0 or less still reads it once.
        if (RealMs() - start >= (uint64_t)(timeoutMs > 0 ? timeoutMs : 0)) break;
        RealSleepMs(5);
    }
    return r == 0 ? 0 : -2;
}

// dflt goes into out first because a failed lookup leaves out alone; the SetHostIP table is asked
// only if out is still empty. The return code is that of the lookup, so a caller content with a
// default or a table entry must look at out instead.
int DNSToIP(const char* host, char* out, const char* dflt, int timeoutMs) {
    if (!out) return -100;
    OS::StrSafeCopy(out, dflt ? dflt : "", 64);
    int r = GetHostByName(out, host, timeoutMs);
    if (!out[0] && host) GetHostIP(host, out, 64);
    return r;
}

// These entries are kept apart from the DNS cache and do not expire.
int SetHostIP(const char* host, const char* address) {
    if (!host || !*host) return -1;
    XAutoLock g(HostTableLock());
    return HostTable().SetValue(host, address);
}

int GetHostIP(const char* host, char* out, int size) {
    if (!out || size < 1) return -1;
    out[0] = 0;
    if (!host) return -1;
    XAutoLock g(HostTableLock());
    if (!HostTable().Has(host)) return -1;
    SZString v = HostTable().GetValue(host, "");
    OS::StrSafeCopy(out, v.c_str(), size < 64 ? size : 64);
    return 0;
}

int ConnectsUnderWay() { return g_connectsUnderWay.load(); }

} // namespace XBASIC

int SKT_Init() { return 0; }
int SKT_UnInit() { return 0; }

bool SKT_IPv4Works() { return g_ipv4Works.load() != 0; }
bool SKT_WellKnownPrefixWorks() { return g_wellKnownPrefix.load() != 0; }

int SKT_LogError(const char* text) {
    // Saved first, since strerror_r and the logging may change errno, and put back at the end for
    // the caller.
    int e = errno;
    char msg[128];
    // The GNU form of strerror_r returns the text, which need not lie in msg, so s is logged and
    // not the buffer.
    const char* s = strerror_r(e, msg, sizeof msg);
    XLog_Message(6, 0, "SDK_LOG", "SokcetError[%s][%d:%s]\r\n", text ? text : "", e, s);
    errno = e;
    return e;
}

int SKT_SetNonBlock(int fd) {
    if (fd < 0) return -1;
    // The current flags are read first so that adding O_NONBLOCK does not clear the others.
    int fl = fcntl(fd, F_GETFL, 0);
    if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0) return -1;
    return 0;
}

// Sets the caller's variable to -1, so closing twice through it cannot hit a descriptor number the
// kernel has since reused.
void SKT_Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Returns 0 for null, 2 for text with a colon, 1 for four dotted numbers that pass the checks
// below, and 3 for the rest, host names and empty text included.
int SKT_GetAddrType(const char* text) {
    if (!text) return 0;
    if (std::strchr(text, ':')) return 2;
    int dots = 0, numbers = 0;
    const char* p = text;
    while (*p) {
        if (*p == '.') {
            ++dots;
            ++p;
            continue;
        }
        if (*p < '0' || *p > '9') return 3;
        long v = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            // The digit limit also keeps v below 1000, so it cannot overflow.
            if (++digits > 3) return 3;
            v = v * 10 + (*p - '0');
            ++p;
        }
        if (v < 1 || v > 255) return 3;
        ++numbers;
        if (*p && *p != '.') return 3;
    }
    if (dots != 3 || numbers != 4) return 3;
    // Every number must stand between dots ("1..2.3" has four numbers only by miscount).
    if (text[0] == '.' || text[std::strlen(text) - 1] == '.' || std::strstr(text, "..")) return 3;
    return 1;
}

// Returns a connected descriptor that the caller owns, or -1 with the socket closed. timeoutMs
// counts only in non-blocking mode, and the descriptor stays non-blocking afterwards; a blocking
// connect waits as long as the kernel does.
int SKT_ConnectAddr(const struct addrinfo* ai, int timeoutMs, int nonBlocking) {
    if (!ai || !ai->ai_addr) return -1;
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) return -1;
    // Linux has no per-socket SIGPIPE switch: every send passes MSG_NOSIGNAL instead.
    if (nonBlocking & SKT_NONBLOCK) SKT_SetNonBlock(fd);
    // Device links keep the fixed buffer; a fixed size turns off the kernel's autotuning,
    // which bulk transfers (HTTP downloads) need on long paths.
    if (!(nonBlocking & SKT_KERNEL_RCVBUF)) {
        int rcv = kRecvBuf;
        // Done before connect because TCP settles the window scale in the handshake.
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
    }
    if (nonBlocking & SKT_NONBLOCK) {
        int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (r == 0) return fd;
        // EINPROGRESS is the usual answer here: the handshake goes on in the background and poll
        // reports its end.
        if (errno != EINPROGRESS) {
            XLog_Message(3, 0, "SDK_LOG", "SKT_Connect error[%d]\n", errno);
            ::close(fd);
            return -1;
        }
        int waitMs = timeoutMs < 1 ? 4000 : timeoutMs;
        uint64_t start = RealMs();
        // Keeps this value when the time runs out, so a time-out is logged as EINPROGRESS.
        int err = EINPROGRESS;
        for (;;) {
            uint64_t spent = RealMs() - start;
            if (spent >= (uint64_t)waitMs) break;
            pollfd pf{fd, POLLOUT, 0};
            // Waits only for what is left: with 4000 ms allowed and 1500 spent, 2500. Repeated
            // signals therefore cannot stretch the limit.
            int pr = poll(&pf, 1, (int)(waitMs - spent));
            if (pr < 0 && errno == EINTR) continue;
            if (pr > 0) {
                // Writable does not yet mean connected, since a refused connect wakes poll as
                // well; SO_ERROR tells the two apart.
                int soErr = 0;
                socklen_t len = sizeof soErr;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) == 0 && soErr == 0) return fd;
                errno = soErr ? soErr : errno;
                err = errno;
                SKT_LogError("NO Block Err-1");
            }
            break;
        }
        XLog_Message(3, 0, "SDK_LOG", "SKT_Connect error[%d]\n", err);
        ::close(fd);
        return -1;
    }
    int r;
    do {
        r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return fd;
    int e = errno;
    XLog_Message(3, 0, "SDK_LOG", "SKT_Connect block err ret[%d]\r\n", r);
    XLog_Message(3, 0, "SDK_LOG", "SKT_Connect error[%d]\n", e);
    ::close(fd);
    return -1;
}

namespace {

// Tries the addresses in the order of the answer until one connects. Each try gets the full
// time-out, so with several addresses this thread can outlast the caller in SKT_ConnectIPv6.
void* ConnectIPv6Thread(void* arg) {
    auto p = XAutoRef<XBASIC::NetCnnParam>::Adopt(static_cast<XBASIC::NetCnnParam*>(arg));
    int sock = -1;
    if (!p->host.Empty()) {
        addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        // Admits both families, so a name that has just an IPv4 address can connect here as well.
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        char port[16];
        std::snprintf(port, sizeof port, "%d", p->port);
        addrinfo* res = nullptr;
        if (getaddrinfo(p->host.c_str(), port, &hints, &res) == 0 && res) {
            for (addrinfo* a = res; a && sock < 0; a = a->ai_next) {
                if (a->ai_family == AF_INET6) {
                    XLog_Message(3, 0, "SDK_LOG", "AF_INET6 (IPv6)\n");
                    sock = SKT_ConnectAddr(a, p->timeout, p->nonBlocking);
                } else if (a->ai_family == AF_INET) {
                    sock = SKT_ConnectAddr(a, p->timeout, p->nonBlocking);
                    if (sock >= 0) {
                        g_ipv4Works.store(1);
                        char dotted[64] = {0};
                        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr,
                                  dotted, sizeof dotted);
                        // Stores the address that has just proved to work, in place of whatever
                        // the cache held for this name.
                        XBASIC::DNSCacheSet(p->host.c_str(), dotted);
                        XLog_Message(3, 0, "SDK_LOG", "DNS-->IP From Net2[%s-->%s]\n",
                                     p->host.c_str(), dotted);
                    }
                }
            }
            freeaddrinfo(res);
        }
    }
    // Needed on failure too, or the caller would poll until its time-out.
    p->SetResult(sock >= 0 ? XBASIC::NetCnnParam::DONE : XBASIC::NetCnnParam::FAILED, sock);
    return nullptr;
}

// Arguments of one asynchronous connect. ConnectThread deletes them, or SKT_ConnectAsyn does if no
// thread could be started.
struct AsyncConnect {
    int hTarget;
    SZString host;
    int port;
    int timeoutMs;
    int param3;
    int seq;
    bool nonBlocking;
};

// The socket of a connect result until its receiver takes it; closed with the message
// otherwise (the post failed, or the target went away with the result still queued).
class ConnectedSocket : public IReferable {
public:
    explicit ConnectedSocket(int fd) : m_fd(fd) {}
    ~ConnectedSocket() override {
        int fd = Take();
        SKT_Close(fd);
    }
    // The atomic exchange gives the descriptor to one caller; later calls, and the destructor, get
    // -1.
    int Take() { return m_fd.exchange(-1); }

private:
    std::atomic<int> m_fd;
};

void* ConnectThread(void* arg) {
    auto* a = static_cast<AsyncConnect*>(arg);
    int sock = SKT_Connect(a->host.c_str(), a->port, a->timeoutMs, a->nonBlocking ? 1 : 0);
    // The descriptor travels twice: as a plain number, and inside a ConnectedSocket that owns it.
    // A receiver that uses just the number loses the socket when the message is destroyed, so it
    // has to go through SKT_TakeConnected.
    XBASIC::PostNew(a->hTarget, ESKT_CONNECT_RESULT, sock, a->timeoutMs, a->param3, nullptr,
                    sock >= 0 ? new ConnectedSocket(sock) : nullptr, a->seq, 0, -1);
    delete a;
    g_connectsUnderWay--;  // the result waits in the target's queue now
    return nullptr;
}

} // namespace

// getaddrinfo takes no time limit, so lookup and connect run on a thread and only the wait here is
// bounded. Returns a descriptor the caller owns, or -1.
int SKT_ConnectIPv6(const char* host, int port, int timeoutMs, int nonBlocking) {
    if (timeoutMs <= 0) timeoutMs = 4000;
    auto p = MakeRef<XBASIC::NetCnnParam>();
    // A null host leaves the field empty, which the thread reports as a failure.
    if (host) p->host = host;
    p->port = port;
    p->timeout = timeoutMs;
    p->nonBlocking = nonBlocking;
    XAutoRef<XBASIC::NetCnnParam> forThread(p);
    XBASIC::XThread t;
    if (!t.CreateThread(&ConnectIPv6Thread, forThread.Get(), 1)) return -1;
    forThread.Detach(); // the connect thread owns that reference now
    uint64_t start = RealMs();
    int sock = -1;
    for (;;) {
        int st = p->TakeResult(&sock);
        if (st != XBASIC::NetCnnParam::PENDING) break;
        if (RealMs() - start >= (uint64_t)timeoutMs) break;
        RealSleepMs(5);
    }
    return sock;
}

// Until IPv4 is known to work, IPv6 goes first: a dotted address is mapped into a NAT64 prefix, a
// name gets a lookup for both families. If that fails or does not apply, the plain IPv4 path
// follows, so one call can use up several time-outs in a row.
int SKT_Connect(const char* host, int port, int timeoutMs, int nonBlocking) {
    if (!host || !*host || port < 0 || port > 65535) return -1;
    // Loopback never goes through NAT64, and the device's own access point is IPv4 only.
    if (!g_ipv4Works.load() && std::strcmp(host, "192.168.10.1") != 0 && !IsLoopbackIPv4(host)) {
        int type = SKT_GetAddrType(host);
        int sock = -1;
        if (type == 1) {
            unsigned a, b, c, d;
            if (std::sscanf(host, "%u.%u.%u.%u", &a, &b, &c, &d) == 4) {
                char v6[64];
                if (!g_wellKnownPrefix.load()) {
                    std::snprintf(v6, sizeof v6, "2001:2:0:1baa::%02x%02x:%02x%02x", a, b, c, d);
                    sock = SKT_ConnectIPv6(v6, port, timeoutMs, nonBlocking);
                }
                if (sock < 0) {
                    // 64:ff9b:: is the well-known NAT64 prefix. It comes second until it has
                    // worked once, and from then on it is the only one tried.
                    std::snprintf(v6, sizeof v6, "64:ff9b::%02x%02x:%02x%02x", a, b, c, d);
                    sock = SKT_ConnectIPv6(v6, port, timeoutMs, nonBlocking);
                    if (sock >= 0) g_wellKnownPrefix.store(1);
                }
            }
        } else if (type == 3) {
            sock = SKT_ConnectIPv6(host, port, timeoutMs, nonBlocking);
        }
        if (sock >= 0) return sock;
    }
    char ip[64] = {0};
    if (IsDottedIPv4(host)) {
        OS::StrSafeCopy(ip, host, sizeof ip);
    } else {
        // ip may be filled from the SetHostIP table even when the lookup fails, so the test below
        // is on ip and not on the return code.
        XBASIC::DNSToIP(host, ip, nullptr, 4000);
        if (!ip[0]) {
            XLog_Message(3, 0, "SDK_LOG", "SKT_Connect GetIP error[%s]\n", host);
            return -1;
        }
    }
    sockaddr_in sin;
    std::memset(&sin, 0, sizeof sin);
    sin.sin_family = AF_INET;
    sin.sin_port = htons((uint16_t)port);
    if (inet_pton(AF_INET, ip, &sin.sin_addr) != 1) {
        XLog_Message(3, 0, "SDK_LOG", "SKT_Connect GetIP error[%s]\n", host);
        return -1;
    }
    // Filled in by hand so that this path can share SKT_ConnectAddr with the getaddrinfo results.
    // It points at sin, which must outlive the call.
    addrinfo ai;
    std::memset(&ai, 0, sizeof ai);
    ai.ai_family = AF_INET;
    ai.ai_socktype = SOCK_STREAM;
    ai.ai_protocol = IPPROTO_TCP;
    ai.ai_addr = reinterpret_cast<sockaddr*>(&sin);
    ai.ai_addrlen = sizeof sin;
    XLog_Message(3, 0, "SDK_LOG", "SKT_Connect start[%s:%d]\n", host, port);
    int sock = SKT_ConnectAddr(&ai, timeoutMs, nonBlocking);
    if (sock < 0) {
        XLog_Message(3, 0, "SDK_LOG", "SKT_Connect failed[%s:%d]\n", host, port);
    } else {
        XLog_Message(3, 0, "SDK_LOG", "SKT_Connect succssfull[%s:%d]\n", host, port);
        g_ipv4Works.store(1);
    }
    return sock;
}

// The caller must close what it gets. A second call on a message that owned a socket returns -1; a
// message without a ConnectedSocket, such as a failed connect, answers with param1.
int SKT_TakeConnected(XMSG* msg) {
    if (!msg) return -1;
    if (auto* owned = dynamic_cast<ConnectedSocket*>(msg->pObject)) return owned->Take();
    return msg->param1;
}

// Returns 1 even if no thread could be started: the outcome reaches hTarget only as
// ESKT_CONNECT_RESULT, with the given param3 and seq to match it to the request.
int SKT_ConnectAsyn(int hTarget, const char* host, int port, int param3, int seq, int timeoutMs,
                    int nonBlocking) {
    XLog_Message(3, 0, "SDK_LOG", "SKT_ConnectAsyn\n");
    auto* a = new AsyncConnect{hTarget, SZString(host), port, timeoutMs, param3, seq,
                               nonBlocking != 0};
    XBASIC::XThread t;
    // Raised before the start, since the thread may finish and lower it before CreateThread
    // returns.
    g_connectsUnderWay++;
    if (!t.CreateThread(&ConnectThread, a, 1)) {
        g_connectsUnderWay--;
        // No thread: answer at once so the caller is not left waiting.
        XBASIC::PostNew(hTarget, ESKT_CONNECT_RESULT, -1, timeoutMs, param3, nullptr, nullptr,
                        seq, 0, -1);
        delete a;
    }
    return 1;
}

// Returns the bytes read, 0 if nothing came in time, or -1 if the peer closed or the socket
// failed, with fd closed and set to -1. A later call with that fd gives 0, so the loss is reported
// once.
int SKT_Recv(int& fd, void* buf, int size, int timeoutMs) {
    if (!buf || size <= 0 || fd < 0) return 0;
    pollfd pf{fd, POLLIN, 0};
    // A negative value would make poll wait without limit, so it becomes 0.
    int pr = poll(&pf, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (pr <= 0) return 0;
    ssize_t r = ::recv(fd, buf, (size_t)size, 0);
    if (r > 0) return (int)r;
    int e = errno;
    // A recv result of 0 means the peer has ended its side. It fails this test whatever errno
    // holds, and so leads to the close below.
    if (r < 0 && (e == 0 || e == EINTR || e == EAGAIN || e == EWOULDBLOCK)) return 0;
    XLog_Message(6, 0, "SDK_LOG", "socket-error[skt=%d] recv[errno=%d][ret=%d]\n", fd,
                 r < 0 ? e : 0, (int)r);
    SKT_Close(fd);
    return -1;
}

// Returns 0 only when all bytes have gone out. Once the loop has been entered, an incomplete send
// closes the socket, because the peer could take the next message for the rest of this one.
int SKT_Send(int& fd, const void* data, int len, int timeoutMs) {
    if (fd < 0) return -1;
    if (len <= 0) return 0;
    if (!data) return -1;
    const char* p = static_cast<const char*>(data);
    int sent = 0;
    uint64_t start = RealMs();
    while (sent < len) {
        if (RealMs() - start >= (uint64_t)(timeoutMs > 0 ? timeoutMs : 0)) break;
        pollfd pf{fd, POLLOUT, 0};
        // Waits 1 ms at a time, so the loop gets back to its deadline check soon.
        int pr = poll(&pf, 1, 1);
        if (pr > 0) {
            // send may take just a part: if 600 of 1000 bytes go, the next round starts at p + 600
            // with 400 left.
            ssize_t r = ::send(fd, p + sent, (size_t)(len - sent), MSG_NOSIGNAL);
            if (r > 0) {
                sent += (int)r;
                continue;
            }
            int e = errno;
            if (r < 0 && (e == 0 || e == EINTR || e == EAGAIN || e == EWOULDBLOCK)) continue;
            XLog_Message(6, 0, "SDK_LOG", "socket-error[skt=%d] send[errno=%d][ret=%d]\n", fd,
                         r < 0 ? e : 0, (int)r);
            break;
        }
        RealSleepMs(2);
    }
    if (sent == len) return 0;
    // The loop ends on a time-out without a log line, so it is logged here, with the bytes sent so
    // far as ret.
    if (RealMs() - start >= (uint64_t)(timeoutMs > 0 ? timeoutMs : 0))
        XLog_Message(6, 0, "SDK_LOG", "socket-error[skt=%d] send[errno=%d][ret=%d]\n", fd, ETIMEDOUT,
                     sent);
    SKT_Close(fd);
    return -1;
}
