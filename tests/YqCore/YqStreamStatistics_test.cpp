/*
 * Exercises YqStreamStatistics through its public calls. Update feeds bitrate samples, a mode and
 * a threshold into a bad-sample count, which BadCount and IsAbnormal read. CanCheck combines the
 * enable flag, the mute state and a grace rest. SetMuted(false) starts a timed task that turns
 * checking back on after GraceDelay. The fixture shortens that shared static delay to 200 ms and
 * restores the default in TearDown. Waiting polls every 5 ms with a ten second bound.
 */
#include "YqStreamStatistics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// One row of the table: the mode passed to Update, the samples in order, and the expected count
// and abnormal flag after the last sample.
struct SampleCase {
    const char *name;
    int mode;
    std::vector<uint32_t> samples;
    uint32_t finalCount;
    bool abnormal;
};

// Waits for a condition with a generous bound, so a slow machine only makes
// the test slower, never wrong.
template <typename Pred> bool WaitFor(Pred pred, std::chrono::milliseconds bound = 10s) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class GraceDelayFixture : public testing::Test {
protected:
    void SetUp() override { YqStreamStatistics::SetGraceDelay(200ms); }
    void TearDown() override { YqStreamStatistics::SetGraceDelay(YqStreamStatistics::kDefaultGraceDelay); }
};

} // namespace

TEST(YqStreamStatistics, SampleSequences) {
    // Each case uses a fresh object with threshold 0. In mode 2, samples of 20 or less are bad. In
    // mode 1, only zero is bad. A good sample resets the count to 0. For example, 30 then five 10s
    // leaves 5 and is abnormal, and a final 25 brings it back to 0. Counts of 5 and 6 are abnormal
    // and 0 is not.
    const std::vector<SampleCase> cases = {
        {"audio five low after a good one", 2, {30, 10, 10, 10, 10, 10}, 5, true},
        {"audio good sample restarts", 2, {30, 10, 10, 10, 10, 10, 25}, 0, false},
        {"audio 20 is low, 21 is not", 2, {20, 20, 20, 20, 21}, 0, false},
        {"audio silence counts", 2, {0, 0, 0, 0, 0, 0}, 6, true},
        {"video zero four times then good", 1, {0, 0, 0, 0, 500}, 0, false},
        {"video five zeros", 1, {0, 0, 0, 0, 0}, 5, true},
        {"video low but non-zero is fine", 1, {1, 1, 1, 1, 1, 1}, 0, false},
    };
    for (const auto &c : cases) {
        YqStreamStatistics stats;
        for (uint32_t s : c.samples) {
            stats.Update(s, c.mode, 0);
        }
        EXPECT_EQ(stats.BadCount(), c.finalCount) << c.name;
        EXPECT_EQ(stats.IsAbnormal(), c.abnormal) << c.name;
    }

    YqStreamStatistics withThreshold;
    for (uint32_t s : {100u, 100u, 100u, 100u, 100u}) {
        // With threshold 100 in mode 1, a sample equal to the threshold counts as bad, so five of
        // them make the object abnormal.
        withThreshold.Update(s, 1, 100); // not above the threshold: bad
    }
    EXPECT_TRUE(withThreshold.IsAbnormal());
    // ResetCount clears the count, so IsAbnormal drops back to false without a good sample.
    withThreshold.ResetCount();
    EXPECT_FALSE(withThreshold.IsAbnormal());

    // Only the two equal pairs are low; 300 against 0, and 0 against 300, are both not low.
    EXPECT_TRUE(YqStreamStatistics::IsLowBitrate(0, 0));
    EXPECT_FALSE(YqStreamStatistics::IsLowBitrate(300, 0));
    EXPECT_TRUE(YqStreamStatistics::IsLowBitrate(300, 300));
    EXPECT_FALSE(YqStreamStatistics::IsLowBitrate(0, 300));
}

TEST(YqStreamStatistics, FlagsAndDefaultGrace) {
    // Runs without the fixture, so it sees the 300000 ms default only because every fixture test
    // restores it in TearDown.
    EXPECT_EQ(YqStreamStatistics::GraceDelay(), 300000ms);
    YqStreamStatistics stats;
    // A new object can check at once. Disabling checks, muting, or unmuting each turn CanCheck
    // off, and SetCheckEnabled reports true here.
    EXPECT_TRUE(stats.CanCheck());
    EXPECT_FALSE(stats.IsAlarmed());
    stats.SetAlarmed(true);
    EXPECT_TRUE(stats.IsAlarmed());
    EXPECT_TRUE(stats.SetCheckEnabled(false));
    EXPECT_FALSE(stats.CanCheck());
    EXPECT_TRUE(stats.SetCheckEnabled(true));
    stats.SetMuted(true);
    EXPECT_FALSE(stats.CanCheck());
    stats.SetMuted(false); // a five-minute rest; destruction must not wait for it
    // Unmuting starts a rest rather than turning checking straight back on.
    EXPECT_FALSE(stats.CanCheck());
}

TEST_F(GraceDelayFixture, UnmuteRestsThenWatchesAgain) {
    YqStreamStatistics stats;
    // With the fixture's 200 ms delay, CanCheck stays false until the grace task runs.
    stats.SetMuted(false);
    EXPECT_FALSE(stats.CanCheck());
    EXPECT_TRUE(WaitFor([&] { return stats.CanCheck(); }));
}

TEST_F(GraceDelayFixture, FirstGraceTaskCancelsTheOthers) {
    YqStreamStatistics stats;
    // Two unmutes 100 ms apart schedule two grace tasks.
    stats.SetMuted(false);
    std::this_thread::sleep_for(100ms);
    stats.SetMuted(false); // due 100 ms after the first
    ASSERT_TRUE(WaitFor([&] { return stats.CanCheck(); }));
    // Checks are turned off after the first task has run. If the second task still fired 100 ms
    // later, it would turn them back on and fail the final expectation.
    stats.SetCheckEnabled(false);
    std::this_thread::sleep_for(500ms); // well past the second one's due time
    EXPECT_FALSE(stats.CanCheck());
}

TEST_F(GraceDelayFixture, MuteDuringGraceKeepsTheWatchOff) {
    YqStreamStatistics stats;
    stats.SetMuted(false);
    // Muting while a grace task is pending must win: the task runs during the sleep but leaves
    // CanCheck false.
    stats.SetMuted(true);
    std::this_thread::sleep_for(500ms); // the grace task has run meanwhile
    EXPECT_FALSE(stats.CanCheck());
    stats.SetMuted(false); // a new rest
    EXPECT_FALSE(stats.CanCheck());
    EXPECT_TRUE(WaitFor([&] { return stats.CanCheck(); }));
}

TEST_F(GraceDelayFixture, ZeroDelayNeverLeavesTheWatchOff) {
    // With no delay, the grace task may run before SetMuted returns; 50 rounds give that race many
    // chances to leave checking off.
    YqStreamStatistics::SetGraceDelay(0ms);
    for (int i = 0; i < 50; ++i) {
        YqStreamStatistics stats;
        stats.SetMuted(false);
        EXPECT_TRUE(WaitFor([&] { return stats.CanCheck(); }, 5s)) << "round " << i;
    }
}

// Mute changes from a task thread, samples from the statistics thread and
// grace tasks on the timer thread all at once.
TEST_F(GraceDelayFixture, ConcurrentMuteSamplesAndGraceTasks) {
    // A 1 ms delay makes grace tasks fire while the mute loop is still toggling.
    YqStreamStatistics::SetGraceDelay(1ms);
    YqStreamStatistics stats;
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            if (stats.CanCheck()) {
                // A zero sample in mode 1 is always bad, so the count keeps climbing toward
                // abnormal while checking is on.
                stats.Update(0, 1, 0);
            }
            if (stats.IsAbnormal()) {
                // Mirrors how a caller reacts to an abnormal stream: mark it alarmed and start
                // counting again.
                stats.SetAlarmed(true);
                stats.ResetCount();
            }
        }
    });
    // Alternates muted and unmuted 200 times; the last pass, i = 199, unmutes.
    for (int i = 0; i < 200; ++i) {
        stats.SetMuted(i % 2 == 0);
    }
    stats.SetMuted(false);
    EXPECT_TRUE(WaitFor([&] { return stats.CanCheck(); }));
    // done is set only after checking is back on, so the sampler keeps racing every grace task
    // until then.
    done = true;
    sampler.join();
}
