#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>
#include "base/XLock.h"
#include "base/XThread.h"

namespace XBASIC {

class CRun;

// Result of a turn that found nothing to do long after its last message.
constexpr int EOBJ_RUN_EXPIRED = (int)0xB0F86CE2;

// Worker pool serving a FIFO run queue round robin: one turn per object at a time. The
// queue holds only units with work; idle workers block until a push wakes one of them.
class CRunDriver {
public:
    // threads 0 makes a driver without workers that a test pumps with RunPass.
    explicit CRunDriver(int threads);
    virtual ~CRunDriver();

    int StartThreads(int n);
    void StopThreads();
    int PushRun(CRun* obj);
    // Puts back a unit the calling worker has just run. The caller takes the queue again
    // itself, so another worker is woken only for a unit with work waiting behind others
    // (a polling unit must not bounce between workers).
    void RequeueRun(CRun* obj, bool pending);
    bool RemoveRun(CRun* obj);
    int WorkerCount() const { return m_count.load(std::memory_order_acquire); }
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }

    // One pass of up to maxObjects turns on the calling thread. Returns the number of
    // turns that reported work (result 0).
    int RunPass(int maxObjects);
    size_t QueueSize();
    // While a thread holds a DeferWakeups, a unit it schedules joins the run queue (and a
    // blocked worker is called) when the outermost one ends: posting by handle holds the
    // object's lock, and the queue lock and the wake-up call should not lengthen that hold.
    // The post still pins the object when it ends.
    class DeferWakeups {
    public:
        DeferWakeups();
        ~DeferWakeups();
        DeferWakeups(const DeferWakeups&) = delete;
        DeferWakeups& operator=(const DeferWakeups&) = delete;
    };
    // Times a blocked worker was woken (for the benchmark's idle figures).
    uint64_t Wakeups() const { return m_wakeups.load(std::memory_order_relaxed); }

private:
    static void* WorkEntry(void* arg);
    void WorkLoop();
    enum class Turn { Worked, IdlePoll, Other };
    void PushLocked(CRun* obj);
    void PushNow(CRun* obj);
    CRun* PopLocked();
    // Returns when the queue has something, or after ERUN_SPIN_US.
    void SpinForWork();
    // One turn of obj and what follows it.
    Turn RunOne(CRun* obj);
    void WakeOne();

    std::mutex m_queueLock;
    std::condition_variable m_queueCv;
    int m_sleepers = 0; // workers blocked on m_queueCv, under m_queueLock
    int m_spinning = 0; // workers looking for work before they block, under m_queueLock
    int m_spinCredit = 16; // looks that may still come up empty, under m_queueLock
    unsigned m_idleTurns = 0; // times a worker found the queue empty, under m_queueLock
    std::atomic<size_t> m_size{0}; // the queue's length, for looking without the lock
    CLock m_threadLock;
    std::deque<CRun*> m_runQueue;
    std::atomic<bool> m_running;
    std::vector<XThread*> m_workers;
    std::atomic<int> m_count;
    std::atomic<uint64_t> m_wakeups{0};
};

// How long a worker that found the queue empty keeps looking before it blocks. One worker
// at a time looks: more take processor time from the threads that post.
constexpr int ERUN_SPIN_US = 50;
constexpr int ERUN_MAX_SPINNING = 1;
// A look that finds work earns two more; one that finds nothing uses one up. Without credit
// one look in ERUN_SPIN_PROBE_EVERY is still made.
constexpr int ERUN_SPIN_CREDIT_MAX = 16;
constexpr unsigned ERUN_SPIN_PROBE_EVERY = 32;

// A worker that has run a whole queue's length of polling runnables in a row, none of
// them with work, waits this long, or until a push, before the next round.
constexpr int ERUN_IDLE_WAIT_MS = 8;

} // namespace XBASIC
