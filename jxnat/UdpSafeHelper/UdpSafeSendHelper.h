// Sender of the reliable UDP layer: cuts messages into numbered slices kept in a ring
// until acknowledged, and retransmits after an adaptive time-out.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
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

  // Seeds the round-trip estimate (the handshake's round trip) until the first sample.
  void SetInitialRtt(int ms);
  // Slices in flight, counted from the first slice of the oldest unacknowledged message:
  // the most the peer's receiver window takes without dropping.
  void SetPeerWindow(int slices);

  // Read-outs for tests and statistics.
  int MTU() const { return m_mtu; }
  int BufSize() const { return m_bufSize; }
  // The time-out of a slice sent once; each time-out of a slice doubles its own.
  int Rto() const { return m_rto; }
  double Srtt() const { return m_srtt; }
  double RttVar() const { return m_rttvar; }
  int PeerWindow() const { return m_peerWindow; }
  uint32_t NextSeq() const { return m_nextSeq; }
  uint32_t RetryCount() const { return m_totalRetry; }
  // How long the last slice of a message may go unanswered before it is sent once more:
  // one smoothed round trip plus a margin, never more than the time-out.
  int ProbeTimeout() const;
  uint32_t ProbeCount() const { return m_totalProbes; }
  // Earliest time a held slice falls due for a retransmission; false when none is waiting.
  bool NextDue(uint32_t nowMs, uint32_t* at);

  // Retransmission time-out bounds. The floor is twice the granularity at which the
  // connection looks for due slices; the ceiling keeps a stalled slice retried well within
  // the connection's 30 s silence limit.
  static constexpr int kGranularityMs = 2;
  static constexpr int kMinRto = 2 * kGranularityMs;
  static constexpr int kMaxRto = 3000;
  static constexpr int kInitialRto = 500;
  static constexpr int kDefaultPeerWindow = 93;

 private:
  struct Entry {
    uint8_t* ptr;
    uint8_t* ringEnd;
    uint16_t len;
    uint8_t acked;
    uint8_t wait;
    uint32_t ts;
    uint32_t seq;
    uint32_t msgStart;      // sequence number of the first slice of its message
    uint8_t skips = 0;      // acknowledgements of later slices since it was last sent
    bool fastDue = false;   // to be sent again at once (fast retransmit)
    bool fastDone = false;  // fast retransmit used; the time-out handles it from now on
    uint8_t timeouts = 0;   // time-outs so far: the back-off of this slice
    bool tail = false;      // last slice of its message: nothing behind it shows its loss
    bool probed = false;    // the one early resend of a silent tail slice is spent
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
  int SliceRto(const Entry& e) const;
  bool ProbeDue(const Entry& e, uint32_t* at) const;
  template <class F>
  void Collect(uint32_t nowMs, F&& take);
  void Sample(uint32_t rttMs);
  void Seed(int rttMs);
  uint32_t WindowBase(const Entry& firstUnacked) const;

  bool m_inited = false;
  int m_mtu = 1400;
  int m_bufSize = 65536;
  std::unique_ptr<uint8_t[]> m_buf;
  Ring m_ring;
  std::mutex m_lock;
  std::list<Entry> m_slices;
  uint32_t m_nextSeq = 0;
  uint32_t m_msgStart = 0;  // first slice of the message being put
  // Round-trip estimate, RFC 6298 style; milliseconds.
  bool m_haveSample = false;
  double m_srtt = 0;
  double m_rttvar = 0;
  int m_rto = kInitialRto;
  int m_peerWindow = kDefaultPeerWindow;
  int m_seedRtt = -1;
  uint32_t m_totalRetry = 0;
  uint32_t m_totalProbes = 0;
  int m_connectionId;
  std::atomic<bool> m_resetRequested{false};
};

}  // namespace jxnat
