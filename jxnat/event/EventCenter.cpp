#include "event/EventCenter.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "jxprint/jxprint.h"
#include "support/JxTime.h"

namespace jxnat {

CEventContext::CEventContext() {
  CEventIOThread* t = CEventIOThread::Instance();
  m_eventOk = t && t->EnsureStarted();
}

CEventIOThread* CEventIOThread::Instance() {
  // Made once and kept for the process.
  static CEventIOThread* inst = new CEventIOThread(&JxFindEventTarget);
  return inst;
}

CEventIOThread::CEventIOThread(EventResolver resolver)
    : CThread("EventIOThread", 10, 0, 0), m_resolver(std::move(resolver)) {
  // Both ends non-blocking: a full pipe drops a touch instead of blocking a sender.
  if (pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    jxErrorT("jxnat", "EventIOThread: pipe failed errno=%d\n", errno);
    m_pipe[0] = m_pipe[1] = -1;
  }
}

CEventIOThread::~CEventIOThread() {
  StopAndJoin();
  if (m_pipe[0] >= 0) close(m_pipe[0]);
  if (m_pipe[1] >= 0) close(m_pipe[1]);
}

bool CEventIOThread::EnsureStarted() {
  CAutoMutex g(m_lock);
  if (!IsOk()) return false;
  if (!m_started) m_started = Start() == 1;
  return m_started;
}

void CEventIOThread::EnQueueFd(int id, int fd) {
  CAutoMutex g(m_lock);
  m_fds.emplace(id, fd);
}
void CEventIOThread::DeQueueFd(int id) {
  CAutoMutex g(m_lock);
  m_fds.erase(id);
}
int CEventIOThread::EnQueueTime(int id, int intervalMs) {
  if (intervalMs <= 0 || intervalMs % MIN_TIME_INTERVAL != 0) return -1;
  CAutoMutex g(m_lock);
  m_timers.emplace(id, Timer{intervalMs, NowMs32()});
  return 0;
}
void CEventIOThread::DeQueueTime(int id) {
  CAutoMutex g(m_lock);
  m_timers.erase(id);
}
bool CEventIOThread::HasFd(int id) {
  CAutoMutex g(m_lock);
  return m_fds.count(id) != 0;
}
bool CEventIOThread::HasTimer(int id) {
  CAutoMutex g(m_lock);
  return m_timers.count(id) != 0;
}

int CEventIOThread::TouchOnce(int id) {
  if (m_pipe[1] < 0) return -1;
  ssize_t n = write(m_pipe[1], &id, sizeof id);
  return n == (ssize_t)sizeof id ? 0 : -1;
}

void CEventIOThread::Dispatch(int id, int type) {
  std::shared_ptr<CEventContext> target = m_resolver ? m_resolver(id) : nullptr;
  if (target) target->OnEvent(type);
}

void CEventIOThread::ThreadProc() {
  jxPrintf("EventIOThread start\n");
  std::vector<pollfd> pfds;
  std::vector<int> ids;
  while (m_running.load()) {
    pfds.clear();
    ids.clear();
    bool idle;
    {
      CAutoMutex g(m_lock);
      idle = m_fds.empty() && m_timers.empty();
      if (!idle) {
        pfds.push_back(pollfd{m_pipe[0], POLLIN, 0});
        ids.push_back(0);
        for (auto& kv : m_fds) {
          if (kv.second <= 0) continue;
          pfds.push_back(pollfd{kv.second, POLLIN, 0});
          ids.push_back(kv.first);
        }
      }
    }
    if (idle) {
      m_idlePasses.fetch_add(1);
      SleepMs(200);
      continue;
    }
    int rc = poll(pfds.data(), pfds.size(), 50);
    if (rc < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      SleepMs(10000);
      jxPrintf("EventIOThread,select < 0,errno=%d error \n", e);
      continue;
    }
    if (rc > 0 && (pfds[0].revents & POLLIN)) {
      uint8_t buf[1024 + 4];
      memcpy(buf, m_pending, (size_t)m_pendingLen);
      ssize_t n = read(m_pipe[0], buf + m_pendingLen, 1024);
      if (n > 0) {
        size_t total = (size_t)m_pendingLen + (size_t)n;
        size_t whole = total / 4 * 4;
        m_pendingLen = (int)(total - whole);
        memcpy(m_pending, buf + whole, (size_t)m_pendingLen);
        for (size_t off = 0; off < whole; off += 4) {
          int id;
          memcpy(&id, buf + off, 4);
          std::shared_ptr<CEventContext> t = m_resolver ? m_resolver(id) : nullptr;
          if (!t) break;  // the rest of this batch is flushed by later events
          t->OnEvent(kEventTouch);
        }
      }
      continue;
    }
    if (rc > 0) {
      std::vector<int> ready;
      {
        CAutoMutex g(m_lock);
        for (size_t i = 1; i < pfds.size() && ready.size() < 1024; ++i) {
          if (!(pfds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
          auto it = m_fds.find(ids[i]);
          if (it != m_fds.end() && it->second == pfds[i].fd) ready.push_back(ids[i]);
        }
      }
      for (int id : ready) Dispatch(id, kEventRead);
      continue;
    }
    std::vector<int> due;
    {
      CAutoMutex g(m_lock);
      uint32_t now = NowMs32();
      for (auto& kv : m_timers) {
        Timer& t = kv.second;
        if ((int32_t)(now - t.last) < 0 || now - t.last > (uint32_t)t.interval) {
          t.last = now;
          due.push_back(kv.first);
        }
      }
    }
    for (int id : due) Dispatch(id, kEventTimer);
  }
}

}  // namespace jxnat
