#include "YqMetricMgr.h"

#include "LogCapture.h"
#include "NetworkTestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Anchor = YqMetric::Anchor;

// What a schedule saw on each of its calls.
struct Seen {
    std::mutex mutex;
    std::vector<std::pair<Anchor, Anchor>> calls;

    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
    std::pair<Anchor, Anchor> Last() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.back();
    }
    // A schedule that records and answers with the given result.
    YqMetric::Schedule Recorder(bool result) {
        return [this, result](const Anchor &last, const Anchor &current) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.emplace_back(last, current);
            return result;
        };
    }
};

bool WaitForCalls(Seen &seen, size_t count) {
    return yqtest::PumpUntil([&] { return seen.Count() >= count; }, 5000);
}

// The metrics' default clock: whole steady-clock seconds.
int64_t SteadySeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsInitial(const Anchor &anchor) {
    return anchor.nTime == 0 && anchor.nValue == 0 && anchor.mapKeys.empty();
}

// Each case starts the timer (one checks the time before that, in a fresh
// process) and drops every metric, with the schedules that point into the
// case, at its end.
class YqMetricTest : public ::testing::Test {
protected:
    void SetUp() override { yqtest::EnsureApp(); }
    void TearDown() override { YqMetricMgr::getInstance()->Reset(); }
    static void Start() { YqMetricMgr::getInstance()->Init(); }
};

TEST_F(YqMetricTest, SchedulesRunAfterInitOnTheMainLoop) {
    LogCapture log;
    YqMetric *video = YqMetricMgr::getMetric("metric_local_video");
    EXPECT_EQ(video, YqMetricMgr::getMetric("metric_local_video"));
    EXPECT_NE(video, YqMetricMgr::getMetric("metric_local_screen_capture"));

    Seen seen;
    video->SetSchedule(seen.Recorder(false));
    Start();
    const int64_t before = SteadySeconds();
    ASSERT_TRUE(WaitForCalls(seen, 2));
    // A schedule that never reports sees the initial last anchor on every tick.
    EXPECT_TRUE(IsInitial(seen.calls.at(0).first));
    EXPECT_TRUE(IsInitial(seen.calls.at(1).first));
    EXPECT_GE(seen.Last().second.nTime, before);
    EXPECT_LE(seen.Last().second.nTime, SteadySeconds());
    EXPECT_TRUE(log.Contains("[YqMetric] 启用调度"));
    video->Reset();
    EXPECT_TRUE(log.Contains("[YqMetric] 重置调度"));
}

// Once started, the timer runs as long as the process, so the time before
// Init is looked at in a fresh process: a death test run in a new program,
// which prints what it saw.
TEST_F(YqMetricTest, NoScheduleRunsWithoutInit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Seen seen;
            YqMetricMgr::getMetric("metric_local_video")->SetSchedule(seen.Recorder(false));
            yqtest::PumpFor(1300);
            std::fprintf(stderr, "calls without Init: %zu.\n", seen.Count());
            std::fflush(stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "calls without Init: 0\\.");
}

TEST_F(YqMetricTest, AReportCopiesTheCurrentAnchorIntoTheLast) {
    Start();
    LogCapture log;
    YqMetric *metric = YqMetricMgr::getMetric("metric_beauty_fail_proc");
    Seen seen;
    metric->Inc();
    metric->Inc();
    metric->Inc();
    metric->SetKey("metric_key_local_video", "on");
    metric->SetKey("metric_key_local_video", "off"); // replaced
    EXPECT_TRUE(log.Contains("[YqMetric] 插入metric_key_local_video->off调度"));
    metric->SetSchedule(seen.Recorder(true));
    ASSERT_TRUE(WaitForCalls(seen, 1));
    const Anchor first = seen.Last().second;
    EXPECT_EQ(first.nValue, 3);
    EXPECT_EQ(first.mapKeys, (std::map<std::string, std::string>{{"metric_key_local_video", "off"}}));
    EXPECT_TRUE(IsInitial(seen.Last().first));

    metric->Dec();
    ASSERT_TRUE(WaitForCalls(seen, 2));
    EXPECT_EQ(seen.Last().first.nValue, 3); // the reported snapshot
    EXPECT_EQ(seen.Last().first.mapKeys, first.mapKeys);
    EXPECT_EQ(seen.Last().second.nValue, 2);

    metric->Set(-7);
    ASSERT_TRUE(WaitForCalls(seen, 3));
    EXPECT_EQ(seen.Last().first.nValue, 2);
    EXPECT_EQ(seen.Last().second.nValue, -7);
}

TEST_F(YqMetricTest, ResetFromAnotherThreadSkipsOnlyThatMetric) {
    Start();
    YqMetric *kept = YqMetricMgr::getMetric("metric_local_video");
    YqMetric *reset = YqMetricMgr::getMetric("metric_local_screen_capture");
    Seen keptSeen;
    Seen resetSeen;
    kept->Set(5);
    kept->SetSchedule(keptSeen.Recorder(false));
    reset->Set(9);
    reset->SetSchedule(resetSeen.Recorder(true));
    ASSERT_TRUE(WaitForCalls(resetSeen, 1));

    std::thread([reset] { reset->Reset(); }).join();
    const size_t resetCalls = resetSeen.Count();
    const size_t keptCalls = keptSeen.Count();
    ASSERT_TRUE(WaitForCalls(keptSeen, keptCalls + 1));
    EXPECT_EQ(resetSeen.Count(), resetCalls); // skipped from then on
    EXPECT_EQ(keptSeen.Last().second.nValue, 5);

    // A new schedule starts from zeroed anchors.
    reset->SetSchedule(resetSeen.Recorder(false));
    ASSERT_TRUE(WaitForCalls(resetSeen, resetCalls + 1));
    EXPECT_TRUE(IsInitial(resetSeen.Last().first));
    EXPECT_EQ(resetSeen.Last().second.nValue, 0);
}

TEST_F(YqMetricTest, ConcurrentOwnersCountWhileTicksRun) {
    Start();
    YqMetric *metric = YqMetricMgr::getMetric("metric_local_screen_capture");
    Seen seen;
    metric->SetSchedule(seen.Recorder(true));
    std::atomic<bool> done{false};
    std::vector<std::thread> owners;
    for (int t = 0; t < 4; ++t) {
        owners.emplace_back([metric, t, &done] {
            for (int i = 0; i < 20000; ++i) {
                metric->Inc();
                metric->SetKey("metric_key_local_screen_capture", std::to_string(t));
            }
            done = true;
        });
    }
    // The main loop keeps ticking meanwhile.
    yqtest::PumpUntil([&] { return done.load() && seen.Count() > 0; }, 20000);
    for (auto &owner : owners) {
        owner.join();
    }
    const size_t calls = seen.Count();
    ASSERT_TRUE(WaitForCalls(seen, calls + 1));
    EXPECT_EQ(seen.Last().second.nValue, 80000);
    EXPECT_EQ(seen.Last().second.mapKeys.size(), 1u);
}

TEST_F(YqMetricTest, ManagerResetDropsEveryMetric) {
    Start();
    YqMetric *metric = YqMetricMgr::getMetric("metric_to_drop");
    Seen seen;
    metric->SetSchedule(seen.Recorder(true));
    ASSERT_TRUE(WaitForCalls(seen, 1));
    YqMetricMgr::getInstance()->Reset();
    const size_t calls = seen.Count();
    YqMetric *fresh = YqMetricMgr::getMetric("metric_to_drop");
    Seen freshSeen;
    yqtest::PumpFor(1200);
    EXPECT_EQ(seen.Count(), calls); // the old schedule went with its metric
    fresh->SetSchedule(freshSeen.Recorder(false));
    ASSERT_TRUE(WaitForCalls(freshSeen, 1));
    EXPECT_TRUE(IsInitial(freshSeen.Last().first));
}

} // namespace
