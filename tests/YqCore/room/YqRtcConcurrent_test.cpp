// The RTC router under load from every side at once, for the thread
// sanitizer: camera, screen and remote frames on the engine's video threads
// into real stream sources, statistics and quality ticks into the RTC
// queue, watch switches from another thread and metric ticks on the main
// thread, and the business manager released in the middle of it all.
#include "RtcFrameEngine.h"

#include "YqRtcCallback.h"

#include <thread>

namespace {

const testing::Environment *const g_engine = testing::AddGlobalTestEnvironment(new yqtest::FrameEngine());

class YqRtcConcurrentTest : public yqtest::RoomTest {};

TEST_F(YqRtcConcurrentTest, FramesTicksStatisticsAndReleaseTogether) {
    scenetest::SetRoom(0, 1, true);
    YqObsLogic::GetInstance()->EnterRoom();
    YqPreviewLogic::GetInstance()->InitLogic();
    std::shared_ptr<YqSceneManager> manager = YqPreviewLogic::GetInstance()->GetSceneManager();
    ASSERT_TRUE(manager);
    scenetest::MakeCameraSource("RoomSharedCameraSource", 320, 180);
    scenetest::MakeCameraSource("teacher-9", 320, 180);
    scenetest::MakeCameraSource("RoomSharedScreenSource", 320, 180);
    manager->AddCameraSourceToScene("teacher-1", true);
    manager->AddCameraSourceToScene("teacher-9", false);

    RtcEngineControl::SetFrameInterval(5);
    RtcEngineControl::SetStatisticsInterval(5);
    RtcEngineControl::SetNetworkQualitySequence({4, 6, 1, 5});
    RtcEngineControl::SetLocalStatistics({{{"", 0, 0, 15}, {"", 2, 0, 0}}, {{"", 0, 300, 48}}});
    GetRtcInstance()->SetCameraCaptureParam(TXCameraCaptureManual, 320, 240); // a size change per entry
    Cache::GetInstance()->Set("YqDeviceInfoCache.bMicphoneActive", true);
    Room()->GetAdditionalLiveRoomInfoV3(0, "{}");
    ASSERT_TRUE(yqtest::PumpUntil([] { return RtcEngineControl::IsInRoom(); }, 10000));
    Room()->SetInitFlag(INIT_ROOM_RTC, true);
    GetRtcInstance()->SetRemoteVideoRenderCallback("teacher-9", TRTCVideoPixelFormat_BGRA32,
                                                   TRTCVideoBufferType_Buffer);
    RtcEngineControl::AddRemoteUser("teacher-9");
    RtcEngineControl::SetRemoteVideo("teacher-9", 0, true, 320, 240);
    GetRtcInstance()->StartRemoteView("teacher-9", 0, nullptr);
    GetRtcInstance()->StartScreenCapture(nullptr);

    std::atomic<bool> stop{false};
    std::thread switcher([&stop] {
        int n = 0;
        while (!stop.load()) {
            if (YqBusinessManager *m = YqBusinessManager::GetInstance()) {
                m->UpdateStreamStatisticsState(static_cast<PUSH_STREAM_ERROR_TYPE>(n % 3), 2, n % 2 == 0);
            }
            ++n;
            std::this_thread::yield();
        }
    });
    const auto busy = [] {
        return RtcEngineControl::DeliveredFrames("", 0) >= 40 && RtcEngineControl::DeliveredFrames("", 2) >= 40 &&
               RtcEngineControl::DeliveredFrames("teacher-9", 0) >= 40;
    };
    int64_t second = 5000;
    const bool loaded = yqtest::PumpUntil(
        [&] {
            yqtest::MetricNow() = second += 2;
            YqMetricMgr::getInstance()->Tick();
            return busy();
        },
        60000);
    EXPECT_TRUE(loaded);

    // The program's own posts end before its release (the manager does not
    // take posts while it goes); the engine's frames and the ticks do not.
    stop = true;
    switcher.join();
    // Released while frames and ticks keep coming: no event reaches the
    // router once the release has begun, the watchdogs go with it.
    YqBusinessManager::ReleaseInstance();
    EXPECT_EQ(YqBusinessManager::GetInstance(), nullptr);
    const uint64_t after = RtcEngineControl::DeliveredFrames("", 0);
    yqtest::PumpUntil(
        [&] {
            yqtest::MetricNow() = second += 5;
            YqMetricMgr::getInstance()->Tick();
            return RtcEngineControl::DeliveredFrames("", 0) >= after + 10;
        },
        20000);
    GetRtcInstance()->StopScreenCapture();
    GetRtcInstance()->ExitRoom();
    RtcEngineControl::WaitIdle();
    manager.reset();
    scenetest::HeldSources().clear();
}

} // namespace
