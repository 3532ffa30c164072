#pragma once
#include <atomic>
#include <cstdint>

// Base of every ref-counted value. The count lives in its own allocation beside the
// object; a new value starts at 0 and whoever keeps a pointer adds a reference.
class IReferable {
public:
    IReferable();
    virtual ~IReferable();
    IReferable(const IReferable&) = delete;
    IReferable& operator=(const IReferable&) = delete;

    int64_t AddRef();
    // Deletes at zero; a release below zero only prints a warning (unbalanced release).
    int64_t Release();
    int64_t RefCount() const;

private:
    std::atomic<int64_t>* m_pRef;
};

// Holds one reference for the lifetime of a scope.
template <class T>
class XAutoRef {
public:
    explicit XAutoRef(T* p = nullptr) : m_p(p) { if (m_p) m_p->AddRef(); }
    ~XAutoRef() { if (m_p) m_p->Release(); }
    XAutoRef(const XAutoRef&) = delete;
    XAutoRef& operator=(const XAutoRef&) = delete;
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
private:
    T* m_p;
};
