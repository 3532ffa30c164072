#include "base/CRunDriver.h"
#include "base/CRun.h"
#include <chrono>
#include <thread>

namespace XBASIC {

namespace {
thread_local int t_deferDepth = 0;
thread_local CRunDriver* t_deferred = nullptr; // owes one wake-up
thread_local int t_deferredCount = 0;
} // namespace

CRunDriver::DeferWakeups::DeferWakeups() { t_deferDepth++; }

CRunDriver::DeferWakeups::~DeferWakeups() {
    if (--t_deferDepth > 0 || !t_deferred) return;
    CRunDriver* d = t_deferred;
    int n = t_deferredCount;
    t_deferred = nullptr;
    t_deferredCount = 0;
    for (int i = 0; i < n; i++) d->WakeOne();
    // The last touch of d: from here on the driver may be deleted.
    d->m_owedWakes.fetch_sub(n, std::memory_order_release);
}

void CRunDriver::WakeOne() { m_queueCv.notify_one(); }

CRunDriver::CRunDriver(int threads) : m_running(false), m_count(0) { StartThreads(threads); }

CRunDriver::~CRunDriver() {
    StopThreads();
    // A poster that queued a unit before the table was emptied may still owe its wake-up.
    while (m_owedWakes.load(std::memory_order_acquire) > 0) std::this_thread::yield();
    std::lock_guard<std::mutex> g(m_queueLock);
    m_runQueue.clear();
}

int CRunDriver::StartThreads(int n) {
    StopThreads();
    XAutoLock g(m_threadLock);
    if (n > 0 && m_workers.empty()) {
        m_running.store(true, std::memory_order_release);
        m_count = n;
        for (int i = 0; i < n; i++) {
            XThread* t = new XThread();
            t->CreateThread(&CRunDriver::WorkEntry, this, 0);
            m_workers.push_back(t);
        }
    }
    return 0;
}

void CRunDriver::StopThreads() {
    XAutoLock g(m_threadLock);
    {
        std::lock_guard<std::mutex> q(m_queueLock);
        m_running.store(false, std::memory_order_release);
    }
    m_queueCv.notify_all();
    for (XThread* t : m_workers) {
        t->Join();
        delete t;
    }
    m_workers.clear();
}

int CRunDriver::PushRun(CRun* obj) {
    bool wake;
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        m_runQueue.push_back(obj);
        wake = m_sleepers > 0;
    }
    // A worker that is awake takes the unit at its next look; only a blocked one needs a call.
    if (!wake) return 1;
    if (t_deferDepth > 0 && (!t_deferred || t_deferred == this)) {
        // Counted while the caller still holds the table lock, so a runtime stop that empties
        // the table afterwards sees it before it deletes the driver.
        m_owedWakes.fetch_add(1, std::memory_order_relaxed);
        t_deferred = this;
        t_deferredCount++;
    } else {
        m_queueCv.notify_one();
    }
    return 1;
}

void CRunDriver::RequeueRun(CRun* obj, bool pending) {
    bool wake;
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        // Into an empty queue the caller takes it back itself at once.
        wake = pending && !m_runQueue.empty() && m_sleepers > 0;
        m_runQueue.push_back(obj);
    }
    if (wake) m_queueCv.notify_one();
}

bool CRunDriver::RemoveRun(CRun* obj) {
    std::lock_guard<std::mutex> g(m_queueLock);
    size_t rounds = m_runQueue.size();
    for (size_t i = 0; i < rounds && obj->m_scheduled.load() == CRun::SCHED_QUEUED; i++) {
        CRun* r = m_runQueue.front();
        m_runQueue.pop_front();
        if (r == obj) return true;
        m_runQueue.push_back(r);
    }
    return false;
}

size_t CRunDriver::QueueSize() {
    std::lock_guard<std::mutex> g(m_queueLock);
    return m_runQueue.size();
}

void* CRunDriver::WorkEntry(void* arg) {
    static_cast<CRunDriver*>(arg)->WorkLoop();
    return nullptr;
}

CRunDriver::Turn CRunDriver::RunOne(CRun* obj) {
    int r = obj->OnRun();
    // A driver without workers is pumped by a test and counts as running.
    bool running = m_count.load(std::memory_order_relaxed) == 0 || m_running.load(std::memory_order_acquire);
    if (r != EOBJ_RUN_EXPIRED && running) {
        bool idlePoll = obj->AfterTurn(r);
        if (r == 0) return Turn::Worked;
        return idlePoll ? Turn::IdlePoll : Turn::Other;
    }
    obj->OnIdle();
    return Turn::Other;
}

int CRunDriver::RunPass(int maxObjects) {
    int worked = 0;
    for (int i = 0; i < maxObjects; i++) {
        CRun* obj;
        {
            std::lock_guard<std::mutex> g(m_queueLock);
            if (m_runQueue.empty()) break;
            obj = m_runQueue.front();
            m_runQueue.pop_front();
        }
        if (!obj) break;
        if (RunOne(obj) == Turn::Worked) worked++;
    }
    return worked;
}

void CRunDriver::WorkLoop() {
    std::unique_lock<std::mutex> l(m_queueLock);
    // Polling units run in a row without work. Message objects never count: one that runs
    // out of messages parks, and its empty turn says nothing about the rest of the queue.
    size_t idlePolls = 0;
    for (;;) {
        if (idlePolls > 0 && !m_runQueue.empty() && idlePolls >= m_runQueue.size() &&
            m_running.load(std::memory_order_relaxed)) {
            // A whole queue's length of polls found nothing: give the pollers a rest.
            m_sleepers++;
            m_queueCv.wait_for(l, std::chrono::milliseconds(ERUN_IDLE_WAIT_MS));
            m_sleepers--;
            m_wakeups.fetch_add(1, std::memory_order_relaxed);
            idlePolls = 0;
        }
        if (m_runQueue.empty() && m_running.load(std::memory_order_relaxed)) {
            idlePolls = 0;
            m_sleepers++;
            do {
                m_queueCv.wait(l);
            } while (m_runQueue.empty() && m_running.load(std::memory_order_relaxed));
            m_sleepers--;
            m_wakeups.fetch_add(1, std::memory_order_relaxed);
        }
        if (!m_running.load(std::memory_order_relaxed)) break;
        CRun* obj = m_runQueue.front();
        m_runQueue.pop_front();
        l.unlock();
        if (obj) {
            switch (RunOne(obj)) {
            case Turn::Worked: idlePolls = 0; break;
            case Turn::IdlePoll: idlePolls++; break;
            case Turn::Other: break;
            }
        }
        l.lock();
    }
}

} // namespace XBASIC
