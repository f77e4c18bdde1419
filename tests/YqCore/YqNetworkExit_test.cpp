// A program must end while one of its host lookups is still in flight: Qt's
// lookup pool waits at exit for the lookup, whose answer can only be handed
// to an owner thread that no longer runs its events. The program's shut-down
// of the request layer (directly, or through the application's StopMonitor)
// lets it end.
#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

constexpr int kSkip = 77;
constexpr auto kExitBound = std::chrono::seconds(20);

struct ChildResult {
    bool ended = false;
    int code = -1;
};

// Runs the child program with one argument and waits for it at most the bound.
ChildResult RunChild(const std::string &mode) {
    ChildResult result;
    std::vector<std::string> args{YQ_NETWORK_EXIT_CHILD, mode};
    std::vector<char *> argv;
    for (auto &arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "could not start " << argv[0];
        return result;
    }
    const auto end = std::chrono::steady_clock::now() + kExitBound;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.ended = true;
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

class YqNetworkExit : public testing::TestWithParam<const char *> {};

TEST_P(YqNetworkExit, AProgramEndsWithALookupInFlight) {
    ScopedConfigHome home;
    const ChildResult result = RunChild(GetParam());
    if (result.ended && result.code == kSkip) {
        GTEST_SKIP() << "no loopback port 53 to bind";
    }
    ASSERT_TRUE(result.ended) << "still running " << kExitBound.count() << " s after its shut-down";
    EXPECT_EQ(result.code, 0);
}

// "network": the request layer's own shut-down, as the host calls it;
// "application": the client's StopMonitor at the end of its run.
INSTANTIATE_TEST_SUITE_P(ShutDowns, YqNetworkExit, testing::Values("network", "application"));

} // namespace
