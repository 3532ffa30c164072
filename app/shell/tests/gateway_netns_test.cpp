// The default-gateway helper against the kernel's own routing table. Each case runs in a
// child process inside a network namespace of its own, with a veth pair standing for the
// Wi-Fi interface, so the routes exist only there.
#include <gtest/gtest.h>
#include "XsRequire.h"
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "shell/NetHelpers.h"

namespace {

bool Sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// 77: the namespace or the links could not be made.
int InNamespace(const std::function<int()>& body) {
    // The fork keeps the new namespace out of the test process: the links, addresses and routes go
    // away with the child. The exit status is what carries the outcome back, so body returns 0 for
    // success, 77 for a setup that could not be made and other small numbers to tell which check
    // failed.
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0 || !Sh("ip link set lo up")) _exit(77);
        // Both ends of each pair are set up, as a veth end has no carrier while its peer is down.
        // eth9 stands for a second interface that is not the Wi-Fi one.
        if (!Sh("ip link add wlan0 type veth peer name wpeer") || !Sh("ip link set wlan0 up") ||
            !Sh("ip link set wpeer up") || !Sh("ip addr add 198.51.100.2/24 dev wlan0") ||
            !Sh("ip link add eth9 type veth peer name epeer") || !Sh("ip link set eth9 up") ||
            !Sh("ip link set epeer up") || !Sh("ip addr add 203.0.113.2/24 dev eth9"))
            _exit(77);
        // _exit leaves without running the exit handlers or flushing the buffers inherited from
        // the test program.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

std::string Gateway() {
    uint32_t gw = 0;
    if (GetDefaultGateway(&gw) != 0) return "none";
    char buf[16];
    return IPv4ToDottedString(gw, buf);
}

// A gtest check failing in the child would not be counted by the parent, so a mismatch is printed
// and turned into return 1. The macro fits functions that return int, and it evaluates a and b
// again for the message.
#define CHILD_EXPECT_EQ(a, b)                                                                       \
    do {                                                                                            \
        if ((a) != (b)) {                                                                           \
            std::fprintf(stderr, "line %d: %s != %s\n", __LINE__, std::string(a).c_str(), (b));     \
            return 1;                                                                               \
        }                                                                                           \
    } while (0)

TEST(GatewayNetns, TwoDefaultRoutesOnTheWifiInterface) {
    int rc = InNamespace([] {
        SetWifiInterface("wlan0");
        CHILD_EXPECT_EQ(Gateway(), "none"); // no default route yet
        if (NetworkInfo()->reachability() != INetworkInfo::NotReachable) return 2;
        if (!Sh("ip route add default via 203.0.113.1 dev eth9 metric 5")) return 77;
        CHILD_EXPECT_EQ(Gateway(), "none"); // another interface's route does not count
        if (NetworkInfo()->reachability() != INetworkInfo::ViaOther) return 3;
        if (!Sh("ip route add default via 198.51.100.1 dev wlan0 metric 10") ||
            !Sh("ip route append default via 198.51.100.254 dev wlan0 metric 20"))
            return 77;
        // The later of the two routes in the table wins.
        CHILD_EXPECT_EQ(Gateway(), "198.51.100.254");
        if (NetworkInfo()->reachability() != INetworkInfo::ViaWiFi) return 4;
        if (!Sh("ip route del default via 198.51.100.254 dev wlan0")) return 77;
        CHILD_EXPECT_EQ(Gateway(), "198.51.100.1");
        // The same table read for another interface gives that interface's route, so the choice is
        // made by name at each call.
        SetWifiInterface("eth9");
        CHILD_EXPECT_EQ(Gateway(), "203.0.113.1");
        return 0;
    });
    if (rc == 77) XS_REQUIRE_PEER("no network namespace here");
    EXPECT_EQ(rc, 0);
}

TEST(GatewayNetns, PhoneAddressIsTheLastOfTheInterface) {
    int rc = InNamespace([] {
        SetWifiInterface("wlan0");
        if (!Sh("ip addr add 198.51.100.9/24 dev wlan0")) return 77;
        CHILD_EXPECT_EQ(NetHelpers::getCurrent_IP_Address().toStdString(), "198.51.100.9");
        SetWifiInterface("nosuch0");
        CHILD_EXPECT_EQ(NetHelpers::getCurrent_IP_Address().toStdString(), "error");
        return 0;
    });
    if (rc == 77) XS_REQUIRE_PEER("no network namespace here");
    EXPECT_EQ(rc, 0);
}

} // namespace
