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

    // Owner-pointer form: creates a writer-preferring lock (a waiting writer
    // holds back new readers; no reader may take it twice) into a null
    // pointer (EBUSY when the pointer already holds one, so nothing leaks);
    // the POSIX result, the pointer stays null on failure.
    static int InitYqRWLock(pthread_rwlock_t *&lock);
    // Destroys a lock made by the owner-pointer form, frees it and nulls the
    // pointer. No guard may hold it. The POSIX result.
    static int DestroyYqRWLock(pthread_rwlock_t *&lock);
    // In-place form for a lock that lives inside its owner (InitYqRWLock(&m)).
    static int InitYqRWLock(pthread_rwlock_t *&&lock);
    static int DestroyYqRWLock(pthread_rwlock_t *&&lock);

private:
    pthread_rwlock_t *m_pLock = nullptr; // null when nothing was taken
};
