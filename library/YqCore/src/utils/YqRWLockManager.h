#pragma once

#include "YqCoreExport.h"

#include <pthread.h>

// Scope guard over a POSIX read-write lock that belongs to someone else.
// Mode 0 takes the lock for reading, mode 1 for writing, any other mode takes
// nothing. The destructor releases only what the constructor really took.
class YQCORE_API YqRWLockManager {
public:
    enum Mode { READ = 0, WRITE = 1 };

    YqRWLockManager(pthread_rwlock_t *lock, int mode);
    virtual ~YqRWLockManager();
    YqRWLockManager(const YqRWLockManager &) = delete;
    YqRWLockManager &operator=(const YqRWLockManager &) = delete;

    // True while this guard holds the lock.
    bool Locked() const { return m_pLock != nullptr; }

    // Initialises a lock with default attributes; the POSIX result.
    static int InitYqRWLock(pthread_rwlock_t *lock);
    // Destroys a lock that no guard holds; the POSIX result.
    static int DestroyYqRWLock(pthread_rwlock_t *lock);

private:
    pthread_rwlock_t *m_pLock = nullptr; // null when nothing was taken
};
