#include "UdpSafeHelper/UdpSafeRecvHelper.h"

#include <algorithm>
#include <cstring>

#include "UdpSafeHelper/UdpSafeSlice.h"
#include "jxprint/jxprint.h"

namespace jxnat {

namespace {
const char* kTag = "UdpSafeRecv";
}

UdpSafeRecvHelper::UdpSafeRecvHelper() = default;

void UdpSafeRecvHelper::SetMTUSize(int mtu) { m_mtu = std::clamp(mtu, 50, 1440); }
void UdpSafeRecvHelper::SetBufSize(int size) { m_bufSize = std::clamp(size, 8192, 262144); }

int UdpSafeRecvHelper::Init() {
  m_inited = true;
  m_window = m_bufSize / m_mtu;
  m_leftLimit = m_curSeq = 0;
  m_rightLimit = (uint32_t)m_window;
  m_flagSize = m_window;
  jxPrintf("%s: UdpSafeRecvHelper::init m_bufSize=[%d],m_MTUSize=[%d]\n", kTag, m_bufSize, m_mtu);
  if (m_window <= 0) {
    jxPrintf("%s:  Init Failed 1\n", kTag);
    jxPrintf("%s: Init failed\n", kTag);
    return -1;
  }
  m_slots.assign((size_t)m_window * (size_t)m_mtu, 0);
  m_used.assign((size_t)m_flagSize, 0);
  m_assembly.assign(kAssemblySize, 0);
  return 0;
}

void UdpSafeRecvHelper::ResetNow() {
  std::fill(m_used.begin(), m_used.end(), 0);
  m_list.clear();
  std::fill(m_assembly.begin(), m_assembly.end(), 0);
  {
    std::lock_guard<std::mutex> g(m_ackLock);
    m_acks.clear();
  }
  m_leftLimit = m_curSeq = 0;
  m_rightLimit = (uint32_t)m_window;
  m_highest = 0;
  m_map = 0;
  m_complete = 0;
  m_continuation = false;
  m_freeHint = 0;
  m_progressSet = false;
}

void UdpSafeRecvHelper::RecordAck(uint32_t d) {
  uint32_t seq = d;
  uint32_t count = SeqBefore(d, m_leftLimit) ? m_leftLimit - d : 1;
  if (SeqAfter(d, m_highest)) {
    uint32_t dist = d - m_highest;
    m_map = dist >= 32 ? 1 : (uint16_t)(((uint32_t)m_map << dist) | 1u);
    m_highest = d;
    int run = 0;
    while (run < 16 && (m_map >> run) & 1) ++run;
    seq = d - (uint32_t)run + 1;
    count = (uint32_t)run;
  } else if (m_highest - d < 16) {
    m_map = (uint16_t)(m_map | (1u << (m_highest - d)));
  }
  std::lock_guard<std::mutex> g(m_ackLock);
  // Kept even when another acknowledgement starts at the same number: the later one of a
  // burst usually covers more, and dropping it makes the sender resend what arrived.
  m_acks.emplace(seq, count);
}

int UdpSafeRecvHelper::PutSlice(const void* data, int n) {
  std::lock_guard<std::mutex> g(m_listLock);
  if (m_resetRequested.exchange(false) && m_inited) ResetNow();
  if (!m_inited && Init() != 0) return -1;
  if (m_window <= 0) return -1;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (!p || n < kSliceHeadLen || n > m_mtu) {
    jxPrintf("%s: PutSlice failed,Invalid Args1 \n", kTag);
    return -1;
  }
  if (!HasSliceMagic(p)) {
    jxPrintf("%s: PutSlice failed,Invalid Date_1\n", kTag);
    return -1;
  }
  uint8_t flags = p[9];
  if ((flags & (kSliceFlagAck | kSliceFlagData)) != kSliceFlagData) {
    jxPrintf("%s: PutSlice failed,Invalid Date_2\n", kTag);
    return -1;
  }
  uint32_t d = GetLe32(p + 4);
  if (SeqBefore(d, m_leftLimit)) {
    RecordAck(d);
    return 0;
  }
  // The window holds m_window slots: numbers from the left limit up to, not including, the
  // right limit. Taking the right limit itself could fill every slot while the one slice
  // needed to move on has no room.
  if (!SeqBefore(d, m_rightLimit)) return 0;
  // A slice at the left limit must start a message unless the previous piece was cut short;
  // one that cannot is not from the peer's stream: dropped and not acknowledged.
  if (d == m_leftLimit && !(flags & kSliceFlagFirst) && !m_continuation) {
    jxPrintf("%s: PutSlice dropped a slice that cannot start a message seq=%u\n", kTag, d);
    return -1;
  }
  int slot = -1;
  for (int i = 0; i < m_flagSize; ++i) {
    int k = (m_freeHint + i) % m_flagSize;
    if (!m_used[(size_t)k]) {
      slot = k;
      break;
    }
  }
  if (slot < 0) {
    jxPrintf("%s: PutSlice failed,Not Empty Space pos=%d,m_flagSize=%d\n", kTag, m_freeHint, m_flagSize);
    return -1;
  }
  uint8_t* sp = &m_slots[(size_t)slot * (size_t)m_mtu];
  uint16_t plen = (uint16_t)(n - kSliceHeadLen);
  memcpy(sp, p + kSliceHeadLen, plen);
  m_used[(size_t)slot] = 1;
  m_freeHint = (slot + 1) % m_flagSize;
  RecordAck(d);
  Entry e{slot, d, sp, plen, (flags & kSliceFlagFirst) != 0, (flags & kSliceFlagLast) != 0};
  if (m_list.empty() || SeqAfter(d, m_curSeq)) {
    m_list.push_back(e);
    m_curSeq = d;
  } else {
    auto it = m_list.begin();
    for (; it != m_list.end(); ++it) {
      if (it->seq == d) {
        m_used[(size_t)slot] = 0;
        return 0;
      }
      if (SeqAfter(it->seq, d)) break;
    }
    m_list.insert(it, e);
  }
  if (e.last) ++m_complete;
  return 0;
}

const uint8_t* UdpSafeRecvHelper::GetMessage(int* len) {
  if (len) *len = 0;
  std::lock_guard<std::mutex> g(m_listLock);
  if (m_complete <= 0 || m_list.empty()) return nullptr;
  auto head = m_list.begin();
  if (head->seq != m_leftLimit || !(head->first || m_continuation)) return nullptr;
  // Find the end of the message: consecutive numbers up to the first last flag.
  auto it = head;
  uint32_t expect = head->seq;
  int total = 0;
  bool complete = false;
  auto stop = m_list.end();
  for (; it != m_list.end(); ++it, ++expect) {
    if (it->seq != expect) return nullptr;
    if (total + it->len > kAssemblySize) {
      stop = it;  // does not fit: hand out what we have as one piece
      break;
    }
    total += it->len;
    if (it->last) {
      complete = true;
      stop = std::next(it);
      break;
    }
  }
  if (!complete && stop == m_list.end()) return nullptr;
  int off = 0;
  uint32_t lastSeq = head->seq;
  for (auto k = head; k != stop; ++k) {
    memcpy(&m_assembly[(size_t)off], k->ptr, k->len);
    off += k->len;
    m_used[(size_t)k->slot] = 0;
    lastSeq = k->seq;
  }
  m_list.erase(head, stop);
  m_leftLimit = lastSeq + 1;
  m_rightLimit = m_leftLimit + (uint32_t)m_window;
  m_continuation = !complete;
  if (complete) --m_complete;
  if (len) *len = off;
  return m_assembly.data();
}

int UdpSafeRecvHelper::GiveUpStalled(uint32_t now, uint32_t limitMs) {
  std::lock_guard<std::mutex> g(m_listLock);
  if (!m_inited || m_list.empty() || !m_progressSet || m_progressLeft != m_leftLimit) {
    m_progressSet = true;
    m_progressLeft = m_leftLimit;
    m_progressAt = now;
    return 0;
  }
  if (now - m_progressAt < limitMs) return 0;
  // Drop everything up to the next slice that starts a message after the left edge.
  auto stop = m_list.begin();
  while (stop != m_list.end() && !(stop->first && SeqAfter(stop->seq, m_leftLimit))) ++stop;
  uint32_t from = m_leftLimit;
  uint32_t next = stop != m_list.end() ? stop->seq : std::prev(stop)->seq + 1;
  for (auto k = m_list.begin(); k != stop; ++k) {
    m_used[(size_t)k->slot] = 0;
    if (k->last) --m_complete;
  }
  m_list.erase(m_list.begin(), stop);
  m_leftLimit = next;
  m_rightLimit = m_leftLimit + (uint32_t)m_window;
  m_continuation = false;
  m_progressLeft = m_leftLimit;
  m_progressAt = now;
  ++m_givenUp;
  jxPrintf("%s: <ERROR> gave up an incomplete message, slices %u..%u never completed\n", kTag, from,
           next - 1);
  return 1;
}

const uint8_t* UdpSafeRecvHelper::PopAck(int* len) {
  std::lock_guard<std::mutex> g(m_ackLock);
  if (m_acks.empty()) {
    if (len) *len = 0;
    return nullptr;
  }
  auto it = m_acks.begin();
  // Counts that do not fit 8 bits saturate: the sender still learns the first 255.
  uint8_t count = (uint8_t)std::min<uint32_t>(it->second, 255);
  WriteSliceHead(m_ackOut, it->first, count, kSliceFlagAck);
  m_acks.erase(it);
  if (len) *len = 12;
  return m_ackOut;
}

int UdpSafeRecvHelper::IsAckEmpty() {
  std::lock_guard<std::mutex> g(m_ackLock);
  return m_acks.empty() ? 1 : 0;
}

void UdpSafeRecvHelper::Dump() {
  std::lock_guard<std::mutex> g(m_listLock);
  jxPrintf("%s: left=%u right=%u cur=%u complete=%d highest=%u map=%04x\n", kTag, m_leftLimit,
           m_rightLimit, m_curSeq, m_complete, m_highest, m_map);
  for (auto& e : m_list)
    jxPrintf("  seq=%u len=%u first=%d last=%d slot=%d\n", e.seq, e.len, e.first, e.last, e.slot);
}

}  // namespace jxnat
