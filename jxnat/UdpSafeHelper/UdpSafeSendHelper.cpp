#include "UdpSafeHelper/UdpSafeSendHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "UdpSafeHelper/UdpSafeSlice.h"
#include "jxprint/jxprint.h"
#include "support/JxTime.h"

namespace jxnat {

namespace {
const char* kTag = "UdpSafeSend";
int Advance(int n) { return n - (n % 32) + 32; }
}  // namespace

CUdpSafeSendHelper::CUdpSafeSendHelper(int connectionId) : m_connectionId(connectionId) {}

CUdpSafeSendHelper::~CUdpSafeSendHelper() = default;

void CUdpSafeSendHelper::SetMTUSize(int mtu) { m_mtu = std::clamp(mtu, 50, 1440); }
void CUdpSafeSendHelper::SetBufSize(int size) { m_bufSize = std::clamp(size, 8192, 262144); }

bool CUdpSafeSendHelper::Init() {
  m_inited = true;
  jxPrintf("%s: CUdpSafeSendHelper::init m_bufSize=[%d],m_MTUSize=[%d]\n", kTag, m_bufSize, m_mtu);
  m_buf.reset(new (std::nothrow) uint8_t[(size_t)m_bufSize]());
  if (!m_buf) {
    jxPrintf("%s:  Init Failed,malloc NULL \n", kTag);
    jxPrintf("%s: Init failed\n", kTag);
    return false;
  }
  m_ring = Ring{m_buf.get(), m_buf.get(), m_buf.get() + m_bufSize, m_buf.get(), m_bufSize, false, 2 * m_mtu};
  return true;
}

void CUdpSafeSendHelper::ResetLocked() {
  m_slices.clear();
  m_nextSeq = 0;
  m_msgStart = 0;
  m_haveSample = false;
  m_srtt = m_rttvar = 0;
  m_rto = kInitialRto;
  if (m_seedRtt >= 0) Seed(m_seedRtt);
  if (m_buf) {
    memset(m_buf.get(), 0, (size_t)m_bufSize);
    m_ring = Ring{m_buf.get(), m_buf.get(), m_buf.get() + m_bufSize, m_buf.get(), m_bufSize, false, 2 * m_mtu};
  }
}

void CUdpSafeSendHelper::SetInitialRtt(int ms) {
  std::lock_guard<std::mutex> g(m_lock);
  if (ms < 0) return;
  m_seedRtt = ms;
  if (!m_haveSample) Seed(ms);
}

void CUdpSafeSendHelper::Seed(int ms) {
  m_srtt = ms;
  m_rttvar = ms / 2.0;
  m_rto = std::clamp((int)std::ceil(m_srtt + std::max<double>(kGranularityMs, 4 * m_rttvar)), kMinRto, kMaxRto);
}

void CUdpSafeSendHelper::SetPeerWindow(int slices) {
  std::lock_guard<std::mutex> g(m_lock);
  m_peerWindow = std::max(1, slices);
}

int CUdpSafeSendHelper::ProbeTimeout() const {
  // A tail slice's loss is shown by nothing but silence; waiting the full time-out
  // (4 deviations past the round trip) costs a message most of a round trip more. One
  // round trip plus the loop's wake-up granularity (half a deviation on a jittery path)
  // is enough; a probe sent early costs one slice, never a late message.
  int pto = (int)std::ceil(m_srtt + std::max<double>(kGranularityMs, m_rttvar / 2));
  return std::clamp(pto, kMinRto, m_rto);
}

bool CUdpSafeSendHelper::ProbeDue(const Entry& e, uint32_t* at) const {
  // Only a message's last slice sent once, with no acknowledgement of any later slice: a
  // loss there is shown by nothing but the time-out, a whole round trip late. Without a
  // round-trip estimate there is nothing to probe against.
  if (e.acked || e.wait != 1 || !e.tail || e.probed || e.skips != 0 || m_srtt <= 0) return false;
  *at = e.ts + (uint32_t)ProbeTimeout();
  return true;
}

int CUdpSafeSendHelper::SliceRto(const Entry& e) const {
  int64_t v = (int64_t)m_rto << std::min<int>(e.timeouts, 16);
  return (int)std::min<int64_t>(v, kMaxRto);
}

void CUdpSafeSendHelper::ReleaseAckedLocked() {
  while (!m_slices.empty() && m_slices.front().acked) {
    m_ring.read = m_slices.front().ringEnd;
    m_slices.pop_front();
  }
  if (m_slices.empty()) {
    // Nothing held: start again from the base so the whole buffer is one free block.
    m_ring.write = m_ring.read = m_ring.base;
    m_ring.wrapped = false;
  } else if (m_ring.wrapped && m_ring.read <= m_ring.write) {
    m_ring.wrapped = false;
  }
}

uint8_t* CUdpSafeSendHelper::SliceBuffer() {
  Ring& r = m_ring;
  if (!r.base) return nullptr;
  if (!r.wrapped) {
    if (r.end - r.write > r.need) return r.write;
    if (r.read - r.base > r.need) {
      r.wrapped = true;
      r.write = r.base;
      return r.write;
    }
    return nullptr;
  }
  return r.read - r.write > r.need ? r.write : nullptr;
}

int CUdpSafeSendHelper::PutData(const void* data, int len, int start, int end) {
  if (!data || len < 0) return -1;
  std::lock_guard<std::mutex> g(m_lock);
  if (m_resetRequested.exchange(false)) ResetLocked();
  if (!m_inited) Init();
  ReleaseAckedLocked();
  // A message is taken whole or not at all, so that no partial message ever leaves.
  Ring saved = m_ring;
  uint32_t savedSeq = m_nextSeq, savedStart = m_msgStart;
  size_t savedCount = m_slices.size();
  const uint8_t* src = static_cast<const uint8_t*>(data);
  int taken = 0;
  const int room = m_mtu - kSliceHeadLen;
  bool first = true;
  while (taken < len) {
    uint8_t* p = SliceBuffer();
    if (!p) {
      jxPrintf("get_slice_empty_buffer is NULL\n");
      m_ring = saved;
      m_nextSeq = savedSeq;
      m_msgStart = savedStart;
      while (m_slices.size() > savedCount) m_slices.pop_back();
      return 0;
    }
    int chunk = std::min(room, len - taken);
    uint8_t flags = kSliceFlagData;
    if (start && first) {
      flags |= kSliceFlagFirst;
      m_msgStart = m_nextSeq;
    }
    if (end && taken + chunk == len) flags |= kSliceFlagLast;
    WriteSliceHead(p, m_nextSeq, 1, flags);
    if (chunk > 0) memcpy(p + kSliceHeadLen, src + taken, (size_t)chunk);
    int n = kSliceHeadLen + chunk;
    m_ring.write = p + Advance(n);
    m_slices.push_back(Entry{p, m_ring.write, (uint16_t)n, 0, 0, 0, m_nextSeq, m_msgStart});
    m_slices.back().tail = (flags & kSliceFlagLast) != 0;
    ++m_nextSeq;
    taken += chunk;
    first = false;
  }
  return taken;
}

bool CUdpSafeSendHelper::TakeSlice(Entry& e, uint32_t nowMs) {
  if (e.acked) return false;
  if (e.wait == 0) {
    e.wait = 1;
    e.ts = nowMs;
    return true;
  }
  if (e.fastDue) {
    // Later slices were acknowledged twice past this one: it was lost, no need to wait
    // for the time-out.
    e.fastDue = false;
    e.fastDone = true;
    e.skips = 0;
    e.wait = 2;
    e.ts = nowMs;
    ++m_totalRetry;
    return true;
  }
  if (e.ts == nowMs) return false;
  uint32_t probeAt = 0;
  if (ProbeDue(e, &probeAt) && (int32_t)(nowMs - probeAt) >= 0 && nowMs - e.ts < (uint32_t)SliceRto(e)) {
    // Tail probe: sent once more without back-off; its own time-out starts again from here.
    e.probed = true;
    e.wait = 2;
    e.ts = nowMs;
    ++m_totalRetry;
    ++m_totalProbes;
    return true;
  }
  if (nowMs - e.ts >= (uint32_t)SliceRto(e)) {
    // Each time-out of the same slice doubles its own wait: a burst lost together is
    // resent together, a slice lost again and again waits longer and longer.
    if (e.timeouts < 255) ++e.timeouts;
    e.skips = 0;
    e.fastDone = false;
    e.wait = 2;
    e.ts = nowMs;
    ++m_totalRetry;
    return true;
  }
  return false;
}

template <class F>
void CUdpSafeSendHelper::Collect(uint32_t nowMs, F&& take) {
  // The peer keeps m_peerWindow slots from the first slice of the message it is still
  // waiting for; anything further would be dropped there, so it waits here.
  bool haveBase = false;
  uint32_t base = 0;
  for (auto& e : m_slices) {
    if (e.acked) continue;
    if (!haveBase) {
      base = WindowBase(e);
      haveBase = true;
    }
    if (e.seq - base >= (uint32_t)m_peerWindow) break;
    if (TakeSlice(e, nowMs) && !take(e)) break;
  }
}

int CUdpSafeSendHelper::GetNextSlice(SliceRef* out, uint32_t nowMs) {
  std::lock_guard<std::mutex> g(m_lock);
  int got = 0;
  Collect(nowMs, [&](Entry& e) {
    if (out) *out = SliceRef{e.ptr, e.len};
    got = 1;
    return false;
  });
  return got;
}

int CUdpSafeSendHelper::GetSlicesToSend(std::map<uint32_t, SliceRef>& out, uint32_t nowMs) {
  std::lock_guard<std::mutex> g(m_lock);
  // No cap per call: what the window holds may all go out at once.
  Collect(nowMs, [&](Entry& e) {
    out[(uint32_t)(e.ptr - m_buf.get())] = SliceRef{e.ptr, e.len};
    return true;
  });
  return (int)out.size();
}

uint32_t CUdpSafeSendHelper::WindowBase(const Entry& firstUnacked) const {
  // A message longer than the window is sent from its oldest unacknowledged slice on, or
  // it would never move.
  uint32_t base = firstUnacked.msgStart;
  if (firstUnacked.seq - base >= (uint32_t)m_peerWindow) base = firstUnacked.seq;
  return base;
}

bool CUdpSafeSendHelper::NextDue(uint32_t nowMs, uint32_t* at) {
  std::lock_guard<std::mutex> g(m_lock);
  bool any = false;
  uint32_t best = 0;
  bool haveBase = false;
  uint32_t base = 0;
  for (auto& e : m_slices) {
    if (e.acked) continue;
    if (!haveBase) {
      base = WindowBase(e);
      haveBase = true;
    }
    if (e.seq - base >= (uint32_t)m_peerWindow) break;
    uint32_t due = e.wait == 0 || e.fastDue ? nowMs : e.ts + (uint32_t)SliceRto(e);
    uint32_t probeAt = 0;
    if (ProbeDue(e, &probeAt) && (int32_t)(probeAt - due) < 0) due = probeAt;
    if (!any || (int32_t)(due - best) < 0) best = due;
    any = true;
  }
  if (any && at) *at = best;
  return any;
}

bool CUdpSafeSendHelper::IsEmpty() {
  std::lock_guard<std::mutex> g(m_lock);
  ReleaseAckedLocked();
  return m_slices.empty();
}

int CUdpSafeSendHelper::GetQueueSize() {
  std::lock_guard<std::mutex> g(m_lock);
  ReleaseAckedLocked();
  return (int)m_slices.size();
}

void CUdpSafeSendHelper::OnAck(uint32_t seq, int count) { OnAck(seq, count, NowMs32()); }

void CUdpSafeSendHelper::Sample(uint32_t rtt) {
  const double r = std::min<uint32_t>(rtt, 60000);
  // RFC 6298: the first sample seeds the estimate, later ones move it by 1/8 and 1/4.
  if (!m_haveSample) {
    m_srtt = r;
    m_rttvar = r / 2;
    m_haveSample = true;
  } else {
    m_rttvar = 0.75 * m_rttvar + 0.25 * std::fabs(m_srtt - r);
    m_srtt = 0.875 * m_srtt + 0.125 * r;
  }
  m_rto = std::clamp((int)std::ceil(m_srtt + std::max<double>(kGranularityMs, 4 * m_rttvar)), kMinRto, kMaxRto);
}

void CUdpSafeSendHelper::OnAck(uint32_t a, int c, uint32_t now) {
  std::lock_guard<std::mutex> g(m_lock);
  for (auto& e : m_slices) {
    if (e.acked) continue;
    // A slice that has not been sent cannot have been received: an acknowledgement of it is
    // forged or stale and must not release it.
    if (e.wait == 0) continue;
    if ((uint32_t)(e.seq - a) < (uint32_t)c) {
      e.acked = 1;
      // Karn: a slice sent more than once gives no sample; its ack may answer either copy.
      if (e.wait == 1) Sample(now - e.ts);
    } else if (SeqBefore(e.seq, a)) {
      if (!e.fastDone && ++e.skips >= 2) e.fastDue = true;
    }
  }
}

void CUdpSafeSendHelper::Dump() {
  std::lock_guard<std::mutex> g(m_lock);
  jxPrintf("%s: Todo ======>\n", kTag);
  jxPrintf("  conn=%d next=%u slices=%zu rto=%d srtt=%.1f rttvar=%.1f retry=%u probes=%u\n", m_connectionId,
           m_nextSeq, m_slices.size(), m_rto, m_srtt, m_rttvar, m_totalRetry, m_totalProbes);
  for (auto& e : m_slices)
    jxPrintf("  seq=%u len=%u acked=%u wait=%u ts=%u timeouts=%u\n", e.seq, e.len, e.acked, e.wait, e.ts,
             e.timeouts);
}

}  // namespace jxnat
