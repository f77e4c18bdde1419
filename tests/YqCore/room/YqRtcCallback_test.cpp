// The RTC event router on the real road: raw engine events of the RTC
// stand-in go through the RTC wrapper to the router, whose tasks run on the
// business queues against the local test backend and the IM stand-in.
#include "RoomTestFixture.h"

#include "LogCapture.h"
#include "SignalLog.h"
#include "YqLiveRoomCache.h"

#include <chrono>
#include <cstring>
#include <future>

namespace {

const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

class YqRtcCallbackTest : public yqtest::RoomTest {
protected:
    void TearDown() override {
        if (m_wrapperReleased) {
            RestartAsFreshlyLoaded();
        }
        RoomTest::TearDown();
    }
    static YqBusinessManager *Manager() { return YqBusinessManager::GetInstance(); }
    static void Post(std::function<void(ITRTCCloudCallback &)> fn) {
        ASSERT_TRUE(RtcEngineControl::PostEvent(std::move(fn)));
        ASSERT_TRUE(RtcEngineControl::WaitIdle());
    }
    // Waits until the log holds the text count times.
    static bool WaitLog(const LogCapture &log, const std::string &text, size_t count = 1) {
        return yqtest::PumpUntil([&] { return log.Count(text) >= count; }, 10000);
    }
    static void EnterRoomState() {
        Room()->SetInitFlag(INIT_ROOM_BACKEND, true);
        Room()->SetInitFlag(INIT_ROOM_RTC, true);
    }
    // The program's end, then the objects the library makes at load, started
    // as the business environment does: a repeated run of the tests in this
    // process finds a router registered with a wrapper again.
    static void RestartAsFreshlyLoaded() {
        YqBusinessManager::ReleaseInstance(); // the router and the room logic with it
        YqRoomLogic::sm_pInstance = new YqRoomLogic();
        YqBusinessManager::sm_pInstance = new YqBusinessManager(nullptr);
        Manager()->Init();
    }
    bool m_wrapperReleased = false; // by the test, as a program ends
};

TEST_F(YqRtcCallbackTest, EnterRoomResultStartsImOnSuccessAndReportsBothWays) {
    ImSdkControl::CreateGroup("@TGS#aroom1");
    ImSdkControl::CreateGroup("3001");
    yqtest::SignalLog<YqInitRoomType, bool> states(Manager(), &YqBusinessManager::sigInitRtcAndImState);
    const auto has = [&states](YqInitRoomType type, bool ok) {
        for (const auto &item : states.Items()) {
            if (std::get<0>(item) == type && std::get<1>(item) == ok) {
                return true;
            }
        }
        return false;
    };
    // Success: the IM task first, then the result task; the IM login follows.
    Post([](ITRTCCloudCallback &cb) { cb.onEnterRoom(1); });
    ASSERT_TRUE(yqtest::PumpUntil([&] { return has(INIT_ROOM_RTC, true) && has(INIT_ROOM_IM, true); }));
    ASSERT_TRUE(WaitReport("startLive:trtc/trtc_enter_room_success"));
    EXPECT_EQ(LastReport("startLive:trtc/trtc_enter_room_success")["params"]["code"].string_value(), "1");
    EXPECT_EQ(ImSdkControl::CallsOf("TIMInit").size(), 1u);
    EXPECT_EQ(ReportCount("startLive:trtc/trtc_enter_room_failure"), 0u);
    DrainQueues();
    YqImLogic::GetInstance()->UninitIm();

    // Failure: no IM start, two reports (one with the code), the signal says false.
    ImSdkControl::ClearCalls();
    Post([](ITRTCCloudCallback &cb) { cb.onEnterRoom(-3); });
    ASSERT_TRUE(yqtest::PumpUntil([&] { return has(INIT_ROOM_RTC, false); }));
    ASSERT_TRUE(WaitReport("startLive:trtc/trtc_enter_room_failure", 2));
    size_t withCode = 0;
    for (const auto &request : m_server.RequestsFor(yqtest::kReportPath)) {
        const json11::Json body = ParseBody(request);
        if (body["kpi_key"].string_value() == "trtc_enter_room_failure") {
            withCode += body["params"]["code"].string_value() == "-3" ? 1 : 0;
        }
    }
    EXPECT_EQ(withCode, 1u);
    DrainQueues();
    EXPECT_TRUE(ImSdkControl::CallsOf("TIMInit").empty());
}

TEST_F(YqRtcCallbackTest, ErrorTextIsTheOneOfTheCallEvenWhenItsBufferIsReused) {
    LogCapture log;
    Post([](ITRTCCloudCallback &cb) {
        char text[32];
        std::strcpy(text, "camera busy");
        cb.onError(-1301, text, nullptr);
        std::strcpy(text, "overwritten");
    });
    ASSERT_TRUE(WaitLog(log, "Error: code = -1301, msg = camera busy")) << log.All();
    EXPECT_FALSE(log.Contains("overwritten"));
    // Warnings are room-bound: dropped outside the room, handled inside it.
    Post([](ITRTCCloudCallback &cb) { cb.onWarning(1103, "slow", nullptr); });
    ASSERT_TRUE(DrainQueues());
    EnterRoomState();
    Post([](ITRTCCloudCallback &cb) { cb.onWarning(1104, "slower", nullptr); });
    ASSERT_TRUE(WaitLog(log, "Warning code = 1104")) << log.All();
    EXPECT_FALSE(log.Contains("Warning code = 1103"));
}

TEST_F(YqRtcCallbackTest, DeviceChangeSignalsOnlyOutsideTheRtcRoom) {
    LogCapture log;
    yqtest::SignalLog<std::string, YqDeviceType, YqDeviceState> changes(Manager(), &YqBusinessManager::sigDeviceChange);
    Post([](ITRTCCloudCallback &cb) { cb.onDeviceChange("cam-out", TXMediaDeviceTypeCamera, TXMediaDeviceStateAdd); });
    ASSERT_TRUE(changes.Wait(1));
    EXPECT_EQ(std::get<0>(changes.Last()), "cam-out");

    Room()->GetAdditionalLiveRoomInfoV3(0, "{}"); // enters the RTC room and sets flag 0
    ASSERT_TRUE(yqtest::PumpUntil([] { return RtcEngineControl::IsInRoom(); }, 10000));
    Room()->SetInitFlag(INIT_ROOM_RTC, true);
    Post([](ITRTCCloudCallback &cb) { cb.onDeviceChange("cam-in", TXMediaDeviceTypeCamera, TXMediaDeviceStateAdd); });
    ASSERT_TRUE(WaitLog(log, "[Device] strDeviceId = cam-in")) << log.All();
    yqtest::PumpFor(100);
    EXPECT_EQ(changes.Size(), 1u) << "no signal while the wrapper is in a room";
}

TEST_F(YqRtcCallbackTest, RemoteUserIsViewedAndHeardOnlyFromTheConnectMicList) {
    Room()->GetAdditionalLiveRoomInfoV3(0, "{}");
    YqConnectMicUser onStage;
    onStage.nOnStage = 1;
    YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({{"u_listed", onStage}});
    LogCapture log;
    for (const char *user : {"u_listed", "u_other"}) {
        Post([user](ITRTCCloudCallback &cb) { cb.onRemoteUserEnterRoom(user); });
    }
    ASSERT_TRUE(WaitLog(log, "远端用户进房回调处理结束", 2)) << log.All();
    const auto views = RtcEngineControl::CallsStartingWith("startRemoteView(");
    ASSERT_EQ(views.size(), 1u);
    EXPECT_NE(views[0].find("u_listed"), std::string::npos) << views[0];
    const auto mutes = RtcEngineControl::CallsStartingWith("muteRemoteAudio(");
    ASSERT_EQ(mutes.size(), 1u);
    EXPECT_NE(mutes[0].find("u_listed"), std::string::npos) << mutes[0];
    YqLiveRoomCache::GetInstance()->ClearAllRoomCache();
}

TEST_F(YqRtcCallbackTest, VolumesTestsSpeedAndConnectionEventsBecomeSignals) {
    yqtest::SignalLog<int> user(Manager(), &YqBusinessManager::sigUserVolume);
    yqtest::SignalLog<uint> mic(Manager(), &YqBusinessManager::sigRtcUpdateMicVolume);
    yqtest::SignalLog<uint> test(Manager(), &YqBusinessManager::sigTestMicVolume);
    yqtest::SignalLog<uint> speaker(Manager(), &YqBusinessManager::sigTestSpeakerVolume);
    yqtest::SignalLog<YqTRTCSpeedTestResult> speed(Manager(), &YqBusinessManager::sigSpeedTest);
    yqtest::SignalLog<> lost(Manager(), &YqBusinessManager::sigRtcUpdateConnectionLost);
    yqtest::SignalLog<> recovered(Manager(), &YqBusinessManager::sigRtcUpdateConnectionRecovery);
    Post([](ITRTCCloudCallback &cb) {
        TRTCVolumeInfo volumes[2];
        volumes[0].userId = "";
        volumes[0].volume = 60;
        volumes[1].userId = "u_remote";
        volumes[1].volume = 30;
        cb.onUserVoiceVolume(volumes, 2, 60);
        cb.onTestMicVolume(17);
        cb.onTestSpeakerVolume(23);
        cb.onConnectionLost(); // outside the room: dropped
    });
    ASSERT_TRUE(DrainQueues());
    ASSERT_TRUE(mic.Wait(2));
    ASSERT_TRUE(user.Wait(1));
    EXPECT_EQ(std::get<0>(user.Last()), 60);
    EXPECT_EQ(user.Size(), 1u) << "only the local entry";
    ASSERT_TRUE(test.Wait(1) && speaker.Wait(1));
    EXPECT_EQ(std::get<0>(test.Last()), 17u);
    EXPECT_EQ(std::get<0>(speaker.Last()), 23u);

    EnterRoomState();
    Post([](ITRTCCloudCallback &cb) {
        cb.onConnectionLost();
        cb.onConnectionRecovery();
    });
    ASSERT_TRUE(lost.Wait(1) && recovered.Wait(1));
    EXPECT_EQ(lost.Size(), 1u);

    TRTCSpeedTestResult result;
    result.success = true;
    result.ip = "127.0.0.9";
    result.rtt = 12;
    Post([result](ITRTCCloudCallback &cb) { cb.onSpeedTestResult(result); });
    ASSERT_TRUE(speed.Wait(1));
    EXPECT_EQ(std::get<0>(speed.Last()).ip, "127.0.0.9");
}

// Last in this program: the router stays without a wrapper afterwards, so
// the test ends as the program does and starts the business manager again.
TEST_F(YqRtcCallbackTest, EntryResultQueuedBeforeTheReleaseFindsNoWrapper) {
    ImSdkControl::CreateGroup("@TGS#aroom1");
    ImSdkControl::CreateGroup("3001");
    yqtest::SignalLog<YqInitRoomType, bool> states(Manager(), &YqBusinessManager::sigInitRtcAndImState);
    LogCapture log;
    // The RTC queue is held until the program has released the wrapper.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    Manager()->AddRtcExecuteTask([opened] { opened.wait_for(std::chrono::seconds(20)); }, "gate",
                                 YqCommonDef::TASK_EXEC_ALWAYS);
    Post([](ITRTCCloudCallback &cb) { cb.onEnterRoom(1); });
    ReleaseRtcInstance();
    m_wrapperReleased = true;
    RtcEngineControl::ClearCalls();
    gate.set_value();
    ASSERT_TRUE(yqtest::PumpUntil([&] {
        for (const auto &item : states.Items()) {
            if (std::get<0>(item) == INIT_ROOM_RTC) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_TRUE(log.Contains("[EnterRoom] [TRTC] no RTC instance, stream output not started")) << log.All();
    EXPECT_EQ(PeekRtcInstance(), nullptr);
    EXPECT_TRUE(RtcEngineControl::CallsStartingWith("getTRTCShareInstance").empty());
    DrainQueues();
    YqImLogic::GetInstance()->UninitIm();
}

} // namespace
