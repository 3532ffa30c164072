#pragma once
#include <cstdint>
#include "base/IReferable.h"
#include "base/XValues.h"

// The calling pattern every TESK_ entry point follows (any source file of the C API uses
// these): resolve the target handle, pack the arguments, post at the back of the target's
// queue with sender -1, never wait for the answer.
namespace TeskApi {

// Posts a new message: 0 when posted; -1 when the target is dead or 0 (the message and its
// object are released); the target's non-zero refusal otherwise.
int Post(int target, int id, int hUser, int seq, int param1 = 0, int param2 = 0, int param3 = 0,
         const char* str = nullptr, IReferable* obj = nullptr, void* pData = nullptr);

// Request block: head integers in machine order, then the data bytes (copied, and the copy is
// NUL-terminated like every XData copy).
XData* MakeBlock(const int32_t* head, int headCount, const void* data, int length);

// A null text packed into a list becomes "" so it does not end the list and lose the texts
// after it.
inline const char* Text(const char* s) { return s ? s : ""; }
XString* Texts2(const char* a, const char* b);
XString* Texts3(const char* a, const char* b, const char* c);
XString* Texts4(const char* a, const char* b, const char* c, const char* d);
XString* Texts5(const char* a, const char* b, const char* c, const char* d, const char* e);

// Targets reached through the device manager; 0 (never a live handle) when there is none.
int ManagerHandle();
int AccountHandle();
// The session of a device id (made on first use); 0 for a null id or without a manager.
int DeviceHandle(const char* devId);

// Whether TESK_Init has run (and TESK_UnInit not since).
bool Inited();

} // namespace TeskApi
