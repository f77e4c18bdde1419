// The warnings of refused IM commands, on a clock the test moves: a
// sender's first refusal in full, then a count at most once a second, and
// no more senders followed one by one than the bound.
#include "LogCapture.h"
#include "YqImRefusalLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Clock = YqImRefusalLog::Clock;

// Builds an instant from milliseconds past a fixed base one hour after the clock's epoch, so every
// step runs on a clock only the test moves; At(1000) is exactly one second after At(0).
Clock::time_point At(int ms) {
    return Clock::time_point() + std::chrono::hours(1) + std::chrono::milliseconds(ms);
}

// Returns only the lines logged since the previous call, each cut to begin at its "[TIM]" tag so
// any prefix the logger adds is dropped, and advances seen so the next call starts where this one
// stopped.
std::vector<std::string> NewLines(const LogCapture &log, size_t &seen) {
    const std::vector<std::string> lines = log.Lines();
    std::vector<std::string> out;
    for (size_t i = seen; i < lines.size(); ++i) {
        out.push_back(lines[i].substr(lines[i].find("[TIM]")));
    }
    seen = lines.size();
    return out;
}

TEST(YqImRefusalLogTest, FirstRefusalInFullThenACountAtMostOnceASecond) {
    struct Step {
        int ms;
        const char *sender; // null: only the counts that are due
        std::vector<std::string> lines;
    };
    // Traced: a's refusals at 100 and 200 are only counted, so the flush at 999 prints nothing and
    // the one at 1000 prints 2; b's refusal at 2000 also emits a's count for the refusal at 1100,
    // due a second after a's line at 1000; at 9001 a's refusal is counted, not printed, until the
    // flush at that same instant.
    const std::vector<Step> steps = {
        {0, "a", {"[TIM] command startLive from sender a refused"}},
        {100, "a", {}},
        {200, "a", {}},
        {999, nullptr, {}},
        {1000, nullptr, {"[TIM] 2 more commands from sender a refused"}},
        {1100, "a", {}},
        {1500, "b", {"[TIM] command startLive from sender b refused"}},
        {2000, "b", {"[TIM] 1 more commands from sender a refused"}},
        {2400, nullptr, {}},
        {2500, nullptr, {"[TIM] 1 more commands from sender b refused"}},
        {9000, nullptr, {}},
        {9001, "a", {}},
        {9001, nullptr, {"[TIM] 1 more commands from sender a refused"}},
    };
    YqImRefusalLog refusals;
    LogCapture log;
    size_t seen = 0;
    for (const Step &step : steps) {
        if (step.sender != nullptr) {
            refusals.Refused("startLive", step.sender, At(step.ms));
        } else {
            refusals.Flush(At(step.ms));
        }
        EXPECT_EQ(NewLines(log, seen), step.lines) << step.ms;
    }
    EXPECT_EQ(refusals.NextDue(), Clock::time_point::max()) << "nothing waits";
    // b's last line was at 2500, so its count is due at 3500 even though this refusal comes at
    // 9100.
    refusals.Refused("startLive", "b", At(9100));
    EXPECT_EQ(refusals.NextDue(), At(3500)) << "due a second after b's last line";
    refusals.Flush(At(9100), true);
    EXPECT_EQ(NewLines(log, seen), std::vector<std::string>{"[TIM] 1 more commands from sender b refused"});
}

// Endless new senders: only so many are followed, the rest counted together;
// a followed sender quiet for long enough makes room for a new one.
TEST(YqImRefusalLogTest, NewSendersPastTheBoundAreCountedTogether) {
    YqImRefusalLog refusals;
    LogCapture log;
    size_t seen = 0;
    const size_t extra = 1000;
    // Every sender is distinct and all refuse at the same instant, so none can be forgotten before
    // the bound fills.
    for (size_t i = 0; i < YqImRefusalLog::kMaxSenders + extra; ++i) {
        refusals.Refused("board", "s" + std::to_string(i), At(0));
    }
    EXPECT_EQ(refusals.FollowedSenders(), YqImRefusalLog::kMaxSenders);
    const std::vector<std::string> first = NewLines(log, seen);
    ASSERT_EQ(first.size(), YqImRefusalLog::kMaxSenders + 1);
    EXPECT_EQ(first.front(), "[TIM] command board from sender s0 refused");
    EXPECT_EQ(first.back(), "[TIM] 1 more commands from other senders refused")
        << "the first of the others is counted at once, the rest wait a second";
    refusals.Refused("board", "x", At(500));
    refusals.Flush(At(999));
    EXPECT_TRUE(NewLines(log, seen).empty());
    // The 999 others still waiting plus x's refusal at 500 make the 1000 counted together here.
    refusals.Flush(At(1000));
    EXPECT_EQ(NewLines(log, seen),
              std::vector<std::string>{"[TIM] " + std::to_string(extra) + " more commands from other senders refused"});

    const int quiet = YqImRefusalLog::kForgetMs;
    // s0 refuses just before it would be forgotten; at kForgetMs the other followed senders have
    // been quiet since 0, so late's refusal first emits s0's due count and then takes a freed
    // place, leaving the followed count at the bound.
    refusals.Refused("board", "s0", At(quiet - 1));
    refusals.Refused("board", "late", At(quiet));
    EXPECT_EQ(NewLines(log, seen), (std::vector<std::string>{"[TIM] 1 more commands from sender s0 refused",
                                                             "[TIM] command board from sender late refused"}));
    EXPECT_EQ(refusals.FollowedSenders(), YqImRefusalLog::kMaxSenders);
}

} // namespace
