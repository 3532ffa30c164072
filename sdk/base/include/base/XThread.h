#pragma once
#include <pthread.h>

namespace XBASIC {

typedef void* (*XThreadEntry)(void*);

// Holder of one POSIX thread. Destroying the holder neither joins nor detaches. A thread
// started detached is a request thread (XWorkers.h): TESK_UnInit waits for it; it cannot be
// joined through the holder.
class XThread {
public:
    XThread() : m_tid(0) {}
    virtual ~XThread() {}
    bool CreateThread(XThreadEntry entry, void* arg, int detach);
    int Join();
    pthread_t Id() const { return m_tid; }
private:
    pthread_t m_tid;
};

} // namespace XBASIC
