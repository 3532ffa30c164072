// Punching rounds, the proof that both ends are through and the relay tried alongside, in
// virtual time: one callee connection, with the test playing its server, a peer of a chosen
// behaviour and a relay.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nat/ConnectManager.h"
#include "nat/NatMessages.h"
#include "nat/PeerConnect.h"
#include "raw_udp.h"
#include "step_clock.h"
#include "XsDeadline.h"

using namespace jxnat;

namespace {

const char* kServerIp = "127.0.68.1";
const char* kPeerIp = "127.0.68.2";
const char* kRelayIp = "127.0.68.3";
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
std::vector<uint8_t> Probe(uint32_t code, uint32_t count = 0, const char* uuid = "hs-caller") {
  auto v = Code(code, kProbeLen);
  PutLe32(v.data() + 4, kPeerConnNo);
  PutText(v.data() + 8, 100, uuid);
  if (code == PROBE_REQ) PutLe32(v.data() + 108, count);
  else PutLe16(v.data() + 108, (uint16_t)count);
  return v;
}

enum class Peer {
  kSilent,    // never answers
  kStandard,  // a device as our protocol has it: answers a probe and probes back, is through on
              // our answer, then a heart-beat every 5 s
  kBeatOnly,  // our probes never reach it, its heart-beat reaches us
  kDataOnly,  // its first datagram to us is data: it is through already
  kLate,      // as kStandard, but our first two probes (the early one and the first round's) are lost
};

std::vector<uint8_t> Slice(uint32_t seq, const std::string& text) {
  std::vector<uint8_t> v = Code(PEER_DATA, 12 + kSliceHeadLen + text.size());
  PutLe16(v.data() + 6, (uint16_t)(kSliceHeadLen + text.size()));
  uint8_t* h = v.data() + 12;
  memcpy(h, "ZQIP", 4);
  PutLe32(h + 4, seq);
  h[8] = 1;
  h[9] = kSliceFlagData | 4 | 8;  // one whole message
  memcpy(h + kSliceHeadLen, text.data(), text.size());
  return v;
}

std::mutex g_recvLock;
std::vector<std::string> g_received;
void OnRecv(int, const void* d, unsigned n) {
  std::lock_guard<std::mutex> g(g_recvLock);
  g_received.emplace_back((const char*)d, n);
}
std::vector<std::string> Received() {
  std::lock_guard<std::mutex> g(g_recvLock);
  return g_received;
}

class Shake {
 public:
  explicit Shake(Peer p) : peerKind_(p) {}
  // relay: the server names a relay (the test's), which answers registrations and plays the
  // peer for probes that come through it.
  bool Open(int id, bool relay = false) {
    if (!server_.ok || !peer_.ok || !relay_.ok) return false;
    static const NatCallbacks cbs{OnConnected, nullptr, OnRecv, nullptr, nullptr, nullptr};
    conn_ = std::make_shared<CPeerConnect>(id, 1, kServerIp, 8765, &cbs, 1000);
    PeerInfo info;
    info.otherConnNo = kPeerConnNo;
    info.publicIp = kPeerIp;
    info.publicPort = peer_.Port();
    if (relay) {
      info.relayIp = kRelayIp;
      info.relayPort = relay_.Port();
    }
    conn_->SetPeerInfo(info);
    CConnectManager::Instance().AddConnection(conn_);
    TheClock().SetStepHook([this] { Pump(); });
    return conn_->SetInfo("hs-callee", "hs-caller", 0) == 0;
  }
  // A caller (it asks for "hs-caller"): the server answers its address query and accepts its
  // request but never passes on the callee's details; the peer probes it first, naming
  // `peerUuid`, as a callee does with its own address query.
  bool OpenCaller(int id, const char* peerUuid) {
    if (!server_.ok || !peer_.ok) return false;
    static const NatCallbacks cbs{OnConnected, nullptr, OnRecv, nullptr, nullptr, nullptr};
    conn_ = std::make_shared<CPeerConnect>(id, 0, kServerIp, 8765, &cbs, 1000);
    calleeInfo_ = false;
    peerUuid_ = peerUuid;
    CConnectManager::Instance().AddConnection(conn_);
    TheClock().SetStepHook([this] { Pump(); });
    return conn_->SetInfo("hs-self", "hs-caller", 0) == 0;
  }
  bool serverSilent = false;  // the server answers nothing
  bool requested = false;     // the server has had the connection's request
  uint64_t wanIpAt = 0;       // when the server had the first address query
  void Pump() {
    std::vector<uint8_t> d;
    sockaddr_in from{};
    while (server_.Recv(&d, &from)) {
      if (d.size() >= 4 && GetLe32(d.data()) == WANIP_REQ && !wanIpAt) wanIpAt = TheClock().Now();
      if (serverSilent) continue;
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
        if (!requested && !calleeInfo_) {
          connAddr_ = from;
          peer_.Send(Probe(PROBE_REQ, 0, peerUuid_), from);
        }
        requested = true;
      }
    }
    uint64_t now = TheClock().Now();
    while (peer_.Recv(&d, &from)) {
      uint32_t code = d.size() >= 4 ? GetLe32(d.data()) : 0;
      connAddr_ = from;
      if (code == PROBE_REQ) {
        probes.push_back(now);
        if (peerKind_ == Peer::kStandard || (peerKind_ == Peer::kLate && probes.size() > 2)) {
          rspSentAt = rspSentAt ? rspSentAt : now;
          peer_.Send(Probe(PROBE_RSP, GetLe32(d.data() + 108)), from);
          peer_.Send(Probe(PROBE_REQ, 7), from);
        }
      } else if (code == PROBE_RSP) {
        answers.push_back(now);
        through_ = true;
      } else if (code == HEARTBEAT) {
        beats.push_back(now);
        through_ = true;
      } else if (code == PEER_DATA) {
        data.push_back(now);
      }
    }
    while (relay_.Recv(&d, &from)) {
      uint32_t code = d.size() >= 4 ? GetLe32(d.data()) : 0;
      if (code == PROXY_REG_REQ) {
        relayRegs.push_back(now);
        relay_.Send(Code(PROXY_REG_RSP), from);
      } else if (code == PROBE_REQ) {
        relayProbes.push_back(now);
        relay_.Send(Probe(PROBE_RSP, GetLe32(d.data() + 108)), from);
      }
    }
    if (!connAddr_.sin_port) return;
    if (peerKind_ == Peer::kBeatOnly && beatSentAt == 0) {
      beatSentAt = now;
      peer_.Send(Code(HEARTBEAT, 8), connAddr_);
    }
    if (peerKind_ == Peer::kDataOnly && dataSentAt == 0) {
      dataSentAt = now;
      peer_.Send(Slice(0, "first"), connAddr_);
    }
    // Through: a heart-beat every 5 s, and nothing else unless asked.
    if ((peerKind_ == Peer::kStandard || peerKind_ == Peer::kLate) && through_ && now >= nextBeat_) {
      if (nextBeat_) peer_.Send(Code(HEARTBEAT, 8), connAddr_);
      nextBeat_ = now + 5000;
    }
  }
  // Plays the peer in real time, without moving the clock: the event thread does not wait
  // for virtual time.
  template <class Pred>
  bool PumpUntil(Pred pred) {
    auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(3));
    while (std::chrono::steady_clock::now() < end) {
      Pump();
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void PeerSend(const std::vector<uint8_t>& d) { peer_.Send(d, connAddr_); }

  std::shared_ptr<CPeerConnect> conn_;
  // Virtual times at which the connection's datagrams arrived.
  std::vector<uint64_t> probes, answers, beats, data, relayRegs, relayProbes;
  uint64_t rspSentAt = 0, beatSentAt = 0, dataSentAt = 0;

 private:
  Peer peerKind_;
  bool calleeInfo_ = true;
  const char* peerUuid_ = "hs-caller";
  sockaddr_in connAddr_{};
  bool through_ = false;
  uint64_t nextBeat_ = 0;
  RawUdp server_{kServerIp, 8765};
  RawUdp peer_{kPeerIp};
  RawUdp relay_{kRelayIp};
};

class Handshake : public ::testing::Test {
 protected:
  void SetUp() override {
    TheClock().Install();
    std::lock_guard<std::mutex> g(g_lock);
    g_connectedAt.clear();
    std::lock_guard<std::mutex> r(g_recvLock);
    g_received.clear();
  }
  void TearDown() override {
    EXPECT_EQ(TheClock().Stalls(), 0);
    TheClock().SetStepHook(nullptr);
    TheClock().FreeRun();
  }
  void Close(CPeerConnect& c) {
    c.RequestClose();
    ASSERT_TRUE(TheClock().RunUntil([&] { return c.ThreadEnded(); }, 2000));
  }
};

}  // namespace

TEST_F(Handshake, PunchingRoundsReadThreeTimesAndLastFiveTurns) {
  Shake s(Peer::kSilent);
  ASSERT_TRUE(s.Open(6101));
  auto& c = *s.conn_;
  ASSERT_TRUE(TheClock().RunUntil([&] { return c.GetState() == kStateClosed; }, 10000));
  EXPECT_EQ(c.GetError(), -4) << "no relay known: punching failed";
  // One probe with the address query, then one per round to the public address, 21 rounds
  // of 5 turns of 45 ms.
  ASSERT_EQ(s.probes.size(), 22u);
  EXPECT_EQ(s.probes[0], s.wanIpAt) << "the first probe goes out with the address query";
  for (size_t i = 2; i < s.probes.size(); ++i) EXPECT_EQ(s.probes[i] - s.probes[i - 1], 225u) << i;
  EXPECT_TRUE(ConnectedAt().empty());
  EXPECT_TRUE(s.beats.empty()) << "no heart-beats while punching";
}

// Against a device that does only what the protocol asks: through on its answer to our probe,
// data within a turn of it, a late probe still answered, heart-beats at the protocol's pace.
TEST_F(Handshake, ThroughOnTheProbeAnswerAgainstAStandardDevice) {
  Shake s(Peer::kStandard);
  ASSERT_TRUE(s.Open(6201));
  auto& c = *s.conn_;
  ASSERT_TRUE(TheClock().RunUntil([&] { return c.ConnectedReported(); }, 5000));
  ASSERT_NE(s.rspSentAt, 0u);
  uint64_t at = ConnectedAt().at(0);
  EXPECT_LE(at - s.rspSentAt, 45u) << "reported on the turn that read the answer";
  EXPECT_EQ(c.GetConnectType(nullptr), 0);
  EXPECT_TRUE(s.beats.empty()) << "no heart-beat burst during set-up";
  // Its own probe (sent with its answer) gets our answer: the device is through as well.
  ASSERT_TRUE(s.PumpUntil([&] { return !s.answers.empty(); }));

  const char msg[] = "login";
  ASSERT_EQ(c.SafeUdpSend(msg, 5, 1, 1), 5);
  ASSERT_TRUE(s.PumpUntil([&] { return !s.data.empty(); }));
  EXPECT_LE(s.data.front() - s.rspSentAt, 45u) << "data within a turn of the answer";

  // A probe after data started (its answer to us was lost, say) is still answered.
  size_t answered = s.answers.size();
  s.PeerSend(Probe(PROBE_REQ, 9));
  ASSERT_TRUE(s.PumpUntil([&] { return s.answers.size() > answered; }));

  // The protocol's heart-beats and no more: one every 25 turns of 200 ms.
  uint64_t from = TheClock().Now();
  size_t before = s.beats.size();
  TheClock().Advance(20100);
  EXPECT_EQ(c.GetState(), kStateConnected);
  EXPECT_GE(s.beats.size() - before, 4u) << "over " << TheClock().Now() - from << " ms";
  EXPECT_LE(s.beats.size() - before, 5u) << "over " << TheClock().Now() - from << " ms";
  Close(c);
}

TEST_F(Handshake, HeartBeatOrDataFromThePeerAlsoShowsBothEndsAreThrough) {
  struct Case {
    Peer peer;
    const char* name;
  } cases[] = {
      {Peer::kBeatOnly, "heart-beat"},
      {Peer::kDataOnly, "data, delivered once connected"},
  };
  int id = 6300;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    Shake s(k.peer);
    ASSERT_TRUE(s.Open(++id));
    auto& c = *s.conn_;
    ASSERT_TRUE(TheClock().RunUntil([&] { return c.ConnectedReported(); }, 5000));
    uint64_t sent = k.peer == Peer::kBeatOnly ? s.beatSentAt : s.dataSentAt;
    EXPECT_LE(ConnectedAt().at(0) - sent, 45u);
    if (k.peer == Peer::kDataOnly) {
      ASSERT_TRUE(s.PumpUntil([&] { return !Received().empty(); }));
      EXPECT_EQ(Received().at(0), "first");
      EXPECT_TRUE(s.PumpUntil([&] { return !s.data.empty(); })) << "acknowledged";
    }
    Close(c);
    TearDown();
  }
}

TEST_F(Handshake, RelayTriedAlongsidePunchingFromItsRaceRound) {
  Shake s(Peer::kSilent);
  ASSERT_TRUE(s.Open(6401, true));
  auto& c = *s.conn_;
  ASSERT_TRUE(TheClock().RunUntil([&] { return c.ConnectedReported(); }, 5000));
  const size_t race = CPeerConnect::kRelayRaceRound;
  ASSERT_FALSE(s.relayRegs.empty());
  ASSERT_GE(s.probes.size(), race + 2) << "the early probe and the rounds before the race";
  // probes[0] is the early probe; round k's probe is probes[k + 1].
  EXPECT_EQ(s.relayRegs.front(), s.probes[race + 1]) << "registered with the race round";
  EXPECT_EQ(s.relayRegs.front() - s.probes[1], 225u * race);
  EXPECT_EQ(s.relayRegs.size(), 1u);
  // The registration's answer is read a turn later and the relay probe's another turn on.
  EXPECT_LE(ConnectedAt().at(0) - s.relayRegs.front(), 2 * 45u);
  EXPECT_EQ(c.GetConnectType(nullptr), 1);
  EXPECT_LT(s.probes.size(), race + 3) << "punching stops once through";
  EXPECT_TRUE(c.RelayRegistrationSent());
  Close(c);
}

// A direct path that needs a few rounds (the other end starts punching late, or probes are
// lost) takes no relay capacity: the relay is raced only after the rounds such a path needs.
TEST_F(Handshake, DirectPathInTheSecondRoundTakesNoRelayRegistration) {
  Shake s(Peer::kLate);
  ASSERT_TRUE(s.Open(6451, true));
  auto& c = *s.conn_;
  ASSERT_TRUE(TheClock().RunUntil([&] { return c.ConnectedReported(); }, 5000));
  EXPECT_EQ(c.GetConnectType(nullptr), 0);
  EXPECT_EQ(c.RoundsAtConnect(), 2u);
  TheClock().Advance(1000);
  EXPECT_TRUE(s.relayRegs.empty());
  EXPECT_TRUE(s.relayProbes.empty());
  EXPECT_FALSE(c.RelayRegistrationSent());
  Close(c);
}

TEST_F(Handshake, RelayNotTriedWhenThePeerAnswersInTheFirstRound) {
  Shake s(Peer::kStandard);
  ASSERT_TRUE(s.Open(6501, true));
  auto& c = *s.conn_;
  ASSERT_TRUE(TheClock().RunUntil([&] { return c.ConnectedReported(); }, 5000));
  EXPECT_EQ(c.GetConnectType(nullptr), 0);
  TheClock().Advance(1000);
  EXPECT_TRUE(s.relayRegs.empty());
  EXPECT_TRUE(s.relayProbes.empty());
  Close(c);
}

// The callee probes the caller with its address query; a caller that answers is through
// whether or not the server ever answers the callee.
TEST_F(Handshake, CalleeProbesWithItsAddressQueryAndIsThroughWithoutTheServer) {
  Shake s(Peer::kStandard);
  s.serverSilent = true;
  ASSERT_TRUE(s.Open(6601));
  auto& c = *s.conn_;
  ASSERT_TRUE(TheClock().RunUntil([&] { return c.ConnectedReported(); }, 5000));
  ASSERT_FALSE(s.probes.empty());
  EXPECT_EQ(s.probes.front(), s.wanIpAt) << "the first probe goes out with the address query";
  EXPECT_LE(ConnectedAt().at(0) - s.rspSentAt, 45u) << "through on the turn that read the answer";
  EXPECT_EQ(c.GetConnectType(nullptr), 0);
  ASSERT_TRUE(s.PumpUntil([&] { return !s.answers.empty(); })) << "the caller's probe answered";
  Close(c);
}

// A caller waiting for the callee's details answers a probe that names the uuid it asked for
// and is through on the answer to its own probe; a probe naming another uuid is ignored.
TEST_F(Handshake, CallerAnswersTheCalleesProbeWhileWaitingForTheServer) {
  struct Case {
    const char* uuid;
    bool through;
  } cases[] = {{"hs-caller", true}, {"someone-else", false}};
  int id = 6700;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.uuid);
    SetUp();
    Shake s(Peer::kStandard);
    ASSERT_TRUE(s.OpenCaller(++id, k.uuid));
    auto& c = *s.conn_;
    bool through = TheClock().RunUntil([&] { return c.ConnectedReported(); }, 2000);
    EXPECT_EQ(through, k.through);
    if (k.through) {
      ASSERT_TRUE(s.requested);
      EXPECT_EQ(c.GetState(), kStateConnected);
      EXPECT_FALSE(s.answers.empty()) << "the probe was answered";
      EXPECT_LE(ConnectedAt().at(0) - s.rspSentAt, 2 * 45u) << "answer read within a turn or two";
      const char msg[] = "login";
      ASSERT_EQ(c.SafeUdpSend(msg, 5, 1, 1), 5);
      EXPECT_TRUE(s.PumpUntil([&] { return !s.data.empty(); })) << "data to the prober's address";
    } else {
      EXPECT_TRUE(s.answers.empty()) << "a stranger's probe is not answered";
      EXPECT_EQ(c.GetState(), kStateCalleeInfo);
    }
    Close(c);
    TearDown();
  }
}
