#pragma once
#include <cstdint>
#include "base/CMSGObject.h"
#include "base/CRunDriver.h"
#include "base/SZString.h"
#include "base/XMSG.h"

namespace XBASIC {

constexpr int XHANDLE_SLOTS = 4096;
constexpr int EOBJ_ERR_DEAD_DESTROY = -99999;

// Runtime start and stop. threads 0 builds a run driver without workers that the test
// driver pumps on the calling thread (see XTestDriver.h).
int XBasicInit(int threads);
void XBasicUnInit();
bool IsInited();
int InitMsgObjects(int threads);
void UnInitMsgObjects();

CRunDriver* GetRunDriver();
int GetManagerHandle();

int AllocHandle(CRun* obj);
int FreeHandle(int handle);
bool IsValidHandle(int handle);

int PostMsg(int handle, XMSG* msg);
// The same for a message held by a scoped reference, whose reference the post takes over.
inline int PostMsg(int handle, XAutoRef<XMSG> msg) { return PostMsg(handle, msg.Detach()); }
// Builds, references and posts a message; on failure the message is released.
int PostNew(int handle, int id, int param1 = 0, int param2 = 0, int param3 = 0,
            const char* str = nullptr, IReferable* pObject = nullptr, int seq = 0,
            int hUser = 0, int sender = -1, void* pData = nullptr);
int DestroyObject(int handle, int arg = 0);
int DestroyObjectAsyn(int handle);
void DestroyAllObjects();

int GetIntAttr(int handle, int attr);
int SetIntAttr(int handle, int attr, int value);
int SetStrAttr(int handle, int attr, const char* value);
// Reads a string attribute into out; -1239510 for a dead handle.
int GetStrAttr(int handle, int attr, SZString& out);
int SetParent(int handle, int hParent);
int GetAttr(int handle, int attr, void* out);
int SetAttr(int handle, int attr, void* value);
int GetObjectInfo(int handle, char* buf, int size);
int GetObjectInfoStr(int handle, SZString& out);
int RegisterToManager(int handle);
void AddChildObject(CMSGObject* obj, int hChild);

bool TryEnterBusy();
void LeaveBusy();
void SetAppMsgReceiver(int handle);
int GetAppMsgReceiver();

// Runs fn(obj) with the table lock held while the handle is live; returns fn's result,
// or deadResult. fn must not wait for another thread that needs the table lock.
template <class F>
int CallByHandle(int handle, int deadResult, F&& fn);

// The table lock, for callers that look objects up by handle.
CLock* TableLock();
// The object of a live handle; only valid while the table lock is held.
CMSGObject* LookupLocked(int handle);

// Requests taken out of a queue with an answer go to the UI result bridge, which
// installs itself here; without one they are only released.
typedef void (*UIResultHook)(int hUser, XMSG* msg);
void SetUIResultHook(UIResultHook hook);
void SendToUI(int hUser, XMSG* msg);

// Counts handled messages; the test driver uses it to know when all is quiet.
uint64_t HandledCount();
void NoteHandled();

template <class F>
int CallByHandle(int handle, int deadResult, F&& fn) {
    CLock* l = TableLock();
    if (!l) return deadResult;
    XAutoLock g(*l);
    CMSGObject* o = LookupLocked(handle);
    if (!o) return deadResult;
    return fn(o);
}

} // namespace XBASIC
