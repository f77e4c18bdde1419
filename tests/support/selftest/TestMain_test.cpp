// The shared test main: a program whose global set-up fails must count as
// failed, never as skipped (the test runner counts a program that prints a
// skip marker as skipped whatever its exit code).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

struct ChildRun {
    int exitCode = -1;
    std::string output;
};

ChildRun RunChild(bool failSetUp) {
    const std::string command =
        std::string(failSetUp ? "YQ_SETUP_FAILS=1 " : "env -u YQ_SETUP_FAILS ") + YQ_SETUP_CHILD + " 2>&1";
    ChildRun run;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buf{};
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), pipe)) > 0;) {
        run.output.append(buf.data(), n);
    }
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(TestMain, AFailedGlobalSetUpFailsTheProgramInsteadOfSkippingIt) {
    struct Case {
        bool failSetUp;
        int exitCode;
        bool bodyRuns;
    };
    for (const Case c : {Case{false, 0, true}, Case{true, 1, false}}) {
        const ChildRun run = RunChild(c.failSetUp);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ(run.output.find("[  SKIPPED ]"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("the test body ran") != std::string::npos, c.bodyRuns) << run.output;
    }
}
