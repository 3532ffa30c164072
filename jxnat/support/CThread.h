// Thread object of the NAT library with a process-wide registry of running threads.
#pragma once
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "support/CMsgQueImp.h"
#include "support/CMutex.h"
#include "support/CSemaphore.h"

namespace jxnat {

// What the body's thread uses after the body returned. It is apart from the object so that
// a body that deletes its own object can still finish: the record then goes to that thread.
struct CThreadRecord {
  bool stopWait = false;
  int priority = 10;
  int stackSize = 0;
  pthread_t handle{};
  std::atomic<int> started{-1};  // -1 not yet running, 0 running, 1 ended
  std::string name;
  std::unique_ptr<CMsgQueImp> queue;
  CSemaphore startSem{1};
  CSemaphore stopSem{0};
  // Runs of the body that have not finished touching the object yet.
  std::mutex activeLock;
  std::condition_variable activeCv;
  int active = 0;
  // Set by the body's own thread when it deletes the object; that thread frees the record.
  bool ownerGone = false;
};

class CThread {
 public:
  CThread(const char* name, int priority, int queueCapacity, int stackSize);
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  virtual void ThreadProc() = 0;

  // Blocks until a previous run of this object has ended; 1 started, 0 failed.
  int Start();
  // Clears the running flag; with wait, also waits until the body has ended (not from
  // the thread itself).
  int Stop(bool wait);
  bool IsRunning() const { return m_running.load(); }
  bool IsOwnThread() const;
  const char* GetName() const { return m_rec->name.c_str(); }
  int GetPriority() const { return m_rec->priority; }
  int GetStackSize() const { return m_rec->stackSize; }
  CMsgQueImp* GetQueue() const { return m_rec->queue.get(); }
  // Bodies started and not yet ended (counted from Start, before the thread exists), all or
  // those of one name; lets a test clock know how many threads it must see asleep.
  static int LiveBodies(const char* name = nullptr);

 protected:
  // Derived destructors call this first so the body never runs on a half-destroyed object.
  void StopAndJoin();

  std::atomic<bool> m_running{false};
  std::unique_ptr<CThreadRecord> m_rec;

 private:
  static void* Entry(void* arg);
  void WaitIdle();
};

class CThreadManager {
 public:
  static CThreadManager& Instance();
  bool AddThread(CThread* t);
  void RemoveThread(CThread* t);
  bool Contains(CThread* t);
  int Count();

 private:
  CThreadManager();
  std::set<CThread*> m_threads;
  CMutex m_lock{true};
};

}  // namespace jxnat
