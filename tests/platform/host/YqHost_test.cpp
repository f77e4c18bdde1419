/*
 * Starts the YqHost executable in a child process with its own home, configuration and runtime
 * folders and checks its start-up through the lines it prints. HostFixture gives each test a fresh
 * temporary folder, and RunHost starts the program with only the listed environment variables. It
 * sends both output streams into one file, waits at most 30 seconds and returns the exit code with
 * everything printed. The tests check that the steps ran in order and which view was shown, either
 * with a clean home, with a saved login token, or with another instance already holding the
 * single-instance lock.
 */
#include "TempDir.h"
#include "YqOsInstanceLock.h"
#include "YqOsProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct HostRun {
    // Stays -1 if the process did not exit normally, for example when it was killed after the
    // deadline.
    int exitCode = -1;
    std::string output;
};

// Runs build/bin/YqHost with a private home, configuration and runtime folder.
class HostFixture : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Home());
        fs::create_directories(Config());
        fs::create_directories(Runtime());
        // The XDG base directory rules require the runtime folder to be accessible by its owner
        // only (0700).
        fs::permissions(Runtime(), fs::perms::owner_all);
    }
    fs::path Home() const { return m_dir.path() / "home"; }
    fs::path Config() const { return m_dir.path() / "config"; }
    fs::path Runtime() const { return m_dir.path() / "runtime"; }

    HostRun RunHost() {
        const std::string host = (fs::path(yqos::CurrentExecutableDir()) / "YqHost").string();
        const std::string out = (m_dir.path() / "host.out").string();
        // The child sees only these variables, so nothing from the test's own environment reaches
        // it; the offscreen Qt platform lets it run without a display.
        std::vector<std::string> env = {"HOME=" + Home().string(), "XDG_CONFIG_HOME=" + Config().string(),
                                        "XDG_RUNTIME_DIR=" + Runtime().string(), "QT_QPA_PLATFORM=offscreen",
                                        "PATH=/usr/bin:/bin"};
        std::vector<char *> envp;
        for (auto &e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::string arg0 = host;
        char *argv[] = {arg0.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opens the output file as the child's stdout, and the dup2 below makes stderr the same
        // file, so both streams land in one text in the order written.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        HostRun run;
        const int spawned = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << host;
            return run;
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // Polls without blocking every 20 ms; past the 30-second deadline the child is killed and
        // reaped, so no zombie process remains.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the host did not finish";
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        // A child ended by a signal counts as -1, not as an exit code.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(out);
        std::stringstream ss;
        ss << in.rdbuf();
        run.output = ss.str();
        return run;
    }

    static bool Has(const HostRun &run, const std::string &text) { return run.output.find(text) != std::string::npos; }

    TempDir m_dir;
};

} // namespace

TEST_F(HostFixture, CleanHomeReachesTheLoginView) {
    const HostRun run = RunHost();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char *line :
         {"[step] OnceRunning: first instance", "[step] InitContext: 1", "[step] InitCrashProcess: ok",
          "[step] InitLanguage: ok", "[step] LoadAppConfig: ok", "[step] CheckLoginStatus: no token",
          "[view] login: Show", "[step] ShowLoginUI: shown", "[step] StopMonitor: done"}) {
        EXPECT_TRUE(Has(run, line)) << line << "\n" << run.output;
    }
    EXPECT_FALSE(Has(run, "[view] listing")) << run.output;
    // Start-up order: each step after the one before it.
    size_t last = 0;
    // StartMonitor is not in the list above but must still appear, between LoadAppConfig and
    // CheckLoginStatus; each step's first occurrence must not come before the previous step's.
    for (const char *step : {"OnceRunning", "InitContext", "InitCrashProcess", "InitLanguage", "LoadAppConfig",
                             "StartMonitor", "CheckLoginStatus", "ShowLoginUI", "StopMonitor"}) {
        const size_t at = run.output.find(std::string("[step] ") + step);
        ASSERT_NE(at, std::string::npos) << step;
        EXPECT_GE(at, last) << step;
        last = at;
    }
    EXPECT_TRUE(fs::is_directory(Config() / "Mivora" / "log"));
    // No reporter process may remain once the host has exited.
    EXPECT_TRUE(yqos::FindOwnProcesses("YqBugReporter").empty()) << "the reporter ends with the host";
}

TEST_F(HostFixture, SavedTokenReachesTheListingView) {
    fs::create_directories(Config() / "Mivora" / "cache");
    // A saved login file with a token makes the host skip the login view.
    std::ofstream(Config() / "Mivora" / "cache" / "login.dat") << R"({"token": "saved-token", "userid": "u1"})";
    const HostRun run = RunHost();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, "[step] CheckLoginStatus: token held")) << run.output;
    EXPECT_TRUE(Has(run, "[view] listing: Show")) << run.output;
    EXPECT_FALSE(Has(run, "[view] login")) << run.output;
    EXPECT_FALSE(Has(run, "saved-token")) << "the token is never printed";
}

TEST_F(HostFixture, SecondClientStopsAtTheSingleInstanceCheck) {
    const char *old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old != nullptr ? old : "";
    // The lock is taken in this process, so XDG_RUNTIME_DIR is pointed at the folder the child
    // will use; the lock then lives where the child looks for it.
    setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
    // Held for the whole test, so the child finds the name already taken.
    yqos::YqOsInstanceLock running;
    ASSERT_EQ(running.TryAcquire("MivoraClientMutex"), yqos::YqOsInstanceLock::Result::Acquired);
    // Restores the previous value, or removes the variable if there was none, so later tests in
    // this process see their own environment.
    old != nullptr ? setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");

    const HostRun run = RunHost();
    // Exit code 3 is what the host returns when another client holds the lock, and it stops before
    // InitContext.
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_TRUE(Has(run, "[step] OnceRunning: another client runs")) << run.output;
    EXPECT_FALSE(Has(run, "InitContext")) << run.output;
}
