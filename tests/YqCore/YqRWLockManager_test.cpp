#include "YqRWLockManager.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>

namespace {

class RWLockFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(YqRWLockManager::InitYqRWLock(&m_lock), 0); }
    void TearDown() override { EXPECT_EQ(YqRWLockManager::DestroyYqRWLock(&m_lock), 0); }

    // Asks from another thread, as another user of the lock would.
    bool OtherThreadCanRead() {
        return std::async(std::launch::async, [this] {
                   if (pthread_rwlock_tryrdlock(&m_lock) != 0) {
                       return false;
                   }
                   pthread_rwlock_unlock(&m_lock);
                   return true;
               })
            .get();
    }
    bool OtherThreadCanWrite() {
        return std::async(std::launch::async, [this] {
                   if (pthread_rwlock_trywrlock(&m_lock) != 0) {
                       return false;
                   }
                   pthread_rwlock_unlock(&m_lock);
                   return true;
               })
            .get();
    }

    pthread_rwlock_t m_lock;
};

} // namespace

TEST_F(RWLockFixture, ReadGuardSharesWriteGuardExcludes) {
    {
        YqRWLockManager read(&m_lock, 0);
        EXPECT_TRUE(read.Locked());
        EXPECT_TRUE(OtherThreadCanRead());
        EXPECT_FALSE(OtherThreadCanWrite());
    }
    {
        YqRWLockManager write(&m_lock, 1);
        EXPECT_TRUE(write.Locked());
        EXPECT_FALSE(OtherThreadCanRead());
        EXPECT_FALSE(OtherThreadCanWrite());
    }
    EXPECT_TRUE(OtherThreadCanWrite());
}

TEST_F(RWLockFixture, OtherModesAndNullLockTakeNothing) {
    for (int mode : {2, -1, 7}) {
        YqRWLockManager none(&m_lock, mode);
        EXPECT_FALSE(none.Locked());
        EXPECT_TRUE(OtherThreadCanWrite());
    }
    YqRWLockManager nullGuard(nullptr, 1);
    EXPECT_FALSE(nullGuard.Locked());
}

// A second write guard on the same thread fails to take the lock; its
// destructor must not release the hold of the first guard.
TEST_F(RWLockFixture, FailedTakeReleasesNothing) {
    YqRWLockManager outer(&m_lock, 1);
    {
        YqRWLockManager inner(&m_lock, 1);
        EXPECT_FALSE(inner.Locked());
    }
    EXPECT_FALSE(OtherThreadCanRead());
}

// The owner-pointer form creates the lock behind a null pointer and frees it.
TEST(YqRWLockManager, OwnerPointerFormCreatesAndDestroys) {
    pthread_rwlock_t *lock = nullptr;
    ASSERT_EQ(YqRWLockManager::InitYqRWLock(lock), 0);
    ASSERT_NE(lock, nullptr);
    pthread_rwlock_t *const first = lock;
    EXPECT_EQ(YqRWLockManager::InitYqRWLock(lock), EBUSY); // no second lock over the first
    EXPECT_EQ(lock, first);
    {
        YqRWLockManager write(lock, 1);
        EXPECT_TRUE(write.Locked());
    }
    EXPECT_EQ(YqRWLockManager::DestroyYqRWLock(lock), 0);
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(YqRWLockManager::DestroyYqRWLock(lock), EINVAL);
}
