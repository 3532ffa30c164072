#pragma once
#include <pthread.h>

namespace XBASIC {

// Recursive POSIX mutex; the constructor's flag is kept for callers but every lock is recursive.
class CLock {
public:
    explicit CLock(bool recursive = true);
    virtual ~CLock();
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;
    int Lock();
    int Unlock();
    bool TryLock();
    pthread_mutex_t* Native() { return &m_mutex; }
private:
    pthread_mutex_t m_mutex;
};

// Holds a CLock for one scope.
class XAutoLock {
public:
    explicit XAutoLock(CLock& l) : m_l(l) { m_l.Lock(); }
    ~XAutoLock() { m_l.Unlock(); }
    XAutoLock(const XAutoLock&) = delete;
    XAutoLock& operator=(const XAutoLock&) = delete;
private:
    CLock& m_l;
};

} // namespace XBASIC
