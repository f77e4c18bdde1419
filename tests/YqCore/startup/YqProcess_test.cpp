/*
 * Tests the process helper singleton: it starts a program by bare name from the test executable's
 * own folder, finds it by exact name, ends it, waits for its exit, and runs an installer only when
 * the file's permissions shut out others. The fixture ends every copy of the reporter before and
 * after each test, so no test inherits a running one. Separate yqos calls read the process table
 * directly, so the results do not rest only on the helper's own answers.
 */
#include "TempDir.h"
#include "YqOsProcess.h"
#include "YqProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char *const kReporter = "YqBugReporter";

// The crash-reporter stand-in lies beside the test programs. Every test
// begins and ends without a copy of it.
class ReporterFixture : public testing::Test {
protected:
    void SetUp() override {
        // StartApp resolves a name in this folder, so the reporter binary must sit beside the
        // tests.
        ASSERT_TRUE(fs::exists(fs::path(yqos::CurrentExecutableDir()) / kReporter));
        YqProcess::GetInstance()->FindAndKillProcess(kReporter);
    }
    void TearDown() override { YqProcess::GetInstance()->FindAndKillProcess(kReporter); }
};

} // namespace

TEST_F(ReporterFixture, StartFindAndEndTheReporter) {
    YqProcess *process = YqProcess::GetInstance();
    uint32_t pid = 0;
    // With nothing running, IsRunning answers false and leaves pid at 0.
    EXPECT_FALSE(process->IsRunning(kReporter, pid));
    EXPECT_EQ(pid, 0u);

    uint32_t started = 0;
    ASSERT_TRUE(process->StartApp(kReporter, &started));
    ASSERT_TRUE(process->IsRunning(kReporter, pid));
    EXPECT_EQ(pid, started);
    // The /proc exe link shows that the started program is the copy from the executable's folder
    // and not one found elsewhere.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").parent_path(),
              fs::path(yqos::CurrentExecutableDir()));

    process->KillProcess(pid);
    uint32_t after = 0;
    EXPECT_FALSE(process->IsRunning(kReporter, after));
}

TEST_F(ReporterFixture, NameMustMatchExactly) {
    TempDir dir;
    const fs::path lower = dir.path() / "yqbugreporter";
    // A lowercase copy in another folder would be matched by a lookup that ignores case or accepts
    // substrings.
    fs::copy_file(fs::path(yqos::CurrentExecutableDir()) / kReporter, lower);
    pid_t other = 0;
    ASSERT_TRUE(yqos::SpawnProgram(lower.string(), {}, other));

    uint32_t pid = 0;
    EXPECT_FALSE(YqProcess::GetInstance()->IsRunning(kReporter, pid));
    YqProcess::GetInstance()->FindAndKillProcess(kReporter);
    // The lowercase copy must survive FindAndKillProcess.
    EXPECT_TRUE(yqos::IsOwnProcess(other)) << "a program of another name is never ended";

    // StartApp refuses an empty name, a relative path out of the folder, an absolute path and the
    // parent folder.
    for (const char *bad : {"", "../YqBugReporter", "/bin/true", ".."}) {
        EXPECT_FALSE(YqProcess::GetInstance()->StartApp(bad)) << bad;
    }
    // The test spawned this copy itself, so it ends and reaps it itself.
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
}

TEST_F(ReporterFixture, AppExitMonitorWaitsOrAnswers4001) {
    YqProcess *process = YqProcess::GetInstance();
    uint32_t pid = 0;
    // With no process to watch, AppExitMonitor returns kNoSuchProcess at once and leaves pid at 0.
    EXPECT_EQ(process->AppExitMonitor(kReporter, pid), YqProcess::kNoSuchProcess);
    EXPECT_EQ(pid, 0u);

    uint32_t started = 0;
    ASSERT_TRUE(process->StartApp(kReporter, &started));
    auto waiter = std::async(std::launch::async, [&] { return process->AppExitMonitor(kReporter, pid); });
    // A timeout after 200 ms shows that the monitor blocks while the reporter lives.
    EXPECT_EQ(waiter.wait_for(200ms), std::future_status::timeout);
    process->KillProcess(started);
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    waiter.get(); // the code itself is lost when the ender collected the child first
    EXPECT_EQ(pid, started);
}

TEST_F(ReporterFixture, FindAndKillEndsEveryCopyButNeverTheCaller) {
    YqProcess *process = YqProcess::GetInstance();
    ASSERT_TRUE(process->StartApp(kReporter));
    ASSERT_TRUE(process->StartApp(kReporter));
    // Two StartApp calls give two separate processes.
    EXPECT_EQ(yqos::FindOwnProcesses(kReporter).size(), 2u);
    process->FindAndKillProcess(kReporter);
    EXPECT_TRUE(yqos::FindOwnProcesses(kReporter).empty());
    // A process can still be listed for a moment after its end was seen:
    // every round must find the list empty as soon as the call returns.
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(process->StartApp(kReporter));
        ASSERT_TRUE(process->StartApp(kReporter));
        process->FindAndKillProcess(kReporter);
        ASSERT_TRUE(yqos::FindOwnProcesses(kReporter).empty()) << "round " << round;
    }

    // Passes the test program's own name and pid; the test reaching SUCCEED shows the caller was
    // spared.
    process->FindAndKillProcess(fs::path(yqos::CurrentExecutablePath()).filename().string());
    process->KillProcess(static_cast<uint32_t>(getpid()));
    SUCCEED() << "still running";
}

TEST(YqProcess, StartUpdateAppRunsOnlyASafeInstaller) {
    ScopedConfigHome home;
    YqProcess *process = YqProcess::GetInstance();
    EXPECT_FALSE(process->StartUpdateApp()) << "no installer";

    const fs::path installer = home.path() / "Mivora" / "update";
    fs::create_directories(installer.parent_path());
    // /bin/true exits at once, so the installer run ends without further work.
    fs::copy_file("/bin/true", installer);
    fs::permissions(installer, fs::perms::owner_all | fs::perms::group_all);
    // Group write permission alone is enough for StartUpdateApp to refuse.
    EXPECT_FALSE(process->StartUpdateApp()) << "writable by others";

    fs::permissions(installer, fs::perms::owner_all);
    EXPECT_TRUE(process->StartUpdateApp());
    // Collect the finished installer.
    while (waitpid(-1, nullptr, 0) > 0) {
    }
}
