// Reliable UDP: slicing, acknowledgement runs, adaptive time-out and a lossy channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <vector>

#include "UdpSafeHelper/UdpSafeRecvHelper.h"
#include "UdpSafeHelper/UdpSafeSendHelper.h"
#include "UdpSafeHelper/UdpSafeSlice.h"
#include "jxprint/jxprint.h"

using namespace jxnat;

namespace {

struct QuietPrints : ::testing::Environment {
  void SetUp() override { jxPrintSetEnabled(0); }
};
const auto* kQuiet = ::testing::AddGlobalTestEnvironment(new QuietPrints);

std::vector<uint8_t> DataSlice(uint32_t seq, uint8_t flags, int payload = 10) {
  std::vector<uint8_t> v(kSliceHeadLen + payload, (uint8_t)seq);
  WriteSliceHead(v.data(), seq, 1, (uint8_t)(kSliceFlagData | flags));
  return v;
}

std::pair<uint32_t, int> PopAckPair(UdpSafeRecvHelper& r) {
  int len = 0;
  const uint8_t* a = r.PopAck(&len);
  if (!a) return {0, -1};
  EXPECT_EQ(len, 12);
  EXPECT_EQ(a[9], kSliceFlagAck);
  return {GetLe32(a + 4), a[8]};
}

}  // namespace

TEST(SeqCompare, WrapsWithWindow) {
  EXPECT_TRUE(SeqAfter(5, 4));
  EXPECT_FALSE(SeqAfter(4, 4));
  EXPECT_TRUE(SeqAfter(2, 0xFFFFFFF0u));  // wrapped
  EXPECT_TRUE(SeqBefore(0xFFFFFFF0u, 2));
  EXPECT_TRUE(SeqAfter(100000, 0));
  EXPECT_FALSE(SeqAfter(100001, 0));  // beyond the window counts as older
}

TEST(UdpSafeSend, MessageOf40992BytesAtMtu1000Makes42Slices) {
  CUdpSafeSendHelper s;
  s.SetMTUSize(1000);
  s.SetBufSize(90112);
  std::vector<uint8_t> msg(40992);
  for (size_t i = 0; i < msg.size(); ++i) msg[i] = (uint8_t)(i * 7);
  ASSERT_EQ(s.PutData(msg.data(), (int)msg.size(), 1, 1), 40992);
  EXPECT_EQ(s.GetQueueSize(), 42);
  std::vector<uint8_t> joined;
  for (int i = 0; i < 42; ++i) {
    SliceRef ref{};
    ASSERT_EQ(s.GetNextSlice(&ref, 1), 1);
    ASSERT_TRUE(HasSliceMagic(ref.data));
    EXPECT_EQ(GetLe32(ref.data + 4), (uint32_t)i);
    EXPECT_EQ(ref.data[8], 1);
    uint8_t flags = ref.data[9];
    EXPECT_TRUE(flags & kSliceFlagData);
    EXPECT_EQ((flags & kSliceFlagFirst) != 0, i == 0) << i;
    EXPECT_EQ((flags & kSliceFlagLast) != 0, i == 41) << i;
    EXPECT_LE(ref.len - kSliceHeadLen, 988);
    joined.insert(joined.end(), ref.data + kSliceHeadLen, ref.data + ref.len);
  }
  SliceRef ref{};
  EXPECT_EQ(s.GetNextSlice(&ref, 1), 0);
  EXPECT_EQ(joined, msg);
}

TEST(UdpSafeSend, StartAndEndFlagsFollowTheCall) {
  CUdpSafeSendHelper s;
  uint8_t buf[3000] = {};
  ASSERT_EQ(s.PutData(buf, 3000, 0, 1), 3000);  // continues a message: no first flag
  std::map<uint32_t, SliceRef> m;
  s.GetSlicesToSend(m, 5);
  ASSERT_EQ(m.size(), 3u);
  auto it = m.begin();
  EXPECT_EQ(it->second.data[9], kSliceFlagData);
  EXPECT_EQ(std::prev(m.end())->second.data[9], kSliceFlagData | kSliceFlagLast);
  EXPECT_EQ(s.PutData(nullptr, 10, 1, 1), -1);
}

TEST(UdpSafeSend, RetransmitsOnlyAfterTimeoutAndForgetsAcked) {
  CUdpSafeSendHelper s;
  uint8_t buf[100] = {};
  s.PutData(buf, 100, 1, 1);
  std::map<uint32_t, SliceRef> m;
  EXPECT_EQ(s.GetSlicesToSend(m, 1000), 1);
  m.clear();
  EXPECT_EQ(s.GetSlicesToSend(m, 1499), 0);
  EXPECT_EQ(s.GetSlicesToSend(m, 1500), 1);  // ack time-out starts at 500 ms
  EXPECT_EQ(s.RetryCount(), 1u);
  s.OnAck(0, 1, 1600);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(UdpSafeSend, SliceSkippedByTwoLaterAcksIsSentAgainAtOnce) {
  CUdpSafeSendHelper s;
  std::vector<uint8_t> msg(1388 * 4, 1);
  s.PutData(msg.data(), (int)msg.size(), 1, 1);
  std::map<uint32_t, SliceRef> m;
  ASSERT_EQ(s.GetSlicesToSend(m, 1000), 4);
  m.clear();
  s.OnAck(1, 1, 1020);  // slice 0 lost: 1 and 2 arrive
  EXPECT_EQ(s.GetSlicesToSend(m, 1021), 0) << "one later ack may be reordering";
  s.OnAck(2, 1, 1022);
  ASSERT_EQ(s.GetSlicesToSend(m, 1023), 1) << "well before the 500 ms time-out";
  EXPECT_EQ(GetLe32(m.begin()->second.data + 4), 0u);
  m.clear();
  s.OnAck(3, 1, 1024);  // more later acks do not resend it again and again
  EXPECT_EQ(s.GetSlicesToSend(m, 1025), 0);
  s.OnAck(0, 1, 1040);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(UdpSafeSend, WholeMessageOrNothingWhenRingIsFull) {
  CUdpSafeSendHelper s;
  s.SetMTUSize(1000);
  s.SetBufSize(8192);
  std::vector<uint8_t> msg(20000, 1);
  EXPECT_EQ(s.PutData(msg.data(), (int)msg.size(), 1, 1), 0);
  EXPECT_EQ(s.GetQueueSize(), 0);
  EXPECT_EQ(s.NextSeq(), 0u);
  EXPECT_EQ(s.PutData(msg.data(), 3000, 1, 1), 3000);
}

// Sends one slice at `sent` and acknowledges it at `acked`: one round-trip sample.
void OneSample(CUdpSafeSendHelper& s, uint32_t sent, uint32_t acked) {
  uint8_t buf[10] = {};
  ASSERT_EQ(s.PutData(buf, 10, 1, 1), 10);
  std::map<uint32_t, SliceRef> m;
  ASSERT_EQ(s.GetSlicesToSend(m, sent), 1);
  s.OnAck(s.NextSeq() - 1, 1, acked);
  ASSERT_TRUE(s.IsEmpty());
}

TEST(UdpSafeSend, TimeoutFollowsTheSmoothedRoundTripOnEverySample) {
  struct Step {
    uint32_t rtt;
    double srtt, rttvar;
    int rto;
  } steps[] = {
      {100, 100, 50, 300},          // first sample: SRTT = R, RTTVAR = R/2, RTO = SRTT + 4 RTTVAR
      {200, 112.5, 62.5, 363},      // RTTVAR = 3/4 RTTVAR + 1/4 |SRTT - R|, SRTT = 7/8 SRTT + 1/8 R
      {100, 110.9375, 50, 311},
  };
  CUdpSafeSendHelper s;
  EXPECT_EQ(s.Rto(), CUdpSafeSendHelper::kInitialRto);
  uint32_t now = 1000;
  for (const auto& st : steps) {
    OneSample(s, now, now + st.rtt);
    if (HasFatalFailure()) return;
    now += 1000;
    EXPECT_DOUBLE_EQ(s.Srtt(), st.srtt) << st.rtt;
    EXPECT_DOUBLE_EQ(s.RttVar(), st.rttvar) << st.rtt;
    EXPECT_EQ(s.Rto(), st.rto) << st.rtt;
  }
}

TEST(UdpSafeSend, TimeoutStaysWithinItsFloorAndCeiling) {
  struct Case {
    uint32_t rtt;
    int rto;
  } cases[] = {
      {1, CUdpSafeSendHelper::kMinRto},  // a fast path: twice the granularity, not 500 ms
      {0, CUdpSafeSendHelper::kMinRto},
      {20, 30 + 2},                      // converges to SRTT + granularity (variance left)
      {5000, CUdpSafeSendHelper::kMaxRto},
  };
  for (const auto& c : cases) {
    CUdpSafeSendHelper s;
    uint32_t now = 1000;
    for (int i = 0; i < 40; ++i, now += 100) {
      OneSample(s, now, now + c.rtt);
      if (HasFatalFailure()) return;
    }
    EXPECT_LE(s.Rto(), c.rto) << c.rtt;
    EXPECT_GE(s.Rto(), std::min(c.rto, (int)c.rtt + CUdpSafeSendHelper::kGranularityMs)) << c.rtt;
    EXPECT_GE(s.Rto(), CUdpSafeSendHelper::kMinRto);
  }
}

TEST(UdpSafeSend, EachTimeOutOfASliceDoublesItsWaitAndRetransmissionsGiveNoSample) {
  CUdpSafeSendHelper s;
  s.SetInitialRtt(40);  // RTO 40 + 4 x 20 = 120
  ASSERT_EQ(s.Rto(), 120);
  uint8_t buf[10] = {};
  s.PutData(buf, 10, 1, 1);
  std::map<uint32_t, SliceRef> m;
  ASSERT_EQ(s.GetSlicesToSend(m, 1000), 1);
  // The lost slice, the last of its message, is probed once after 40 + 20 / 2 = 50; then
  // the time-out sends it again after 120, 240, 480, ... up to the ceiling.
  uint32_t at = 1000;
  for (int wait : {50, 120, 240, 480, 960, 1920, 3000, 3000}) {
    m.clear();
    uint32_t due = 0;
    ASSERT_TRUE(s.NextDue(at, &due));
    EXPECT_EQ(due, at + (uint32_t)wait);
    EXPECT_EQ(s.GetSlicesToSend(m, at + (uint32_t)wait - 1), 0) << wait;
    EXPECT_EQ(s.GetSlicesToSend(m, at + (uint32_t)wait), 1) << wait;
    at += (uint32_t)wait;
  }
  // Karn: the ack of a slice sent several times may answer any copy: no sample.
  s.OnAck(0, 1, at + 5);
  EXPECT_EQ(s.Rto(), 120);
  EXPECT_DOUBLE_EQ(s.Srtt(), 40);
  // A new slice starts from the base time-out again.
  s.PutData(buf, 10, 1, 1);
  ASSERT_EQ(s.GetSlicesToSend(m, at + 10), 1);
  m.clear();
  EXPECT_EQ(s.GetSlicesToSend(m, at + 10 + 120), 1);
}

TEST(UdpSafeSend, ABurstLostTogetherIsResentTogether) {
  CUdpSafeSendHelper s;
  s.SetInitialRtt(40);
  std::vector<uint8_t> msg(1388 * 20, 1);
  s.PutData(msg.data(), (int)msg.size(), 1, 1);
  // Twenty slices sent a millisecond apart all time out, each on its own due time.
  for (uint32_t i = 0; i < 20; ++i) {
    SliceRef r;
    ASSERT_EQ(s.GetNextSlice(&r, 1000 + i), 1);
  }
  for (uint32_t i = 0; i < 20; ++i) {
    SliceRef r;
    ASSERT_EQ(s.GetNextSlice(&r, 1120 + i), 1) << "slice " << i << " waits no longer for the others' loss";
    EXPECT_EQ(GetLe32(r.data + 4), i);
  }
}

TEST(UdpSafeSend, HandshakeSeedSurvivesAReset) {
  CUdpSafeSendHelper s;
  s.SetInitialRtt(30);  // 30 + 4 x 15 = 90
  EXPECT_EQ(s.Rto(), 90);
  uint32_t now = 1000;
  for (int i = 0; i < 20; ++i, now += 100) OneSample(s, now, now + 300);
  EXPECT_GT(s.Rto(), 300);
  s.RequestReset();
  uint8_t buf[10] = {};
  s.PutData(buf, 10, 1, 1);
  EXPECT_EQ(s.NextSeq(), 1u);
  EXPECT_EQ(s.Rto(), 90);
  CUdpSafeSendHelper fresh;
  fresh.RequestReset();
  fresh.PutData(buf, 10, 1, 1);
  EXPECT_EQ(fresh.Rto(), CUdpSafeSendHelper::kInitialRto);
}

TEST(UdpSafeSend, FlightStaysInsideThePeersWindowFromTheOldestMessageStart) {
  CUdpSafeSendHelper s;
  s.SetMTUSize(1000);
  s.SetBufSize(262144);
  s.SetPeerWindow(50);
  std::vector<uint8_t> big(988 * 30, 1), small(10, 2);
  ASSERT_EQ(s.PutData(big.data(), (int)big.size(), 1, 1), (int)big.size());  // slices 0..29
  for (int i = 0; i < 40; ++i) ASSERT_EQ(s.PutData(small.data(), 10, 1, 1), 10);  // 30..69
  std::map<uint32_t, SliceRef> m;
  EXPECT_EQ(s.GetSlicesToSend(m, 1000), 50);
  uint32_t due = 0;
  ASSERT_TRUE(s.NextDue(1000, &due));
  EXPECT_EQ(due, 1000u + CUdpSafeSendHelper::kInitialRto);
  // All of the big message but its first slice arrive: the peer still holds them, since
  // it cannot deliver the message, so the window does not move.
  m.clear();
  s.OnAck(1, 29, 1010);
  EXPECT_EQ(s.GetSlicesToSend(m, 1011), 0);
  // Slice 0 arrives: the message is out and the window slides by 30. (The small messages
  // sent at 1000 are by now past their tail probe and may go again too; only the new
  // slices show the window.)
  s.OnAck(0, 1, 1020);
  s.GetSlicesToSend(m, 1021);
  int fresh = 0;
  for (auto& kv : m) {
    uint32_t seq = GetLe32(kv.second.data + 4);
    EXPECT_LT(seq, 70u);
    if (seq >= 50) ++fresh;
  }
  EXPECT_EQ(fresh, 20);
}

// The last slice of a message has nothing behind it to show its loss but silence: once a
// round trip plus a margin has passed without an answer it is sent once more (the probe),
// well before the time-out. Any acknowledgement in time, or of a later slice, or a slice
// that is not a message's last, leaves it to the time-out; the probe never fires twice.
TEST(UdpSafeSend, SilentTailSliceIsProbedOnceAfterAboutOneRoundTrip) {
  struct Case {
    const char* name;
    bool tail;         // message A (slice 0) ends with its slice
    int ackAAt;        // acknowledgement of slice 0 arrives (0: never)
    int ackLaterAt;    // acknowledgement of message B (slice 1) arrives (0: never)
    std::vector<uint32_t> resends;  // times slice 0 goes again up to 1200
    uint32_t probes;  // message B's included: unanswered, it is a silent tail too
  };
  // Seeded 20 ms: time-out 20 + 4 x 10 = 60, probe 20 + 10 / 2 = 25.
  const Case cases[] = {
      {"lost tail: probe at one round trip, then the time-out from there", true, 0, 0, {1025, 1085}, 2},
      {"answered before the probe: nothing resent", true, 1021, 0, {}, 1},
      {"answered just after the probe: the probe was the only copy", true, 1030, 0, {1025}, 2},
      // (Its answer is the first sample: 15 ms, time-out 15 + 4 x 7.5 = 45.)
      {"a later slice answered: the time-out only", true, 0, 1015, {1045, 1135}, 0},
      {"not a message's last slice: the time-out only", false, 0, 0, {1060, 1180}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CUdpSafeSendHelper s;
    s.SetInitialRtt(20);
    ASSERT_EQ(s.ProbeTimeout(), 25);
    uint8_t buf[10] = {};
    s.PutData(buf, 10, 1, c.tail ? 1 : 0);
    s.PutData(buf, 10, 1, 1);
    std::map<uint32_t, SliceRef> m;
    ASSERT_EQ(s.GetSlicesToSend(m, 1000), 2);
    std::vector<uint32_t> got;
    for (uint32_t now = 1001; now <= 1200; ++now) {
      if ((int)now == c.ackAAt) s.OnAck(0, 1, now);
      if ((int)now == c.ackLaterAt) s.OnAck(1, 1, now);
      uint32_t due = 0;
      bool wake = s.NextDue(now, &due);
      m.clear();
      s.GetSlicesToSend(m, now);
      for (auto& kv : m) {
        if (GetLe32(kv.second.data + 4) != 0) continue;
        got.push_back(now);
        // The connection sleeps until NextDue: it must have named this very moment.
        EXPECT_TRUE(wake && due <= now) << now;
      }
    }
    EXPECT_EQ(got, c.resends);
    EXPECT_EQ(s.ProbeCount(), c.probes);
  }
}

// The probe waits at least one smoothed round trip and never longer than the time-out.
TEST(UdpSafeSend, ProbeWaitsARoundTripAndNoLongerThanTheTimeout) {
  struct Case {
    std::vector<uint32_t> samples;
    int pto;
  };
  const Case cases[] = {
      {{}, 25},                                  // seed 20: 20 + max(2, 10 / 2)
      {std::vector<uint32_t>(30, 20), 22},       // steady path: 20 + 2, equal to the time-out
      {{20, 40, 20, 40, 20, 40}, 0},             // jittery path: checked against the bounds
      {{1, 1, 1, 1, 1, 1, 1, 1}, 4},             // the floor
  };
  for (const auto& c : cases) {
    CUdpSafeSendHelper s;
    s.SetInitialRtt(20);
    uint8_t buf[10] = {};
    uint32_t now = 1000;
    for (uint32_t r : c.samples) {
      s.PutData(buf, 10, 1, 1);
      std::map<uint32_t, SliceRef> m;
      ASSERT_EQ(s.GetSlicesToSend(m, now), 1);
      s.OnAck(s.NextSeq() - 1, 1, now + r);
      now += r + 1;
    }
    if (c.pto) {
      EXPECT_EQ(s.ProbeTimeout(), c.pto) << c.samples.size();
    }
    EXPECT_GE(s.ProbeTimeout(), (int)std::floor(s.Srtt()));
    EXPECT_LE(s.ProbeTimeout(), s.Rto());
  }
}

TEST(UdpSafeSend, MessageLongerThanTheWindowStillMoves) {
  CUdpSafeSendHelper s;
  s.SetMTUSize(100);
  s.SetBufSize(262144);
  s.SetPeerWindow(10);
  std::vector<uint8_t> big(88 * 25, 1);
  ASSERT_EQ(s.PutData(big.data(), (int)big.size(), 1, 1), (int)big.size());
  std::map<uint32_t, SliceRef> m;
  uint32_t now = 1000, acked = 0;
  while (!s.IsEmpty() && now < 2000) {
    m.clear();
    s.GetSlicesToSend(m, now);
    for (auto& kv : m) {
      uint32_t seq = GetLe32(kv.second.data + 4);
      EXPECT_LT(seq, acked + 10) << "beyond the window";
    }
    s.OnAck(acked, (int)m.size(), now + 1);
    acked += (uint32_t)m.size();
    now += 2;
  }
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(acked, 25u);
}

TEST(UdpSafeSend, TimeoutGrowsOnSlowPathAndResetRestoresDefaults) {
  CUdpSafeSendHelper s;
  uint8_t buf[10] = {};
  uint32_t now = 0;
  // Many samples of about 1 s round trip: the estimate and the time-out follow.
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 20; ++i) s.PutData(buf, 10, 1, 1);
    std::map<uint32_t, SliceRef> m;
    s.GetSlicesToSend(m, now);
    now += 1000;
    s.OnAck(s.NextSeq() - 20, 20, now);
  }
  EXPECT_GT(s.Srtt(), 900);
  EXPECT_GT(s.Rto(), 1000);
  s.RequestReset();
  s.PutData(buf, 10, 1, 1);
  EXPECT_EQ(s.NextSeq(), 1u);
  EXPECT_EQ(s.Rto(), CUdpSafeSendHelper::kInitialRto);
}

TEST(UdpSafeRecv, AcknowledgementRunsFollowTheBitmap) {
  UdpSafeRecvHelper r;
  struct Step {
    uint32_t seq;
    uint32_t ackSeq;
    int ackCount;
  } steps[] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {5, 5, 1}, {4, 4, 1}, {3, 3, 1}, {6, 0, 7}};
  for (const auto& st : steps) {
    auto d = DataSlice(st.seq, st.seq == 0 ? kSliceFlagFirst : 0);
    ASSERT_EQ(r.PutSlice(d.data(), (int)d.size()), 0);
    auto a = PopAckPair(r);
    EXPECT_EQ(a.first, st.ackSeq) << "slice " << st.seq;
    EXPECT_EQ(a.second, st.ackCount) << "slice " << st.seq;
    EXPECT_EQ(r.IsAckEmpty(), 1);
  }
}

TEST(UdpSafeRecv, DeliveredSliceIsAcknowledgedUpToLeftLimit) {
  UdpSafeRecvHelper r;
  for (uint32_t i = 0; i < 5; ++i) {
    auto d = DataSlice(i, (i == 0 ? kSliceFlagFirst : 0) | (i == 4 ? kSliceFlagLast : 0));
    r.PutSlice(d.data(), (int)d.size());
  }
  int len = 0;
  ASSERT_NE(r.GetMessage(&len), nullptr);
  EXPECT_EQ(len, 50);
  EXPECT_EQ(r.LeftLimit(), 5u);
  while (!r.IsAckEmpty()) PopAckPair(r);
  auto d = DataSlice(1, 0);
  EXPECT_EQ(r.PutSlice(d.data(), (int)d.size()), 0);
  auto a = PopAckPair(r);
  EXPECT_EQ(a.first, 1u);
  EXPECT_EQ(a.second, 4);
  EXPECT_EQ(r.GetMessage(&len), nullptr);  // never delivered twice
}

TEST(UdpSafeRecv, RefusesBadSlices) {
  UdpSafeRecvHelper r;
  auto ok = DataSlice(0, kSliceFlagFirst | kSliceFlagLast, 1400 - 12);
  EXPECT_EQ(r.PutSlice(ok.data(), (int)ok.size()), 0);  // exactly the MTU
  auto big = DataSlice(1, 0, 1400 - 11);
  EXPECT_EQ(r.PutSlice(big.data(), (int)big.size()), -1);
  auto bad = DataSlice(1, 0);
  bad[0] = 'X';
  EXPECT_EQ(r.PutSlice(bad.data(), (int)bad.size()), -1);
  auto ack = DataSlice(1, 0);
  ack[9] = kSliceFlagAck | kSliceFlagData;
  EXPECT_EQ(r.PutSlice(ack.data(), (int)ack.size()), -1);
  EXPECT_EQ(r.PutSlice(nullptr, 20), -1);
  uint8_t shortOne[11] = {};
  EXPECT_EQ(r.PutSlice(shortOne, 11), -1);
  auto far = DataSlice(1000, kSliceFlagFirst);
  EXPECT_EQ(r.PutSlice(far.data(), (int)far.size()), 0);  // beyond the window: dropped
}

// Forged and edge slices. Each case is one datagram a stranger (or an unlucky burst) can
// send; the genuine stream must go on after it.
TEST(UdpSafeRecv, SliceThatCannotStartAMessageAtTheLeftEdgeIsDroppedUnacknowledged) {
  UdpSafeRecvHelper r;
  auto forged = DataSlice(0, 0);  // next expected number, no "first" flag
  EXPECT_EQ(r.PutSlice(forged.data(), (int)forged.size()), -1);
  EXPECT_EQ(r.IsAckEmpty(), 1) << "a dropped slice is not acknowledged";
  // The genuine messages behind it are delivered.
  for (uint32_t i = 0; i < 3; ++i) {
    auto d = DataSlice(i, kSliceFlagFirst | kSliceFlagLast);
    ASSERT_EQ(r.PutSlice(d.data(), (int)d.size()), 0);
  }
  int len = 0, got = 0;
  while (r.GetMessage(&len)) ++got;
  EXPECT_EQ(got, 3);
}

TEST(UdpSafeRecv, WindowRightEdgeIsExclusive) {
  UdpSafeRecvHelper r;  // 131072 / 1400 = 93 slots
  auto first = DataSlice(0, kSliceFlagFirst | kSliceFlagLast);
  r.PutSlice(first.data(), (int)first.size());
  int len = 0;
  ASSERT_NE(r.GetMessage(&len), nullptr);
  const uint32_t left = r.LeftLimit();
  const uint32_t window = (uint32_t)r.Window();
  // Slice `left` is lost; everything after it arrives, including the right edge itself.
  for (uint32_t s = left + 1; s <= left + window; ++s) {
    auto d = DataSlice(s, kSliceFlagFirst | kSliceFlagLast);
    r.PutSlice(d.data(), (int)d.size());
  }
  // The missing slice must still find a slot.
  auto missing = DataSlice(left, kSliceFlagFirst | kSliceFlagLast);
  EXPECT_EQ(r.PutSlice(missing.data(), (int)missing.size()), 0);
  int got = 0;
  while (r.GetMessage(&len)) ++got;
  EXPECT_EQ(got, (int)window) << "the lost slice and every one before the right edge";
}

TEST(UdpSafeRecv, EveryAcknowledgementOfABurstIsKept) {
  UdpSafeRecvHelper r;
  // Three slices read in one go before any ack goes out: the runs {0,1}, {0,2}, {0,3} all
  // start at 0; keeping only the first would leave 1 and 2 unacknowledged and resent.
  for (uint32_t s : {0u, 1u, 2u}) {
    auto d = DataSlice(s, s == 0 ? kSliceFlagFirst : 0);
    ASSERT_EQ(r.PutSlice(d.data(), (int)d.size()), 0);
  }
  std::vector<bool> covered(3, false);
  while (!r.IsAckEmpty()) {
    auto a = PopAckPair(r);
    for (int i = 0; i < a.second; ++i)
      if (a.first + (uint32_t)i < 3) covered[a.first + (uint32_t)i] = true;
  }
  EXPECT_EQ(covered, std::vector<bool>({true, true, true}));
}

TEST(UdpSafeSend, AckForSlicesNeverSentIsIgnored) {
  CUdpSafeSendHelper s;
  std::vector<uint8_t> msg(1388 * 10, 7);
  ASSERT_EQ(s.PutData(msg.data(), (int)msg.size(), 1, 1), (int)msg.size());
  ASSERT_EQ(s.GetQueueSize(), 10);
  // The forged 12-byte ack {seq 0, count 255} before anything went out.
  uint8_t forged[12];
  WriteSliceHead(forged, 0, 255, kSliceFlagAck);
  s.OnAck(GetLe32(forged + 4), forged[8], 1000);
  EXPECT_EQ(s.GetQueueSize(), 10) << "nothing was sent, so nothing is released";
  // Once sent, a genuine ack releases them.
  SliceRef ref;
  int sent = 0;
  while (s.GetNextSlice(&ref, 1001)) ++sent;
  EXPECT_EQ(sent, 10);
  s.OnAck(0, 10, 1050);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(UdpSafeRecv, OversizedMessageIsSplitNotOverrun) {
  UdpSafeRecvHelper r;
  // 60 slices of 1388 bytes with no last flag until the end: 83280 bytes > 65536.
  int total = 0;
  for (uint32_t i = 0; i < 60; ++i) {
    auto d = DataSlice(i, (i == 0 ? kSliceFlagFirst : 0) | (i == 59 ? kSliceFlagLast : 0), 1388);
    ASSERT_EQ(r.PutSlice(d.data(), (int)d.size()), 0);
  }
  int len = 0;
  while (r.GetMessage(&len)) {
    EXPECT_LE(len, UdpSafeRecvHelper::kAssemblySize);
    total += len;
  }
  EXPECT_EQ(total, 60 * 1388);
  EXPECT_EQ(r.LeftLimit(), 60u);
}

TEST(UdpSafeRecv, ResetStartsAgainFromZero) {
  UdpSafeRecvHelper r;
  auto d = DataSlice(0, kSliceFlagFirst | kSliceFlagLast);
  r.PutSlice(d.data(), (int)d.size());
  int len;
  ASSERT_NE(r.GetMessage(&len), nullptr);
  r.RequestReset();
  ASSERT_EQ(r.PutSlice(d.data(), (int)d.size()), 0);
  EXPECT_NE(r.GetMessage(&len), nullptr);  // sequence 0 is new again
}

// A message whose slices never complete blocks the left edge; after the silence limit it
// is given up and the stream goes on. Virtual time: the caller passes "now".
TEST(UdpSafeRecv, IncompleteMessageIsGivenUpAfterTheSilenceLimit) {
  const uint32_t kLimit = 30000;
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint8_t>> slices;  // sequence, flags
    uint32_t newLeft;                                  // left edge after giving up
    int delivered;                                     // messages delivered after it
  } cases[] = {
      // Slice 1 of a three-slice message never comes; message 3 waits behind it.
      {"gap inside a message", {{0, kSliceFlagFirst}, {2, kSliceFlagLast}, {3, kSliceFlagFirst | kSliceFlagLast}}, 3, 1},
      // The first slice of the stream never comes.
      {"gap at the left edge", {{1, kSliceFlagFirst | kSliceFlagLast}, {2, kSliceFlagFirst | kSliceFlagLast}}, 1, 2},
      // Only pieces of one message, no later start: skip past them.
      {"no later message", {{0, kSliceFlagFirst}, {2, 0}}, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UdpSafeRecvHelper r;
    for (auto [seq, flags] : c.slices) {
      auto d = DataSlice(seq, flags);
      ASSERT_EQ(r.PutSlice(d.data(), (int)d.size()), 0);
    }
    int len = 0;
    EXPECT_EQ(r.GetMessage(&len), nullptr);
    EXPECT_EQ(r.GiveUpStalled(1000, kLimit), 0);
    EXPECT_EQ(r.GiveUpStalled(1000 + kLimit - 1, kLimit), 0);
    EXPECT_EQ(r.GiveUpStalled(1000 + kLimit, kLimit), 1);
    EXPECT_EQ(r.GivenUp(), 1u);
    EXPECT_EQ(r.LeftLimit(), c.newLeft);
    int got = 0;
    while (r.GetMessage(&len)) ++got;
    EXPECT_EQ(got, c.delivered);
    // The stream goes on: the next message after the edge is delivered.
    auto next = DataSlice(r.LeftLimit(), kSliceFlagFirst | kSliceFlagLast);
    if (got == 0) {
      ASSERT_EQ(r.PutSlice(next.data(), (int)next.size()), 0);
      EXPECT_NE(r.GetMessage(&len), nullptr);
    }
    // A late copy of a dropped slice is acknowledged (so the sender lets go) but never
    // delivered.
    while (!r.IsAckEmpty()) PopAckPair(r);
    auto late = DataSlice(1, 0);
    EXPECT_EQ(r.PutSlice(late.data(), (int)late.size()), 0);
    EXPECT_EQ(r.IsAckEmpty(), 0);
    EXPECT_EQ(r.GetMessage(&len), nullptr);
  }
}

TEST(UdpSafeRecv, ProgressOrAnEmptyWindowKeepsTheMessage) {
  UdpSafeRecvHelper r;
  const uint32_t kLimit = 30000;
  // Nothing waiting: never given up however long.
  EXPECT_EQ(r.GiveUpStalled(1000, kLimit), 0);
  EXPECT_EQ(r.GiveUpStalled(1000 + 10 * kLimit, kLimit), 0);
  // A message that keeps completing piece by piece is not stalled.
  auto a = DataSlice(0, kSliceFlagFirst | kSliceFlagLast);
  auto b = DataSlice(2, kSliceFlagFirst | kSliceFlagLast);
  r.PutSlice(a.data(), (int)a.size());
  r.PutSlice(b.data(), (int)b.size());
  int len = 0;
  ASSERT_NE(r.GetMessage(&len), nullptr);  // the edge moved to 1; 2 waits for it
  EXPECT_EQ(r.GiveUpStalled(400000, kLimit), 0);
  EXPECT_EQ(r.GiveUpStalled(400000 + kLimit - 1, kLimit), 0);
  auto c = DataSlice(1, kSliceFlagFirst | kSliceFlagLast);
  r.PutSlice(c.data(), (int)c.size());
  int got = 0;
  while (r.GetMessage(&len)) ++got;
  EXPECT_EQ(got, 2);
  EXPECT_EQ(r.GiveUpStalled(400000 + kLimit + 1, kLimit), 0);
  EXPECT_EQ(r.GivenUp(), 0u);
}

// A seeded in-memory channel that loses, duplicates and reorders datagrams.
class LossyChannel {
 public:
  LossyChannel(uint32_t seed, double loss, double dup, int maxDelay, int minDelay = 0)
      : rng_(seed), loss_(loss), dup_(dup), maxDelay_(maxDelay), minDelay_(minDelay) {}
  void Send(const uint8_t* p, int n, uint32_t now) {
    std::uniform_real_distribution<double> u(0, 1);
    if (u(rng_) < loss_) return;
    int copies = u(rng_) < dup_ ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
      std::uniform_int_distribution<int> d(minDelay_, std::max(minDelay_, maxDelay_));
      q_.push_back({now + (uint32_t)d(rng_), std::vector<uint8_t>(p, p + n)});
    }
  }
  template <class F>
  void Deliver(uint32_t now, F&& f) {
    std::stable_sort(q_.begin(), q_.end(), [](auto& a, auto& b) { return a.at < b.at; });
    while (!q_.empty() && q_.front().at <= now) {
      auto v = std::move(q_.front().bytes);
      q_.pop_front();
      f(v);
    }
  }

 private:
  struct Item {
    uint32_t at;
    std::vector<uint8_t> bytes;
  };
  std::mt19937 rng_;
  double loss_, dup_;
  int maxDelay_, minDelay_;
  std::deque<Item> q_;
};

TEST(UdpSafeChannel, ThousandMessagesArriveOnceInOrderThroughLossDupReorder) {
  const uint32_t kSeed = 20240613;
  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<int> sizeDist(1, kMaxSafeMessage);
  std::vector<std::vector<uint8_t>> msgs(1000);
  for (auto& m : msgs) {
    m.resize((size_t)sizeDist(rng));
    for (auto& b : m) b = (uint8_t)rng();
  }
  CUdpSafeSendHelper s;
  s.SetMTUSize(1400);
  s.SetBufSize(90112);
  UdpSafeRecvHelper r;
  LossyChannel fwd(kSeed + 1, 0.2, 0.1, 40), back(kSeed + 2, 0.2, 0.1, 40);
  size_t next = 0, delivered = 0;
  uint32_t now = 1;
  while (delivered < msgs.size() && now < 20'000'000) {
    while (next < msgs.size()) {
      int n = (int)msgs[next].size();
      if (81920 - s.GetQueueSize() * (1400 + 12) < n) break;
      int took = s.PutData(msgs[next].data(), n, 1, 1);
      if (took == 0) break;
      ASSERT_EQ(took, n);
      ++next;
    }
    std::map<uint32_t, SliceRef> out;
    s.GetSlicesToSend(out, now);
    for (auto& kv : out) fwd.Send(kv.second.data, kv.second.len, now);
    fwd.Deliver(now, [&](std::vector<uint8_t>& d) {
      ASSERT_EQ(r.PutSlice(d.data(), (int)d.size()), 0);
      int len = 0;
      while (const uint8_t* m = r.GetMessage(&len)) {
        ASSERT_LT(delivered, msgs.size()) << "extra message";
        ASSERT_EQ((size_t)len, msgs[delivered].size()) << "message " << delivered;
        ASSERT_TRUE(std::equal(m, m + len, msgs[delivered].begin())) << "message " << delivered;
        ++delivered;
      }
    });
    int alen = 0;
    while (const uint8_t* a = r.PopAck(&alen)) back.Send(a, alen, now);
    back.Deliver(now, [&](std::vector<uint8_t>& a) {
      ASSERT_TRUE(HasSliceMagic(a.data()));
      s.OnAck(GetLe32(a.data() + 4), a[8], now);
    });
    now += 5;
  }
  EXPECT_EQ(delivered, msgs.size());
  EXPECT_GT(s.RetryCount(), 0u);
  int len = 0;
  EXPECT_EQ(r.GetMessage(&len), nullptr);
}

// Every loss level of the benchmark, ten seeds each, 10 ms each way: every message once,
// in order, intact. Without loss nothing is sent twice.
TEST(UdpSafeChannel, EveryLossLevelOverTenSeedsDeliversEverything) {
  for (double loss : {0.0, 0.01, 0.02, 0.05, 0.10}) {
    for (uint32_t seed = 61; seed < 71; ++seed) {
      SCOPED_TRACE(testing::Message() << "loss " << loss << " seed " << seed);
      std::mt19937 rng(seed);
      std::uniform_int_distribution<int> sizeDist(1, 12000);
      std::vector<std::vector<uint8_t>> msgs(120);
      for (auto& m : msgs) {
        m.resize((size_t)sizeDist(rng));
        for (auto& b : m) b = (uint8_t)rng();
      }
      CUdpSafeSendHelper s;
      s.SetMTUSize(1000);
      s.SetBufSize(262144);
      s.SetInitialRtt(20);
      UdpSafeRecvHelper r;
      r.SetMTUSize(1440);
      r.SetBufSize(262144);
      LossyChannel fwd(seed * 7 + 1, loss, 0, 10, 10), back(seed * 7 + 2, loss, 0, 10, 10);
      size_t next = 0, delivered = 0;
      uint32_t now = 1;
      while (delivered < msgs.size() && now < 120000) {
        while (next < msgs.size() && s.PutData(msgs[next].data(), (int)msgs[next].size(), 1, 1) > 0) ++next;
        std::map<uint32_t, SliceRef> out;
        s.GetSlicesToSend(out, now);
        for (auto& kv : out) fwd.Send(kv.second.data, kv.second.len, now);
        fwd.Deliver(now, [&](std::vector<uint8_t>& d) {
          ASSERT_EQ(r.PutSlice(d.data(), (int)d.size()), 0);
          int len = 0;
          while (const uint8_t* m = r.GetMessage(&len)) {
            ASSERT_LT(delivered, msgs.size()) << "extra message";
            ASSERT_EQ((size_t)len, msgs[delivered].size()) << "message " << delivered;
            ASSERT_TRUE(std::equal(m, m + len, msgs[delivered].begin())) << "message " << delivered;
            ++delivered;
          }
        });
        int alen = 0;
        while (const uint8_t* a = r.PopAck(&alen)) back.Send(a, alen, now);
        back.Deliver(now, [&](std::vector<uint8_t>& a) { s.OnAck(GetLe32(a.data() + 4), a[8], now); });
        if (HasFatalFailure()) return;
        ++now;
      }
      EXPECT_EQ(delivered, msgs.size());
      if (loss == 0) {
        EXPECT_EQ(s.RetryCount(), 0u) << "a slice resent without loss";
      }
    }
  }
}
