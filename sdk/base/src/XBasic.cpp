#include "base/XBasic.h"
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <thread>
#include "base/CSocketWatcher.h"
#include "base/XClock.h"
#include "base/XSocket.h"
#include "base/XTimer.h"

namespace XBASIC {
namespace {

struct SSlot {
    uint16_t serial;
    CRun* obj;
};

// The table lock lives for the whole process so that late threads never touch a freed
// lock; the table itself is rebuilt at every start.
CLock& TheTableLock() {
    static CLock* l = new CLock(true);
    return *l;
}

SSlot* g_slots = nullptr;
int g_hint = 0;
std::atomic<CRunDriver*> g_driver{nullptr};
std::atomic<int> g_manager{-1};
std::atomic<bool> g_inited{false};
std::atomic<uint64_t> g_handled{0};
// Posts that found their object under the table lock and have not finished. Counted under
// the lock, so a runtime stop that empties the table afterwards sees every one of them and
// waits before it deletes the run driver a post may still schedule on.
std::atomic<int> g_postsInFlight{0};
std::atomic<int> g_appReceiver{-1};
std::atomic<UIResultHook> g_uiHook{nullptr};
std::mutex g_busyLock;
int g_busy = 0;
std::mutex g_initLock;

constexpr uint16_t kSerialMax = 0x7FFF; // keeps every live handle positive

inline bool SlotLive(int handle, int* idx) {
    if (!g_slots) return false;
    int i = handle & 0xFFFF;
    if (i >= XHANDLE_SLOTS) return false;
    uint32_t serial = ((uint32_t)handle) >> 16;
    if (!g_slots[i].obj || g_slots[i].serial != serial) return false;
    *idx = i;
    return true;
}

} // namespace

std::atomic<int64_t> g_timerIdCounter{1};

CLock* TableLock() { return &TheTableLock(); }

CMSGObject* LookupLocked(int handle) {
    int i;
    if (!SlotLive(handle, &i)) return nullptr;
    return static_cast<CMSGObject*>(g_slots[i].obj);
}

int AllocHandle(CRun* obj) {
    XAutoLock g(TheTableLock());
    if (!g_slots) return -1;
    for (int n = 0; n < XHANDLE_SLOTS; n++) {
        int i = (g_hint + n) % XHANDLE_SLOTS;
        if (!g_slots[i].obj) {
            uint16_t s = (uint16_t)(g_slots[i].serial + 1);
            if (s == 0 || s > kSerialMax) s = 1;
            g_slots[i].serial = s;
            g_slots[i].obj = obj;
            g_hint = (i + 1) % XHANDLE_SLOTS;
            return (int)(((uint32_t)s << 16) | (uint32_t)i);
        }
    }
    g_hint = (g_hint + 1) % XHANDLE_SLOTS;
    return -1;
}

static void UnlinkLocked(int i) {
    g_slots[i].obj = nullptr;
    g_slots[i].serial = (uint16_t)((g_slots[i].serial + 1) & kSerialMax);
}

int FreeHandle(int handle) {
    XAutoLock g(TheTableLock());
    int i;
    if (!SlotLive(handle, &i)) return -1;
    UnlinkLocked(i);
    return 0;
}

bool IsValidHandle(int handle) {
    if (!g_inited.load()) return false;
    XAutoLock g(TheTableLock());
    int i;
    return SlotLive(handle, &i);
}

int PostMsg(int handle, XMSG* msg) {
    if (!msg) return -1;
    CMSGObject* o;
    {
        // The table lock only finds the object and pins it: posters to different objects
        // must not queue behind each other's object locks. Destruction waits for the pin.
        XAutoLock g(TheTableLock());
        o = LookupLocked(handle);
        if (o) {
            o->Pin();
            g_postsInFlight.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (!o) {
        msg->Release();
        return -1;
    }
    int r;
    {
        // The unit joins the run queue when this scope ends: after the object's lock, and
        // while the pin still keeps the object and the post still counts as in flight.
        CRunDriver::DeferWakeups defer;
        r = o->PostMsg(msg);
    }
    o->Unpin(); // from here on o may be deleted
    g_postsInFlight.fetch_sub(1, std::memory_order_release);
    if (r != 0) msg->Release();
    return r;
}

int PostNew(int handle, int id, int param1, int param2, int param3, const char* str,
            IReferable* pObject, int seq, int hUser, int sender, void* pData) {
    auto m = MakeRef<XMSG>(id, param1, param2, param3, pData, str, pObject, seq, hUser);
    m->sender = sender;
    return PostMsg(handle, std::move(m));
}

int DestroyObject(int handle, int arg) {
    if (!g_inited.load()) return 0;
    CMSGObject* o;
    {
        XAutoLock g(TheTableLock());
        int i;
        if (!SlotLive(handle, &i)) return EOBJ_ERR_DEAD_DESTROY;
        o = static_cast<CMSGObject*>(g_slots[i].obj);
        UnlinkLocked(i);
    }
    // Unlinked: no new post finds it; one that found it before finishes first.
    o->WaitUnpinned();
    o->ClearMsgs();
    o->Stop();
    o->OnDestroy(arg);
    delete o;
    return 0;
}

int DestroyObjectAsyn(int handle) {
    if (!g_inited.load()) return -1;
    {
        XAutoLock g(TheTableLock());
        CMSGObject* o = LookupLocked(handle);
        if (!o) return 0;
        o->ClearMsgs();
    }
    PostNew(g_manager.load(), EOBJ_MSG_DESTROY_ASYN, 0, 0, 0, nullptr, nullptr, 0, 0, handle);
    return 0;
}

void DestroyAllObjects() {
    for (int i = 0; i < XHANDLE_SLOTS; i++) {
        CRun* obj = nullptr;
        {
            XAutoLock g(TheTableLock());
            if (!g_slots || !g_slots[i].obj) continue;
            obj = g_slots[i].obj;
            UnlinkLocked(i);
        }
        static_cast<CMSGObject*>(obj)->WaitUnpinned(); // before its own destructors run
        delete obj;
    }
}

int GetIntAttr(int handle, int attr) {
    return CallByHandle(handle, EOBJ_ERR_DEAD_ATTR, [&](CMSGObject* o) { return o->GetIntAttr(attr); });
}
int SetIntAttr(int handle, int attr, int value) {
    return CallByHandle(handle, EOBJ_ERR_DEAD_ATTR, [&](CMSGObject* o) { return o->SetIntAttr(attr, value); });
}
int SetStrAttr(int handle, int attr, const char* value) {
    return CallByHandle(handle, EOBJ_ERR_DEAD_ATTR, [&](CMSGObject* o) { return o->SetStrAttr(attr, value); });
}
int GetStrAttr(int handle, int attr, SZString& out) {
    return CallByHandle(handle, EOBJ_ERR_DEAD_ATTR, [&](CMSGObject* o) {
        out = o->GetStrAttr(attr);
        return 0;
    });
}
int SetParent(int handle, int hParent) {
    return CallByHandle(handle, EOBJ_ERR_DEAD_ATTR, [&](CMSGObject* o) { return o->SetParent(hParent); });
}
int GetAttr(int handle, int attr, void* out) {
    return CallByHandle(handle, EOBJ_ERR_DEAD_ATTR, [&](CMSGObject* o) { return o->GetAttr(attr, out); });
}
int SetAttr(int handle, int attr, void* value) {
    return CallByHandle(handle, EOBJ_ERR_DEAD_ATTR, [&](CMSGObject* o) { return o->SetAttr(attr, value); });
}
int GetObjectInfo(int handle, char* buf, int size) {
    return CallByHandle(handle, 0, [&](CMSGObject* o) { return o->GetObjectInfo(buf, size); });
}
int GetObjectInfoStr(int handle, SZString& out) {
    return CallByHandle(handle, 0, [&](CMSGObject* o) { return o->GetObjectInfoStr(out); });
}

int RegisterToManager(int handle) {
    return PostNew(g_manager.load(), EOBJ_MSG_ADD_CHILD, 0, 0, 0, nullptr, nullptr, 0, 0, handle);
}

void AddChildObject(CMSGObject* obj, int hChild) {
    if (obj) obj->AddChild(hChild, 0, 0);
}

bool TryEnterBusy() {
    std::lock_guard<std::mutex> g(g_busyLock);
    if (g_busy >= 2) return false;
    g_busy++;
    return true;
}

void LeaveBusy() {
    std::lock_guard<std::mutex> g(g_busyLock);
    if (g_busy > 0) g_busy--;
}

void SetAppMsgReceiver(int handle) { g_appReceiver = handle; }
int GetAppMsgReceiver() { return g_appReceiver; }

void SetUIResultHook(UIResultHook hook) { g_uiHook = hook; }
void SendToUI(int hUser, XMSG* msg) {
    UIResultHook h = g_uiHook.load();
    if (h && msg) h(hUser, msg);
}

// Only the test driver reads the count; workers skip the shared counter.
std::atomic<bool> g_countHandled{false};
uint64_t HandledCount() { return g_handled.load(std::memory_order_relaxed); }
void NoteHandled() {
    if (g_countHandled.load(std::memory_order_relaxed)) g_handled.fetch_add(1, std::memory_order_relaxed);
}

CRunDriver* GetRunDriver() { return g_driver.load(); }
int GetManagerHandle() { return g_manager.load(); }
bool IsInited() { return g_inited.load(); }

int InitMsgObjects(int threads) {
    {
        XAutoLock g(TheTableLock());
        g_timerIdCounter = 1;
        g_slots = new SSlot[XHANDLE_SLOTS]();
        g_hint = 0;
    }
    g_countHandled = threads == 0;
    g_driver = new CRunDriver(threads);
    CXManager* mgr = new CXManager(g_driver.load());
    g_manager = mgr->GetHandle();
    return 0;
}

void UnInitMsgObjects() {
    DestroyAllObjects();
    g_manager = -1;
    // A post that found an object before it was unlinked may still be scheduling it.
    while (g_postsInFlight.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    delete g_driver.exchange(nullptr);
    XAutoLock g(TheTableLock());
    delete[] g_slots;
    g_slots = nullptr;
}

void WaitDestroyThreads();

namespace {
// With an allocator arena per thread, a stream's decoder starts on whichever decode worker is
// free, in an arena whose memory that thread has never used: opening it and decoding the
// first key frame faults in megabytes of fresh pages (measured: 15-20 ms to the first picture
// of a 720p live view instead of 5). One arena keeps the memory one stream frees warm for the
// next. It is one and not two for a client that runs for days: with two, a thread moves to the
// other arena whenever it finds its own locked, so what the client keeps (device lists, caches,
// links) ends up strewn over both in a different way after every burst of work, and the
// resident size at rest wandered by one to two megabytes from one hour to the next with the
// bytes in use flat; with one it stays within 0.2 MB. Per-thread caches take most small
// requests without the lock: message throughput, decoding and first pictures measured the
// same with one as with two. A setting in the environment wins.
void LimitMallocArenas() {
#if defined(__GLIBC__)
    if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 1);
#endif
}
} // namespace

int XBasicInit(int threads) {
    std::printf("XBasic Version Time[%s %s]\n", __DATE__, __TIME__);
    std::lock_guard<std::mutex> g(g_initLock);
    if (g_inited.load()) return 0;
    std::signal(SIGPIPE, SIG_IGN);
    LimitMallocArenas();
    CreateTimerThread();
    InitMsgObjects(threads);
    // With workers the link sockets get a thread blocking in epoll; a test runtime without
    // workers has the test driver look at them.
    CreateSocketWatcher(threads > 0);
    SKT_Init();
    g_inited = true;
    return 0;
}

void XBasicUnInit() {
    std::lock_guard<std::mutex> g(g_initLock);
    if (!g_inited.load()) return;
    SKT_UnInit();
    // Everything that posts by handle from a thread of its own stops before the table goes.
    DeleteSocketWatcher();
    if (CRunDriver* d = g_driver.load()) d->StopThreads();
    if (auto t = GetTimer()) t->StopThread();
    WaitDestroyThreads();
    UnInitMsgObjects();
    DeleteTimer();
    g_inited = false;
}

} // namespace XBASIC
