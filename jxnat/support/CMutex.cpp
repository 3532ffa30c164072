/*
 * Holds the bodies of both CMutex, whose pthread mutex may be absent if creation failed, and
 * CSemaphore, which counts under a standard mutex and condition variable.
 */
#include "support/CMutex.h"

#include <chrono>
#include <new>

#include "support/CSemaphore.h"

namespace jxnat {

CMutex::CMutex(bool recursive) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return;
  pthread_mutexattr_settype(&attr, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL);
  std::unique_ptr<pthread_mutex_t> m(new (std::nothrow) pthread_mutex_t);
  // Ownership is taken only after a successful init, so the destructor never destroys an
  // uninitialised mutex.
  if (m && pthread_mutex_init(m.get(), &attr) == 0) m_hMutex = std::move(m);
  pthread_mutexattr_destroy(&attr);
}

CMutex::~CMutex() {
  if (m_hMutex) pthread_mutex_destroy(m_hMutex.get());
}

int CMutex::Enter() { return m_hMutex && pthread_mutex_lock(m_hMutex.get()) == 0 ? 1 : 0; }
int CMutex::Leave() { return m_hMutex && pthread_mutex_unlock(m_hMutex.get()) == 0 ? 1 : 0; }

int CSemaphore::Pend(int timeoutMs) {
  std::unique_lock<std::mutex> g(m_lock);
  if (timeoutMs <= 0) {
    // The predicate guards against spurious wake-ups and returns at once when a unit is already
    // there.
    m_cv.wait(g, [this] { return m_count > 0; });
  } else if (!m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return m_count > 0; })) {
    return 0;
  }
  --m_count;
  return 1;
}

int CSemaphore::Post() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    ++m_count;
  }
  m_cv.notify_one();
  return 1;
}

int CSemaphore::Count() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_count;
}

}  // namespace jxnat
