// ThreadSanitizer sees the threads Qt starts and the code Qt's event loop
// calls: a plain race with a QThread, a race past a post marked for another
// thread and a race in a widget's paint on the X server are reported with the
// project's own suppressions, and hand-offs marked through YqHandOff are not.
// Built in ThreadSanitizer builds only; each case runs the child program on
// its own.
#include "ChildWait.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kReportExit = 66;
constexpr auto kChildBound = std::chrono::minutes(3);

struct ChildRun {
    bool ended = false;
    int code = -1;
    std::string stderrText;
};

// The environment without the caller's sanitizer options, with the
// project's own in their place.
std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "TSAN_OPTIONS=", 13) != 0) {
            env.emplace_back(*entry);
        }
    }
    env.push_back(std::string("TSAN_OPTIONS=halt_on_error=1 exitcode=66 suppressions=") + YQ_TSAN_SUPPRESSIONS);
    return env;
}

std::vector<char *> Pointers(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (auto &text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

ChildRun RunChild(const std::string &mode) {
    ChildRun run;
    const TempDir dir;
    const std::string errPath = (dir.path() / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args{YQ_HANDOFF_CHILD, mode};
    std::vector<std::string> env = ChildEnvironment();
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, YQ_HANDOFF_CHILD, &actions, nullptr, Pointers(args).data(), Pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "could not start " << YQ_HANDOFF_CHILD;
        return run;
    }
    const std::optional<int> code = yqtest::WaitForChild(pid, kChildBound);
    if (!code) {
        return run;
    }
    run.ended = true;
    run.code = *code;
    std::ifstream err(errPath);
    std::ostringstream text;
    text << err.rdbuf();
    run.stderrText = text.str();
    return run;
}

// A race the sanitizer must report, and a frame of ours its report holds.
struct ReportedRace {
    const char *mode;
    const char *frame;
};

void PrintTo(const ReportedRace &race, std::ostream *os) {
    *os << race.mode;
}

class RaceWithQt : public testing::TestWithParam<ReportedRace> {};

TEST_P(RaceWithQt, IsReported) {
    const ChildRun run = RunChild(GetParam().mode);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.code, kReportExit) << run.stderrText;
    EXPECT_NE(run.stderrText.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stderrText.find(GetParam().frame), std::string::npos) << run.stderrText;
}

// A plain race with a QThread; a post marked to a third thread, which must
// not order the main thread's own queued call after it; a widget's paint
// delivered by the xcb plug-in's event source.
INSTANTIATE_TEST_SUITE_P(Modes, RaceWithQt,
                         testing::Values(ReportedRace{"counter", "QThread"},
                                         ReportedRace{"elsewhere", "ReadCounterOnMainThread"},
                                         ReportedRace{"widget", "paintEvent"}),
                         [](const testing::TestParamInfo<ReportedRace> &info) { return info.param.mode; });

// A string queued to the main thread (its copy made by Qt on the emitting
// thread), a field written before a marked post of Qt's own type, and a
// functor called on the main thread that Qt destroys on the emitting one.
class MarkedHandOff : public testing::TestWithParam<const char *> {};

TEST_P(MarkedHandOff, ReachesTheMainThreadWithoutAReport) {
    const ChildRun run = RunChild(GetParam());
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.code, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("ThreadSanitizer"), std::string::npos) << run.stderrText;
}

INSTANTIATE_TEST_SUITE_P(Modes, MarkedHandOff, testing::Values("text", "posted", "dropped"));

} // namespace
