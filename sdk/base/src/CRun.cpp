#include "base/CRun.h"
#include "base/CRunDriver.h"
#include "base/XClock.h"
#include <chrono>
#include <thread>

namespace XBASIC {

CRun::CRun(CRunDriver* driver) : m_scheduled(0), m_active(0), m_driver(driver) {}

CRun::~CRun() { CRun::Stop(); }

int CRun::SetDriver(CRunDriver* driver) {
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
    if (!m_scheduled && m_driver) {
        m_scheduled = 1;
        m_driver->PushRun(this);
        return true;
    }
    return false;
}

bool CRun::Stop() {
    m_active = 0;
    m_lock.Lock();
    bool was = m_scheduled != 0;
    while (m_scheduled) {
        if (m_driver && m_driver->RemoveRun(this)) {
            m_scheduled = 0;
            break;
        }
        if (!m_driver) {
            m_scheduled = 0;
            break;
        }
        // A worker is running it: wait for the turn to end (real time, whatever the clock).
        m_lock.Unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_active = 0;
        m_lock.Lock();
    }
    m_lock.Unlock();
    return was;
}

void CRun::ClearScheduled() {
    XAutoLock g(m_lock);
    m_scheduled = 0;
}

} // namespace XBASIC
