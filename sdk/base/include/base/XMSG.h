#pragma once
#include "base/IReferable.h"

// The message every SDK object posts to every other. Holds one reference on pObject;
// pData is borrowed; str is owned and never null.
class XMSG : public IReferable {
public:
    XMSG(int id, int param1, int param2, int param3, void* pData, const char* str,
         IReferable* pObject, int seq, int hUser);
    XMSG(int id, int param1 = 0, const char* str = nullptr, int seq = 0, int hUser = 0);
    ~XMSG() override;

    // Replaces the owned text (null becomes an empty text).
    void SetStr(const char* s);

    IReferable* pObject;
    int sender;
    int hUser;
    int id;
    int param1;
    int param2;
    int param3;
    int seq;
    void* pData;
    char* str;
};

namespace XBASIC {
// Copies a C text into a new[] buffer; null gives "".
char* NewStrCopy(const char* s);

// Puts obj (new or already held, null allowed) in place of msg's object: the message takes a
// reference on obj before it drops the one it held on the old object, which may be obj itself.
inline void SetMsgObject(XMSG* msg, IReferable* obj) {
    auto old = XAutoRef<IReferable>::Adopt(msg->pObject);
    msg->pObject = XAutoRef<IReferable>(obj).Detach();
}
}
