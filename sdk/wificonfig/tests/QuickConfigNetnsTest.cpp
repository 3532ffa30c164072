// The senders on a real wire: each case runs in a child inside a network namespace of its own
// with a veth pair; what leaves the phone's end is captured on the other end.
#include <gtest/gtest.h>
#include "XsRequire.h"
#include <arpa/inet.h>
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

// Captures UDP/IPv4 arriving on dv0 while run() runs.
std::vector<Udp> CaptureWhile(const std::function<void()>& run) {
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
    uint8_t buf[4096];
    for (;;) {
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
    }
    t.join();
    close(fd);
    return out;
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

        auto got = CaptureWhile([&] {
            std::thread stopper([] {
                // Long enough for twenty groups on a machine busy with a whole test run.
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                ConfigSendStop();
            });
            zqmulticastconfigsend(cfg, net, "", 3, 1, mac);
            stopper.join();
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
        auto got = CaptureWhile([&] {
            std::thread stopper([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                ConfigSendStop();
            });
            zqconfigsend(cfg, "ip:192.168.77.2", "192.168.77.1", 1, 1);
            stopper.join();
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
