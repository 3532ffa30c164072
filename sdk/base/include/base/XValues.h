#pragma once
#include "base/IReferable.h"

// Ref-counted byte buffer, copied or adopted (adopted buffers come from new[]).
class XData : public IReferable {
public:
    XData(const void* data, int len, int copy = 1);
    ~XData() override;
    unsigned char* data;
    int len;
};

// Up to eight owned texts; the leading non-null arguments are kept.
class XString : public IReferable {
public:
    XString(const char* s0 = nullptr, const char* s1 = nullptr, const char* s2 = nullptr,
            const char* s3 = nullptr, const char* s4 = nullptr, const char* s5 = nullptr,
            const char* s6 = nullptr, const char* s7 = nullptr);
    ~XString() override;
    // The i-th text, or "" when i is out of range.
    const char* Get(int i) const;
    char** texts;
    int count;
};

// Up to four references; every non-null one is counted wherever it stands.
class XRefObjS : public IReferable {
public:
    XRefObjS(IReferable* a = nullptr, IReferable* b = nullptr, IReferable* c = nullptr,
             IReferable* d = nullptr);
    ~XRefObjS() override;
    IReferable* objs[4];
    int count;
};

// An adopted new[] array of references.
class XRefObjArray : public IReferable {
public:
    XRefObjArray(IReferable** objs, int count);
    ~XRefObjArray() override;
    IReferable** objs;
    int count;
};
