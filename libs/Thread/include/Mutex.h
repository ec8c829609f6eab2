// The SDK mutex: recursive (its holder may lock it again and must unlock as often),
// waiting without time limit. Failures are logged and otherwise ignored.
#ifndef QUORSDK_MUTEX_H
#define QUORSDK_MUTEX_H

#include <pthread.h>

#include "SDKExport.h"
#include "SDKMemory.h"

namespace quorsdk {

class QUORSDK_API Mutex {
public:
    QUORSDK_DECLARE_ALLOCATION
    Mutex();
    ~Mutex();
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;

    // 0 when acquired, otherwise the wait result (logged).
    unsigned lock();
    // Non-zero on success; the system error code on failure (logged).
    unsigned unlock();

private:
    pthread_mutex_t m_handle;
    bool m_valid;
};

// Locks the given mutex (null: no locking) until unlock() or destruction.
class QUORSDK_API ScopedMutexLock {
public:
    explicit ScopedMutexLock(Mutex *mutex);
    ~ScopedMutexLock();
    ScopedMutexLock(const ScopedMutexLock &) = delete;
    ScopedMutexLock &operator=(const ScopedMutexLock &) = delete;

    // Releases the mutex early (when one is held) and forgets it.
    void unlock();

private:
    Mutex *m_mutex;
};

}  // namespace quorsdk

#endif
