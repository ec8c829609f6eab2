/*
 * Wraps a recursive pthread mutex and a scope guard for it. Construction can fail without an
 * exception, so m_valid records whether the handle exists, and lock and unlock then report EINVAL
 * instead of touching it. The guard keeps its pointer only while it has a lock to release.
 */
#include "Mutex.h"

#include <cerrno>

#include "SDKLog.h"

namespace quorsdk {

Mutex::Mutex() : m_valid(false)
{
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return;
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
        pthread_mutex_init(&m_handle, &attr) == 0) {
        m_valid = true;
    }
    // The attributes are needed only during initialisation; destroying them does not affect the
    // mutex.
    pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex()
{
    // Destroying a handle that was never initialised, or is still locked, is undefined.
    if (m_valid) pthread_mutex_destroy(&m_handle);
}

unsigned Mutex::lock()
{
    int result = m_valid ? pthread_mutex_lock(&m_handle) : EINVAL;
    if (result != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to lock the mutex: %u\r", kLogError,
               static_cast<unsigned>(result));
    }
    return static_cast<unsigned>(result);
}

unsigned Mutex::unlock()
{
    int result = m_valid ? pthread_mutex_unlock(&m_handle) : EINVAL;
    if (result != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to unlock the mutex: %u\r", kLogError,
               static_cast<unsigned>(result));
        return static_cast<unsigned>(result);
    }
    return 1;
}

ScopedMutexLock::ScopedMutexLock(Mutex *mutex) : m_mutex(mutex)
{
    // A lock that failed is not released later.
    if (m_mutex && m_mutex->lock() != 0) m_mutex = nullptr;
}

ScopedMutexLock::~ScopedMutexLock()
{
    if (m_mutex) m_mutex->unlock();
}

void ScopedMutexLock::unlock()
{
    if (m_mutex) {
        m_mutex->unlock();
        m_mutex = nullptr;
    }
}

}  // namespace quorsdk
