#include "base/CRunDriver.h"
#include "base/CRun.h"
#include "base/XClock.h"

namespace XBASIC {

CRunDriver::CRunDriver(int threads) : m_running(false), m_count(0) { StartThreads(threads); }

CRunDriver::~CRunDriver() {
    StopThreads();
    XAutoLock g(m_queueLock);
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
    m_running.store(false, std::memory_order_release);
    for (XThread* t : m_workers) {
        t->Join();
        delete t;
    }
    m_workers.clear();
}

int CRunDriver::PushRun(CRun* obj) {
    XAutoLock g(m_queueLock);
    m_runQueue.push_back(obj);
    return 1;
}

bool CRunDriver::RemoveRun(CRun* obj) {
    XAutoLock g(m_queueLock);
    size_t rounds = m_runQueue.size();
    for (size_t i = 0; i < rounds && obj->IsScheduled(); i++) {
        CRun* r = m_runQueue.front();
        m_runQueue.pop_front();
        if (r == obj) return true;
        m_runQueue.push_back(r);
    }
    return false;
}

size_t CRunDriver::QueueSize() {
    XAutoLock g(m_queueLock);
    return m_runQueue.size();
}

void* CRunDriver::WorkEntry(void* arg) {
    static_cast<CRunDriver*>(arg)->WorkLoop();
    return nullptr;
}

int CRunDriver::RunPass(int maxObjects) {
    int worked = 0;
    CRun* requeue = nullptr; // put back and take the next under one lock hold
    for (int i = 0; i < maxObjects; i++) {
        CRun* obj;
        {
            XAutoLock g(m_queueLock);
            if (requeue) {
                m_runQueue.push_back(requeue);
                requeue = nullptr;
            }
            if (m_runQueue.empty()) break;
            obj = m_runQueue.front();
            m_runQueue.pop_front();
        }
        if (!obj) break;
        int r = obj->OnRun();
        if (r == 0) worked++;
        // A driver without workers is pumped by a test and counts as running.
        bool running = m_count == 0 || m_running.load(std::memory_order_acquire);
        if (r != EOBJ_RUN_EXPIRED && running) {
            requeue = obj;
        } else {
            obj->OnIdle();
        }
    }
    if (requeue) PushRun(requeue);
    return worked;
}

void CRunDriver::WorkLoop() {
    bool first = true;
    int lastWorked = 1;
    while (m_running.load(std::memory_order_acquire)) {
        if (!first && lastWorked == 0) SleepMs(8);
        first = false;
        lastWorked = RunPass(m_count);
    }
}

} // namespace XBASIC
