#pragma once
#include <atomic>
#include <cstdint>
#include "base/XLock.h"

namespace XBASIC {

class CRunDriver;

// How long an object that ran out of messages still counts as scheduled.
constexpr int ERUN_PARK_EXPIRE_MS = 1000;

// Schedulable unit of a run driver. While `scheduled` is set the unit is either in the
// driver's run queue or being run by exactly one worker. A message object that has run
// out of messages is parked: it counts as scheduled (for the idle second after its last
// message) but costs no turn until its next post or wake-up.
class CRun {
public:
    enum { SCHED_NONE = 0, SCHED_QUEUED = 1, SCHED_PARKED = 2 };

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
    // Called by a worker after any other turn with the turn's result. A plain runnable
    // polls: it goes back to the run queue. Message objects park when they are out of work.
    // Returns true when the unit went back as a poller whose turn found nothing to do:
    // only such turns make a worker wait between rounds.
    virtual bool AfterTurn(int result);
    // Gives the unit a turn soon: queues it when parked or idle, or marks a turn that is
    // running now so that it is queued again when it ends. Safe from any thread.
    void Wake();

    CRunDriver* Driver() const { return m_driver; }
    bool IsScheduled() const;
    bool IsActive() const { return m_active.load() != 0; }

protected:
    friend class CRunDriver;
    // Under m_lock: queue the unit unless it is queued or running.
    void QueueLocked();
    // Under m_lock, after a turn: queue again when a wake-up came in during the turn or
    // `again` is set, else park. `pending` tells whether work is known to wait.
    void ParkLocked(bool again, bool pending);

    std::atomic<int> m_scheduled;
    std::atomic<int> m_active;
    CRunDriver* m_driver;
    CLock m_lock;
    std::atomic<uint64_t> m_parkedAt; // monotonic ms
    bool m_wakePending;
};

} // namespace XBASIC
