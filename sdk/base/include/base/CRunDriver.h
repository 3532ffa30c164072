#pragma once
#include <atomic>
#include <deque>
#include <vector>
#include "base/XLock.h"
#include "base/XThread.h"

namespace XBASIC {

class CRun;

// Result of a turn that found nothing to do long after its last message.
constexpr int EOBJ_RUN_EXPIRED = (int)0xB0F86CE2;

// Worker pool serving a FIFO run queue round robin: one turn per object per pass.
class CRunDriver {
public:
    // threads 0 makes a driver without workers that a test pumps with RunPass.
    explicit CRunDriver(int threads);
    virtual ~CRunDriver();

    int StartThreads(int n);
    void StopThreads();
    int PushRun(CRun* obj);
    bool RemoveRun(CRun* obj);
    int WorkerCount() const { return m_count; }
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }

    // One pass of up to maxObjects turns on the calling thread. Returns the number of
    // turns that reported work (result 0).
    int RunPass(int maxObjects);
    size_t QueueSize();

private:
    static void* WorkEntry(void* arg);
    void WorkLoop();
    CLock m_queueLock;
    CLock m_threadLock;
    std::deque<CRun*> m_runQueue;
    std::atomic<bool> m_running;
    std::vector<XThread*> m_workers;
    int m_count;
};

} // namespace XBASIC
