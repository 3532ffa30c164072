/*
 * Gives a message its own copy of its text and a counted reference to its attached object, both
 * let go in the destructor. Empty or null text points at a shared static byte, which the free
 * helper recognises by address and leaves alone.
 */
#include "base/XMSG.h"
#include <cstring>

namespace XBASIC {
char* NewStrCopy(const char* s) {
    size_t n = s ? std::strlen(s) : 0;
    char* p = new char[n + 1];
    if (s && n) std::memcpy(p, s, n);
    p[n] = 0;
    return p;
}
} // namespace XBASIC

namespace {
// Most messages carry no text: they share this one instead of a one-byte allocation each.
char g_noText[1] = {0};
char* MsgText(const char* s) { return s && *s ? XBASIC::NewStrCopy(s) : g_noText; }
void FreeMsgText(char* s) {
    if (s != g_noText) delete[] s;
}
} // namespace

XMSG::XMSG(int id_, int p1, int p2, int p3, void* data, const char* s, IReferable* obj, int seq_,
           int user)
    : pObject(obj), sender(-1), hUser(user), id(id_), param1(p1), param2(p2), param3(p3),
      seq(seq_), pData(data), str(MsgText(s)) {
    if (pObject) pObject->AddRef();
}

XMSG::XMSG(int id_, int p1, const char* s, int seq_, int user)
    : pObject(nullptr), sender(-1), hUser(user), id(id_), param1(p1), param2(0), param3(0),
      seq(seq_), pData(nullptr), str(MsgText(s)) {}

XMSG::~XMSG() {
    FreeMsgText(str);
    str = nullptr;
    if (pObject) {
        pObject->Release();
        pObject = nullptr;
    }
}

void XMSG::SetStr(const char* s) {
    // The new copy is made before the old text is freed, so s may point into the message's own
    // str.
    char* old = str;
    str = MsgText(s);
    FreeMsgText(old);
}
