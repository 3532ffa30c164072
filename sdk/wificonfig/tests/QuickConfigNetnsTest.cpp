// The senders on a real wire: each case runs in a child inside a network namespace of its own
// with a veth pair; what leaves the phone's end is captured on the other end.
#include <gtest/gtest.h>
#include "XsDeadline.h"
#include "XsRequire.h"
#include <arpa/inet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "wificonfig/QuickConfigSend.h"

namespace {

bool Sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

#define CHILD_CHECK(cond)                                                           \
    do {                                                                            \
        if (!(cond)) {                                                              \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #cond); \
            return 1;                                                               \
        }                                                                           \
    } while (0)

// Whether the link is up and running: the kernel marks it so from its link-watch work, which
// also gives the device its queue. Until then what is sent there is dropped, and the end
// brought up first gets it from that work only later (on a loaded machine, noticeably later).
bool Running(const char* name) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq ifr{};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", name);
    const bool up = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags & IFF_RUNNING);
    close(fd);
    return up;
}

bool WaitRunning(const char* name) {
    return xs::WaitUntil([name] { return Running(name); }, std::chrono::seconds(10), std::chrono::milliseconds(5));
}

int InNamespace(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0 || !Sh("ip link set lo up")) _exit(77);
        // The phone (ph0, 192.168.77.2) and the air (dv0); the gateway is a fixed neighbour so
        // unicast leaves at once. Nothing leaves the namespace.
        bool ok = Sh("ip link add ph0 type veth peer name dv0") && Sh("ip addr add 192.168.77.2/24 dev ph0") &&
                  Sh("ip link set ph0 up") && Sh("ip link set dv0 up") &&
                  Sh("ip neigh replace 192.168.77.1 lladdr 02:00:00:00:00:01 dev ph0") &&
                  Sh("ip route add default via 192.168.77.1 dev ph0");
        if (!ok) _exit(77);
        if (!WaitRunning("ph0") || !WaitRunning("dv0")) {
            std::fprintf(stderr, "the veth pair did not come up\n");
            _exit(1);
        }
        _exit(body());
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
}

void Expect(int code) {
    if (code == 77) XS_REQUIRE_PEER("network namespaces or veth are not available");
    EXPECT_EQ(code, 0);
}

struct Udp {
    std::string dst;
    int port;
    int len;
};

// Captures UDP/IPv4 arriving on dv0 while run() sends, until enough() holds for what arrived:
// then the sending is stopped (ConfigSendStop). A generous deadline stops it otherwise, so a
// slow machine sends longer instead of failing on how much it sent in a fixed time.
std::vector<Udp> CaptureWhile(const std::function<void()>& run,
                              const std::function<bool(const std::vector<Udp>&)>& enough) {
    std::vector<Udp> out;
    int fd = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
    if (fd < 0) return out;
    sockaddr_ll sll{};
    sll.sll_family = AF_PACKET;
    sll.sll_protocol = htons(ETH_P_IP);
    sll.sll_ifindex = (int)if_nametoindex("dv0");
    if (bind(fd, (sockaddr*)&sll, sizeof sll) != 0) {
        close(fd);
        return out;
    }
    std::atomic<bool> done{false};
    std::thread t([&] {
        run();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(10));
    bool stopped = false;
    uint8_t buf[4096];
    for (;;) {
        if (!stopped && std::chrono::steady_clock::now() > deadline) {
            ConfigSendStop();
            stopped = true;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            if (done) break;
            continue;
        }
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < (ssize_t)sizeof(iphdr)) continue;
        const iphdr* ip = (const iphdr*)buf;
        if (ip->protocol != IPPROTO_UDP) continue;
        const udphdr* u = (const udphdr*)(buf + ip->ihl * 4);
        char dst[32];
        inet_ntop(AF_INET, &ip->daddr, dst, sizeof dst);
        out.push_back(Udp{dst, ntohs(u->dest), ntohs(u->len) - 8});
        if (!stopped && enough(out)) {
            ConfigSendStop();
            stopped = true;
        }
    }
    t.join();
    close(fd);
    return out;
}

size_t Count(const std::vector<Udp>& got, const std::function<bool(const Udp&)>& pred) {
    size_t n = 0;
    for (const Udp& u : got) n += pred(u) ? 1 : 0;
    return n;
}

TEST(QuickConfigNetns, MulticastSequenceLeavesAsOneByteDatagramsToPort1234) {
    Expect(InNamespace([] {
        const uint8_t mac[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
        const char* cfg = "S:abcP:xyzT:3";
        const char* net = "gateway:192.168.77.1 ip:192.168.77.2 submask:255.255.255.0 dns1:1.1.1.1 dns2:1.1.1.1 mac:0";
        // The expected groups, from the sequence itself.
        QuickConfigBlock b{};
        ParseConfigText(cfg, &b);
        memcpy(b.mac, mac, 6);
        b.nameCrc = ConfigCrc32(b.name, b.nameLen);
        b.passwordCrc = ConfigCrc32(b.password, b.passwordLen);
        in_addr a{};
        inet_pton(AF_INET, "192.168.77.2", &a);
        b.localIp = a.s_addr;
        std::vector<std::string> expect;
        SetConfigPacketHook([&](const char* ip, int, const uint8_t*, int) { expect.push_back(ip); });
        ConfigMulticastReset();
        for (int i = 0; i < 60; i++) ConfigMulticastStep(&b);
        SetConfigPacketHook(nullptr);

        auto got = CaptureWhile([&] { zqmulticastconfigsend(cfg, net, "", 3, 1, mac); },
                                [](const std::vector<Udp>& g) {
                                    return Count(g, [](const Udp& u) { return u.dst.rfind("226.", 0) == 0; }) >= 20 &&
                                           Count(g, [](const Udp& u) { return u.dst == "255.255.255.255"; }) >= 2;
                                });
        std::vector<std::string> groups;
        int marks = 0;
        for (auto& u : got) {
            if (u.dst.rfind("226.", 0) == 0) {
                CHILD_CHECK(u.port == 1234);
                CHILD_CHECK(u.len == 1);
                groups.push_back(u.dst);
            } else if (u.dst == "255.255.255.255") {
                CHILD_CHECK(u.port == 8001);
                CHILD_CHECK(u.len == 500);
                marks++;
            }
        }
        CHILD_CHECK(groups.size() >= 20);
        for (size_t i = 0; i < groups.size() && i < expect.size(); i++) CHILD_CHECK(groups[i] == expect[i]);
        CHILD_CHECK(marks >= 2);
        return 0;
    }));
}

TEST(QuickConfigNetns, FirstGenerationLengthsReachGatewayAndBroadcast) {
    Expect(InNamespace([] {
        const char* cfg = "S:HomeP:pwT:1";
        int l[64];
        int cycle = ConfigCycleLengths(cfg, ConfigBaseValue(1), l, 64);
        auto got = CaptureWhile([&] { zqconfigsend(cfg, "ip:192.168.77.2", "192.168.77.1", 1, 1); },
                                [cycle](const std::vector<Udp>& g) {
                                    return Count(g, [](const Udp& u) { return u.dst == "192.168.77.1" && u.port == 8000; }) >=
                                               size_t(cycle) &&
                                           Count(g, [](const Udp& u) { return u.dst == "255.255.255.255" && u.port == 8001; }) >=
                                               size_t(cycle);
                                });
        std::vector<int> toGateway, toBroadcast;
        for (auto& u : got) {
            if (u.dst == "192.168.77.1" && u.port == 8000) toGateway.push_back(u.len);
            if (u.dst == "255.255.255.255" && u.port == 8001) toBroadcast.push_back(u.len);
        }
        CHILD_CHECK((int)toGateway.size() >= cycle);
        CHILD_CHECK((int)toBroadcast.size() >= cycle);
        for (int i = 0; i < cycle; i++) {
            CHILD_CHECK(toGateway[i] == (l[i] < 0 ? 0 : l[i]));
            CHILD_CHECK(toBroadcast[i] == (l[i] < 0 ? 0 : l[i]));
        }
        return 0;
    }));
}

} // namespace
