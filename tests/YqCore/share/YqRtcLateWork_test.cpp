// Work that runs on the business queues after the program released the RTC
// wrapper: each step that needs the wrapper is skipped with its log line, and
// none brings up a new wrapper (an engine that nobody would release).
#include "ShareTestSupport.h"

#include "YqConnectMic.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using sharetest::ShareTest;

const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new sharetest::ShareEngine());

constexpr const char *kRemote = "u-remote";

enum class Queue { Obs, Im };

struct LateWork {
    const char *what;
    Queue queue;
    std::function<void()> body;
    int level;
    const char *skipped; // the log line of the step left out
};

class RtcLateWork : public ShareTest {
protected:
    // Runs body on the queue and waits until it has run.
    static bool RunOn(Queue queue, const std::function<void()> &body) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto task = [body, done] {
            body();
            *done = true;
        };
        YqBusinessManager *manager = YqBusinessManager::GetInstance();
        if (queue == Queue::Obs) {
            manager->AddOBSExecuteTask(task, "late work", YqCommonDef::TASK_EXEC_ALWAYS);
        } else {
            manager->AddImExecuteTask(task, "late work", YqCommonDef::TASK_EXEC_ALWAYS);
        }
        return yqtest::PumpUntil([done] { return done->load(); }, 30000);
    }
};

TEST_F(RtcLateWork, StepsNeedingTheWrapperAreSkippedAndNoneIsMade) {
    Enter(0, 0); // no round table: the picture-in-picture layout asks whether the camera runs
    YqConnectMic::GetInstance()->Attach(&m_roomView, Room());
    const LateWork work[] = {
        {"own camera's overlay", Queue::Obs,
         [] { YqObsLogic::GetInstance()->UpdateCameraWaterFilterSourceState(kSelf, true, true); }, LOG_WARNING,
         "no RTC instance, the local camera counts as stopped"},
        {"own camera switched by a message", Queue::Im, [] { Preview()->SwitchLocalCameraState(false, kSelf); },
         LOG_ERROR, "no RTC instance, camera state unchanged"},
        {"picture-in-picture layout", Queue::Obs, [] { Preview()->SetSharedLayoutMode(YqCommonDef::PIP_VIEW); },
         LOG_WARNING, "No Round Table, no RTC instance, the local camera counts as stopped"},
        {"remote view kept from the room entry", Queue::Im,
         [] { Room()->StartRemoteView(kRemote, YQ_VIDEO_STREAM_BIG, nullptr); }, LOG_WARNING,
         "[TRTC] [Remote] m_pRtcInstance is null..."},
        {"remote teacher put on stage", Queue::Im, [] { YqConnectMic::GetInstance()->StartConnectMic(kRemote, false); },
         LOG_INFO, "no RTC instance, speaker volume not checked"},
    };
    // As the program does at its end, while the room's work is still queued.
    ReleaseRtcInstance();
    for (const LateWork &w : work) {
        RtcEngineControl::ClearCalls();
        sharetest::Log().Clear();
        ASSERT_TRUE(RunOn(w.queue, w.body)) << w.what;
        EXPECT_EQ(PeekRtcInstance(), nullptr) << w.what;
        EXPECT_THAT(RtcEngineControl::Calls(), ::testing::IsEmpty()) << w.what;
        EXPECT_TRUE(sharetest::Log().Contains(w.level, w.skipped)) << w.what;
        ReleaseRtcInstance(); // what one row made must not hide the next row's fault
    }
    YqConnectMic::GetInstance()->Detach();
    SettleTemplates();
}

} // namespace
