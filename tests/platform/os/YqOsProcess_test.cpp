/*
 * Tests process helpers on real child processes. The fixture copies system programs into a
 * temporary folder under names carrying the test's pid, starts them with SpawnProgram, records
 * every pid it starts, and in TearDown kills and reaps those still running. The tests cover
 * finding processes by exact, case-sensitive name among the user's own and ending them, with a
 * forced kill when TERM is ignored. They also cover waiting for an exit code with a cancel
 * callback, refusing to end the current process, pid 0 or another user's process, spawning from a
 * non-ASCII folder without passing descriptors on, and failing on a missing program.
 */
#include "TempDir.h"
#include "YqOsProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Copies of system programs under names no other process has, so that the
// tests see only their own processes.
class ProcessFixture : public testing::Test {
protected:
    // The pid suffix keeps names apart when several runs share a machine. The folder is created
    // first so dir may name a new sub folder, and mode 0755 lets any user run the copy.
    std::string CopyProgram(const std::string &from, const std::string &stem, const fs::path &dir = {}) {
        const fs::path folder = dir.empty() ? m_dir.path() : dir;
        fs::create_directories(folder);
        const fs::path to = folder / (stem + "-" + std::to_string(getpid()));
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
        return to.string();
    }
    static std::string BaseName(const std::string &path) { return fs::path(path).filename().string(); }

    void TearDown() override {
        // Only children not yet collected: their ids cannot have been reused.
        for (pid_t pid : m_started) {
            // WNOHANG returns 0 only while the child still runs. A child already reaped returns -1
            // and is skipped, so a reused id is never signalled.
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    // The pid is recorded before returning, so TearDown still ends the program if a later
    // assertion aborts the test.
    pid_t Spawn(const std::string &path, std::vector<std::string> args) {
        pid_t pid = 0;
        EXPECT_TRUE(yqos::SpawnProgram(path, args, pid));
        m_started.push_back(pid);
        return pid;
    }

    TempDir m_dir;
    std::vector<pid_t> m_started;
};

} // namespace

TEST_F(ProcessFixture, FindsSpawnedProgramByExactNameAndEndsIt) {
    const std::string sleeper = CopyProgram("/bin/sleep", "yqos-sleeper");
    // This name differs from the first only in case, so the search must match exactly to return
    // just one pid.
    const std::string other = CopyProgram("/bin/sleep", "YQOS-SLEEPER");
    const pid_t pid = Spawn(sleeper, {sleeper, "30"});
    Spawn(other, {other, "30"});

    EXPECT_EQ(yqos::FindOwnProcesses(BaseName(sleeper)), std::vector<pid_t>{pid});
    EXPECT_TRUE(yqos::IsOwnProcess(pid));

    // EndOwnProcess also reaps the child, which the following waitpid checks through ECHILD.
    EXPECT_TRUE(yqos::EndOwnProcess(pid, 2s));
    EXPECT_TRUE(yqos::FindOwnProcesses(BaseName(sleeper)).empty());
    // errno is cleared first so the check sees only what this waitpid sets.
    errno = 0;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "the ended child must already be collected";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(yqos::FindOwnProcesses(BaseName(other)).size(), 1u);
}

TEST_F(ProcessFixture, ProcessThatIgnoresTermIsKilledAfterGrace) {
    const std::string shell = CopyProgram("/bin/sh", "yqos-stubborn");
    const pid_t pid = Spawn(shell, {shell, "-c", "trap '' TERM; while :; do sleep 0.1; done"});
    std::this_thread::sleep_for(200ms); // let the trap be set
    // The shell ignores TERM, so once the 300ms grace passes the process can only have ended
    // through a stronger signal.
    EXPECT_TRUE(yqos::EndOwnProcess(pid, 300ms));
    EXPECT_FALSE(yqos::IsOwnProcess(pid));
}

TEST_F(ProcessFixture, WaitGivesChildExitCodeAndCanBeStopped) {
    // /bin/false exits with status 1, which WaitProcessExit must pass back through code.
    const pid_t failing = Spawn("/bin/false", {});
    int code = -1;
    EXPECT_TRUE(yqos::WaitProcessExit(failing, code));
    EXPECT_EQ(code, 1);

    const std::string sleeper = CopyProgram("/bin/sleep", "yqos-waited");
    const pid_t pid = Spawn(sleeper, {sleeper, "30"});
    int polls = 0;
    // The cancel callback returns true on its third call, with 20ms between polls. The wait
    // therefore gives up after about 60ms, returns false and leaves the sleeper running.
    EXPECT_FALSE(yqos::WaitProcessExit(
        pid, code, [&] { return ++polls >= 3; }, 20ms));
    EXPECT_TRUE(yqos::IsOwnProcess(pid));
}

TEST_F(ProcessFixture, NeverEndsTheCurrentProcessOrAnotherUsers) {
    // These two are refused before the root check, so they run under every account.
    EXPECT_FALSE(yqos::EndOwnProcess(getpid()));
    EXPECT_FALSE(yqos::EndOwnProcess(0));
    if (getuid() != 0) {
        GTEST_SKIP() << "starting a process as another user needs root";
    }
    // Group and others get search rights on the folder so the other user can reach the copy.
    fs::permissions(m_dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string sleeper = CopyProgram("/bin/sleep", "yqos-foreign");
    std::error_code ec;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group is dropped before the user, because once setuid succeeds a non-root process
        // can no longer change its group.
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            execl(sleeper.c_str(), sleeper.c_str(), "30", static_cast<char *>(nullptr));
        }
        // The child exits with 127 if dropping rights or exec fails, so the wait loop below never
        // sees the copy's path.
        _exit(127);
    }
    m_started.push_back(pid);
    // Until the exec is done and the program runs as the other user.
    for (int i = 0; i < 200 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != sleeper; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec), sleeper);
    EXPECT_TRUE(yqos::FindOwnProcesses(BaseName(sleeper)).empty());
    EXPECT_FALSE(yqos::IsOwnProcess(pid));
    EXPECT_FALSE(yqos::EndOwnProcess(pid, 100ms));
    // Signal 0 only tests whether the process exists and is not blocked.
    EXPECT_EQ(kill(pid, 0), 0) << "the other user's process must still run";
}

TEST_F(ProcessFixture, SpawnsFromNonAsciiFolderWithoutLeakingDescriptors) {
    // The folder name holds non-ASCII letters and a space.
    const std::string sleeper = CopyProgram("/bin/sleep", "yqos-utf8", m_dir.path() / "课程 目录");
    // A file of our own, so the check does not depend on what the runner
    // itself hands down (a closed stdin, a preloaded library's log).
    const fs::path marker = m_dir.path() / "held-open";
    const int opened = open(marker.c_str(), O_RDWR | O_CREAT, 0600); // deliberately without close-on-exec
    ASSERT_GE(opened, 0);
    // F_DUPFD gives a descriptor numbered 3 or more that does not have close-on-exec set, so it
    // cannot be confused with the standard streams.
    const int leaked = fcntl(opened, F_DUPFD, 3);
    close(opened);
    ASSERT_GE(leaked, 3);
    const pid_t pid = Spawn(sleeper, {sleeper, "30"});
    // Only the parent's copy is closed here; any copy the child inherited would still point at the
    // marker.
    close(leaked);
    EXPECT_EQ(yqos::FindOwnProcesses(BaseName(sleeper)), std::vector<pid_t>{pid});
    std::error_code ec;
    int seen = 0;
    // Every descriptor the child holds is resolved and compared against the marker path.
    for (const auto &entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        ++seen;
        EXPECT_NE(fs::read_symlink(entry.path(), ec), marker) << "descriptor " << entry.path().filename();
    }
    // A positive count shows the child's descriptor list was actually read.
    EXPECT_GT(seen, 0);
}

TEST_F(ProcessFixture, SpawnOfMissingProgramFailsAfterBoundedAttempts) {
    pid_t pid = 0;
    // The last argument bounds the attempts at 3, so the call returns false rather than retrying
    // forever.
    EXPECT_FALSE(yqos::SpawnProgram((m_dir.path() / "missing").string(), {}, pid, 3));
    EXPECT_FALSE(yqos::SpawnProgram("", {}, pid));
}

TEST(YqOsProcess, CurrentExecutable) {
    const std::string path = yqos::CurrentExecutablePath();
    // The test binary's own file name is expected here.
    EXPECT_EQ(fs::path(path).filename(), "YqOsProcess_test");
    EXPECT_EQ(yqos::CurrentExecutableDir(), fs::path(path).parent_path().string());
}
