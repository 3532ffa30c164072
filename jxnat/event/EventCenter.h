// Event centre: one shared thread that waits on the connections' sockets, runs their
// periodic timers and wakes them when data was queued for sending.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "support/CMutex.h"
#include "support/CThread.h"

namespace jxnat {

enum { kEventRead = 1, kEventTimer = 4, kEventTouch = 8 };
constexpr int MIN_TIME_INTERVAL = 50;

class CEventContext {
 public:
  CEventContext();
  virtual ~CEventContext() = default;
  virtual void OnEvent(int type) = 0;
  // False when the event thread could not be made (no pipe): the object must not be used.
  bool EventCenterOk() const { return m_eventOk; }

 private:
  bool m_eventOk;
};

// Finds a live receiver by id; the returned reference keeps it alive for the call.
using EventResolver = std::function<std::shared_ptr<CEventContext>(int id)>;

class CEventIOThread : public CThread {
 public:
  // The process-wide thread; its receivers are the connections of the manager's table.
  static CEventIOThread* Instance();
  explicit CEventIOThread(EventResolver resolver);
  ~CEventIOThread() override;

  bool IsOk() const { return m_pipe[0] >= 0; }
  // Starts the thread once; false when it cannot run.
  bool EnsureStarted();
  void EnQueueFd(int id, int fd);
  void DeQueueFd(int id);
  // -1 when the interval is not a multiple of MIN_TIME_INTERVAL.
  int EnQueueTime(int id, int intervalMs);
  void DeQueueTime(int id);
  // -1 when the touch could not be written whole (the next timer flushes instead).
  int TouchOnce(int id);
  // One extra timer event for id at atMs (the earliest asked for wins), so that a
  // retransmission falls due on time rather than at the next 50 ms tick.
  void WakeAt(int id, uint32_t atMs);

  // Test read-outs.
  uint64_t IdlePasses() const { return m_idlePasses.load(); }
  bool HasFd(int id);
  bool HasTimer(int id);

  void ThreadProc() override;

 private:
  struct Timer {
    int interval;
    uint32_t last;
  };
  void Dispatch(int id, int type);
  void WakeUp();

  EventResolver m_resolver;
  bool m_started = false;
  std::map<int, int> m_fds;
  std::map<int, Timer> m_timers;
  std::map<int, uint32_t> m_wakes;
  CMutex m_lock{true};
  int m_pipe[2] = {-1, -1};
  uint8_t m_pending[4] = {};
  int m_pendingLen = 0;
  std::atomic<uint64_t> m_idlePasses{0};
};

// Resolver of the process-wide thread, supplied by the connection manager.
std::shared_ptr<CEventContext> JxFindEventTarget(int id);

}  // namespace jxnat
