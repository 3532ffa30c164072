#pragma once
#include <atomic>
#include <cstdint>

// Base of every ref-counted value. A new value starts at 0 and whoever keeps a pointer adds
// a reference. The counter is reached through a pointer but lives inside the value: values
// are made per message, and a second allocation for each cost more than the message did.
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
    std::atomic<int64_t> m_count{0};
};

// Owns one reference: taken when made from a pointer (or adopted with Adopt), released when
// the holder ends or is reset. Moves hand the reference on; Detach gives it to a callee that
// takes over one reference (posting a message by handle does).
template <class T>
class XAutoRef {
public:
    XAutoRef() : m_p(nullptr) {}
    explicit XAutoRef(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
    ~XAutoRef() { if (m_p) m_p->Release(); }
    XAutoRef(const XAutoRef& o) : m_p(o.m_p) { if (m_p) m_p->AddRef(); }
    XAutoRef(XAutoRef&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    XAutoRef& operator=(XAutoRef o) noexcept {
        T* t = m_p;
        m_p = o.m_p;
        o.m_p = t;
        return *this;
    }
    // Takes over a reference the caller already holds.
    static XAutoRef Adopt(T* p) {
        XAutoRef r;
        r.m_p = p;
        return r;
    }
    // Hands the reference out; the holder is empty afterwards.
    T* Detach() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    void Reset(T* p = nullptr) { *this = XAutoRef(p); }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
private:
    T* m_p;
};

// A new value with its first reference owned by the holder.
template <class T, class... A>
XAutoRef<T> MakeRef(A&&... args) {
    return XAutoRef<T>(new T(static_cast<A&&>(args)...));
}
