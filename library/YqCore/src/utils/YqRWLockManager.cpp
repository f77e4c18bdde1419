#include "YqRWLockManager.h"

#include "YqLogDef.h"

#include <cerrno>
#include <memory>

YqRWLockManager::YqRWLockManager(pthread_rwlock_t *lock, int mode) {
    if (lock == nullptr) {
        return;
    }
    int ret = EINVAL;
    if (mode == READ) {
        ret = pthread_rwlock_rdlock(lock);
    } else if (mode == WRITE) {
        ret = pthread_rwlock_wrlock(lock);
    } else {
        return;
    }
    // A failed take (for example a write lock this thread already holds) must
    // not be "released" later: that would unlock someone else's hold.
    if (ret == 0) {
        m_pLock = lock;
    } else {
        YQ_LOG_ERROR("读写锁加锁失败(mode:%d, ret:%d)", mode, ret);
    }
}

YqRWLockManager::~YqRWLockManager() {
    if (m_pLock != nullptr) {
        pthread_rwlock_unlock(m_pLock);
    }
}

int YqRWLockManager::InitYqRWLock(pthread_rwlock_t *&lock) {
    YQ_LOG_INFO("初始化读写锁...");
    if (lock != nullptr) {
        return EBUSY;
    }
    // Readers here are the business queues, four of them with overlapping
    // tasks: with glibc's default reader preference a writer could wait for
    // ever. No reader takes this lock twice, so writer preference is safe.
    pthread_rwlockattr_t attr;
    int ret = pthread_rwlockattr_init(&attr);
    if (ret != 0) {
        return ret;
    }
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    auto created = std::make_unique<pthread_rwlock_t>();
    ret = pthread_rwlock_init(created.get(), &attr);
    pthread_rwlockattr_destroy(&attr);
    if (ret == 0) {
        lock = created.release(); // owned by the caller until DestroyYqRWLock
    }
    return ret;
}

int YqRWLockManager::DestroyYqRWLock(pthread_rwlock_t *&lock) {
    YQ_LOG_INFO("销毁读写锁...");
    if (lock == nullptr) {
        return EINVAL;
    }
    const int ret = pthread_rwlock_destroy(lock);
    if (ret == 0) {
        delete lock;
        lock = nullptr;
    }
    return ret;
}

int YqRWLockManager::InitYqRWLock(pthread_rwlock_t *&&lock) {
    YQ_LOG_INFO("初始化读写锁...");
    if (lock == nullptr) {
        return EINVAL;
    }
    return pthread_rwlock_init(lock, nullptr);
}

int YqRWLockManager::DestroyYqRWLock(pthread_rwlock_t *&&lock) {
    YQ_LOG_INFO("销毁读写锁...");
    if (lock == nullptr) {
        return EINVAL;
    }
    return pthread_rwlock_destroy(lock);
}
