// Counting semaphore. Unnamed (mutex + condition variable): named ones collide between
// processes and outlive a crash.
#pragma once
#include <condition_variable>
#include <mutex>

namespace jxnat {

class CSemaphore {
 public:
  explicit CSemaphore(int initial = 0) : m_count(initial) {}
  // Waits until the count is above 0 and takes one; a time-out of 0 or less waits for ever,
  // otherwise 0 is returned when it passes.
  int Pend(int timeoutMs = -1);
  int Post();
  int Count();

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  int m_count;
};

}  // namespace jxnat
