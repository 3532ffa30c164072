/*
 * Holders that own what they are given and free it in their destructors: bytes, copied texts and
 * counted references. The two reference holders add a reference to each non-null object and
 * release it at the end.
 */
#include "base/XValues.h"
#include <cstring>
#include "base/XMSG.h"

XData::XData(const void* d, int n, int copy) : data(nullptr), len(n < 0 ? 0 : n) {
    if (copy) {
        data = new unsigned char[(size_t)len + 1];
        if (d && len > 0) std::memcpy(data, d, (size_t)len);
        data[len] = 0;
    } else {
        // Without copy the buffer is taken over, not borrowed: the destructor runs delete[] on it,
        // so it must come from new unsigned char[].
        data = (unsigned char*)d;
    }
}

XData::~XData() {
    delete[] data;
    data = nullptr;
    len = 0;
}

XString::XString(const char* s0, const char* s1, const char* s2, const char* s3, const char* s4,
                 const char* s5, const char* s6, const char* s7)
    : texts(nullptr), count(0) {
    const char* a[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    while (count < 8 && a[count]) count++;
    // The first null ends the list: ("a", nullptr, "b") keeps one text.
    texts = new char*[count > 0 ? count : 1];
    for (int i = 0; i < count; i++) texts[i] = XBASIC::NewStrCopy(a[i]);
}

XString::~XString() {
    for (int i = 0; i < count; i++) delete[] texts[i];
    delete[] texts;
}

const char* XString::Get(int i) const { return (i >= 0 && i < count) ? texts[i] : ""; }

XRefObjS::XRefObjS(IReferable* a, IReferable* b, IReferable* c, IReferable* d) : count(0) {
    IReferable* in[4] = {a, b, c, d};
    for (int i = 0; i < 4; i++) {
        objs[i] = in[i];
        if (in[i]) {
            in[i]->AddRef();
            count++;
        }
    }
}

XRefObjS::~XRefObjS() {
    for (auto& o : objs)
        if (o) {
            o->Release();
            o = nullptr;
        }
}

// Takes over the array itself as well, so it must come from new[]; null entries are allowed.
XRefObjArray::XRefObjArray(IReferable** a, int n) : objs(a), count(n < 0 ? 0 : n) {
    for (int i = 0; objs && i < count; i++)
        if (objs[i]) objs[i]->AddRef();
}

XRefObjArray::~XRefObjArray() {
    for (int i = 0; objs && i < count; i++)
        if (objs[i]) {
            objs[i]->Release();
            objs[i] = nullptr;
        }
    delete[] objs;
}
