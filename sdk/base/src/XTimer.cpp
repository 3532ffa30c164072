#include "base/XTimer.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include "base/CRunDriver.h"
#include "base/XBasic.h"
#include "base/XClock.h"

// ---------------------------------------------------------------- id registry

namespace {
constexpr uint16_t kRegistrySerialMax = 0xFFFF;
}

CObjCenter::CObjCenter() : m_serial(1) {}

CObjCenter::~CObjCenter() {
    for (Slot* s : m_slots) delete s;
}

CObjCenter::Slot* CObjCenter::Find(int id) {
    int i = id & 0xFFFF;
    if (id == 0 || i >= (int)m_slots.size()) return nullptr;
    Slot* s = m_slots[i];
    if (!s->obj || s->serial != ((id >> 16) & 0xFFFF)) return nullptr;
    return s;
}

int CObjCenter::Add(void* obj, bool shared) {
    if (!obj) return 0;
    XBASIC::XAutoLock g(m_lock);
    int idx = -1;
    for (size_t i = 0; i < m_slots.size(); i++)
        if (!m_slots[i]->obj) {
            idx = (int)i;
            break;
        }
    if (idx < 0) {
        idx = (int)m_slots.size();
        for (int k = 0; k < 128; k++) m_slots.push_back(new Slot{nullptr, -1, 0, 0});
    }
    Slot* s = m_slots[idx];
    s->obj = obj;
    s->serial = m_serial;
    s->uses = shared ? 2 : 1;
    s->live = 1;
    m_serial = (m_serial >= kRegistrySerialMax) ? 1 : (uint16_t)(m_serial + 1);
    return (int)(((uint32_t)s->serial << 16) | (uint32_t)(idx & 0xFFFF));
}

void* CObjCenter::Get(int id) {
    XBASIC::XAutoLock g(m_lock);
    Slot* s = Find(id);
    if (!s || !s->live) return nullptr;
    s->uses++;
    return s->obj;
}

void* CObjCenter::Remove(int id, int* remaining) {
    XBASIC::XAutoLock g(m_lock);
    Slot* s = Find(id);
    if (!s || !s->live) return nullptr;
    void* o = s->obj;
    s->uses--;
    s->live = 0;
    if (remaining) *remaining = s->uses;
    if (s->uses <= 0) {
        s->obj = nullptr;
        s->serial = -1;
    }
    return o;
}

void* CObjCenter::Release(int id, int* remaining) {
    XBASIC::XAutoLock g(m_lock);
    Slot* s = Find(id);
    if (!s) return nullptr;
    void* o = s->obj;
    s->uses--;
    if (remaining) *remaining = s->uses;
    if (s->uses <= 0) {
        s->obj = nullptr;
        s->serial = -1;
    }
    return o;
}

namespace XBASIC {

extern std::atomic<int64_t> g_timerIdCounter;

namespace {
// Never destroyed: the workers of a runtime that was not stopped before the process ends (a
// caller that shut the library down without its runtime) still ask for the timer while the
// process's static objects are torn down; a freed one was a use after free at exit.
std::mutex& g_timerMutex = *new std::mutex;
std::shared_ptr<CXTimer>& g_timer = *new std::shared_ptr<CXTimer>;

// Destruction threads still running; the runtime stop waits for them.
std::mutex g_destroyMutex;
std::condition_variable g_destroyCv;
int g_destroyThreads = 0;
} // namespace

void WaitDestroyThreads() {
    std::unique_lock<std::mutex> l(g_destroyMutex);
    g_destroyCv.wait(l, [] { return g_destroyThreads == 0; });
}

// ---------------------------------------------------------------- runtime manager

CXManager::CXManager(CRunDriver* driver) : CMSGObject(driver, 0, 0), m_lastExam(0) { Start(); }

CXManager::~CXManager() {
    Stop();
    XAutoLock g(m_timerLock);
    m_timers.clear();
}

void CXManager::Examine() {
    std::list<Entry> due;
    {
        XAutoLock g(m_timerLock);
        m_lastExam = MonoMs();
        while (!m_timers.empty() && m_timers.front().due <= m_lastExam) {
            due.push_back(m_timers.front());
            m_timers.pop_front();
        }
    }
    for (auto& e : due) {
        XBASIC::PostMsg(e.target, e.msg); // a copy: the entry's own reference ends with it
        NoteHandled();
    }
}

uint64_t CXManager::NextWake() {
    XAutoLock g(m_timerLock);
    if (m_timers.empty()) return 0;
    // The list is looked at no more often than every 11 ms.
    return std::max(m_timers.front().due, m_lastExam + 11);
}

int CXManager::OnRun() {
    uint64_t now = MonoMs();
    if (now - m_lastExam >= 11) Examine();
    if (auto m = XAutoRef<XMSG>::Adopt(PopMsg())) {
        OnMsg(m.Get());
        NoteHandled();
    }
    // Parked between turns: the timer thread wakes the manager when its first entry is due.
    if (auto t = GetTimer()) t->SetManagerWake(NextWake());
    return 1;
}

void* CXManager::DestroyThread(void* arg) {
    int h = (int)(intptr_t)arg;
    DestroyObject(h, 0);
    std::lock_guard<std::mutex> g(g_destroyMutex);
    g_destroyThreads--;
    g_destroyCv.notify_all();
    return nullptr;
}

int CXManager::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case EOBJ_MSG_SET_TIMER:
        AddTimer(msg->sender, msg->param1, static_cast<XMSG*>(msg->pObject), msg->param2);
        break;
    case EOBJ_MSG_KILL_TIMER:
        RemoveTimer(msg->param1);
        break;
    case EOBJ_MSG_DESTROY:
    case EOBJ_MSG_DESTROY_ASYN: {
        // A driver without workers is pumped by a test on one thread: nothing else can be
        // running the object, so it is destroyed right here.
        if (m_driver && m_driver->WorkerCount() == 0) {
            DestroyObject(msg->sender, 0);
            break;
        }
        {
            std::lock_guard<std::mutex> g(g_destroyMutex);
            g_destroyThreads++;
        }
        XThread t;
        if (!t.CreateThread(&CXManager::DestroyThread, (void*)(intptr_t)msg->sender, 1)) {
            std::lock_guard<std::mutex> g(g_destroyMutex);
            g_destroyThreads--;
            g_destroyCv.notify_all();
        }
        break;
    }
    default:
        std::printf(">>>>>>>>>>>>Waning:NO DEAL MSG[%d]<<<<<<<<<<<<\n", msg->id);
        break;
    }
    return 0;
}

void CXManager::AddTimer(int target, int id, XMSG* msg, int delayMs) {
    if (!msg) return;
    Entry e{id, MonoMs() + (uint64_t)(delayMs < 0 ? 0 : delayMs), target, XAutoRef<XMSG>(msg)};
    XAutoLock g(m_timerLock);
    auto it = m_timers.begin();
    while (it != m_timers.end() && it->due <= e.due) ++it;
    m_timers.insert(it, e);
}

void CXManager::RemoveTimer(int id) {
    XAutoLock g(m_timerLock);
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->id == id) {
            m_timers.erase(it);
            return;
        }
}

uint64_t CXManager::NextDue() {
    XAutoLock g(m_timerLock);
    return m_timers.empty() ? 0 : m_timers.front().due;
}

size_t CXManager::PendingTimers() {
    XAutoLock g(m_timerLock);
    return m_timers.size();
}

CXManager* GetManagerLocked() {
    return static_cast<CXManager*>(LookupLocked(GetManagerHandle()));
}

// ---------------------------------------------------------------- periodic timers

CXTimer::CXTimer(bool startThread, int housekeepingMs, void (*housekeeping)())
    : m_running(1), m_threadStarted(false), m_houseMs(housekeeping ? std::max(housekeepingMs, 1) : 0),
      m_house(housekeeping) {
    if (m_house) m_houseDue = MonoMs() + (uint64_t)m_houseMs;
    if (startThread) m_threadStarted = m_thread.CreateThread(&CXTimer::WorkEntry, this, 0);
}

CXTimer::~CXTimer() {
    StopThread();
    XAutoLock g(m_lock);
    for (STimerInfo* t : m_timers) delete t;
    m_timers.clear();
}

void CXTimer::StopThread() {
    {
        std::lock_guard<std::mutex> g(m_waitLock);
        m_running = 0;
    }
    m_waitCv.notify_all();
    if (m_threadStarted) {
        m_thread.Join();
        m_threadStarted = false;
    }
}

void* CXTimer::WorkEntry(void* arg) {
    static_cast<CXTimer*>(arg)->WorkLoop();
    return nullptr;
}

void CXTimer::Kick(uint64_t due) {
    {
        std::lock_guard<std::mutex> g(m_waitLock);
        // Only a deadline before the one the thread sleeps towards needs to wake it; a
        // thread that is not asleep looks again before it sleeps.
        if (m_sleeping && m_sleepUntil && due >= m_sleepUntil) return;
        m_kicked = true;
        if (!m_sleeping) return;
    }
    m_waitCv.notify_one();
}

void CXTimer::SetManagerWake(uint64_t due) {
    m_managerWake.store(due);
    if (due) Kick(due);
}

void CXTimer::WorkLoop() {
    std::unique_lock<std::mutex> l(m_waitLock);
    while (m_running.load()) {
        l.unlock();
        uint64_t next = Examine();
        l.lock();
        if (!m_running.load()) break;
        if (m_kicked) {
            m_kicked = false;
            continue;
        }
        // Sleep to the earliest deadline (or until a call brings an earlier one); the clock
        // seam's monotonic time measures it.
        m_sleeping = true;
        m_sleepUntil = next;
        m_wakeups++;
        if (!next) {
            m_waitCv.wait(l, [this] { return m_kicked || !m_running.load(); });
        } else {
            uint64_t now = MonoMs();
            if (next > now)
                m_waitCv.wait_for(l, std::chrono::milliseconds(next - now),
                                  [this] { return m_kicked || !m_running.load(); });
        }
        m_sleeping = false;
        m_sleepUntil = 0;
        m_kicked = false;
    }
}

uint64_t CXTimer::Examine() {
    uint64_t next = 0;
    {
        XAutoLock g(m_lock);
        uint64_t now = MonoMs();
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            STimerInfo* t = *it;
            if (t->due < now) {
                if (XBASIC::PostMsg(t->target, t->msg) == 0) {
                    t->due += (uint64_t)t->interval;
                    NoteHandled();
                } else {
                    it = m_timers.erase(it);
                    int left = 0;
                    m_registry.Remove(t->id, &left);
                    while (left > 0) m_registry.Release(t->id, &left);
                    delete t;
                    continue;
                }
            }
            // An entry fires once its due time is strictly past.
            if (!next || t->due + 1 < next) next = t->due + 1;
            ++it;
        }
    }
    if (m_house) {
        bool run = false;
        uint64_t due;
        {
            XAutoLock g(m_lock);
            uint64_t now = MonoMs();
            if (m_houseDue <= now) {
                run = true;
                m_houseDue = now + (uint64_t)m_houseMs;
            }
            due = m_houseDue;
        }
        // Outside the lock: timers can be set and killed meanwhile.
        if (run) {
            m_house();
            m_houseRuns++;
        }
        if (!next || due < next) next = due;
    }
    uint64_t wake = m_managerWake.load();
    if (wake && wake <= MonoMs()) {
        // Cleared before the wake-up: a turn that sets a new time afterwards keeps it.
        m_managerWake.compare_exchange_strong(wake, 0);
        CallByHandle(GetManagerHandle(), 0, [](CMSGObject* o) {
            o->Wake();
            return 0;
        });
        wake = m_managerWake.load();
    }
    if (wake && (!next || wake < next)) next = wake;
    return next;
}

int CXTimer::SetTimer(int hTarget, int intervalMs, XMSG* msg) {
    if (!msg) return 0;
    XAutoLock g(m_lock);
    STimerInfo* t = new STimerInfo{0, 0, intervalMs, {}, hTarget};
    int id = m_registry.Add(t, true);
    if (!id) {
        delete t;
        return 0;
    }
    t->id = id;
    t->due = MonoMs();
    t->msg.Reset(msg);
    m_timers.push_front(t);
    m_registry.Release(id);
    Kick(t->due + 1);
    return id;
}

int CXTimer::ChangeTimer(int id, int intervalMs) {
    XAutoLock g(m_lock);
    if (STimerInfo* t = m_registry.Get(id)) {
        t->interval = intervalMs;
        m_registry.Release(id);
    }
    return 0;
}

int CXTimer::KillTimer(int id) {
    XAutoLock g(m_lock);
    if (STimerInfo* t = m_registry.Get(id)) {
        m_registry.Release(id);
        m_timers.remove(t);
        int left = 0;
        m_registry.Remove(id, &left);
        delete t;
    }
    return 0;
}

uint64_t CXTimer::NextDue() {
    XAutoLock g(m_lock);
    uint64_t best = 0;
    for (STimerInfo* t : m_timers)
        if (!best || t->due + 1 < best) best = t->due + 1; // fires once strictly past due
    return best;
}

size_t CXTimer::Count() {
    XAutoLock g(m_lock);
    return m_timers.size();
}

void TrimAllocator() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

bool CreateTimerThread() {
    std::lock_guard<std::mutex> g(g_timerMutex);
    // Short-lived threads (connects, look-ups, destruction) and streams that come and go
    // leave freed memory scattered over the allocator's arenas, which glibc gives back to
    // the system only from an arena's top: a client running for days creeps up by megabytes
    // an hour while what it holds stays flat. Once a minute the timer thread hands the free
    // pages of all arenas back. A runtime pumped by a test (manual clock) has no thread and
    // no housekeeping.
    const bool thread = !Clock()->IsManual();
    if (!g_timer)
        g_timer = thread ? std::make_shared<CXTimer>(true, kTrimIntervalMs, &TrimAllocator)
                         : std::make_shared<CXTimer>(false);
    return g_timer != nullptr;
}

std::shared_ptr<CXTimer> GetTimer() {
    std::lock_guard<std::mutex> g(g_timerMutex);
    return g_timer;
}

void DeleteTimer() {
    std::shared_ptr<CXTimer> t;
    {
        std::lock_guard<std::mutex> g(g_timerMutex);
        t.swap(g_timer);
    }
    // Callers that still hold the timer keep it alive; the thread stops now.
    if (t) t->StopThread();
}

// ---------------------------------------------------------------- entry points

int SetTimer(int hTarget, XMSG* msg, int delayMs) {
    int id = (int)(g_timerIdCounter.fetch_add(1) + 1);
    PostNew(GetManagerHandle(), EOBJ_MSG_SET_TIMER, id, delayMs, 0, nullptr, msg, 0, 0, hTarget);
    return id;
}

int KillTimer(int id) {
    return PostNew(GetManagerHandle(), EOBJ_MSG_KILL_TIMER, id) == 0 ? 0 : -1;
}

int SetRepeatTimer(int hTarget, int intervalMs, XMSG* msg) {
    auto t = GetTimer();
    return t ? t->SetTimer(hTarget, intervalMs, msg) : 0;
}

int ChangeRepeatTimer(int id, int intervalMs) {
    auto t = GetTimer();
    return t ? t->ChangeTimer(id, intervalMs) : 0;
}

int KillRepeatTimer(int id) {
    auto t = GetTimer();
    return t ? t->KillTimer(id) : 0;
}

} // namespace XBASIC
