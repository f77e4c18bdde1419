// A program must end while one of its host lookups or requests is still in
// flight: Qt's lookup pool waits at exit for the lookup, whose answer can only
// be handed to an owner thread that no longer runs its events, and a request
// still running on a pool thread as main returns calls into objects that exit
// destroys. The program's shut-down of the request layer (directly, or
// through the application's StopMonitor) ends both and lets it end cleanly.
#include "ChildWait.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <tuple>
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
ChildResult RunChild(const std::string &mode, const std::string &inFlight) {
    ChildResult result;
    std::vector<std::string> args{YQ_NETWORK_EXIT_CHILD, mode, inFlight};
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
    const std::optional<int> code = yqtest::WaitForChild(pid, kExitBound);
    result.ended = code.has_value();
    result.code = code.value_or(-1);
    return result;
}

// (shut-down, what is in flight)
class YqNetworkExit : public testing::TestWithParam<std::tuple<const char *, const char *>> {};

TEST_P(YqNetworkExit, AProgramEndsWithWorkInFlight) {
    ScopedConfigHome home;
    const ChildResult result = RunChild(std::get<0>(GetParam()), std::get<1>(GetParam()));
    if (result.ended && result.code == kSkip) {
        GTEST_SKIP() << "no loopback port 53 to bind";
    }
    ASSERT_TRUE(result.ended) << "still running " << kExitBound.count() << " s after its shut-down";
    EXPECT_EQ(result.code, 0) << "4: a request outlived the shut-down";
}

// "network": the request layer's own shut-down, as the host calls it;
// "application": the client's StopMonitor at the end of its run. "lookup": a
// host lookup to a resolver that never answers; "request": a request to a
// loopback port that takes the connection and never answers.
INSTANTIATE_TEST_SUITE_P(ShutDowns, YqNetworkExit,
                         testing::Combine(testing::Values("network", "application"),
                                          testing::Values("lookup", "request")));

} // namespace
