// IPv6-first connects and NAT64-synthesised addresses. Each case runs in a child process
// inside a network namespace of its own that has only loopback, with the test's addresses
// put on lo, so the connect flags start fresh and nothing can leave the namespace.
#include <gtest/gtest.h>
#include "XsDeadline.h"
#include "XsRequire.h"
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include "base/XSocket.h"

namespace {

const char* kV4 = "198.51.100.7";                    // documentation range, only on our lo
const char* kSynth = "2001:2:0:1baa::c633:6407";     // kV4 under the first prefix
const char* kWellKnown = "64:ff9b::c633:6407";       // kV4 under the well-known prefix

bool Sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

int ListenOn(const char* addr, int port) {
    int fd;
    if (std::strchr(addr, ':')) {
        fd = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons((uint16_t)port);
        inet_pton(AF_INET6, addr, &a.sin6_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    } else {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        inet_pton(AF_INET, addr, &a.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    }
    listen(fd, 4);
    return fd;
}

// Whether a connection to addr goes through now: a probe listener on it (any port) accepts one.
// A route alone is not enough: the kernel puts a new IPv6 address's routes in place from a work
// queue shared by every namespace, after `ip addr add` has returned, and a SYN sent in between
// came back as "no route" (the connect failed at once with ENETUNREACH) although a route lookup
// already found the address.
bool Reachable(const char* addr) {
    int l = ListenOn(addr, 0);
    if (l < 0) return false;
    sockaddr_storage at{};
    socklen_t len = sizeof at;
    getsockname(l, reinterpret_cast<sockaddr*>(&at), &len);
    int c = ::socket(at.ss_family, SOCK_STREAM | SOCK_NONBLOCK, 0);
    bool ok = false;
    if (c >= 0 && (::connect(c, reinterpret_cast<sockaddr*>(&at), len) == 0 || errno == EINPROGRESS)) {
        pollfd pf{c, POLLOUT, 0};
        int err = 0;
        socklen_t el = sizeof err;
        ok = poll(&pf, 1, 200) == 1 && getsockopt(c, SOL_SOCKET, SO_ERROR, &err, &el) == 0 && err == 0;
    }
    if (c >= 0) ::close(c);
    ::close(l);
    return ok;
}

bool WaitReachable(const char* addr) {
    return xs::WaitUntil([addr] { return Reachable(addr); }, std::chrono::seconds(10), std::chrono::milliseconds(5));
}

// Puts addr on lo and waits until a connection to it goes through.
bool AddLocalAddress(const char* addr) {
    const bool v6 = std::strchr(addr, ':') != nullptr;
    const std::string cmd = v6 ? std::string("ip -6 addr add ") + addr + "/128 dev lo nodad"
                               : std::string("ip addr add ") + addr + "/32 dev lo";
    return Sh(cmd) && WaitReachable(addr);
}

// Which of the listeners got the connection: its index, or -1.
int WhoAccepted(std::initializer_list<int> fds) {
    std::vector<pollfd> pf;
    for (int fd : fds) pf.push_back({fd, POLLIN, 0});
    if (poll(pf.data(), pf.size(), 2000) <= 0) return -1;
    for (size_t i = 0; i < pf.size(); ++i) {
        if (pf[i].revents & POLLIN) {
            int c = ::accept(pf[i].fd, nullptr, nullptr);
            if (c >= 0) ::close(c);
            return (int)i;
        }
    }
    return -1;
}

#define CHILD_CHECK(cond)                                                         \
    do {                                                                          \
        if (!(cond)) {                                                            \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #cond); \
            return 1;                                                             \
        }                                                                         \
    } while (0)

// Runs body in a child inside a fresh namespace (with its own /etc/hosts when hosts is
// given); 77 means the namespace could not be made.
int InNamespace(const std::function<int()>& body, const char* hosts = nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNET | (hosts ? CLONE_NEWNS : 0)) != 0 || !Sh("ip link set lo up")) _exit(77);
        if (hosts) {
            char path[] = "/tmp/xs_hosts_XXXXXX";
            int fd = mkstemp(path);
            if (fd < 0 || write(fd, hosts, std::strlen(hosts)) < 0) _exit(77);
            close(fd);
            bool ok = Sh("mount --make-rprivate /") &&
                      Sh(std::string("mount --bind ") + path + " /etc/hosts");
            unlink(path);
            if (!ok) _exit(77);
        }
        _exit(body());
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
}

void Expect(int code) {
    if (code == 77) XS_REQUIRE_PEER("network namespaces are not available");
    EXPECT_EQ(code, 0);
}

const int kPort = 34567;
// Every connect here reaches a listener on loopback; the budget only bounds a fault, and a
// loaded machine took over a second for the threaded IPv6 attempt.
const int kConnectMs = 15000;

TEST(SocketNetns, FirstConnectTriesSynthesisedThenIPv4ThenGoesStraightToIPv4) {
    Expect(InNamespace([] {
        CHILD_CHECK(AddLocalAddress(kV4));
        int v4 = ListenOn(kV4, kPort);
        CHILD_CHECK(v4 >= 0);
        // No route for either prefix yet: both IPv6 attempts fail at once, IPv4 connects.
        int fd = SKT_Connect(kV4, kPort, kConnectMs);
        CHILD_CHECK(fd >= 0);
        CHILD_CHECK(WhoAccepted({v4}) == 0);
        CHILD_CHECK(SKT_IPv4Works());
        SKT_Close(fd);
        // Once IPv4 worked, a reachable synthesised address is no longer tried.
        CHILD_CHECK(AddLocalAddress(kSynth));
        int v6 = ListenOn(kSynth, kPort);
        CHILD_CHECK(v6 >= 0);
        fd = SKT_Connect(kV4, kPort, kConnectMs);
        CHILD_CHECK(fd >= 0);
        CHILD_CHECK(WhoAccepted({v4, v6}) == 0);
        SKT_Close(fd);
        return 0;
    }));
}

TEST(SocketNetns, SynthesisedAddressIsUsedOnIPv6OnlyNetwork) {
    Expect(InNamespace([] {
        CHILD_CHECK(AddLocalAddress(kSynth));
        int v6 = ListenOn(kSynth, kPort);
        CHILD_CHECK(v6 >= 0);
        int fd = SKT_Connect(kV4, kPort, kConnectMs);
        CHILD_CHECK(fd >= 0);
        CHILD_CHECK(WhoAccepted({v6}) == 0);
        CHILD_CHECK(!SKT_IPv4Works());
        CHILD_CHECK(!SKT_WellKnownPrefixWorks());
        SKT_Close(fd);
        return 0;
    }));
}

TEST(SocketNetns, WellKnownPrefixIsRememberedAndTriedFirst) {
    Expect(InNamespace([] {
        CHILD_CHECK(AddLocalAddress(kWellKnown));
        int wk = ListenOn(kWellKnown, kPort);
        CHILD_CHECK(wk >= 0);
        int fd = SKT_Connect(kV4, kPort, kConnectMs);
        CHILD_CHECK(fd >= 0);
        CHILD_CHECK(WhoAccepted({wk}) == 0);
        CHILD_CHECK(SKT_WellKnownPrefixWorks());
        SKT_Close(fd);
        CHILD_CHECK(AddLocalAddress(kSynth));
        int syn = ListenOn(kSynth, kPort);
        CHILD_CHECK(syn >= 0);
        fd = SKT_Connect(kV4, kPort, kConnectMs);
        CHILD_CHECK(fd >= 0);
        CHILD_CHECK(WhoAccepted({wk, syn}) == 0);
        SKT_Close(fd);
        return 0;
    }));
}

// The order a loaded machine made: the address and its listener are there, but the kernel has
// not yet put in the address's local route. Every attempt then fails (a SYN to the address finds
// no one), which is what the suite saw; waiting until a connection goes through makes the
// connect reach it.
TEST(SocketNetns, AddressWithoutItsLocalRouteYetIsWaitedFor) {
    Expect(InNamespace([] {
        CHILD_CHECK(AddLocalAddress(kSynth));
        int v6 = ListenOn(kSynth, kPort);
        CHILD_CHECK(v6 >= 0);
        CHILD_CHECK(Sh(std::string("ip -6 route del local ") + kSynth + " dev lo table local"));
        CHILD_CHECK(!Reachable(kSynth));
        CHILD_CHECK(SKT_Connect(kV4, kPort, 500) < 0);
        // The work queue catches up: once the route is there, the wait sees it.
        CHILD_CHECK(Sh(std::string("ip -6 route add local ") + kSynth + " dev lo table local"));
        CHILD_CHECK(WaitReachable(kSynth));
        int fd = SKT_Connect(kV4, kPort, kConnectMs);
        CHILD_CHECK(fd >= 0);
        CHILD_CHECK(WhoAccepted({v6}) == 0);
        SKT_Close(fd);
        return 0;
    }));
}

TEST(SocketNetns, AccessPointAddressNeverTriesIPv6) {
    Expect(InNamespace([] {
        CHILD_CHECK(AddLocalAddress("192.168.10.1"));
        CHILD_CHECK(AddLocalAddress("2001:2:0:1baa::c0a8:0a01"));
        int v4 = ListenOn("192.168.10.1", kPort);
        int v6 = ListenOn("2001:2:0:1baa::c0a8:0a01", kPort);
        CHILD_CHECK(v4 >= 0 && v6 >= 0);
        int fd = SKT_Connect("192.168.10.1", kPort, kConnectMs);
        CHILD_CHECK(fd >= 0);
        CHILD_CHECK(WhoAccepted({v4, v6}) == 0);
        SKT_Close(fd);
        return 0;
    }));
}

TEST(SocketNetns, NameTakesIPv6RouteFirst) {
    Expect(InNamespace(
        [] {
            // Only the IPv6 attempt made for names can reach a listener on ::1.
            int v6 = ListenOn("::1", kPort);
            CHILD_CHECK(v6 >= 0);
            int fd = SKT_Connect("dual.test", kPort, kConnectMs);
            CHILD_CHECK(fd >= 0);
            CHILD_CHECK(WhoAccepted({v6}) == 0);
            CHILD_CHECK(!SKT_IPv4Works());
            SKT_Close(fd);
            CHILD_CHECK(SKT_ConnectIPv6(nullptr, kPort, 200) == -1);
            CHILD_CHECK(SKT_ConnectIPv6("nohost.test", kPort, 200) == -1);
            // An IPv4 answer on that route counts as IPv4 working and fills the cache.
            int v4 = ListenOn("127.0.0.1", kPort);
            CHILD_CHECK(v4 >= 0);
            fd = SKT_Connect("v4.test", kPort, kConnectMs);
            CHILD_CHECK(fd >= 0);
            CHILD_CHECK(WhoAccepted({v4}) == 0);
            CHILD_CHECK(SKT_IPv4Works());
            char out[64];
            CHILD_CHECK(XBASIC::DNSCacheGet("v4.test", out) == 0 && std::strcmp(out, "127.0.0.1") == 0);
            SKT_Close(fd);
            return 0;
        },
        "::1 dual.test\n127.0.0.1 dual.test\n127.0.0.1 v4.test\n127.0.0.1 localhost\n"));
}

} // namespace
