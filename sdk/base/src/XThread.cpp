#include "base/XThread.h"

namespace XBASIC {

bool XThread::CreateThread(XThreadEntry entry, void* arg, int detach) {
    m_tid = 0;
    pthread_t t;
    if (pthread_create(&t, nullptr, entry, arg) != 0) return false;
    m_tid = t;
    if (detach) pthread_detach(t);
    return true;
}

int XThread::Join() {
    if (!m_tid) return 0;
    int r = pthread_join(m_tid, nullptr);
    m_tid = 0;
    return r;
}

} // namespace XBASIC
