/*
 * Turns caller arguments into messages and finds the handles they go to. An entry point resolves a
 * target through CDataCenter, packs its arguments with MakeBlock or the Texts helpers, and gives
 * the packed object to Post, which hands it on or releases it. A missing data center yields handle
 * 0, which Post refuses, so packing may come before any check of the target.
 */
#include "TeskApiCore.h"
#include <cstring>
#include <vector>
#include "base/XBasic.h"
#include "device/CDataCenter.h"

namespace TeskApi {

int Post(int target, int id, int hUser, int seq, int param1, int param2, int param3, const char* str,
         IReferable* obj, void* pData) {
    if (target == 0 || target == -1) {
        XAutoRef<IReferable> drop(obj); // nothing to post to: the packed object still has to go
        return -1;
    }
    return XBASIC::PostNew(target, id, param1, param2, param3, str, obj, seq, hUser, -1, pData);
}

// Null data or a negative length leaves just the head. Four integers and 10 data bytes make 26
// bytes, with the data at offset 16.
XData* MakeBlock(const int32_t* head, int headCount, const void* data, int length) {
    if (length < 0 || !data) length = 0;
    const size_t headBytes = (size_t)headCount * sizeof(int32_t);
    std::vector<unsigned char> bytes(headBytes + (size_t)length);
    if (headBytes) std::memcpy(bytes.data(), head, headBytes);
    if (length) std::memcpy(bytes.data() + headBytes, data, (size_t)length);
    return new XData(bytes.data(), (int)bytes.size(), 1);
}

XString* Texts2(const char* a, const char* b) { return new XString(Text(a), Text(b)); }
XString* Texts3(const char* a, const char* b, const char* c) { return new XString(Text(a), Text(b), Text(c)); }
XString* Texts4(const char* a, const char* b, const char* c, const char* d) {
    return new XString(Text(a), Text(b), Text(c), Text(d));
}
XString* Texts5(const char* a, const char* b, const char* c, const char* d, const char* e) {
    return new XString(Text(a), Text(b), Text(c), Text(d), Text(e));
}

int ManagerHandle() {
    const int h = CDataCenter::Handle();
    // Negative handles become 0, so callers can test for a missing manager with !h.
    return h > 0 ? h : 0;
}

int AccountHandle() {
    CDataCenter* dc = CDataCenter::Instance();
    return dc ? dc->AccountHandle() : 0;
}

int DeviceHandle(const char* devId) {
    CDataCenter* dc = CDataCenter::Instance();
    if (!dc || !devId) return 0;
    return dc->GetDevice(devId);
}

} // namespace TeskApi
