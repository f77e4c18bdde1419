/*
 * Checks that the YqSa singleton accepts every call and answers its queries with fixed values,
 * whatever was passed. The first test calls each method once, and expects the same answers before
 * and after Shutdown. The second test runs eight threads that each call Track and DistinctID 1000
 * times through GetInstance, and expects the empty identity on every call.
 */
#include "YqSa.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(YqSa, CallsAreAcceptedAndQueriesGiveFixedAnswers) {
    YqSa *sa = YqSa::GetInstance();
    ASSERT_NE(sa, nullptr);
    EXPECT_EQ(sa, YqSa::GetInstance());
    EXPECT_TRUE(sa->Init("https://sa.yq.localhost/sa", "/tmp/staging", "3.8.0.2", false, 1000));
    sa->EnableLog(false);
    EXPECT_TRUE(sa->IsEnableLog()); // whatever was passed
    sa->Login("user-1");
    // Still empty after Login("user-1"): the query does not reflect the login.
    EXPECT_EQ(sa->DistinctID(), "");
    EXPECT_TRUE(sa->IsLoginID());
    sa->Identify("device-1", false);
    EXPECT_TRUE(sa->IsLoginID());
    EXPECT_EQ(sa->StagingFilePath(), "");
    EXPECT_TRUE(sa->Flush());
    EXPECT_TRUE(sa->FlushPart(64, true));
    sa->Track("live_start");
    sa->ItemDelete("course", "c1");
    sa->ProfileSetString("name", "x");
    sa->ProfileSetNumber("age", 3);
    sa->ProfileSetNumber("score", 2.5);
    sa->ProfileSetBool("vip", true);
    sa->ProfileAppend("tags", "t");
    sa->ProfileUnset("tags");
    sa->ProfileDelete();
    sa->ClearSuperProperties();
    sa->ClearQueue();
    sa->Shutdown();
    // Flush still reports success after Shutdown.
    EXPECT_TRUE(sa->Flush());
}

TEST(YqSa, SafeFromManyThreads) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i] {
            for (int n = 0; n < 1000; ++n) {
                YqSa::GetInstance()->Track("event-" + std::to_string(i));
                EXPECT_EQ(YqSa::GetInstance()->DistinctID(), "");
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
}

} // namespace
