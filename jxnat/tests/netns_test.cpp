// A NAT between the peers, built from network namespaces made (and removed) by the test:
//
//   client 10.77.2.2 ── inet (server 10.77.0.1/.2, relay) ── 10.77.1.2 NAT 192.168.77.1 ── device 192.168.77.2
//
// The device registers through a masquerading NAT; the client connects by uuid. First the
// hole punch must work; then, with peer-to-peer UDP dropped in "inet", the relay must.
#include <gtest/gtest.h>
#include "XsRequire.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_proc.h"

namespace {

// Success is a zero status from the shell. The command's own output is thrown away, so callers
// must supply their own failure text.
int Run(const std::string& cmd) {
  std::string quiet = cmd + " >/dev/null 2>&1";
  return system(quiet.c_str());
}

class NatTopology {
 public:
  // The process id in each name keeps two test processes running at once from claiming the same
  // namespaces.
  NatTopology() {
    std::string tag = std::to_string(getpid());
    inet_ = "jxnI" + tag;
    nat_ = "jxnN" + tag;
    dev_ = "jxnD" + tag;
    cli_ = "jxnC" + tag;
  }
  ~NatTopology() { TearDown(); }

  bool Build(std::string* why) {
    for (auto* ns : {&inet_, &nat_, &dev_, &cli_}) {
      if (Run("ip netns add " + *ns) != 0) {
        *why = "ip netns add failed (no privilege?)";
        return false;
      }
      // Recorded as soon as the namespace exists, so a Build that fails at a later step still
      // leaves TearDown a full list of what to remove.
      made_.push_back(*ns);
      // A new namespace starts with its loopback down. The "inet" one holds both server addresses
      // on lo.
      Run("ip -n " + *ns + " link set lo up");
    }
    const std::vector<std::string> cmds = {
        "ip link add name wan netns " + nat_ + " type veth peer name en netns " + inet_,
        "ip link add name lan netns " + nat_ + " type veth peer name eth netns " + dev_,
        "ip link add name eth netns " + cli_ + " type veth peer name ec netns " + inet_,
        "ip -n " + inet_ + " addr add 10.77.0.1/32 dev lo",
        "ip -n " + inet_ + " addr add 10.77.0.2/32 dev lo",
        "ip -n " + inet_ + " addr add 10.77.1.1/24 dev en",
        "ip -n " + inet_ + " addr add 10.77.2.1/24 dev ec",
        "ip -n " + nat_ + " addr add 10.77.1.2/24 dev wan",
        "ip -n " + nat_ + " addr add 192.168.77.1/24 dev lan",
        "ip -n " + dev_ + " addr add 192.168.77.2/24 dev eth",
        "ip -n " + cli_ + " addr add 10.77.2.2/24 dev eth",
        "ip -n " + inet_ + " link set en up",
        "ip -n " + inet_ + " link set ec up",
        "ip -n " + nat_ + " link set wan up",
        "ip -n " + nat_ + " link set lan up",
        "ip -n " + dev_ + " link set eth up",
        "ip -n " + cli_ + " link set eth up",
        "ip -n " + nat_ + " route add default via 10.77.1.1",
        "ip -n " + dev_ + " route add default via 192.168.77.1",
        "ip -n " + cli_ + " route add default via 10.77.2.1",
        "ip netns exec " + inet_ + " sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'",
        "ip netns exec " + nat_ + " sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'",
    };
    for (auto& c : cmds) {
      if (Run(c) != 0) {
        *why = "failed: " + c;
        return false;
      }
    }
    // nft is tried only when iptables fails, and Build gives up only when both do. Either rule
    // rewrites what leaves by "wan", so the device's packets appear in "inet" as coming from
    // 10.77.1.2.
    if (Run("ip netns exec " + nat_ + " iptables -t nat -A POSTROUTING -o wan -j MASQUERADE") != 0 &&
        Run("ip netns exec " + nat_ + " nft 'add table ip nat; add chain ip nat post { type nat hook postrouting priority 100; }; add rule ip nat post oifname \"wan\" masquerade'") != 0) {
      *why = "no masquerading available";
      return false;
    }
    return true;
  }

  // Drops UDP between the two peers' public addresses in "inet"; server traffic stays.
  bool BlockPunching() {
    // FORWARD sees only packets routed through "inet". The server and relay addresses are local to
    // that namespace, so their traffic does not pass this chain. Both directions are dropped, and
    // the device is matched by its translated address because masquerading has already happened.
    return Run("ip netns exec " + inet_ + " iptables -A FORWARD -p udp -s 10.77.2.2 -d 10.77.1.2 -j DROP") == 0 &&
           Run("ip netns exec " + inet_ + " iptables -A FORWARD -p udp -s 10.77.1.2 -d 10.77.2.2 -j DROP") == 0;
  }

  // Clearing the list makes a second call harmless, which is needed because the fixture calls this
  // and the destructor calls it again. Deleting a namespace also takes its veth ends and their
  // peers with it.
  void TearDown() {
    for (auto& ns : made_) Run("ip netns del " + ns);
    made_.clear();
  }

  // Prefixes a command so that it runs inside ns: {"prog", "-x"} becomes ip netns exec ns prog -x,
  // passed as separate arguments with no shell quoting.
  std::vector<std::string> In(const std::string& ns, std::vector<std::string> args) const {
    std::vector<std::string> v = {"ip", "netns", "exec", ns};
    v.insert(v.end(), args.begin(), args.end());
    return v;
  }

  std::string inet_, nat_, dev_, cli_;

 private:
  std::vector<std::string> made_;
};

class NatNamespaces : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!topo_.Build(&why)) XS_REQUIRE_PEER(why);
    ASSERT_TRUE(server_.Start(topo_.In(topo_.inet_, {FAKEP2P_BIN, "--ip", "10.77.0.1", "--ip", "10.77.0.2",
                                                     "--relay", "10.77.0.1:9100", "--limit", "0x81"})));
    // The server must be listening before the device starts, since the device registers with it.
    ASSERT_NE(server_.WaitLine("READY", 5000), "") << "; it printed:" << server_.Tail();
    ASSERT_TRUE(device_.Start(topo_.In(topo_.dev_, {JXNAT_PEER_BIN, "device", "--server", "10.77.0.1",
                                                    "--uuid", "devnat0001"})));
    // The device's NAT test waits out two 1.5 s phases behind the NAT.
    ASSERT_NE(device_.WaitLine("READY", 20000), "") << "device did not register through the NAT" << "; it printed:" << device_.Tail();
  }
  void TearDown() override {
    // The processes go before the namespaces: deleting a name does not end a namespace that a
    // process still runs in.
    client_.Terminate();
    device_.Terminate();
    server_.Terminate();
    topo_.TearDown();
  }

  // Returns the client's RESULT line. A client that cannot be started yields an empty string,
  // which matches neither test's expected line.
  std::string RunClient() {
    if (!client_.Start(topo_.In(topo_.cli_, {JXNAT_PEER_BIN, "client", "--server", "10.77.0.1", "--dest",
                                             "devnat0001", "--size", "40960", "--count", "3"})))
      return "";
    std::string line = client_.WaitLine("RESULT", 45000);
    client_.Stop();
    return line;
  }

  // Declared ahead of the processes so that it is destroyed after them.
  NatTopology topo_;
  ChildProc server_, device_, client_;
};

}  // namespace

TEST_F(NatNamespaces, HolePunchThroughMasqueradingNat) {
  std::string result = RunClient();
  EXPECT_EQ(result, "RESULT ok 0") << "a direct connection was expected";
}

TEST_F(NatNamespaces, FallsBackToRelayWhenPunchingIsBlocked) {
  // The drop rules must be in place before the client starts, or it could still punch through
  // directly.
  ASSERT_TRUE(topo_.BlockPunching());
  std::string result = RunClient();
  EXPECT_EQ(result, "RESULT ok 1") << "a relayed connection was expected";
}
