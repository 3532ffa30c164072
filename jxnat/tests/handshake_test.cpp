// Punching rounds and the confirmation that both ends are through, in virtual time: one
// callee connection, with the test playing its server and a peer of a chosen behaviour.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "nat/ConnectManager.h"
#include "nat/NatMessages.h"
#include "nat/PeerConnect.h"
#include "raw_udp.h"
#include "step_clock.h"

using namespace jxnat;

namespace {

const char* kServerIp = "127.0.68.1";
const char* kPeerIp = "127.0.68.2";
const uint32_t kPeerConnNo = 902;

std::mutex g_lock;
std::vector<uint64_t> g_connectedAt;
void OnConnected(int) {
  std::lock_guard<std::mutex> g(g_lock);
  g_connectedAt.push_back(TheClock().Now());
}
std::vector<uint64_t> ConnectedAt() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_connectedAt;
}

std::vector<uint8_t> Code(uint32_t c, size_t len = 4) {
  std::vector<uint8_t> v(len, 0);
  PutLe32(v.data(), c);
  return v;
}
std::vector<uint8_t> Probe(uint32_t code, uint32_t count = 0) {
  auto v = Code(code, kProbeLen);
  PutLe32(v.data() + 4, kPeerConnNo);
  PutText(v.data() + 8, 100, "hs-caller");
  if (code == PROBE_REQ) PutLe32(v.data() + 108, count);
  else PutLe16(v.data() + 108, (uint16_t)count);
  return v;
}

enum class Peer {
  kSilent,    // never answers
  kNoBeat,    // answers probes but never gets ours through: keeps probing, no heart-beat
  kBeat,      // answers probes, and a heart-beat with one of its own
  kOldBuild,  // answers probes, stops probing, first heart-beat only after 5 s
};

class Shake {
 public:
  explicit Shake(Peer p) : peerKind_(p) {}
  bool Open(int id) {
    if (!server_.ok || !peer_.ok) return false;
    static const NatCallbacks cbs{OnConnected, nullptr, nullptr, nullptr, nullptr, nullptr};
    conn_ = std::make_shared<CPeerConnect>(id, 1, kServerIp, 8765, &cbs, 1000);
    PeerInfo info;
    info.otherConnNo = kPeerConnNo;
    info.publicIp = kPeerIp;
    info.publicPort = peer_.Port();
    conn_->SetPeerInfo(info);
    CConnectManager::Instance().AddConnection(conn_);
    TheClock().SetStepHook([this] { Pump(); });
    return conn_->SetInfo("hs-callee", "hs-caller", 0) == 0;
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
    uint64_t now = TheClock().Now();
    while (peer_.Recv(&d, &from)) {
      uint32_t code = d.size() >= 4 ? GetLe32(d.data()) : 0;
      connAddr_ = from;
      if (code == PROBE_REQ) {
        probes.push_back(now);
        if (peerKind_ != Peer::kSilent) peer_.Send(Probe(PROBE_RSP, GetLe32(d.data() + 108)), from);
      } else if (code == HEARTBEAT) {
        beats.push_back(now);
        if (peerKind_ == Peer::kBeat && beatSentAt == 0) {
          beatSentAt = now;
          auto hb = Code(HEARTBEAT, 8);
          PutLe16(hb.data() + 6, beatFlags);
          peer_.Send(hb, from);
        }
      }
    }
    // A peer that never hears us goes on probing every 225 ms.
    if (peerKind_ == Peer::kNoBeat && connAddr_.sin_port && now >= nextProbe_) {
      peer_.Send(Probe(PROBE_REQ), connAddr_);
      nextProbe_ = now + 225;
    }
    if (peerKind_ == Peer::kOldBuild && !probes.empty() && beatSentAt == 0 && now >= probes.front() + 5000) {
      beatSentAt = now;
      peer_.Send(Code(HEARTBEAT, 8), connAddr_);
    }
  }

  std::shared_ptr<CPeerConnect> conn_;
  std::vector<uint64_t> probes, beats;  // when the connection's arrived
  uint64_t beatSentAt = 0;              // when the peer sent its first heart-beat
  uint16_t beatFlags = 0;

 private:
  Peer peerKind_;
  sockaddr_in connAddr_{};
  uint64_t nextProbe_ = 0;
  RawUdp server_{kServerIp, 8765};
  RawUdp peer_{kPeerIp};
};

class Handshake : public ::testing::Test {
 protected:
  void SetUp() override {
    TheClock().Install();
    std::lock_guard<std::mutex> g(g_lock);
    g_connectedAt.clear();
  }
  void TearDown() override {
    EXPECT_EQ(TheClock().Stalls(), 0);
    TheClock().SetStepHook(nullptr);
    TheClock().FreeRun();
  }
};

}  // namespace

TEST_F(Handshake, PunchingRoundsReadThreeTimesAndLastFiveTurns) {
  Shake s(Peer::kSilent);
  ASSERT_TRUE(s.Open(6101));
  auto& c = *s.conn_;
  ASSERT_TRUE(TheClock().RunUntil([&] { return c.GetState() == kStateClosed; }, 10000));
  EXPECT_EQ(c.GetError(), -4) << "no relay known: punching failed";
  // One probe per round to the public address, 21 rounds of 5 turns of 45 ms.
  ASSERT_EQ(s.probes.size(), 21u);
  for (size_t i = 1; i < s.probes.size(); ++i) EXPECT_EQ(s.probes[i] - s.probes[i - 1], 225u) << i;
  EXPECT_TRUE(ConnectedAt().empty());
}

TEST_F(Handshake, ConnectedOnlyOnceThePeerShowsItIsThrough) {
  struct Case {
    Peer peer;
    const char* name;
    uint16_t flags;
    int window;  // slices the connection then keeps in flight
  } cases[] = {
      {Peer::kBeat, "heart-beat answered", 0, CPeerConnect::kNarrowWindow},
      {Peer::kBeat, "wide receive window announced", CPeerConnect::kFlagWideWindow, CPeerConnect::kWideWindow},
      {Peer::kOldBuild, "older peer", 0, CPeerConnect::kNarrowWindow},
  };
  int id = 6200;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    Shake s(k.peer);
    s.beatFlags = k.flags;
    ASSERT_TRUE(s.Open(++id));
    auto& c = *s.conn_;
    ASSERT_TRUE(TheClock().RunUntil([&] { return c.ConnectedReported(); }, 10000));
    ASSERT_FALSE(s.probes.empty());
    ASSERT_FALSE(s.beats.empty()) << "the connection tells the peer it is through";
    uint64_t at = ConnectedAt().at(0);
    if (k.peer == Peer::kBeat) {
      EXPECT_GE(at, s.beatSentAt) << "reported before the peer was through";
      EXPECT_LE(at - s.probes.front(), 100u) << "one round trip and a turn";
    } else {
      // The older peer stopped probing once through; a second of quiet confirms it.
      EXPECT_GE(at - s.probes.front(), 1000u);
      EXPECT_LT(at - s.probes.front(), 1200u);
    }
    EXPECT_EQ(c.GetState(), kStateConnected);
    EXPECT_EQ(c.SendWindow(), k.window);
    c.RequestClose();
    ASSERT_TRUE(TheClock().RunUntil([&] { return c.ThreadEnded(); }, 2000));
    TearDown();
  }
}

TEST_F(Handshake, PeerThatNeverHearsUsIsNeverReportedConnected) {
  Shake s(Peer::kNoBeat);
  ASSERT_TRUE(s.Open(6301));
  auto& c = *s.conn_;
  // It answers our probes, but keeps probing: it has not had our answer.
  ASSERT_TRUE(TheClock().RunUntil([&] { return c.GetState() == kStateClosed; }, 15000));
  EXPECT_TRUE(ConnectedAt().empty());
  EXPECT_FALSE(c.ConnectedReported());
  EXPECT_EQ(c.GetError(), -4);
  EXPECT_GT(s.beats.size(), 100u) << "heart-beats every turn while waiting";
  uint64_t waited = TheClock().Now() - s.probes.front();
  EXPECT_GE(waited, 6000u) << "long enough for an older peer's first heart-beat";
  EXPECT_LE(waited, 7500u);
}
