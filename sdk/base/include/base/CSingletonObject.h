#pragma once
#include <mutex>
#include "base/IReferable.h"
#include "base/XLock.h"

// Base of process singletons: a ref-counted value with its own recursive lock.
class CSingletonObject : public IReferable {
public:
    CSingletonObject() {}
    ~CSingletonObject() override {}
    XBASIC::CLock& SingletonLock() { return m_lock; }
private:
    XBASIC::CLock m_lock;
};

// Scoped access to a singleton: holds its lock and one reference while alive.
template <class T>
class XLockObject {
public:
    explicit XLockObject(T* p) : m_p(p) {
        if (m_p) { m_p->SingletonLock().Lock(); m_p->AddRef(); }
    }
    XLockObject(XLockObject&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    XLockObject(const XLockObject&) = delete;
    XLockObject& operator=(const XLockObject&) = delete;
    virtual ~XLockObject() {
        if (m_p) { m_p->SingletonLock().Unlock(); m_p->Release(); }
    }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
private:
    T* m_p;
};

// Process-wide pointer of a singleton T, created exactly once even when two threads
// ask at the same moment. The pointer keeps one reference.
template <class T>
class XSingletonHolder {
public:
    XLockObject<T> Access() {
        T* p;
        {
            // Only creation is guarded here; the singleton's own lock is taken outside it
            // so that nested accessors cannot invert the two locks.
            std::lock_guard<std::mutex> g(m_mutex);
            if (!m_p) { m_p = new T(); m_p->AddRef(); }
            p = m_p;
            p->AddRef();
        }
        XLockObject<T> lo(p);
        p->Release();
        return lo;
    }
    // Drops the process reference; later accesses create a new instance.
    void Reset() {
        T* p;
        { std::lock_guard<std::mutex> g(m_mutex); p = m_p; m_p = nullptr; }
        if (p) p->Release();
    }
    bool Exists() { std::lock_guard<std::mutex> g(m_mutex); return m_p != nullptr; }
private:
    std::mutex m_mutex;
    T* m_p = nullptr;
};

// State-trace registry. It keeps records only while enabled, and nothing enables it: each
// entry point takes the registry for its call and returns 1. A trace names its module, the
// state, the object the state is of and, at its end, a value; ms 0 is now.
class CStateManager : public CSingletonObject {
public:
    static XLockObject<CStateManager> Instance();
    static int BeginState(const char* module, const char* state, const char* object, int ms);
    static int EndState(const char* module, const char* state, const char* value, const char* object, int ms);
    int enabled = 0;
};
