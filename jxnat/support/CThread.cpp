#include "support/CThread.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "jxprint/jxprint.h"

namespace jxnat {

namespace {
std::mutex g_liveLock;
std::map<std::string, int>& LiveByName() {
  static auto* m = new std::map<std::string, int>;  // lives for the process
  return *m;
}
void CountLive(const std::string& name, int delta) {
  std::lock_guard<std::mutex> g(g_liveLock);
  LiveByName()[name] += delta;
}
}  // namespace

int CThread::LiveBodies(const char* name) {
  std::lock_guard<std::mutex> g(g_liveLock);
  int n = 0;
  for (auto& kv : LiveByName())
    if (!name || kv.first == name) n += kv.second;
  return n;
}

CThread::CThread(const char* name, int priority, int queueCapacity, int stackSize)
    : m_rec(std::make_unique<CThreadRecord>()) {
  m_rec->name = (name && *name) ? name : "Nonamed";
  m_rec->priority = priority;
  m_rec->stackSize = stackSize;
  if (queueCapacity != 0) m_rec->queue = std::make_unique<CMsgQueImp>(queueCapacity);
}

CThread::~CThread() {
  StopAndJoin();
  // Deleted by its own body: Entry still has the body's tail to run on the record.
  if (IsOwnThread()) {
    m_rec->ownerGone = true;
    (void)m_rec.release();
  }
}

bool CThread::IsOwnThread() const {
  return m_rec->started.load() == 0 && pthread_equal(pthread_self(), m_rec->handle);
}

int CThread::Start() {
  m_rec->startSem.Pend();
  m_running.store(true);
  int policy = m_rec->priority == 0 ? SCHED_RR : SCHED_OTHER;
  int lo = sched_get_priority_min(policy), hi = sched_get_priority_max(policy);
  int prio = std::clamp(m_rec->priority, lo, hi);
  m_rec->priority = policy == SCHED_OTHER ? 50 : hi - prio;
  if (m_rec->stackSize < 16384) m_rec->stackSize = 16384;
  {
    std::lock_guard<std::mutex> g(m_rec->activeLock);
    ++m_rec->active;
  }
  m_rec->started.store(-1);
  CountLive(m_rec->name, 1);
  pthread_t th;
  if (pthread_create(&th, nullptr, &CThread::Entry, this) != 0) {
    CountLive(m_rec->name, -1);
    m_running.store(false);
    {
      std::lock_guard<std::mutex> g(m_rec->activeLock);
      --m_rec->active;
    }
    m_rec->activeCv.notify_all();
    m_rec->startSem.Post();
    return 0;
  }
  pthread_detach(th);
  if (policy == SCHED_RR) {
    jxPrintf("sched set %d, %d\n", policy, m_rec->priority);
    sched_param sp{};
    sp.sched_priority = m_rec->priority;
    int rc = pthread_setschedparam(th, policy, &sp);
    if (rc != 0) jxPrintf("set pthread_setschedparam fail, %s\n", strerror(rc));
  }
  return 1;
}

void* CThread::Entry(void* arg) {
  auto* self = static_cast<CThread*>(arg);
  CThreadRecord* rec = self->m_rec.get();
  rec->handle = pthread_self();
  rec->started.store(0);
  pthread_setname_np(pthread_self(), rec->name.substr(0, 15).c_str());
  if (!CThreadManager::Instance().AddThread(self)) jxPrintf("AddThread failed!\n");
  self->ThreadProc();
  // Only this thread sets ownerGone (in the body), so it reads it without a lock. Freed on
  // return, after the last use of the record below.
  std::unique_ptr<CThreadRecord> orphan(rec->ownerGone ? rec : nullptr);
  if (rec->queue) rec->queue->Drain();
  CThreadManager::Instance().RemoveThread(self);
  rec->startSem.Post();
  if (rec->stopWait) rec->stopSem.Post();
  // The handle may be given to a later thread once this one is gone; that thread must not
  // pass for the body and skip the wait when it deletes this object.
  rec->started.store(1);
  CountLive(rec->name, -1);
  {
    std::lock_guard<std::mutex> g(rec->activeLock);
    --rec->active;
    rec->activeCv.notify_all();
  }
  return nullptr;
}

void CThread::WaitIdle() {
  std::unique_lock<std::mutex> g(m_rec->activeLock);
  m_rec->activeCv.wait(g, [this] { return m_rec->active == 0; });
}

int CThread::Stop(bool wait) {
  if (m_running.exchange(false)) {
    if (m_rec->queue) m_rec->queue->Post(205, 0, 0, 0);
  }
  if (wait && !IsOwnThread()) WaitIdle();
  return 1;
}

void CThread::StopAndJoin() {
  m_running.store(false);
  if (!IsOwnThread()) WaitIdle();
}

CThreadManager& CThreadManager::Instance() {
  static CThreadManager* inst = new CThreadManager;  // lives for the process
  return *inst;
}

CThreadManager::CThreadManager() { jxPrintf("CThreadManager::CThreadManager()>>>>>>>>>\n"); }

bool CThreadManager::AddThread(CThread* t) {
  CAutoMutex g(m_lock);
  return m_threads.insert(t).second;
}
void CThreadManager::RemoveThread(CThread* t) {
  CAutoMutex g(m_lock);
  m_threads.erase(t);
}
bool CThreadManager::Contains(CThread* t) {
  CAutoMutex g(m_lock);
  return m_threads.count(t) != 0;
}
int CThreadManager::Count() {
  CAutoMutex g(m_lock);
  return (int)m_threads.size();
}

}  // namespace jxnat
