#pragma once
#include <atomic>
#include <deque>
#include <list>
#include <map>
#include <string>
#include "base/CRun.h"
#include "base/SZString.h"
#include "base/XMSG.h"

namespace XBASIC {

// Runtime message ids.
enum {
    EOBJ_MSG_INT_ATTR_CHANGED = 2000,
    EOBJ_MSG_STR_ATTR_CHANGED = 2001,
    EOBJ_MSG_DESTROY = 2002,
    EOBJ_MSG_SET_TIMER = 2003,
    EOBJ_MSG_KILL_TIMER = 2004,
    EOBJ_MSG_DESTROY_ASYN = 2005,
    EOBJ_MSG_ADD_CHILD = 2006,
    EOBJ_MSG_DEL_CHILD = 2007,
};

constexpr int EOBJ_MATCH_ANY = 0x12323347;
constexpr int EOBJ_ERR_DEAD_ATTR = -1239510;
constexpr int EOBJ_ERR_REMOVED = -90000;
constexpr int EOBJ_MAX_TURN_MSGS = 9;
constexpr int EOBJ_EXPIRE_MS = 1000;

struct SObjChild {
    int handle;
    int type;
    int id;
};

struct SObjEvent {
    uint64_t time;
    std::string title;
    std::string detail;
    int code;
};

// Base of every active SDK object: reached by handle, owns a message queue handled on the
// run driver's workers one message at a time, never on two threads at once.
class CMSGObject : public CRun {
public:
    CMSGObject(int hParent, CRunDriver* driver, int type = 0, int id = 0);
    CMSGObject(CRunDriver* driver, int type = 0, int id = 0);
    ~CMSGObject() override;

    bool Stop() override;
    int OnRun() override;
    void OnIdle() override;
    // Queues the object again after a turn that handled messages (so a busy object keeps
    // its place without a push per post) or when messages wait; parks it otherwise.
    bool AfterTurn(int result) override;
    virtual int OnMsg(XMSG* msg);
    virtual int PostMsg(XMSG* msg);
    virtual int PostMsgToHead(XMSG* msg);
    virtual void OnDestroy(int arg);
    virtual int RemoveMsgs(int seq, int answer, int id, int param1, int param2, int param3);
    virtual int FindChild(int type, int id);
    virtual int GetIntAttr(int attr);
    virtual SZString GetStrAttr(int attr);
    virtual int GetAttr(int attr, void* out);
    virtual int SetIntAttr(int attr, int value);
    virtual int SetStrAttr(int attr, const char* value);
    virtual int StoreIntAttr(int attr, int value);
    virtual int StoreStrAttr(int attr, const char* value);
    virtual int SetAttr(int attr, void* value);
    virtual int SetParent(int hParent);
    virtual void ClearAttrs();

    int GetHandle() const { return m_handle; }
    int GetParent() const { return m_parent; }
    int GetType() const { return m_type; }
    int GetId() const { return m_id; }
    int PostToParent(int id, int param1, int seq);
    int DestroyAsyn();
    void ClearMsgs();
    void AddChild(XMSG* msg);
    void AddChild(int handle, int type, int id);
    void RemoveChild(int handle);
    std::list<SObjChild> Children();
    void SetInfo(const char* name, const char* text);
    void AddInfoLog(const char* title, const char* detail, int code);
    int GetObjectInfo(char* buf, int size);
    int GetObjectInfoStr(SZString& out);
    void ClearInfoLog();
    size_t QueueLength();
    // Monotonic ms at the end of the last turn that handled a message.
    uint64_t LastActivity() const { return m_lastActivity; }
    // A poster that found the object by handle pins it (under the table lock) for the time
    // of its post; the object is not destroyed while pinned.
    void Pin() { m_pins.fetch_add(1, std::memory_order_relaxed); }
    void Unpin() { m_pins.fetch_sub(1, std::memory_order_release); }
    // After the handle is freed: waits for posters that found the object before.
    void WaitUnpinned();

protected:
    // Handles the runtime's own ids (children); subclasses pass unknown ids here.
    int HandleBaseMsg(XMSG* msg);
    // Takes the first message under the object lock; null when the queue is empty.
    XMSG* PopMsg();

    int m_parent;
    std::deque<XMSG*> m_queue;
    int m_handle;
    CLock m_attrLock;
    std::map<int, int> m_intAttrs;
    std::map<int, std::string> m_strAttrs;
    uint64_t m_lastActivity;
    std::list<SObjEvent> m_events;
    std::list<std::pair<std::string, std::string>> m_infos;
    std::list<SObjChild> m_children;
    int m_type;
    int m_id;
    std::atomic<int> m_pins{0};
};

} // namespace XBASIC
