// The statistics report and the three push-stream watches on the real road:
// figures scripted in the RTC stand-in, one report per engine tick, through
// the wrapper to the router's RTC queue task. The watches live as long as
// the router, so this program holds one test that walks the cases in order
// and leaves every watch enabled and without alarm between them.
#include "RoomTestFixture.h"

#include "LogCapture.h"
#include "SignalLog.h"
#include "YqPreviewLogic.h"
#include "YqStreamStatistics.h"

#include <QCoreApplication>

namespace {

const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

using Figures = std::vector<RtcEngineStreamFigures>;

RtcEngineStreamFigures Camera(uint32_t video, uint32_t audio = 48) {
    return {"", 0, video, audio};
}
RtcEngineStreamFigures Screen(uint32_t video) {
    return {"", 2, video, 0};
}

class YqRtcHealthTest : public yqtest::RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        Cache::GetInstance()->Set("YqDeviceInfoCache.bMicphoneActive", true);
        SetPushed(true, false);
    }
    void TearDown() override {
        YqStreamStatistics::SetGraceDelay(YqStreamStatistics::kDefaultGraceDelay);
        YqPreviewLogic::GetInstance()->SetRoomSharedState(YqCommonDef::_ROOM_SHARED_CACHE());
        RoomTest::TearDown();
    }

    void EnterRtcRoom() {
        RtcEngineControl::SetStatisticsInterval(600000); // only the ticks asked for
        Room()->GetAdditionalLiveRoomInfoV3(0, "{}");
        ASSERT_TRUE(yqtest::PumpUntil([] { return RtcEngineControl::IsInRoom(); }, 10000));
    }

    static void SetPushed(bool camera, bool screen) {
        YqCommonDef::_ROOM_SHARED_CACHE state;
        state.bVideoMainStreamPush = camera;
        state.bVideoSubStreamPush = screen;
        YqPreviewLogic::GetInstance()->SetRoomSharedState(state);
    }

    // count engine reports of these figures; their signals have arrived on return.
    static void Report(const Figures &figures, int count = 1) {
        RtcEngineControl::SetLocalStatistics({figures});
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(RtcEngineControl::TickStatistics());
        }
        Settle();
    }
    // Every task queued so far has run and its queued signals were delivered.
    static void Settle() {
        ASSERT_TRUE(DrainQueues());
        QCoreApplication::processEvents();
    }
    static void Switch(PUSH_STREAM_ERROR_TYPE type, int state, bool flag) {
        YqBusinessManager::GetInstance()->UpdateStreamStatisticsState(type, state, flag);
        Settle();
    }

    YqBusinessManager *M() const { return YqBusinessManager::GetInstance(); }
};

TEST_F(YqRtcHealthTest, WatchesRaiseErrorsAfterFiveBadReportsAndSignalRecovery) {
    EnterRtcRoom();
    yqtest::SignalLog<uint, uint, YqRtcNetworkStatistics> statistics(M(), &YqBusinessManager::sigUpdateStatistics);
    yqtest::SignalLog<QVector<YqLocalStatistics>, QVector<YqRemoteStatistics>> media(
        M(), &YqBusinessManager::sigUpdateMediaStatistics);
    yqtest::SignalLog<PUSH_STREAM_ERROR_TYPE> errors(M(), &YqBusinessManager::sigShowPushStreamErrorView);
    yqtest::SignalLog<PUSH_STREAM_TYPE> recoveries(M(), &YqBusinessManager::sigPushStreamRecovery);
    const auto lastError = [&] { return errors.Size() == 0 ? -1 : int(std::get<0>(errors.Last())); };
    const auto lastRecovery = [&] { return recoveries.Size() == 0 ? -1 : int(std::get<0>(recoveries.Last())); };
    LogCapture log;

    // Outside the entered room, or with no local entry: no task at all.
    Report({Camera(0)}, 5);
    EXPECT_EQ(statistics.Size(), 0u);
    Room()->SetInitFlag(INIT_ROOM_RTC, true);
    ASSERT_TRUE(Room()->GetEnterRoomFlag());
    Report({}, 5);
    EXPECT_EQ(statistics.Size(), 0u);
    EXPECT_EQ(errors.Size(), 0u);

    // System CPU is capped, the application's passes; remote ids survive the event.
    RtcEngineControl::SetCpu(130, 130);
    RtcEngineControl::SetRemoteStatistics({{{"t7", 0, 300, 48}}});
    Report({Camera(550)});
    ASSERT_EQ(statistics.Size(), 1u);
    EXPECT_EQ(std::get<0>(statistics.Last()), 130u);
    EXPECT_EQ(std::get<1>(statistics.Last()), 100u);
    ASSERT_EQ(media.Size(), 1u);
    ASSERT_EQ(std::get<1>(media.Last()).size(), 1);
    EXPECT_STREQ(std::get<1>(media.Last())[0].userId, "t7");
    EXPECT_EQ(std::get<0>(media.Last())[0].videoBitrate, 550u);

    {
        SCOPED_TRACE("camera zeros with the camera pushed");
        Report({Camera(0)}, 4);
        EXPECT_EQ(errors.Size(), 0u);
        Report({Camera(0)});
        ASSERT_EQ(errors.Size(), 1u);
        EXPECT_EQ(lastError(), 1);
        EXPECT_TRUE(log.Contains("[TRTC]摄像头主流码率连续超过5次为0，异常提示..."));
        Report({Camera(0)}, 6);
        EXPECT_EQ(errors.Size(), 1u) << "the camera watch is disabled after its error";
        Report({Camera(550)});
        ASSERT_EQ(recoveries.Size(), 1u);
        EXPECT_EQ(lastRecovery(), 1);
        Report({Camera(0)}, 5);
        EXPECT_EQ(errors.Size(), 1u) << "still disabled until the program enables it";
        Switch(PUSH_STREAM_ERROR_CAMERA, 2, true);
        Report({Camera(550)});
    }
    {
        SCOPED_TRACE("screen zeros count for the screen only");
        Report({Camera(550), Screen(0)}, 6);
        EXPECT_EQ(errors.Size(), 1u) << "screen not pushed: counter reset silently";
        SetPushed(true, true);
        Report({Camera(550), Screen(0)}, 5);
        ASSERT_EQ(errors.Size(), 2u);
        EXPECT_EQ(lastError(), 2);
        Report({Camera(550), Screen(800)});
        ASSERT_EQ(recoveries.Size(), 2u);
        EXPECT_EQ(lastRecovery(), 2);
        Switch(PUSH_STREAM_ERROR_SCREEN, 2, true);
        SetPushed(true, false);
    }
    {
        SCOPED_TRACE("audio at 15 with the microphone active");
        Report({Camera(550, 15)}, 5);
        ASSERT_EQ(errors.Size(), 3u);
        EXPECT_EQ(lastError(), 0);
        EXPECT_TRUE(log.Contains("[TRTC]音频捕获码率连续超过5次为0，异常提示..."));
        Report({Camera(550, 15)});
        ASSERT_EQ(recoveries.Size(), 3u);
        EXPECT_EQ(lastRecovery(), 0) << "recovery only asks for a non-zero bitrate";
        Report({Camera(550, 48)});
        Cache::GetInstance()->Set("YqDeviceInfoCache.bMicphoneActive", false);
        Report({Camera(550, 0)}, 10);
        EXPECT_EQ(errors.Size(), 3u) << "without an active microphone the counter resets silently";
        Cache::GetInstance()->Set("YqDeviceInfoCache.bMicphoneActive", true);
        Report({Camera(550, 48)});
    }
    {
        SCOPED_TRACE("a weak network withholds the view but keeps the alarm");
        RtcEngineControl::SetLocalStatistics({{Camera(550)}});
        // Nineteen 4s hold one whole window of ten, wherever windows start;
        // the 4s go on through the five zero reports, so that no period can
        // end there with a good window, wherever periods start (the window
        // lives as long as the router: a repeated run finds it anywhere).
        RtcEngineControl::SetNetworkQualitySequence({4});
        for (int i = 0; i < 19; ++i) {
            ASSERT_TRUE(RtcEngineControl::TickStatistics());
        }
        Report({Camera(0)}, 5);
        EXPECT_EQ(errors.Size(), 3u);
        EXPECT_EQ(log.Count("[TRTC]摄像头主流码率连续超过5次为0，异常提示..."), 2u);
        RtcEngineControl::SetNetworkQualitySequence({1});
        Report({Camera(550)});
        ASSERT_EQ(recoveries.Size(), 4u);
        EXPECT_EQ(lastRecovery(), 1);
        Switch(PUSH_STREAM_ERROR_CAMERA, 2, true);
        // Forty good samples hold a period end with a good window: the weak
        // phase is over.
        Report({Camera(550)}, 40);
    }
    {
        SCOPED_TRACE("the program's switches");
        Switch(PUSH_STREAM_ERROR_CAMERA, 2, false);
        Report({Camera(0)}, 6);
        EXPECT_EQ(errors.Size(), 3u) << "(1, 2, false) disables the camera watch";
        Switch(PUSH_STREAM_ERROR_CAMERA, 2, true);
        Report({Camera(550)});

        Switch(PUSH_STREAM_ERROR_AUDIO, 1, true);
        Report({Camera(550, 0)}, 6);
        EXPECT_EQ(errors.Size(), 3u) << "(0, 1, true) mutes the audio watch";
        YqStreamStatistics::SetGraceDelay(std::chrono::milliseconds(50));
        Switch(PUSH_STREAM_ERROR_AUDIO, 1, false);
        // Unmuted: checking rests for the grace delay, then counts again.
        const bool raised = yqtest::PumpUntil(
            [&] {
                Report({Camera(550, 0)});
                return errors.Size() == 4u;
            },
            20000);
        ASSERT_TRUE(raised);
        EXPECT_EQ(lastError(), 0);
        Report({Camera(550, 48)});

        SetPushed(true, true);
        Switch(PUSH_STREAM_ERROR_SCREEN, 3, true); // no such state: nothing
        Report({Camera(550), Screen(0)}, 5);
        ASSERT_EQ(errors.Size(), 5u);
        EXPECT_EQ(lastError(), 2);
    }
    {
        SCOPED_TRACE("the watches are left as this test found them");
        // They live as long as the router: a repeated run in this process
        // starts from what this one leaves.
        Report({Camera(550), Screen(800)});
        ASSERT_EQ(recoveries.Size(), 6u);
        EXPECT_EQ(lastRecovery(), 2);
        Switch(PUSH_STREAM_ERROR_SCREEN, 2, true);
    }
}

} // namespace
