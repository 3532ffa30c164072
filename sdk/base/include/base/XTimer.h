#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <list>
#include <vector>
#include "base/CMSGObject.h"
#include "base/XLock.h"
#include "base/XThread.h"

// Id registry: ids are (serial << 16) | slot index; serials run 1..0xFFFF and wrap, so an
// id may be negative: only 0 means none.
class CObjCenter {
public:
    CObjCenter();
    virtual ~CObjCenter();
    int Add(void* obj, bool shared);
    void* Get(int id);
    void* Remove(int id, int* remaining = nullptr);
    void* Release(int id, int* remaining = nullptr);
    int SlotCount() const { return (int)m_slots.size(); }
private:
    struct Slot { void* obj; int serial; int uses; int live; };
    Slot* Find(int id);
    XBASIC::CLock m_lock;
    std::vector<Slot*> m_slots;
    uint16_t m_serial;
};

template <class T>
class CObjManager : public CObjCenter {
public:
    int Add(T* obj, bool shared) { return CObjCenter::Add(obj, shared); }
    T* Get(int id) { return static_cast<T*>(CObjCenter::Get(id)); }
    T* Remove(int id, int* remaining = nullptr) { return static_cast<T*>(CObjCenter::Remove(id, remaining)); }
    T* Release(int id, int* remaining = nullptr) { return static_cast<T*>(CObjCenter::Release(id, remaining)); }
};

namespace XBASIC {

struct STimerInfo {
    int id;
    uint64_t due;
    int interval;
    XAutoRef<XMSG> msg; // posted at every expiry
    int target;
};

// Runtime manager: keeps one-shot delayed messages and destroys objects on request.
class CXManager : public CMSGObject {
public:
    explicit CXManager(CRunDriver* driver);
    ~CXManager() override;
    int OnRun() override;
    int OnMsg(XMSG* msg) override;
    void AddTimer(int target, int id, XMSG* msg, int delayMs);
    void RemoveTimer(int id);
    // Due time of the earliest pending one-shot timer, or 0 when none (test driver).
    uint64_t NextDue();
    uint64_t LastExamination() const { return m_lastExam; }
    // Monotonic ms at which the manager next needs a turn for its list, 0 when none.
    uint64_t NextWake();
    size_t PendingTimers();
private:
    struct Entry { int id; uint64_t due; int target; XAutoRef<XMSG> msg; };
    void Examine();
    static void* DestroyThread(void* arg);
    CLock m_timerLock; // lets the test driver read the list from outside a turn
    std::list<Entry> m_timers;
    uint64_t m_lastExam;
};

// Process timer: periodic messages on a thread of its own (or pumped by the test driver).
class CXTimer {
public:
    // housekeeping (when given) runs on the timer's own turn every housekeepingMs, the first
    // time one interval after the start.
    explicit CXTimer(bool startThread = true, int housekeepingMs = 0, void (*housekeeping)() = nullptr);
    virtual ~CXTimer();
    int SetTimer(int hTarget, int intervalMs, XMSG* msg);
    int ChangeTimer(int id, int intervalMs);
    int KillTimer(int id);
    // One examination: posts every due message and wakes the runtime manager when its
    // list is due. Returns the next deadline (monotonic ms), 0 when there is none.
    // Called by the thread or the test driver.
    uint64_t Examine();
    // The runtime manager's next deadline (0: none); an earlier one wakes the thread.
    void SetManagerWake(uint64_t due);
    // Times the thread went to sleep (for the benchmark's idle figures).
    uint64_t Sleeps() const { return m_wakeups.load(); }
    uint64_t NextDue();
    size_t Count();
    // Stops the thread (joins it) without freeing the entries.
    void StopThread();
    int HousekeepingInterval() const { return m_houseMs; }
    uint64_t HousekeepingRuns() const { return m_houseRuns.load(); }
private:
    static void* WorkEntry(void* arg);
    void WorkLoop();
    // Wakes the thread when due is before the deadline it sleeps towards.
    void Kick(uint64_t due);
    XThread m_thread;
    std::mutex m_waitLock;
    std::condition_variable m_waitCv;
    bool m_sleeping = false;
    bool m_kicked = false;
    uint64_t m_sleepUntil = 0; // under m_waitLock; 0 while sleeping without a deadline
    std::atomic<uint64_t> m_managerWake{0};
    std::atomic<uint64_t> m_wakeups{0};
    std::atomic<int> m_running;
    CLock m_lock;
    std::list<STimerInfo*> m_timers;
    CObjManager<STimerInfo> m_registry;
    bool m_threadStarted;
    const int m_houseMs;
    void (*const m_house)();
    uint64_t m_houseDue = 0; // under m_lock
    std::atomic<uint64_t> m_houseRuns{0};
};

int SetTimer(int hTarget, XMSG* msg, int delayMs);
int KillTimer(int id);
int SetRepeatTimer(int hTarget, int intervalMs, XMSG* msg);
int ChangeRepeatTimer(int id, int intervalMs);
int KillRepeatTimer(int id);
bool CreateTimerThread();
// Interval at which the process timer hands the allocator's free pages back to the system.
constexpr int kTrimIntervalMs = 60000;
// Returns the free pages of every allocator arena to the system (no-op off glibc).
void TrimAllocator();
// The process timer; holding the pointer keeps it alive past a runtime stop.
std::shared_ptr<CXTimer> GetTimer();
CXManager* GetManagerLocked();

} // namespace XBASIC

namespace XBASIC {
// Deletes the process timer (runtime stop).
void DeleteTimer();
}
