// Receiver of the reliable UDP layer: stores slices in a window of slots, acknowledges
// runs of sequence numbers and hands out each message once, in order.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <vector>

namespace jxnat {

class I_UdpSafeRecvHelper {
 public:
  virtual ~I_UdpSafeRecvHelper() = default;
  virtual void SetMTUSize(int mtu) = 0;
  virtual void SetBufSize(int size) = 0;
  virtual int PutSlice(const void* data, int len) = 0;
  virtual const uint8_t* GetMessage(int* len) = 0;
  virtual const uint8_t* PopAck(int* len) = 0;
  virtual int IsAckEmpty() = 0;
  virtual void RequestReset() = 0;
  virtual void Dump() = 0;
};

class UdpSafeRecvHelper : public I_UdpSafeRecvHelper {
 public:
  static constexpr int kAssemblySize = 65536;

  UdpSafeRecvHelper();
  ~UdpSafeRecvHelper() override = default;

  void SetMTUSize(int mtu) override;
  void SetBufSize(int size) override;
  int PutSlice(const void* data, int len) override;
  // The next complete message (or, for one that does not fit the assembly buffer, its
  // next piece); valid until the next call.
  const uint8_t* GetMessage(int* len) override;
  const uint8_t* PopAck(int* len) override;
  int IsAckEmpty() override;
  void RequestReset() override { m_resetRequested = true; }
  void Dump() override;

  // Gives up the message at the left edge when the edge has not moved for limitMs while
  // slices wait behind it: its slices are dropped and delivery goes on from the next
  // message start. Returns the number of messages given up (0 or 1).
  int GiveUpStalled(uint32_t nowMs, uint32_t limitMs);
  uint32_t GivenUp() const { return m_givenUp; }

  int Window() const { return m_window; }
  uint32_t LeftLimit() const { return m_leftLimit; }

 private:
  struct Entry {
    int slot;
    uint32_t seq;
    uint8_t* ptr;
    uint16_t len;
    bool first;
    bool last;
  };
  int Init();
  void ResetNow();
  void RecordAck(uint32_t d);

  bool m_inited = false;
  int m_mtu = 1400;
  int m_bufSize = 131072;
  std::vector<uint8_t> m_slots;
  std::vector<uint8_t> m_used;
  int m_flagSize = 0;
  int m_freeHint = 0;
  std::mutex m_listLock;
  std::list<Entry> m_list;
  std::vector<uint8_t> m_assembly;
  std::mutex m_ackLock;
  // Every acknowledgement made, in sequence order (several may start at one number).
  std::multimap<uint32_t, uint32_t> m_acks;
  uint8_t m_ackOut[12];
  int m_window = 0;
  uint32_t m_leftLimit = 0;
  uint32_t m_curSeq = 0;
  uint32_t m_rightLimit = 0;
  int m_complete = 0;
  bool m_continuation = false;
  uint32_t m_highest = 0;
  uint16_t m_map = 0;
  bool m_progressSet = false;
  uint32_t m_progressLeft = 0;
  uint32_t m_progressAt = 0;
  uint32_t m_givenUp = 0;
  std::atomic<bool> m_resetRequested{false};
};

}  // namespace jxnat
