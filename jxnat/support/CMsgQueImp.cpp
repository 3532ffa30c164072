/*
 * A bounded first-in, first-out message queue whose nodes come from one pool shared by the whole
 * process. Post links a node at the tail under the queue's lock and raises the semaphore; Get
 * waits on the semaphore before taking that lock, so a waiting reader does not hold up writers.
 * The pool has its own lock, taken inside the queue's.
 */
#include "support/CMsgQueImp.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "support/JxTime.h"

namespace jxnat {

struct CMsgQueImp::Node {
  Node* next;
  JxMsg msg;
};

namespace {
constexpr size_t kItemSize = 32;
constexpr size_t kChunkItems = 1024;
// With 8-byte pointers a node takes 8 + 16 = 24 of the 32 bytes; a larger JxMsg may need a larger
// item.
static_assert(sizeof(void*) + sizeof(JxMsg) <= kItemSize, "node must fit a pool item");

// Items come from 1024-item chunks and go back to a free list; chunks live until exit.
class NodePool {
 public:
  void* Take() {
    std::lock_guard<std::mutex> g(lock_);
    if (!free_) {
      std::unique_ptr<char[]> owned(new (std::nothrow) char[kItemSize * kChunkItems]);
      if (!owned) return nullptr;
      char* chunk = owned.get();
      chunks_.push_back(std::move(owned));
      for (size_t i = 0; i < kChunkItems; ++i) {
        auto* item = reinterpret_cast<FreeItem*>(chunk + i * kItemSize);
        item->next = free_;
        free_ = item;
      }
    }
    FreeItem* it = free_;
    free_ = it->next;
    ++inUse_;
    return it;
  }
  // The caller must have destroyed its object already, because the free-list link overwrites the
  // item's first bytes.
  void Give(void* p) {
    std::lock_guard<std::mutex> g(lock_);
    auto* it = static_cast<FreeItem*>(p);
    it->next = free_;
    free_ = it;
    --inUse_;
  }
  int InUse() {
    std::lock_guard<std::mutex> g(lock_);
    return inUse_;
  }
  int Chunks() {
    std::lock_guard<std::mutex> g(lock_);
    return (int)chunks_.size();
  }

 private:
  struct FreeItem {
    FreeItem* next;
  };
  std::mutex lock_;
  FreeItem* free_ = nullptr;
  std::vector<std::unique_ptr<char[]>> chunks_;
  int inUse_ = 0;
};

NodePool& Pool() {
  static NodePool pool;
  return pool;
}
}  // namespace

int JxPoolItemsInUse() { return Pool().InUse(); }
int JxPoolChunks() { return Pool().Chunks(); }

CMsgQueImp::CMsgQueImp(int capacity) : m_capacity(capacity) {}

CMsgQueImp::~CMsgQueImp() { Drain(); }

int CMsgQueImp::Post(int id, int param1, int param2, int priority) {
  CAutoMutex g(m_lock);
  // Priority only decides refusal and never reorders: 9 queues at the tail just like 0.
  if (!m_enabled || priority >= 10 || m_count >= m_capacity) return 0;
  void* mem = Pool().Take();
  if (!mem) return 0;
  Node* n = new (mem) Node{nullptr, JxMsg{id, param1, param2, GetTickMs()}};
  if (m_tail) {
    m_tail->next = n;
  } else {
    m_head = n;
  }
  m_tail = n;
  ++m_count;
  m_sem.Post();
  return 1;
}

int CMsgQueImp::Get(JxMsg* out, int timeoutMs) {
  if (timeoutMs <= 0) {
    // Pend treats 0 or less as waiting for ever, so a non-waiting call checks the count first. The
    // 1 ms limit covers another reader taking the message in between.
    if (m_sem.Count() <= 0) return 0;
    timeoutMs = 1;
  }
  if (!m_sem.Pend(timeoutMs)) return 0;
  CAutoMutex g(m_lock);
  Node* n = m_head;
  if (!n) return 0;
  m_head = n->next;
  // Otherwise the next Post would link its node to one already back in the pool.
  if (!m_head) m_tail = nullptr;
  --m_count;
  if (out) *out = n->msg;
  n->~Node();
  Pool().Give(n);
  return 1;
}

void CMsgQueImp::Drain() {
  for (;;) {
    {
      // The lock is dropped before Get, which takes it again; this mutex is not recursive and
      // would deadlock.
      CAutoMutex g(m_lock);
      if (m_count == 0) return;
    }
    if (!Get(nullptr, 1)) return;
  }
}

int CMsgQueImp::Size() {
  CAutoMutex g(m_lock);
  return m_count;
}

// Stops only Post; messages already queued can still be taken.
void CMsgQueImp::SetEnabled(bool on) {
  CAutoMutex g(m_lock);
  m_enabled = on;
}

}  // namespace jxnat
