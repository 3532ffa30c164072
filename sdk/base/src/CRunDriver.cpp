#include "base/CRunDriver.h"
#include "base/CRun.h"
#include <algorithm>
#include <chrono>

namespace XBASIC {

namespace {
thread_local int t_deferDepth = 0;
// The unit a post scheduled, queued when the outermost DeferWakeups ends.
thread_local CRun* t_deferredUnit = nullptr;
thread_local CRunDriver* t_deferredDriver = nullptr;
} // namespace

CRunDriver::DeferWakeups::DeferWakeups() { t_deferDepth++; }

CRunDriver::DeferWakeups::~DeferWakeups() {
    if (--t_deferDepth > 0 || !t_deferredUnit) return;
    CRunDriver* d = t_deferredDriver;
    CRun* obj = t_deferredUnit;
    t_deferredUnit = nullptr;
    t_deferredDriver = nullptr;
    d->PushNow(obj);
}

void CRunDriver::WakeOne() { m_queueCv.notify_one(); }

CRunDriver::CRunDriver(int threads) : m_running(false), m_count(0) { StartThreads(threads); }

CRunDriver::~CRunDriver() {
    StopThreads();
    std::lock_guard<std::mutex> g(m_queueLock);
    m_runQueue.clear();
    m_size = 0;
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

void CRunDriver::PushLocked(CRun* obj) {
    m_runQueue.push_back(obj);
    m_size.store(m_runQueue.size(), std::memory_order_release);
}

CRun* CRunDriver::PopLocked() {
    CRun* obj = m_runQueue.front();
    m_runQueue.pop_front();
    m_size.store(m_runQueue.size(), std::memory_order_relaxed);
    return obj;
}

int CRunDriver::PushRun(CRun* obj) {
    if (t_deferDepth > 0 && !t_deferredUnit) {
        // Posting by handle: the unit is marked scheduled now and joins the queue when the
        // post leaves the object's lock, so a post holds one lock at a time. The post still
        // pins the object and counts as in flight then, so neither the object nor the driver
        // goes before the push lands.
        t_deferredUnit = obj;
        t_deferredDriver = this;
        return 1;
    }
    PushNow(obj);
    return 1;
}

void CRunDriver::PushNow(CRun* obj) {
    bool wake;
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        PushLocked(obj);
        // A worker that is awake takes the unit at its next look. Workers looking for work
        // take one unit each; beyond that a blocked one is called (a looking worker may have
        // lost its processor on a busy machine).
        wake = m_sleepers > 0 && m_runQueue.size() > (size_t)m_spinning;
    }
    if (wake) m_queueCv.notify_one();
}

void CRunDriver::RequeueRun(CRun* obj, bool pending) {
    bool wake;
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        // Into an empty queue the caller takes it back itself at once.
        wake = pending && m_runQueue.size() > (size_t)m_spinning && m_sleepers > 0;
        PushLocked(obj);
    }
    if (wake) m_queueCv.notify_one();
}

bool CRunDriver::RemoveRun(CRun* obj) {
    std::lock_guard<std::mutex> g(m_queueLock);
    size_t rounds = m_runQueue.size();
    for (size_t i = 0; i < rounds && obj->m_scheduled.load() == CRun::SCHED_QUEUED; i++) {
        CRun* r = PopLocked();
        if (r == obj) return true;
        PushLocked(r);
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
            obj = PopLocked();
        }
        if (!obj) break;
        if (RunOne(obj) == Turn::Worked) worked++;
    }
    return worked;
}

void CRunDriver::SpinForWork() {
    using C = std::chrono::steady_clock;
    const auto until = C::now() + std::chrono::microseconds(ERUN_SPIN_US);
    for (int i = 1; m_running.load(std::memory_order_relaxed); i++) {
        if (m_size.load(std::memory_order_acquire) > 0) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (i % 32 == 0 && C::now() >= until) return;
    }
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
        bool wasIdle = false;
        if (m_runQueue.empty() && m_running.load(std::memory_order_relaxed)) {
            idlePolls = 0;
            wasIdle = true;
            // Look for work a little while before blocking: under a steady stream of posts a
            // looking worker takes them without anybody paying for a wake-up. Looking only
            // pays while it finds something: at ordinary rates (a stream's 25 pictures a
            // second) every look would burn its time for nothing, so failed looks use up the
            // credit and then only an occasional look probes whether the load came back.
            bool probe = ++m_idleTurns % ERUN_SPIN_PROBE_EVERY == 0;
            if (m_spinning < ERUN_MAX_SPINNING && (m_spinCredit > 0 || probe)) {
                m_spinning++;
                l.unlock();
                SpinForWork();
                l.lock();
                m_spinning--;
                if (!m_runQueue.empty())
                    m_spinCredit = std::min(m_spinCredit + 2, ERUN_SPIN_CREDIT_MAX);
                else if (m_spinCredit > 0)
                    m_spinCredit--;
            }
            if (m_runQueue.empty() && m_running.load(std::memory_order_relaxed)) {
                m_sleepers++;
                do {
                    m_queueCv.wait(l);
                } while (m_runQueue.empty() && m_running.load(std::memory_order_relaxed));
                m_sleepers--;
                m_wakeups.fetch_add(1, std::memory_order_relaxed);
            }
        }
        if (!m_running.load(std::memory_order_relaxed)) break;
        CRun* obj = PopLocked();
        // Work came in while nobody else looked: more waiting means another worker is due.
        bool wakeAnother = wasIdle && m_runQueue.size() > (size_t)m_spinning && m_sleepers > 0;
        l.unlock();
        if (wakeAnother) m_queueCv.notify_one();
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
