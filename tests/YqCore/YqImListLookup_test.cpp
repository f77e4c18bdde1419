// When the stage list is fetched again for senders it does not name, on a
// clock the test moves: at most one fetch an interval, a fetch answers the
// messages that arrived before it started, a sender it missed is answered by
// it for the interval, and other messages wait for the next fetch when that
// is near.
#include "YqImListLookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Clock = YqImListLookup::Clock;
using Step = YqImListLookup::Step;

Clock::time_point At(int ms) {
    return Clock::time_point() + std::chrono::hours(1) + std::chrono::milliseconds(ms);
}

TEST(YqImListLookupTest, AtMostOneFetchAnIntervalAndNoSenderShutOut) {
    struct Row {
        const char *sender;
        int receivedMs;
        int nowMs;
        Step step;
        int waitUntilMs; // for Wait
        // What happens after the answer: a fetch starting at nowMs that
        // misses the sender, or nothing.
        bool fetchMisses;
    };
    const std::vector<Row> rows = {
        {"x", 0, 0, Step::Fetch, 0, true},       // nothing fetched yet
        {"y", -5, 20, Step::Answered, 0, false}, // arrived before that fetch started
        {"x", 20, 30, Step::Answered, 0, false}, // missed by it within the interval
        {"y", 20, 30, Step::Wait, 1000, false},  // the next fetch is near
        {"y", 20, 1000, Step::Fetch, 0, false},  // an interval after the last
        {"x", 1010, 1010, Step::Wait, 2000, false},
        {"x", 1010, 2000, Step::Fetch, 0, false}, // a sender missed long ago is fetched for again
    };
    YqImListLookup lookup;
    lookup.SetIntervalMs(1000);
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.sender) + " at " + std::to_string(row.nowMs));
        Clock::time_point until;
        const Step step = lookup.Next(row.sender, At(row.receivedMs), At(row.nowMs), until);
        ASSERT_EQ(step, row.step);
        if (step == Step::Wait) {
            EXPECT_EQ(until, At(row.waitUntilMs));
        }
        if (step == Step::Fetch) {
            lookup.FetchStarted(At(row.nowMs));
            if (row.fetchMisses) {
                lookup.Missed(row.sender, At(row.nowMs));
            }
        }
    }
}

// A fetch further off than a message may be held (a long interval) is not
// waited for; the remembered senders are bounded.
TEST(YqImListLookupTest, FarFetchesAreNotWaitedForAndMissedSendersAreBounded) {
    YqImListLookup lookup;
    lookup.SetIntervalMs(YqImListLookup::kMaxHoldMs * 10);
    lookup.FetchStarted(At(0));
    Clock::time_point until;
    EXPECT_EQ(lookup.Next("z", At(10), At(10), until), Step::Answered);
    lookup.SetIntervalMs(0);
    EXPECT_EQ(lookup.Next("z", At(10), At(10), until), Step::Wait) << "back to the default interval";
    EXPECT_EQ(until, At(YqImListLookup::kDefaultIntervalMs));

    const size_t senders = YqImListLookup::kMaxMissed + 10;
    for (size_t i = 0; i < senders; ++i) {
        lookup.Missed("s" + std::to_string(i), At(0));
    }
    EXPECT_EQ(lookup.Next("s0", At(10), At(10), until), Step::Wait) << "forgotten";
    EXPECT_EQ(lookup.Next("s" + std::to_string(senders - 1), At(10), At(10), until), Step::Answered);
    lookup.Clear();
    EXPECT_EQ(lookup.Next("s0", At(10), At(10), until), Step::Fetch);
}

} // namespace
