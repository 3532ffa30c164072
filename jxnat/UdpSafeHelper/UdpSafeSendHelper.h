// Sender of the reliable UDP layer: cuts messages into numbered slices kept in a ring
// until acknowledged, and retransmits after an adaptive time-out.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>

namespace jxnat {

struct SliceRef {
  const uint8_t* data;
  int len;
};

class I_UdpSafeSendHelper {
 public:
  virtual ~I_UdpSafeSendHelper() = default;
  virtual void SetMTUSize(int mtu) = 0;
  virtual void SetBufSize(int size) = 0;
  virtual int PutData(const void* data, int len, int start, int end) = 0;
  virtual int GetNextSlice(SliceRef* out, uint32_t nowMs) = 0;
  virtual int GetSlicesToSend(std::map<uint32_t, SliceRef>& out, uint32_t nowMs) = 0;
  virtual bool IsEmpty() = 0;
  virtual int GetQueueSize() = 0;
  virtual void OnAck(uint32_t seq, int count) = 0;
  virtual void RequestReset() = 0;
  virtual void Dump() = 0;
};

class CUdpSafeSendHelper : public I_UdpSafeSendHelper {
 public:
  explicit CUdpSafeSendHelper(int connectionId = 0);
  ~CUdpSafeSendHelper() override;

  void SetMTUSize(int mtu) override;
  void SetBufSize(int size) override;
  // Bytes taken: the whole message or 0 when the ring cannot hold it now; -1 for null data.
  int PutData(const void* data, int len, int start, int end) override;
  int GetNextSlice(SliceRef* out, uint32_t nowMs) override;
  int GetSlicesToSend(std::map<uint32_t, SliceRef>& out, uint32_t nowMs) override;
  bool IsEmpty() override;
  int GetQueueSize() override;
  void OnAck(uint32_t seq, int count) override;
  void OnAck(uint32_t seq, int count, uint32_t nowMs);
  void RequestReset() override { m_resetRequested = true; }
  void Dump() override;

  // Read-outs for tests and statistics.
  int MTU() const { return m_mtu; }
  int BufSize() const { return m_bufSize; }
  int AckTimeout() const { return m_ackTimeout; }
  int DeltaTimeout() const { return m_deltaTimeout; }
  int AvgAckTime() const { return m_avgAckTime; }
  uint32_t NextSeq() const { return m_nextSeq; }
  uint32_t RetryCount() const { return m_totalRetry; }

 private:
  struct Entry {
    uint8_t* ptr;
    uint8_t* ringEnd;
    uint16_t len;
    uint8_t acked;
    uint8_t wait;
    uint32_t ts;
    uint32_t seq;
    uint8_t skips = 0;      // acknowledgements of later slices since it was last sent
    bool fastDue = false;   // to be sent again at once (fast retransmit)
    bool fastDone = false;  // fast retransmit used; the time-out handles it from now on
  };
  struct Ring {
    uint8_t* base = nullptr;
    uint8_t* write = nullptr;
    uint8_t* end = nullptr;
    uint8_t* read = nullptr;
    int size = 0;
    bool wrapped = false;
    int need = 0;
  };

  bool Init();
  void ResetLocked();
  void ReleaseAckedLocked();
  uint8_t* SliceBuffer();
  bool TakeSlice(Entry& e, uint32_t nowMs);

  bool m_inited = false;
  int m_mtu = 1400;
  int m_bufSize = 65536;
  uint8_t* m_buf = nullptr;
  Ring m_ring;
  std::mutex m_lock;
  std::list<Entry> m_slices;
  uint32_t m_nextSeq = 0;
  uint32_t m_timeIndex = 0;
  uint32_t m_indexHist[3] = {1, 2, 3};
  uint32_t m_samples[128];
  int m_avgAckTime = 100;
  int m_avgAckDelta = 0;
  int m_ackTimeout = 500;
  int m_deltaTimeout = 0;
  int m_cntRetry = 0;
  int m_cntNew = 0;
  int m_ackTotalCnt = 10000;
  int m_ackValidCnt = 0;
  uint32_t m_lastStat = 0;
  uint32_t m_totalRetry = 0;
  int m_connectionId;
  std::atomic<bool> m_resetRequested{false};
};

}  // namespace jxnat
