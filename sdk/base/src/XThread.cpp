#include "base/XThread.h"

#include <system_error>

#include "base/XWorkers.h"

namespace XBASIC {

bool XThread::CreateThread(XThreadEntry entry, void* arg, int detach) {
    m_tid = 0;
    if (detach) {
        // A thread its starter forgets (a look-up, a connect, a search, a hand-over) is still
        // the library's: it runs as a request thread, so the shut-down waits for it and no
        // such thread outlives TESK_UnInit.
        try {
            StartWorker([entry, arg] { entry(arg); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    pthread_t t;
    if (pthread_create(&t, nullptr, entry, arg) != 0) return false;
    m_tid = t;
    return true;
}

int XThread::Join() {
    if (!m_tid) return 0;
    int r = pthread_join(m_tid, nullptr);
    m_tid = 0;
    return r;
}

} // namespace XBASIC
