// Bounded queue of small messages with list nodes from a process-wide pool.
#pragma once
#include <cstdint>

#include "support/CMutex.h"
#include "support/CSemaphore.h"

namespace jxnat {

struct JxMsg {
  int id;
  int param1;
  int param2;
  uint32_t timeMs;
};

class CMsgQueImp {
 public:
  explicit CMsgQueImp(int capacity);
  ~CMsgQueImp();
  CMsgQueImp(const CMsgQueImp&) = delete;
  CMsgQueImp& operator=(const CMsgQueImp&) = delete;

  // 1 queued; 0 refused (full, priority 10 or more, disabled).
  int Post(int id, int param1, int param2, int priority = 0);
  // Takes the head message; 0 when none arrives within the time-out (<= 0: do not wait).
  int Get(JxMsg* out, int timeoutMs);
  // Removes every queued message.
  void Drain();
  int Size();
  void SetEnabled(bool on);

 private:
  struct Node;
  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  CMutex m_lock{false};
  bool m_enabled = true;
  CSemaphore m_sem{0};
  int m_count = 0;
  int m_capacity;
};

// Pool statistics for tests: items handed out and chunks allocated so far.
int JxPoolItemsInUse();
int JxPoolChunks();

}  // namespace jxnat
