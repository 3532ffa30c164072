/*
 * Runs the loop that turns socket readiness, elapsed timers and ids written to a pipe into OnEvent
 * calls on receivers looked up by id. Callers change the tables under m_lock; the loop copies what
 * it needs and lets go of the lock before it calls a receiver. A pass serves at most one kind of
 * event, in the order one-off wakes, touches, sockets, periodic timers, then starts again from
 * fresh tables. Bytes of an id cut off by a read wait in m_pending.
 */
#include "event/EventCenter.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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
  // m_started stays false after a failed Start, so the next caller tries again.
  if (!m_started) m_started = Start() == 1;
  return m_started;
}

namespace {
// Written to the touch pipe after a registration: wakes an idle thread, touches nobody.
constexpr int kWakeId = INT32_MIN;
}  // namespace

void CEventIOThread::WakeUp() {
  if (m_pipe[1] < 0) return;
  int id = kWakeId;
  (void)!write(m_pipe[1], &id, sizeof id);
}

void CEventIOThread::EnQueueFd(int id, int fd) {
  {
    CAutoMutex g(m_lock);
    // emplace keeps an existing entry, so a new fd for a registered id needs DeQueueFd first.
    m_fds.emplace(id, fd);
  }
  WakeUp();
}
void CEventIOThread::DeQueueFd(int id) {
  CAutoMutex g(m_lock);
  m_fds.erase(id);
  m_wakes.erase(id);
}
void CEventIOThread::WakeAt(int id, uint32_t atMs) {
  CAutoMutex g(m_lock);
  auto it = m_wakes.find(id);
  // The signed difference orders times across the 32-bit wrap: with 4294967290 stored, atMs = 4
  // gives +10 and the stored time stays.
  if (it == m_wakes.end() || (int32_t)(atMs - it->second) < 0) m_wakes[id] = atMs;
}
int CEventIOThread::EnQueueTime(int id, int intervalMs) {
  if (intervalMs <= 0 || intervalMs % MIN_TIME_INTERVAL != 0) return -1;
  {
    CAutoMutex g(m_lock);
    m_timers.emplace(id, Timer{intervalMs, NowMs32()});
  }
  WakeUp();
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
  // Writes this short go into a pipe whole or not at all, so ids from several threads do not
  // interleave.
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
  std::vector<int> wakeNow;
  while (m_running.load()) {
    pfds.clear();
    ids.clear();
    wakeNow.clear();
    bool idle;
    // At most 50 ms, so that the timers are looked at even when no socket or touch stirs; a nearer
    // wake shortens it.
    int timeout = 50;
    {
      CAutoMutex g(m_lock);
      uint32_t now = NowMs32();
      for (auto it = m_wakes.begin(); it != m_wakes.end();) {
        int32_t left = (int32_t)(it->second - now);
        if (left <= 0) {
          wakeNow.push_back(it->first);
          // Removed before the call, so OnEvent can ask for its next wake with WakeAt.
          it = m_wakes.erase(it);
        } else {
          timeout = std::min(timeout, (int)left);
          ++it;
        }
      }
      idle = m_fds.empty() && m_timers.empty();
      if (!idle) {
        // Slot 0 is the pipe in both vectors; its id 0 is a filler that keeps the indices in step.
        pfds.push_back(pollfd{m_pipe[0], POLLIN, 0});
        ids.push_back(0);
        for (auto& kv : m_fds) {
          if (kv.second <= 0) continue;
          pfds.push_back(pollfd{kv.second, POLLIN, 0});
          ids.push_back(kv.first);
        }
      }
    }
    for (int id : wakeNow) Dispatch(id, kEventTimer);
    if (!wakeNow.empty()) continue;
    if (idle) {
      // Nothing to serve: wait for a registration (or 200 ms). Touches now are for nobody.
      m_idlePasses.fetch_add(1);
      pollfd p{m_pipe[0], POLLIN, 0};
      if (poll(&p, 1, 200) > 0) {
        bool still;
        {
          CAutoMutex g(m_lock);
          // Looked up again after the wait: if something was registered meanwhile, the pipe may
          // hold its touches, which the busy branch must deliver.
          still = m_fds.empty() && m_timers.empty();
        }
        if (still) {
          uint8_t junk[1024 + 4];
          memcpy(junk, m_pending, (size_t)m_pendingLen);
          ssize_t n = read(m_pipe[0], junk + m_pendingLen, 1024);
          if (n > 0) {
            // Keep a partial id for the next read.
            size_t total = (size_t)m_pendingLen + (size_t)n, rem = total % 4;
            memcpy(m_pending, junk + total - rem, rem);
            m_pendingLen = (int)rem;
          }
        }
      }
      continue;
    }
    int rc = poll(pfds.data(), pfds.size(), timeout);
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
        // With 1 byte pending and 10 read, total is 11: two ids are taken and 3 bytes kept.
        size_t whole = total / 4 * 4;
        m_pendingLen = (int)(total - whole);
        memcpy(m_pending, buf + whole, (size_t)m_pendingLen);
        for (size_t off = 0; off < whole; off += 4) {
          int id;
          memcpy(&id, buf + off, 4);
          if (id == kWakeId) continue;
          std::shared_ptr<CEventContext> t = m_resolver ? m_resolver(id) : nullptr;
          if (!t) break;  // the rest of this batch is flushed by later events
          t->OnEvent(kEventTouch);
        }
      }
      // Ready sockets are not lost by this: poll reports them again on the next pass.
      continue;
    }
    if (rc > 0) {
      std::vector<int> ready;
      {
        CAutoMutex g(m_lock);
        for (size_t i = 1; i < pfds.size() && ready.size() < 1024; ++i) {
          if (!(pfds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
          // A receiver may have left or changed its fd since the snapshot, so only pairs that
          // still match are served.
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
        // Strictly more than the interval: 100 with last = 1000 falls due at 1101, not 1100. A
        // clock that went back makes the difference negative, which also fires and sets last anew.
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
