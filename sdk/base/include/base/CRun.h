#pragma once
#include <atomic>
#include "base/XLock.h"

namespace XBASIC {

class CRunDriver;

// Schedulable unit of a run driver. While `scheduled` is set the unit is either in the
// driver's run queue or being run by exactly one worker.
class CRun {
public:
    explicit CRun(CRunDriver* driver = nullptr);
    virtual ~CRun();
    CRun(const CRun&) = delete;
    CRun& operator=(const CRun&) = delete;

    virtual int SetDriver(CRunDriver* driver);
    virtual bool Start(CRunDriver* driver);
    virtual bool Start();
    // Waits until no worker holds the unit and takes it out of the run queue.
    virtual bool Stop();
    // One turn; 0 when work was done.
    virtual int OnRun() { return 1; }
    virtual void ClearScheduled();
    // Called by a worker when a turn reported expiry.
    virtual void OnIdle() { ClearScheduled(); }

    CRunDriver* Driver() const { return m_driver; }
    bool IsScheduled() const { return m_scheduled.load(std::memory_order_acquire) != 0; }
    bool IsActive() const { return m_active.load() != 0; }

protected:
    friend class CRunDriver;
    std::atomic<int> m_scheduled;
    std::atomic<int> m_active;
    CRunDriver* m_driver;
    CLock m_lock;
};

} // namespace XBASIC
