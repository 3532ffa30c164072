#include "base/XTimer.h"
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include "base/CRunDriver.h"
#include "base/XBasic.h"
#include "base/XClock.h"

// ---------------------------------------------------------------- id registry

namespace {
constexpr uint16_t kRegistrySerialMax = 0x7FFF; // ids stay positive
}

CObjCenter::CObjCenter() : m_serial(1) {}

CObjCenter::~CObjCenter() {
    for (Slot* s : m_slots) delete s;
}

CObjCenter::Slot* CObjCenter::Find(int id) {
    int i = id & 0xFFFF;
    if (id <= 0 || i >= (int)m_slots.size()) return nullptr;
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
    return (s->serial << 16) | (idx & 0xFFFF);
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
std::mutex g_timerMutex;
CXTimer* g_timer = nullptr;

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
    for (auto& e : m_timers) e.msg->Release();
    m_timers.clear();
}

void CXManager::Examine() {
    std::list<Entry> due;
    {
        XAutoLock g(m_timerLock);
        m_lastExam = NowMs();
        while (!m_timers.empty() && m_timers.front().due <= m_lastExam) {
            due.push_back(m_timers.front());
            m_timers.pop_front();
        }
    }
    for (auto& e : due) {
        e.msg->AddRef();
        XBASIC::PostMsg(e.target, e.msg); // releases the added reference on failure
        e.msg->Release();
        NoteHandled();
    }
}

int CXManager::OnRun() {
    uint64_t now = NowMs();
    if (now - m_lastExam >= 11) Examine();
    XMSG* m = PopMsg();
    if (!m) return 1;
    OnMsg(m);
    m->Release();
    NoteHandled();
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
    msg->AddRef();
    Entry e{id, NowMs() + (uint64_t)(delayMs < 0 ? 0 : delayMs), target, msg};
    XAutoLock g(m_timerLock);
    auto it = m_timers.begin();
    while (it != m_timers.end() && it->due <= e.due) ++it;
    m_timers.insert(it, e);
}

void CXManager::RemoveTimer(int id) {
    XAutoLock g(m_timerLock);
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->id == id) {
            it->msg->Release();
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

CXTimer::CXTimer(bool startThread) : m_running(1), m_tick(1), m_threadStarted(false) {
    if (startThread) m_threadStarted = m_thread.CreateThread(&CXTimer::WorkEntry, this, 0);
}

CXTimer::~CXTimer() {
    StopThread();
    XAutoLock g(m_lock);
    for (STimerInfo* t : m_timers) {
        t->msg->Release();
        delete t;
    }
    m_timers.clear();
}

void CXTimer::StopThread() {
    m_running = 0;
    if (m_threadStarted) {
        m_thread.Join();
        m_threadStarted = false;
    }
}

void* CXTimer::WorkEntry(void* arg) {
    static_cast<CXTimer*>(arg)->WorkLoop();
    return nullptr;
}

void CXTimer::WorkLoop() {
    while (m_running.load()) {
        Examine();
        bool any;
        {
            XAutoLock g(m_lock);
            any = !m_timers.empty();
        }
        int ms = any ? m_tick.load() : 100;
        // Sleep in short steps so a stop is not held up by a long tick.
        for (int slept = 0; slept < ms && m_running.load(); slept += 5) SleepMs(ms - slept < 5 ? ms - slept : 5);
    }
}

void CXTimer::Examine() {
    XAutoLock g(m_lock);
    uint64_t now = NowMs();
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        STimerInfo* t = *it;
        if (t->due < now) {
            t->msg->AddRef();
            if (XBASIC::PostMsg(t->target, t->msg) == 0) {
                t->due += (uint64_t)t->interval;
                NoteHandled();
            } else {
                it = m_timers.erase(it);
                t->msg->Release();
                int left = 0;
                m_registry.Remove(t->id, &left);
                while (left > 0) m_registry.Release(t->id, &left);
                delete t;
                continue;
            }
        }
        ++it;
    }
}

int CXTimer::SetTimer(int hTarget, int intervalMs, XMSG* msg) {
    if (!msg) return 0;
    m_tick = 15;
    XAutoLock g(m_lock);
    STimerInfo* t = new STimerInfo{0, 0, intervalMs, nullptr, hTarget};
    int id = m_registry.Add(t, true);
    if (!id) {
        delete t;
        m_tick = 4;
        return 0;
    }
    msg->AddRef();
    t->id = id;
    t->due = NowMs();
    t->msg = msg;
    m_timers.push_front(t);
    m_registry.Release(id);
    m_tick = 4;
    return id;
}

int CXTimer::ChangeTimer(int id, int intervalMs) {
    m_tick = 15;
    XAutoLock g(m_lock);
    if (STimerInfo* t = m_registry.Get(id)) {
        t->interval = intervalMs;
        m_registry.Release(id);
    }
    m_tick = 4;
    return 0;
}

int CXTimer::KillTimer(int id) {
    m_tick = 15;
    XAutoLock g(m_lock);
    if (STimerInfo* t = m_registry.Get(id)) {
        t->msg->Release();
        m_registry.Release(id);
        m_timers.remove(t);
        int left = 0;
        m_registry.Remove(id, &left);
        delete t;
    }
    m_tick = 4;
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

bool CreateTimerThread() {
    std::lock_guard<std::mutex> g(g_timerMutex);
    if (!g_timer) g_timer = new CXTimer(!Clock()->IsManual());
    return g_timer != nullptr;
}

CXTimer* GetTimer() {
    std::lock_guard<std::mutex> g(g_timerMutex);
    return g_timer;
}

void DeleteTimer() {
    CXTimer* t;
    {
        std::lock_guard<std::mutex> g(g_timerMutex);
        t = g_timer;
        g_timer = nullptr;
    }
    delete t;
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
    CXTimer* t = GetTimer();
    return t ? t->SetTimer(hTarget, intervalMs, msg) : 0;
}

int ChangeRepeatTimer(int id, int intervalMs) {
    CXTimer* t = GetTimer();
    return t ? t->ChangeTimer(id, intervalMs) : 0;
}

int KillRepeatTimer(int id) {
    CXTimer* t = GetTimer();
    return t ? t->KillTimer(id) : 0;
}

} // namespace XBASIC
