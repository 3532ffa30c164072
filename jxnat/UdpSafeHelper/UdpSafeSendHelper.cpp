#include "UdpSafeHelper/UdpSafeSendHelper.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "UdpSafeHelper/UdpSafeSlice.h"
#include "jxprint/jxprint.h"
#include "support/JxTime.h"

namespace jxnat {

namespace {
const char* kTag = "UdpSafeSend";
int Advance(int n) { return n - (n % 32) + 32; }
}  // namespace

CUdpSafeSendHelper::CUdpSafeSendHelper(int connectionId) : m_connectionId(connectionId) {
  for (auto& s : m_samples) s = 100;
}

CUdpSafeSendHelper::~CUdpSafeSendHelper() { free(m_buf); }

void CUdpSafeSendHelper::SetMTUSize(int mtu) { m_mtu = std::clamp(mtu, 50, 1440); }
void CUdpSafeSendHelper::SetBufSize(int size) { m_bufSize = std::clamp(size, 8192, 262144); }

bool CUdpSafeSendHelper::Init() {
  m_inited = true;
  jxPrintf("%s: CUdpSafeSendHelper::init m_bufSize=[%d],m_MTUSize=[%d]\n", kTag, m_bufSize, m_mtu);
  m_buf = static_cast<uint8_t*>(calloc(1, (size_t)m_bufSize));
  if (!m_buf) {
    jxPrintf("%s:  Init Failed,malloc NULL \n", kTag);
    jxPrintf("%s: Init failed\n", kTag);
    return false;
  }
  m_ring = Ring{m_buf, m_buf, m_buf + m_bufSize, m_buf, m_bufSize, false, 2 * m_mtu};
  return true;
}

void CUdpSafeSendHelper::ResetLocked() {
  m_slices.clear();
  m_nextSeq = 0;
  m_timeIndex = 0;
  m_indexHist[0] = 1;
  m_indexHist[1] = 2;
  m_indexHist[2] = 3;
  for (auto& s : m_samples) s = 100;
  m_avgAckTime = 100;
  m_avgAckDelta = 0;
  m_ackTimeout = 500;
  m_deltaTimeout = 0;
  m_cntRetry = m_cntNew = 0;
  m_ackTotalCnt = 10000;
  m_ackValidCnt = 0;
  m_lastStat = 0;
  if (m_buf) {
    memset(m_buf, 0, (size_t)m_bufSize);
    m_ring = Ring{m_buf, m_buf, m_buf + m_bufSize, m_buf, m_bufSize, false, 2 * m_mtu};
  }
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
  uint32_t savedSeq = m_nextSeq;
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
      while (m_slices.size() > savedCount) m_slices.pop_back();
      return 0;
    }
    int chunk = std::min(room, len - taken);
    uint8_t flags = kSliceFlagData;
    if (start && first) flags |= kSliceFlagFirst;
    if (end && taken + chunk == len) flags |= kSliceFlagLast;
    WriteSliceHead(p, m_nextSeq, 1, flags);
    if (chunk > 0) memcpy(p + kSliceHeadLen, src + taken, (size_t)chunk);
    int n = kSliceHeadLen + chunk;
    m_ring.write = p + Advance(n);
    m_slices.push_back(Entry{p, m_ring.write, (uint16_t)n, 0, 0, 0, m_nextSeq});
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
    ++m_cntNew;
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
    ++m_cntRetry;
    ++m_totalRetry;
    return true;
  }
  if (e.ts == nowMs) return false;
  if (nowMs - e.ts >= (uint32_t)m_ackTimeout) {
    e.skips = 0;
    e.fastDone = false;
    e.wait = 2;
    e.ts = nowMs;
    ++m_cntRetry;
    ++m_totalRetry;
    return true;
  }
  return false;
}

int CUdpSafeSendHelper::GetNextSlice(SliceRef* out, uint32_t nowMs) {
  std::lock_guard<std::mutex> g(m_lock);
  for (auto& e : m_slices) {
    if (TakeSlice(e, nowMs)) {
      if (out) *out = SliceRef{e.ptr, e.len};
      return 1;
    }
  }
  return 0;
}

int CUdpSafeSendHelper::GetSlicesToSend(std::map<uint32_t, SliceRef>& out, uint32_t nowMs) {
  std::lock_guard<std::mutex> g(m_lock);
  for (auto& e : m_slices) {
    if (!TakeSlice(e, nowMs)) continue;
    // No cap per call: what the window holds may all go out at once.
    out[(uint32_t)(e.ptr - m_buf)] = SliceRef{e.ptr, e.len};
  }
  return (int)out.size();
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

void CUdpSafeSendHelper::OnAck(uint32_t a, int c, uint32_t now) {
  ++m_ackTotalCnt;
  if (now - m_lastStat >= 3000) {
    uint32_t sum = 0;
    for (uint32_t s : m_samples) sum += s;
    uint32_t mean = sum / 128;
    uint32_t dev = 0;
    for (uint32_t s : m_samples) dev += s > mean ? s - mean : mean - s;
    dev /= 128;
    m_avgAckTime = (int)((7u * (uint32_t)m_avgAckTime + mean) / 8);
    m_avgAckDelta = (int)((5u * (uint32_t)m_avgAckDelta + dev) / 6);
    int timeout = m_avgAckTime + 4 * m_avgAckDelta;
    // Integer percentages keep the thresholds exact.
    int64_t valid = m_ackValidCnt, total = m_ackTotalCnt;
    if (valid * 10 < total * 8) {
      m_deltaTimeout += 50;
    } else if (valid * 10 < total * 9) {
      m_deltaTimeout += 10;
    } else if (valid >= total) {
      m_deltaTimeout -= 50;
    }
    m_deltaTimeout = std::clamp(m_deltaTimeout, -100, 1000);
    if (m_cntRetry > 20 && m_cntRetry > m_cntNew) {
      m_deltaTimeout = m_deltaTimeout > 0 ? m_deltaTimeout * 2 : m_deltaTimeout / 2;
    }
    m_ackTimeout = std::clamp(timeout + m_deltaTimeout, 500, 3000);
    if (m_timeIndex == m_indexHist[0] && m_timeIndex == m_indexHist[1] &&
        m_timeIndex == m_indexHist[2]) {
      m_deltaTimeout = 3000 - m_ackTimeout;
      m_ackTimeout = 3000;
    }
    m_indexHist[2] = m_indexHist[1];
    m_indexHist[1] = m_indexHist[0];
    m_indexHist[0] = m_timeIndex;
    m_cntRetry = m_cntNew = m_ackTotalCnt = m_ackValidCnt = 0;
    m_lastStat = now;
  }
  std::lock_guard<std::mutex> g(m_lock);
  for (auto& e : m_slices) {
    if (e.acked) continue;
    // A slice that has not been sent cannot have been received: an acknowledgement of it is
    // forged or stale and must not release it.
    if (e.wait == 0) continue;
    if (SeqBefore(e.seq + 2, a)) e.wait = 2;
    if ((uint32_t)(e.seq - a) < (uint32_t)c) {
      e.acked = 1;
      if (e.wait == 1) {
        uint32_t rtt = std::clamp<uint32_t>(now - e.ts, 50, 3000);
        m_samples[m_timeIndex % 128] = rtt;
        ++m_timeIndex;
      }
      ++m_ackValidCnt;
    } else if (SeqBefore(e.seq, a)) {
      if (c >= 3) e.wait = 2;
      if (!e.fastDone && ++e.skips >= 2) e.fastDue = true;
    }
  }
}

void CUdpSafeSendHelper::Dump() {
  std::lock_guard<std::mutex> g(m_lock);
  jxPrintf("%s: Todo ======>\n", kTag);
  jxPrintf("  conn=%d next=%u slices=%zu ackTimeout=%d avg=%d delta=%d retry=%d new=%d valid=%d total=%d\n",
           m_connectionId, m_nextSeq, m_slices.size(), m_ackTimeout, m_avgAckTime, m_deltaTimeout,
           m_cntRetry, m_cntNew, m_ackValidCnt, m_ackTotalCnt);
  for (auto& e : m_slices)
    jxPrintf("  seq=%u len=%u acked=%u wait=%u ts=%u\n", e.seq, e.len, e.acked, e.wait, e.ts);
}

}  // namespace jxnat
