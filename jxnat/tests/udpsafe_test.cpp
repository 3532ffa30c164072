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

TEST(UdpSafeSend, FirstStatisticsPassGivesDelta50Timeout500) {
  CUdpSafeSendHelper s;
  uint8_t buf[10] = {};
  s.PutData(buf, 10, 1, 1);
  std::map<uint32_t, SliceRef> m;
  s.GetSlicesToSend(m, 2900);
  s.OnAck(0, 1, 3000);
  EXPECT_EQ(s.DeltaTimeout(), 50);
  EXPECT_EQ(s.AckTimeout(), 500);
  EXPECT_EQ(s.AvgAckTime(), 100);
}

TEST(UdpSafeSend, TimeoutGrowsOnSlowPathAndResetRestoresDefaults) {
  CUdpSafeSendHelper s;
  uint8_t buf[10] = {};
  uint32_t now = 0;
  // Many samples of about 1 s round trip: the average and the time-out follow.
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 20; ++i) s.PutData(buf, 10, 1, 1);
    std::map<uint32_t, SliceRef> m;
    while (s.GetSlicesToSend(m, now) > 0 && m.size() < 20) {}
    now += 1000;
    s.OnAck(s.NextSeq() - 20, 20, now);
  }
  EXPECT_GT(s.AvgAckTime(), 500);
  EXPECT_GT(s.AckTimeout(), 600);
  s.RequestReset();
  s.PutData(buf, 10, 1, 1);
  EXPECT_EQ(s.NextSeq(), 1u);
  EXPECT_EQ(s.AckTimeout(), 500);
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

// A seeded in-memory channel that loses, duplicates and reorders datagrams.
class LossyChannel {
 public:
  LossyChannel(uint32_t seed, double loss, double dup, int maxDelay)
      : rng_(seed), loss_(loss), dup_(dup), maxDelay_(maxDelay) {}
  void Send(const uint8_t* p, int n, uint32_t now) {
    std::uniform_real_distribution<double> u(0, 1);
    if (u(rng_) < loss_) return;
    int copies = u(rng_) < dup_ ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
      std::uniform_int_distribution<int> d(0, maxDelay_);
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
  int maxDelay_;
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
