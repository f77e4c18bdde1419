/*
 * Tests the single-instance lock against real processes. A fixture points XDG_RUNTIME_DIR at a
 * fresh temporary folder for each test and restores the earlier value afterwards. TryInChild forks
 * a child that tries the same name and reports the outcome through its exit status. The tests
 * check that a held name is visible to another process and to a second lock object in the same
 * process, that names able to leave the folder are refused, and that a private folder is used when
 * the variable is unset.
 */
#include "TempDir.h"
#include "YqOsInstanceLock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Points XDG_RUNTIME_DIR at a fresh folder for one test.
class RuntimeDirFixture : public testing::Test {
protected:
    // SetUp records whether the variable existed at all, because TearDown must unset a variable
    // that was absent rather than set it to an empty string.
    void SetUp() override {
        if (const char *old = std::getenv("XDG_RUNTIME_DIR")) {
            m_old = old;
            m_hadOld = true;
        }
        setenv("XDG_RUNTIME_DIR", m_dir.str().c_str(), 1);
    }
    void TearDown() override {
        if (m_hadOld) {
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // What a second process gets for the name: 0 acquired, 1 held, 2 failed.
    static int TryInChild(const std::string &name) {
        // The child leaves through _exit, so it neither runs the test framework's exit handlers
        // nor flushes stdio buffers copied from the parent.
        const pid_t pid = fork();
        if (pid == 0) {
            yqos::YqOsInstanceLock lock;
            const auto result = lock.TryAcquire(name);
            _exit(result == yqos::YqOsInstanceLock::Result::Acquired        ? 0
                  : result == yqos::YqOsInstanceLock::Result::HeldElsewhere ? 1
                                                                            : 2);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that dies from a signal returns -1, which matches none of the expected values 0,
        // 1 or 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir m_dir;
    std::string m_old;
    bool m_hadOld = false;
};

} // namespace

TEST_F(RuntimeDirFixture, SecondProcessSeesTheLockUntilItIsReleased) {
    yqos::YqOsInstanceLock first;
    ASSERT_EQ(first.TryAcquire("MivoraClientMutex"), yqos::YqOsInstanceLock::Result::Acquired);
    EXPECT_TRUE(first.IsHeld());
    // The lock is a file in the runtime folder named after the lock name plus ".lock".
    EXPECT_TRUE(std::filesystem::exists(m_dir.path() / "MivoraClientMutex.lock"));
    EXPECT_EQ(TryInChild("MivoraClientMutex"), 1);
    EXPECT_EQ(TryInChild("OtherName"), 0);

    yqos::YqOsInstanceLock second; // a second open in this process is a second holder too
    // This object reports HeldElsewhere yet stays open, so opening the file and taking the lock
    // are separate outcomes.
    EXPECT_EQ(second.TryAcquire("MivoraClientMutex"), yqos::YqOsInstanceLock::Result::HeldElsewhere);
    EXPECT_TRUE(second.IsOpen());

    first.Release();
    EXPECT_EQ(TryInChild("MivoraClientMutex"), 0);
}

TEST_F(RuntimeDirFixture, NamesThatLeaveTheFolderAreRefused) {
    // Each of these names is empty, names the folder or its parent, or contains a slash, so each
    // would resolve outside the folder or to the folder itself.
    for (const char *name : {"", ".", "..", "../escape", "a/b"}) {
        yqos::YqOsInstanceLock lock;
        EXPECT_EQ(lock.TryAcquire(name), yqos::YqOsInstanceLock::Result::Failed) << name;
        EXPECT_FALSE(lock.IsOpen());
    }
}

TEST_F(RuntimeDirFixture, WithoutRuntimeFolderAPrivateOneIsUsed) {
    // The variable is unset only for this test; TearDown restores the value that SetUp saved.
    unsetenv("XDG_RUNTIME_DIR");
    const std::string dir = yqos::RuntimeDir();
    ASSERT_FALSE(dir.empty());
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    // The fallback folder must be private: mode 0700 and owned by the current user.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
}
