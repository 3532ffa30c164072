#pragma once
#include <netdb.h>
#include "base/IReferable.h"
#include "base/SZString.h"
#include "base/XLock.h"

// Blocking TCP sockets with time-outs, an asynchronous connect, and the process-wide DNS
// cache with its built-in host table. A socket is an int descriptor; -1 means none
// (0 is a valid descriptor).

// Message posted by SKT_ConnectAsyn: param1 socket or -1, param2 the caller's time-out,
// param3 and seq the caller's values, sender -1, hUser 0. The message owns the socket until
// the receiver takes it with SKT_TakeConnected: a result that is never handled (its target
// destroyed with the message still queued) closes its socket.
enum { ESKT_CONNECT_RESULT = 2 };

class XMSG;
// The connected socket of an ESKT_CONNECT_RESULT, now the caller's to close; -1 for a failed
// connect or one already taken. A message without an owned socket gives its param1.
int SKT_TakeConnected(XMSG* msg);

namespace XBASIC {

// One lookup shared by a caller and its resolver thread; both hold a reference.
class CGetHostNameParam : public IReferable {
public:
    enum { PENDING = -10000 };
    explicit CGetHostNameParam(const char* host);
    // Resolver side: stores the code, and the address when the code is 0.
    void SetResult(int code, const char* address);
    // Caller side: PENDING while running (out untouched), else copies the address and
    // returns the code.
    int GetResult(char* out, int outSize);

    int result;
    char host[128];
    char address[64];
    CLock lock;
};

// One connect shared by a caller and its helper thread; both hold a reference. A socket
// the helper completes after the caller gave up is closed when the last reference goes.
class NetCnnParam : public IReferable {
public:
    enum { PENDING = -100, DONE = 100, FAILED = -1 };
    NetCnnParam();
    ~NetCnnParam() override;
    // Caller side: the state, and when done, takes the socket (ownership moves out).
    int TakeResult(int* sock);
    void SetResult(int state, int sock);

    SZString host;
    int port;
    int socket;
    int state;
    int timeout;
    int nonBlocking;
    CLock lock;
};

// Address of host into out (at least 64 bytes): cache, dotted text, lookup, dflt, then the
// built-in table. Returns GetHostByName's result (0 or -2); callers test the text in out.
int DNSToIP(const char* host, char* out, const char* dflt, int timeoutMs);
// 0 when out holds an address, -2 when not, -100 for null arguments.
int GetHostByName(char* out, const char* host, int timeoutMs);
int DNSCacheSet(const char* host, const char* address);
// 0 found (address copied into out, 64 bytes), -1 none.
int DNSCacheGet(const char* host, char* out);
// Direct lookup (IPv4); 0 resolved, -1 failed, -2 no IPv4 address. Fills the cache.
int DNSResolve(const char* host, char* out);
// Built-in host table (fallback addresses of service hosts).
int SetHostIP(const char* host, const char* address);
// Built-in table entry of host into out (size bytes); 0 found, -1 none.
int GetHostIP(const char* host, char* out, int size);
void* DNSThread(void* param);

// Lookup function used by DNSResolve: 0 with the dotted IPv4 address in out (64 bytes),
// -1 failed, -2 no IPv4 address. Null restores the system resolver. Lets tests run
// lookups that are slow or fail without any name server.
typedef int (*DNSLookupFn)(const char* host, char* out);
void SetDNSLookupFn(DNSLookupFn fn);

} // namespace XBASIC

// Socket layer start and stop (called by the runtime's start and stop); nothing to do.
int SKT_Init();
int SKT_UnInit();

// Flags of the nonBlocking argument of the connect functions (1 keeps its old meaning).
enum { SKT_NONBLOCK = 1, SKT_KERNEL_RCVBUF = 2 };

// Connected socket or -1. Until the first IPv4 connection of the process succeeds, IPv6
// routes (including NAT64-synthesised addresses) are tried first, except for loopback and
// a device's own access-point address.
int SKT_Connect(const char* host, int port, int timeoutMs, int nonBlocking = 1);
// Returns 1 at once; the result comes as ESKT_CONNECT_RESULT to hTarget.
int SKT_ConnectAsyn(int hTarget, const char* host, int port, int param3, int seq,
                    int timeoutMs, int nonBlocking = 1);
int SKT_ConnectIPv6(const char* host, int port, int timeoutMs, int nonBlocking = 1);
// Socket of the given address family, type and protocol connected to ai's address.
int SKT_ConnectAddr(const struct addrinfo* ai, int timeoutMs, int nonBlocking = 1);
// Byte count, 0 (nothing in time) or -1 (connection lost: fd closed and set to -1).
int SKT_Recv(int& fd, void* buf, int size, int timeoutMs);
// 0 when all len bytes went out, else -1 with fd closed and set to -1.
int SKT_Send(int& fd, const void* data, int len, int timeoutMs);
void SKT_Close(int& fd);
int SKT_SetNonBlock(int fd);
// 0 null, 1 dotted IPv4 (four numbers 1..255), 2 contains ':', 3 anything else.
int SKT_GetAddrType(const char* text);
// Logs text with errno and its message; returns errno.
int SKT_LogError(const char* text);

// Process-wide connect flags (set once, never cleared).
bool SKT_IPv4Works();
bool SKT_WellKnownPrefixWorks();
