#include "YqUseTime.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

// The stopwatch counts wall time: a sleeping thread uses no CPU, so a CPU-time
// clock would read about 0 here.
TEST(YqUseTime, CountsWallMillisecondsFromStartAndFromReset) {
    YqUseTime watch;
    EXPECT_GE(watch.Result(), 0);
    EXPECT_LT(watch.Result(), 1000);

    std::this_thread::sleep_for(60ms);
    const int beforeReset = watch.Result();
    EXPECT_GE(beforeReset, 60);

    watch.Reset();
    EXPECT_LT(watch.Result(), beforeReset);
    std::this_thread::sleep_for(30ms);
    EXPECT_GE(watch.Result(), 30);
}
