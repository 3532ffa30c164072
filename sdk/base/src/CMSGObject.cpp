/*
 * Gives a run unit a message queue, a handle, attributes and a list of children. A post adds to
 * m_queue and schedules the unit; a worker's OnRun then passes the messages to OnMsg, and
 * AfterTurn requeues or parks the unit. Parents and children know each other by handle only, and
 * the parent's list changes through messages. m_lock guards the queue and its schedule state,
 * m_attrLock the attributes, children, infos and events.
 */
#include "base/CMSGObject.h"
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>
#include "base/CRunDriver.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XClock.h"

namespace XBASIC {

CMSGObject::CMSGObject(int hParent, CRunDriver* driver, int type, int id)
    : CRun(driver), m_parent(-1), m_handle(-1), m_lastActivity(0), m_type(type), m_id(id) {
    m_handle = AllocHandle(this);
    SetParent(hParent);
}

CMSGObject::CMSGObject(CRunDriver* driver, int type, int id)
    : CRun(driver), m_parent(-1), m_handle(-1), m_lastActivity(0), m_type(type), m_id(id) {
    m_handle = AllocHandle(this);
}

// The order matters: the handle goes first, then posts that still pin the object are waited for,
// and only then is the unit stopped and its queue emptied. A post landing after Stop would
// schedule a dying object again.
CMSGObject::~CMSGObject() {
    if (m_parent != -1) {
        auto m = MakeRef<XMSG>(EOBJ_MSG_DEL_CHILD, 0, nullptr, 0, 0);
        m->sender = m_handle;
        XBASIC::PostMsg(m_parent, std::move(m));
    }
    if (m_handle != -1) FreeHandle(m_handle);
    WaitUnpinned();
    CMSGObject::Stop();
    ClearAttrs();
    XAutoLock g(m_attrLock);
    m_infos.clear();
    m_events.clear();
    m_children.clear();
}

bool CMSGObject::Stop() {
    bool r = CRun::Stop();
    ClearMsgs();
    return r;
}

// The queue is swapped out under the lock and its references dropped outside it, so no message is
// destroyed while m_lock is held.
void CMSGObject::ClearMsgs() {
    std::deque<XMSG*> q;
    {
        XAutoLock g(m_lock);
        q.swap(m_queue);
    }
    for (XMSG* m : q) XAutoRef<XMSG>::Adopt(m); // each queued message held one reference
}

void CMSGObject::WaitUnpinned() {
    // A pin lasts one post: a few hundred nanoseconds, unless the poster lost its processor.
    while (m_pins.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

size_t CMSGObject::QueueLength() {
    XAutoLock g(m_lock);
    return m_queue.size();
}

// Hands the queue's reference to the caller, who must adopt it or the message leaks; null when the
// queue is empty.
XMSG* CMSGObject::PopMsg() {
    XAutoLock g(m_lock);
    if (m_queue.empty()) return nullptr;
    XMSG* m = m_queue.front();
    m_queue.pop_front();
    return m;
}

// Returns 0 after handling something, 1 when there was nothing to do, and EOBJ_RUN_EXPIRED when
// nothing came for longer than EOBJ_EXPIRE_MS. The driver then calls OnIdle instead of AfterTurn.
int CMSGObject::OnRun() {
    int handled = 0;
    // The cap keeps one busy object from holding a worker; what is left waits for the next turn,
    // as a result of 0 requeues the unit.
    for (; handled < EOBJ_MAX_TURN_MSGS; handled++) {
        auto m = XAutoRef<XMSG>::Adopt(PopMsg());
        if (!m) break;
        OnMsg(m.Get());
        NoteHandled();
    }
    // Idle expiry is a span of time, not a date: monotonic, so clock steps do not move it.
    uint64_t now = MonoMs();
    if (handled > 0) {
        m_lastActivity = now;
        return 0;
    }
    return (now - m_lastActivity) <= (uint64_t)EOBJ_EXPIRE_MS ? 1 : EOBJ_RUN_EXPIRED;
}

// A post made during the turn found the unit marked queued and pushed nothing. The queue is
// therefore looked at again under m_lock before the mark is cleared; otherwise that message would
// lie until the next post.
void CMSGObject::OnIdle() {
    XAutoLock g(m_lock);
    if (m_scheduled != SCHED_NONE && (!m_queue.empty() || m_wakePending) && m_driver) {
        m_wakePending = false;
        m_scheduled = SCHED_QUEUED;
        m_driver->RequeueRun(this, true);
    } else {
        m_scheduled = SCHED_NONE;
        m_wakePending = false;
    }
}

bool CMSGObject::AfterTurn(int result) {
    XAutoLock g(m_lock);
    // A turn that worked is followed by another even if the queue is empty now: after a single
    // message the first turn returns 0 and requeues, the second finds nothing, returns 1 and
    // parks.
    ParkLocked(result == 0 || !m_queue.empty(), !m_queue.empty());
    return false; // an empty turn parks it; it never polls
}

int CMSGObject::OnMsg(XMSG* msg) { return HandleBaseMsg(msg); }

// An OnMsg override has to pass the child messages on to here, or FindChild and Children go stale.
int CMSGObject::HandleBaseMsg(XMSG* msg) {
    if (msg->id == EOBJ_MSG_ADD_CHILD) {
        AddChild(msg);
    } else if (msg->id == EOBJ_MSG_DEL_CHILD) {
        RemoveChild(msg->sender);
    }
    return 0;
}

// Takes over the caller's reference. Adding and scheduling happen under one lock, so the end of a
// running turn either sees the message or has already parked the unit, which is then pushed
// afresh.
int CMSGObject::PostMsg(XMSG* msg) {
    XAutoLock g(m_lock);
    m_queue.push_back(msg);
    QueueLocked();
    return 0;
}

// Goes ahead of everything waiting, so two such posts in a row are handled in reverse order.
int CMSGObject::PostMsgToHead(XMSG* msg) {
    XAutoLock g(m_lock);
    m_queue.push_front(msg);
    QueueLocked();
    return 0;
}

void CMSGObject::OnDestroy(int) {}

// Takes out the waiting messages that fit all five values, EOBJ_MATCH_ANY fitting everything, and
// returns how many; the others keep their order. A message already popped by a turn is not
// reached.
int CMSGObject::RemoveMsgs(int seq, int answer, int id, int param1, int param2, int param3) {
    auto match = [](int want, int have) { return want == EOBJ_MATCH_ANY || want == have; };
    std::vector<XMSG*> removed;
    {
        XAutoLock g(m_lock);
        std::deque<XMSG*> keep;
        for (XMSG* m : m_queue) {
            if (match(seq, m->seq) && match(id, m->id) && match(param1, m->param1) &&
                match(param2, m->param2) && match(param3, m->param3))
                removed.push_back(m);
            else
                keep.push_back(m);
        }
        m_queue.swap(keep);
    }
    // Answers go out after m_lock is released, so SendToUI never runs under it.
    for (XMSG* raw : removed) {
        auto m = XAutoRef<XMSG>::Adopt(raw); // the queue's reference
        if (answer) {
            m->param1 = EOBJ_ERR_REMOVED;
            SendToUI(m->hUser, m.Get());
        }
    }
    return (int)removed.size();
}

// Gives the first child that fits, or 0 when there is none.
int CMSGObject::FindChild(int type, int id) {
    XAutoLock g(m_attrLock);
    for (auto& c : m_children)
        if (c.type == type && c.id == id) return c.handle;
    return 0;
}

int CMSGObject::GetIntAttr(int attr) {
    XAutoLock g(m_attrLock);
    auto it = m_intAttrs.find(attr);
    return it == m_intAttrs.end() ? 0 : it->second;
}

SZString CMSGObject::GetStrAttr(int attr) {
    XAutoLock g(m_attrLock);
    auto it = m_strAttrs.find(attr);
    return SZString(it == m_strAttrs.end() ? "" : it->second.c_str());
}

int CMSGObject::GetAttr(int, void*) { return 0; }
int CMSGObject::SetAttr(int, void*) { return 0; }

// The value is stored before the message is queued: readers see it at once, while the object
// reacts in a later turn. StoreIntAttr alone changes it without a message.
int CMSGObject::SetIntAttr(int attr, int value) {
    StoreIntAttr(attr, value);
    auto m = MakeRef<XMSG>(EOBJ_MSG_INT_ATTR_CHANGED, attr, 0, value, nullptr, nullptr, nullptr, 0, 0);
    int r = PostMsg(m.Get());
    if (r == 0) m.Detach(); // the queue owns it now
    return r;
}

int CMSGObject::SetStrAttr(int attr, const char* value) {
    StoreStrAttr(attr, value);
    auto m = MakeRef<XMSG>(EOBJ_MSG_STR_ATTR_CHANGED, attr, value, 0, 0);
    int r = PostMsg(m.Get());
    if (r == 0) m.Detach(); // the queue owns it now
    return r;
}

int CMSGObject::StoreIntAttr(int attr, int value) {
    XAutoLock g(m_attrLock);
    m_intAttrs[attr] = value;
    return 0;
}

int CMSGObject::StoreStrAttr(int attr, const char* value) {
    XAutoLock g(m_attrLock);
    if (!value)
        m_strAttrs.erase(attr);
    else
        m_strAttrs[attr] = value;
    return 0;
}

int CMSGObject::SetParent(int hParent) {
    m_parent = hParent;
    if (hParent != -1) {
        // Type and id travel as param1 and param2, the handle as sender, which is how AddChild
        // reads them.
        auto m = MakeRef<XMSG>(EOBJ_MSG_ADD_CHILD, m_type, m_id, 0, nullptr, nullptr, nullptr, 0, 0);
        m->sender = m_handle;
        XBASIC::PostMsg(hParent, std::move(m));
    }
    return 0;
}

void CMSGObject::ClearAttrs() {
    XAutoLock g(m_attrLock);
    m_intAttrs.clear();
    m_strAttrs.clear();
}

int CMSGObject::PostToParent(int id, int param1, int seq) {
    auto m = MakeRef<XMSG>(id, param1, nullptr, seq, 0);
    m->sender = m_handle;
    return XBASIC::PostMsg(m_parent, std::move(m));
}

// Deleting the object within its own turn would hang, since Stop waits for that turn to end; the
// manager is asked by message instead.
int CMSGObject::DestroyAsyn() {
    return PostNew(GetManagerHandle(), EOBJ_MSG_DESTROY, 0, 0, 0, nullptr, nullptr, 0, 0, m_handle);
}

void CMSGObject::AddChild(XMSG* msg) { AddChild(msg->sender, msg->param1, msg->param2); }

void CMSGObject::AddChild(int handle, int type, int id) {
    XAutoLock g(m_attrLock);
    for (auto& c : m_children)
        if (c.handle == handle) return;
    m_children.push_back({handle, type, id});
}

void CMSGObject::RemoveChild(int handle) {
    XAutoLock g(m_attrLock);
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        if (it->handle == handle) {
            m_children.erase(it);
            return;
        }
}

std::list<SObjChild> CMSGObject::Children() {
    XAutoLock g(m_attrLock);
    return m_children;
}

void CMSGObject::SetInfo(const char* name, const char* text) {
    XAutoLock g(m_attrLock);
    const char* n = name ? name : "";
    for (auto& i : m_infos)
        if (i.first == n) {
            i.second = text ? text : "";
            return;
        }
    m_infos.emplace_back(n, text ? text : "");
}

void CMSGObject::AddInfoLog(const char* title, const char* detail, int code) {
    XAutoLock g(m_attrLock);
    m_events.push_back({NowMs(), title ? title : "", detail ? detail : "", code});
    // Keeps the latest ten events.
    if (m_events.size() > 10) m_events.pop_front();
}

void CMSGObject::ClearInfoLog() {
    XAutoLock g(m_attrLock);
    m_events.clear();
}

// Returns the length of the full text, which may exceed what fits in buf; a null buf only
// measures. Each info or event is cut to 255 characters by the line buffer.
int CMSGObject::GetObjectInfo(char* buf, int size) {
    if (buf && size > 0) buf[0] = 0;
    int total = 0;
    int off = 0;
    char line[256];
    auto append = [&](const char* s) {
        int n = (int)std::strlen(s);
        total += n;
        if (buf && off < size - 1) {
            OS::StrSafeCopy(buf + off, s, size - off);
            off += (int)std::strlen(buf + off);
        }
    };
    std::list<SObjChild> kids;
    {
        XAutoLock g(m_attrLock);
        for (auto& i : m_infos) {
            std::snprintf(line, sizeof line, "%s=%s\r\n", i.first.c_str(), i.second.c_str());
            append(line);
        }
        for (auto& e : m_events) {
            char ts[64];
            OS::ToTimeStrMs(e.time, ts, sizeof ts);
            std::snprintf(line, sizeof line, "--Time:%s--\r\n%s:%d(%s)\r\n", ts, e.detail.c_str(), e.code,
                          e.title.c_str());
            append(line);
        }
        // Children are copied so that m_attrLock is free before other objects are asked for their
        // texts.
        kids = m_children;
    }
    for (auto& c : kids) {
        std::vector<char> sub(4096);
        int n = XBASIC::GetObjectInfo(c.handle, sub.data(), (int)sub.size());
        if (n > 0) {
            append(sub.data());
            // Counts what the child's buffer could not hold: with n 5000 and 4095 characters
            // copied, append adds 4095 and this the other 905.
            total += n - (int)std::strlen(sub.data());
        }
    }
    return total;
}

int CMSGObject::GetObjectInfoStr(SZString& out) {
    std::vector<char> buf(1024, 0);
    int n = GetObjectInfo(buf.data(), (int)buf.size());
    out = buf.data();
    return n;
}

} // namespace XBASIC
