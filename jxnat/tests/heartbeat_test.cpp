// Heart-beats and their time-outs in virtual time: one callee connection with the test
// playing its server and its peer, connected and then parked.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "nat/ConnectManager.h"
#include "nat/NatMessages.h"
#include "nat/PeerConnect.h"
#include "raw_udp.h"
#include "step_clock.h"
#include "XsDeadline.h"

using namespace jxnat;

namespace {

const char* kServerIp = "127.0.67.1";
const char* kPeerIp = "127.0.67.2";
const uint32_t kPeerConnNo = 901;

std::mutex g_lock;
std::vector<int> g_closed;
void OnClosed(int id, int) {
  std::lock_guard<std::mutex> g(g_lock);
  g_closed.push_back(id);
}
std::vector<int> Closed() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_closed;
}

std::vector<uint8_t> Code(uint32_t c, size_t len = 4) {
  std::vector<uint8_t> v(len, 0);
  PutLe32(v.data(), c);
  return v;
}
std::vector<uint8_t> Probe(uint32_t code) {
  auto v = Code(code, kProbeLen);
  PutLe32(v.data() + 4, kPeerConnNo);
  PutText(v.data() + 8, 100, "hb-caller");
  if (code == PROBE_RSP) PutLe16(v.data() + 110, 2);  // the peer caches: parking is allowed
  return v;
}

// One callee connection; the step hook answers for its server and its peer.
class Link {
 public:
  explicit Link(int id) : id_(id) {}
  bool Open() {
    if (!server_.ok || !peer_.ok) return false;
    static const NatCallbacks cbs{nullptr, OnClosed, nullptr, nullptr, nullptr, nullptr};
    conn_ = std::make_shared<CPeerConnect>(id_, 1, kServerIp, 8765, &cbs, 1000);
    PeerInfo info;
    info.otherConnNo = kPeerConnNo;
    info.publicIp = kPeerIp;
    info.publicPort = peer_.Port();
    conn_->SetPeerInfo(info);
    CConnectManager::Instance().AddConnection(conn_);  // the event thread finds it there
    TheClock().SetStepHook([this] { Pump(); });
    return conn_->SetInfo("hb-callee", "hb-caller", 0) == 0;
  }
  void Pump() {
    std::vector<uint8_t> d;
    sockaddr_in from{};
    while (server_.Recv(&d, &from)) {
      if (d.size() >= 4 && GetLe32(d.data()) == WANIP_REQ) {
        auto r = Code(WANIP_RSP, 24);
        PutText(r.data() + 4, 16, "127.0.0.1");
        PutLe32(r.data() + 20, ntohs(from.sin_port));
        server_.Send(r, from);
      } else if (d.size() >= (size_t)kConnectReqRepeatLen && GetLe32(d.data()) == CONNECT_REQ) {
        auto r = Code(CONNECT_RSP, 12);
        PutLe32(r.data() + 4, GetLe32(d.data() + 4));
        PutLe32(r.data() + 8, 1);
        server_.Send(r, from);
      }
    }
    while (peer_.Recv(&d, &from)) {
      uint32_t code = d.size() >= 4 ? GetLe32(d.data()) : 0;
      if (code == PROBE_REQ) {
        peer_.Send(Probe(PROBE_RSP), from);
      } else if (code == PEER_SLEEP) {
        ++sleeps;
      } else if (code == HEARTBEAT && d.size() == 8) {
        heartbeats.push_back(TheClock().Now());
        if (!answer) continue;
        peer_.Send(Code(HEARTBEAT, 8), from);
        lastSign = TheClock().Now();
        if (conn_->GetState() == kStateConnected) AwaitEventThread(from);
      }
    }
  }
  // While connected the event thread reads the socket in real time. A probe sent after the
  // heart-beat is answered only once the heart-beat has been read.
  void AwaitEventThread(const sockaddr_in& to) {
    peer_.Send(Probe(PROBE_REQ), to);
    auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(2));
    std::vector<uint8_t> d;
    sockaddr_in from{};
    while (std::chrono::steady_clock::now() < end) {
      if (peer_.Recv(&d, &from)) {
        if (d.size() >= 4 && GetLe32(d.data()) == PROBE_RSP) return;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    }
    ADD_FAILURE() << "the event thread did not read the heart-beat";
  }
  int HeartbeatsAfter(uint64_t t) const {
    int n = 0;
    for (uint64_t h : heartbeats) n += h > t;
    return n;
  }

  std::shared_ptr<CPeerConnect> conn_;
  std::vector<uint64_t> heartbeats;  // virtual times at which the connection's arrived
  uint64_t lastSign = 0;             // when the peer last answered one
  bool answer = true;
  int sleeps = 0;

 private:
  int id_;
  RawUdp server_{kServerIp, 8765};
  RawUdp peer_{kPeerIp};
};

class HeartBeat : public ::testing::Test {
 protected:
  void SetUp() override {
    g_is_cache_enable.store(1);
    TheClock().Install();
    std::lock_guard<std::mutex> g(g_lock);
    g_closed.clear();
  }
  void TearDown() override {
    EXPECT_EQ(TheClock().Stalls(), 0);
    TheClock().SetStepHook(nullptr);
    TheClock().FreeRun();
  }
  // Connected, then kept alive for a minute so that the connected turn count is well on.
  static void ConnectAndKeepAlive(Link& link) {
    ASSERT_TRUE(link.Open());
    auto& c = *link.conn_;
    ASSERT_TRUE(TheClock().RunUntil([&] { return c.GetState() == kStateConnected && c.ConnectedReported(); }, 10000));
    uint64_t connectedAt = TheClock().Now();
    TheClock().Advance(60000);
    ASSERT_EQ(c.GetState(), kStateConnected);
    EXPECT_TRUE(Closed().empty());
    // None during set-up or on entering the connected state: one every 25 turns of 200 ms.
    ASSERT_GE(link.heartbeats.size(), 12u);
    EXPECT_LE(link.heartbeats[0] - connectedAt, 5000u);
    EXPECT_GE(link.heartbeats[0] - connectedAt, 4800u);  // the entry turn counts as the first
    for (size_t i = 1; i < link.heartbeats.size(); ++i)
      EXPECT_EQ(link.heartbeats[i] - link.heartbeats[i - 1], 5000u) << "every 25 turns of 200 ms";
  }
};

}  // namespace

TEST_F(HeartBeat, SilentPeerClosesAConnectedConnectionAfter150Turns) {
  Link link(5101);
  ConnectAndKeepAlive(link);
  if (HasFatalFailure()) return;
  auto& c = *link.conn_;

  link.answer = false;
  uint64_t last = link.lastSign;
  ASSERT_TRUE(TheClock().RunUntil([&] { return c.GetState() == kStateClosed; }, 40000));
  uint64_t silentFor = TheClock().Now() - last;
  EXPECT_GE(silentFor, 30000u);
  EXPECT_LE(silentFor, 30400u);
  EXPECT_EQ(link.HeartbeatsAfter(last), 6) << "heart-beats go on while the peer is silent";
  ASSERT_TRUE(TheClock().RunUntil([&] { return c.ThreadEnded(); }, 1000));
  EXPECT_EQ(Closed(), std::vector<int>{5101});
}

TEST_F(HeartBeat, SilentPeerClosesAParkedConnectionAfter600TurnsWithoutReport) {
  // Parked heart-beats answered for this long before the peer falls silent.
  for (uint64_t keptParked : {0u, 30000u}) {
    SCOPED_TRACE(keptParked);
    SetUp();
    Link link(5200 + (int)keptParked / 1000);
    ConnectAndKeepAlive(link);
    if (HasFatalFailure()) return;
    auto& c = *link.conn_;
    int id = c.GetId();

    c.RequestClose();  // the peer allowed reuse: this parks
    ASSERT_TRUE(TheClock().RunUntil([&] { return c.GetState() == kStateParked && c.GetId() != id; }, 5000));
    uint64_t parkedAt = TheClock().Now();
    EXPECT_EQ(c.GetId(), id + 0x10000);
    EXPECT_EQ(link.sleeps, 5);
    EXPECT_EQ(Closed(), std::vector<int>{id});

    TheClock().Advance(keptParked);
    EXPECT_EQ(c.GetState(), kStateParked);
    link.answer = false;
    uint64_t last = std::max(parkedAt, link.lastSign);
    uint64_t beats = link.heartbeats.size();
    ASSERT_TRUE(TheClock().RunUntil([&] { return c.GetState() == kStateClosed; }, 60000));
    uint64_t silentFor = TheClock().Now() - last;
    EXPECT_GE(silentFor, 26900u);  // 600 turns, the first without a pause before it
    EXPECT_LE(silentFor, 27300u);
    EXPECT_EQ(link.heartbeats.size() - beats, 6u) << "every 100 turns of 45 ms";
    ASSERT_TRUE(TheClock().RunUntil([&] { return c.ThreadEnded(); }, 1000));
    EXPECT_EQ(Closed(), std::vector<int>{id}) << "a parked connection closes without a report";
    TearDown();
  }
}
