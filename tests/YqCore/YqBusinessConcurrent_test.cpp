// Release of the business manager while the RTC engine keeps sending events
// and other threads keep posting: run under ThreadSanitizer by scripts/tsan.sh.
#include "YqBusinessManager.h"
#include "YqObsLogic.h"
#include "YqRoomLogic.h"

#include "IYqRtc.h"
#include "RtcEngineControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls the condition every millisecond and gives up after 20 seconds, so a stuck engine or queue
// fails an assertion instead of hanging.
bool WaitUntil(const std::function<bool()> &condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

TEST(BusinessConcurrent, ReleaseWhileRtcEventsArriveAndTasksArePosted) {
    RtcEngineControl::Reset();
    RtcEngineControl::SetEnterRoomDelay(1);
    RtcEngineControl::SetStatisticsInterval(1);
    RtcEngineControl::SetFrameInterval(5);
    IYqRtc *rtc = GetRtcInstance();
    ASSERT_NE(rtc, nullptr);
    RtcEnterRoomParam param;
    param.userId = "teacher-1";
    param.sdkAppId = "1400123";
    param.userSig = "sig-1";
    param.roomId = "20230915";
    param.isAnchor = 1;
    rtc->EnterRoom(param); // the result arrives as an event
    // The loop below must not start before the engine reports being in the room.
    ASSERT_TRUE(WaitUntil([&] { return rtc->IsInRoom(); }));
    RtcEngineControl::AddRemoteUser("teacher-2");
    RtcEngineControl::SetVoiceVolume("", 40);
    RtcEngineControl::SetVoiceVolume("teacher-2", 60);

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        if (YqBusinessManager::GetInstance() == nullptr) {
            // Both singletons are rebuilt each round, because the previous round's release leaves
            // both null, as the checks after it expect.
            YqBusinessManager::sm_pInstance = new YqBusinessManager(nullptr);
        }
        if (YqRoomLogic::GetInstance() == nullptr) {
            YqRoomLogic::sm_pInstance = new YqRoomLogic();
        }
        YqBusinessManager *manager = YqBusinessManager::GetInstance();
        manager->Init(0);
        // Entered is set after Init so that the room-bound hops on the Logic and RTC queues run
        // instead of being refused.
        YqRoomLogic::GetInstance()->SetRoomState(ENTER_STATE_ENTERED);

        // Queue tasks that repost themselves to another queue, as the
        // room's work does, until the queues go.
        std::atomic<int> ran{0};
        // n modulo 4 picks the next queue, so a chain cycles Logic, OBS, RTC, IM; the posted
        // lambdas refer to hop, ran and manager, so release must drop every queued hop before this
        // iteration's locals end.
        std::function<void(int)> hop = [&](int n) {
            ++ran;
            auto next = [&hop, n] { hop(n + 1); };
            switch (n % 4) {
            case 0:
                manager->AddRoomExecuteTask(next, "", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
                break;
            case 1:
                manager->AddOBSExecuteTask(next, "", YqCommonDef::TASK_EXEC_ALWAYS);
                break;
            case 2:
                manager->AddRtcExecuteTask(next, "", YqCommonDef::TASK_EXEC_ROOM_ENTERED);
                break;
            default:
                manager->AddImExecuteTask(next, "", YqCommonDef::TASK_EXEC_ALWAYS);
                break;
            }
        };
        for (int start = 0; start < 4; ++start) {
            manager->AddRoomExecuteTask([&hop, start] { hop(start); }, "", YqCommonDef::TASK_EXEC_ALWAYS);
        }
        // Over 100 hops shows the chains are crossing queues before release begins.
        ASSERT_TRUE(WaitUntil([&] { return ran.load() > 100; }));
        // A state change from outside meets the queues' read side.
        std::thread leaver([] {
            // A state change from a new thread waits for any running room-bound hop; writing
            // entered again keeps the chains going.
            if (YqRoomLogic *room = YqRoomLogic::GetInstance()) {
                room->SetRoomState(ENTER_STATE_ENTERED);
            }
        });
        leaver.join();
        // Release runs while hops are still posting to one another and engine events keep
        // arriving.
        YqBusinessManager::ReleaseInstance();
        EXPECT_EQ(YqBusinessManager::GetInstance(), nullptr);
        EXPECT_EQ(YqRoomLogic::GetInstance(), nullptr);
        YqObsLogic::Release();
    }
    rtc->ExitRoom();
    ReleaseRtcInstance();
}
