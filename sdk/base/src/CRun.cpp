/*
 * Tracks whether a unit is idle, queued at its CRunDriver or parked, where queued also covers its
 * running turn. Start and Wake push it, AfterTurn or ParkLocked settles what follows a turn, and
 * Stop takes it out. Changes of that state are made under m_lock, which keeps the unit from being
 * queued twice.
 */
#include "base/CRun.h"
#include "base/CRunDriver.h"
#include "base/XClock.h"
#include <chrono>
#include <thread>

namespace XBASIC {

CRun::CRun(CRunDriver* driver)
    : m_scheduled(SCHED_NONE), m_active(0), m_driver(driver), m_parkedAt(0), m_wakePending(false) {}

CRun::~CRun() { CRun::Stop(); }

int CRun::SetDriver(CRunDriver* driver) {
    // Stopped while m_driver is still the old one, as only that driver's queue can hold the unit.
    if (driver != m_driver) Stop();
    m_driver = driver;
    return 1;
}

bool CRun::Start(CRunDriver* driver) {
    SetDriver(driver);
    return Start();
}

bool CRun::Start() {
    XAutoLock g(m_lock);
    m_active = 1;
    if (m_scheduled != SCHED_QUEUED && m_driver) {
        QueueLocked();
        return true;
    }
    return false;
}

void CRun::QueueLocked() {
    if (!m_driver || m_scheduled == SCHED_QUEUED) return;
    m_scheduled = SCHED_QUEUED;
    m_driver->PushRun(this);
}

// Called with m_lock held at a turn's end. A wake-up noted during the turn counts as pending work
// and forces another turn.
void CRun::ParkLocked(bool again, bool pending) {
    if (again || m_wakePending) {
        pending = pending || m_wakePending;
        m_wakePending = false;
        if (m_driver) {
            m_driver->RequeueRun(this, pending);
            return;
        }
    }
    // Set before the state, because IsScheduled reads both without the lock.
    m_parkedAt = MonoMs();
    m_scheduled = SCHED_PARKED;
}

void CRun::Wake() {
    XAutoLock g(m_lock);
    if (m_scheduled == SCHED_QUEUED)
        m_wakePending = true; // in the queue or running: the end of the turn sees the flag
    else
        QueueLocked();
}

bool CRun::AfterTurn(int result) {
    XAutoLock g(m_lock);
    m_wakePending = false;
    if (m_driver) m_driver->RequeueRun(this, false);
    return result != 0;
}

bool CRun::IsScheduled() const {
    int s = m_scheduled.load(std::memory_order_acquire);
    if (s == SCHED_PARKED) return MonoMs() - m_parkedAt.load() <= (uint64_t)ERUN_PARK_EXPIRE_MS;
    return s != SCHED_NONE;
}

bool CRun::Stop() {
    m_active = 0;
    m_lock.Lock();
    bool was = m_scheduled != SCHED_NONE;
    while (m_scheduled != SCHED_NONE) {
        if (m_scheduled == SCHED_PARKED || !m_driver || m_driver->RemoveRun(this)) {
            m_scheduled = SCHED_NONE;
            break;
        }
        // A worker is running it: wait for the turn to end (real time, whatever the clock).
        m_lock.Unlock();
        // Sleeping without m_lock lets the turn reach AfterTurn or OnIdle, which need it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_active = 0;
        m_lock.Lock();
    }
    m_wakePending = false;
    m_lock.Unlock();
    return was;
}

void CRun::ClearScheduled() {
    XAutoLock g(m_lock);
    m_scheduled = SCHED_NONE;
    m_wakePending = false;
}

} // namespace XBASIC
