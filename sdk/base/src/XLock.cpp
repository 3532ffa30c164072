/*
 * Wraps a pthread mutex, made recursive whatever the constructor's argument, so a thread may lock
 * it again and must unlock it equally often.
 */
#include "base/XLock.h"

namespace XBASIC {

CLock::CLock(bool) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &a);
    pthread_mutexattr_destroy(&a);
}

CLock::~CLock() { pthread_mutex_destroy(&m_mutex); }
int CLock::Lock() { return pthread_mutex_lock(&m_mutex); }
int CLock::Unlock() { return pthread_mutex_unlock(&m_mutex); }
bool CLock::TryLock() { return pthread_mutex_trylock(&m_mutex) == 0; }

} // namespace XBASIC
