// Thin POSIX mutex; recursive or plain.
#pragma once
#include <pthread.h>

#include <memory>

namespace jxnat {

class CMutex {
 public:
  explicit CMutex(bool recursive = false);
  ~CMutex();
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;
  // 1 on success, 0 on failure (also when creation had failed).
  int Enter();
  int Leave();
  bool IsOk() const { return m_hMutex != nullptr; }

 private:
  std::unique_ptr<pthread_mutex_t> m_hMutex;
};

class CAutoMutex {
 public:
  explicit CAutoMutex(CMutex& m) : m_(m) { m_.Enter(); }
  ~CAutoMutex() { m_.Leave(); }
  CAutoMutex(const CAutoMutex&) = delete;
  CAutoMutex& operator=(const CAutoMutex&) = delete;

 private:
  CMutex& m_;
};

}  // namespace jxnat
