// The room logic's entry road against the local test backend and the RTC
// stand-in: init flags, the enter-room self-check on its real timer, the
// room-information reply, the RTC entry's settings, the answers of the room
// entry and the small helpers of the room page.
#include "RoomTestFixture.h"

#include "LogCapture.h"
#include "TempDir.h"
#include "YqConfig.h"
#include "YqFrontendModel.h"
#include "YqLiveRoomCache.h"
#include "YqUtils.h"

#include <atomic>
#include <fstream>
#include <thread>

namespace {

// Exercises the room logic's entry path: init flags and the room state they drive, and the
// enter-room self-check fired by a real timer whose delay comes from EnterRoomCheckMs. It also
// covers parsing of the room-information reply into the caches and the RTC entry it triggers,
// signal answers, the toolbox reply, and small path and file helpers. Self-checks are counted by
// the kSelfCheck log line. Its code suffix is 0 with every flag set, 11 with only IM set and 111
// with none. InitRoomErr reads a config counter that the check raises when a view is attached.
// Timer tests cover re-arming, cancelling by release, and resets while the check fires or from
// another thread.
const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

constexpr const char *kSelfCheck = "[EnterRoom] 进房状态自检 code = ";

class YqRoomLogicTest : public yqtest::RoomTest {
protected:
    static YqConfig *Config() { return YqConfig::GetInstance(); }
    // Reads -1 while the counter is absent; each failed check with a view then takes it to 1, then
    // n + 1.
    static int InitRoomErr() { return Config()->GetIntValue(YqConfig::YqCONFIG_APP, "Basic", "InitRoomErr"); }
    static void SetCheckMs(int ms) { Config()->SetInt(YqConfig::YqCONFIG_APP, "Basic", "EnterRoomCheckMs", ms); }
    // Waits for count self-checks in the log.
    bool WaitChecks(const LogCapture &log, size_t count) {
        // Polls the log for up to 15 s. Using >= lets extra checks pass here, so callers assert
        // the exact count separately.
        return yqtest::PumpUntil([&] { return log.Count(kSelfCheck) >= count; }, 15000);
    }
    // Once the room has settled, the next entry is checked, once.
    void ExpectNextEntryCheckedOnce() {
        // Settling and draining first keep leftovers of earlier rounds from adding a check. The
        // view is set again because a reset drops it.
        Settle();
        ASSERT_TRUE(DrainQueues());
        LogCapture log;
        Room()->SetView(&m_view);
        SetCheckMs(200);
        Room()->InitRoomData();
        ASSERT_TRUE(WaitChecks(log, 1)) << log.All();
        // Pumping 400 ms, twice the delay, gives a duplicate check time to show.
        yqtest::PumpFor(400);
        EXPECT_EQ(log.Count(kSelfCheck), 1u);
    }
};

// ---- Init flags ----

TEST_F(YqRoomLogicTest, InitFlagsMoveTheEnterFlagAndTheRoomStateOneWay) {
    // Each step sets or clears one flag, then expects the enter flag, the room state and the
    // number of permission updates so far.
    struct Step {
        _YqInitRoomType type;
        bool flag;
        bool enter;
        YqEnterState state;
        size_t permissionUpdates;
    };
    // The enter flag needs both RTC and backend. An unknown type 7 keeps the flags and the state
    // but still raises the update count. Clearing the backend drops the enter flag while the state
    // stays entered, and setting it again updates once more.
    const Step steps[] = {
        {INIT_ROOM_IM, true, false, ENTER_STATE_NOT_ENTERED, 0},               // IM alone changes nothing
        {INIT_ROOM_RTC, true, false, ENTER_STATE_NOT_ENTERED, 0},              // RTC before the backend entry
        {INIT_ROOM_BACKEND, true, true, ENTER_STATE_ENTERED, 1},               // both: in the room, view told
        {static_cast<_YqInitRoomType>(7), true, true, ENTER_STATE_ENTERED, 2}, // no such flag
        {INIT_ROOM_BACKEND, false, false, ENTER_STATE_ENTERED, 2},             // clearing never moves the state back
        {INIT_ROOM_BACKEND, true, true, ENTER_STATE_ENTERED, 3},
    };
    for (const Step &step : steps) {
        Room()->SetInitFlag(step.type, step.flag);
        EXPECT_EQ(Room()->GetEnterRoomFlag(), step.enter) << step.type << " " << step.flag;
        EXPECT_EQ(Room()->GetRoomState(), step.state) << step.type << " " << step.flag;
        EXPECT_EQ(m_view.CountOf("UpdatePermission"), step.permissionUpdates) << step.type << " " << step.flag;
    }
    // IM, set in the first step, is still set after all steps.
    EXPECT_TRUE(Room()->GetInitFlag(INIT_ROOM_IM));

    // After a reset the view is gone: entering again tells nobody.
    Room()->ResetLogicData();
    EXPECT_EQ(Room()->GetRoomState(), ENTER_STATE_NOT_ENTERED);
    EXPECT_FALSE(Room()->GetInitFlag(INIT_ROOM_IM));
    Room()->SetInitFlag(INIT_ROOM_RTC, true);
    Room()->SetInitFlag(INIT_ROOM_BACKEND, true);
    EXPECT_EQ(Room()->GetRoomState(), ENTER_STATE_ENTERED);
    // The count is still 3: the reset detached the view, so the second entry's update goes
    // nowhere.
    EXPECT_EQ(m_view.CountOf("UpdatePermission"), 3u);
}

// ---- Self-check ----

TEST_F(YqRoomLogicTest, SelfCheckWithEverySetFlagReportsNothingAndShowsNothing) {
    LogCapture log;
    // All three flags are set before the 300 ms check. It logs code 0 once, sends none of the four
    // failure reports and leaves the counter absent.
    SetCheckMs(300);
    Room()->InitRoomData();
    for (auto type : {INIT_ROOM_BACKEND, INIT_ROOM_RTC, INIT_ROOM_IM}) {
        Room()->SetInitFlag(type, true);
    }
    ASSERT_TRUE(WaitChecks(log, 1)) << log.All();
    EXPECT_EQ(log.Count(std::string(kSelfCheck) + "0"), 1u);
    // The 200 ms pump gives a late failure report time to appear.
    yqtest::PumpFor(200);
    for (const char *key : {"enterRoom:coreAPI/enter_room_failure", "startLive:trtc/trtc_enter_room_failure",
                            "startLive:im/tim_login_failure", "initLiveRoomError/room_init_failed"}) {
        EXPECT_EQ(ReportCount(key), 0u) << key;
    }
    EXPECT_EQ(m_view.CountOf("ShowEnterRoomFailed"), 0u);
    EXPECT_EQ(InitRoomErr(), -1);
}

TEST_F(YqRoomLogicTest, SelfCheckWithoutBackendAndRtcEntryReportsCountsAndShows) {
    LogCapture log;
    SetCheckMs(200);
    // Two entries with only IM set. Each check logs code 11 and sends the init, backend and RTC
    // failure reports but no IM one. Each raises the counter to the round number and shows the
    // failure once, with -11 and true.
    for (int round = 1; round <= 2; ++round) {
        m_view.Clear();
        // The reset detaches the view, so it is set again in each round.
        Room()->ResetLogicData();
        Room()->SetView(&m_view);
        Room()->InitRoomData();
        Room()->SetInitFlag(INIT_ROOM_IM, true);
        ASSERT_TRUE(WaitChecks(log, round)) << log.All();
        EXPECT_TRUE(log.Contains(std::string(kSelfCheck) + "11"));
        ASSERT_TRUE(WaitReport("initLiveRoomError/room_init_failed", round));
        EXPECT_TRUE(WaitReport("enterRoom:coreAPI/enter_room_failure", round));
        EXPECT_TRUE(WaitReport("startLive:trtc/trtc_enter_room_failure", round));
        EXPECT_EQ(ReportCount("enterRoom:coreAPI/enter_room_failure"), static_cast<size_t>(round));
        EXPECT_EQ(ReportCount("startLive:trtc/trtc_enter_room_failure"), static_cast<size_t>(round));
        EXPECT_EQ(ReportCount("startLive:im/tim_login_failure"), 0u);
        EXPECT_EQ(InitRoomErr(), round) << "absent -> 1, then n -> n + 1";
        const auto shown = m_view.CallsOf("ShowEnterRoomFailed");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("-11, true)"), std::string::npos) << shown[0];
    }
}

TEST_F(YqRoomLogicTest, SelfCheckWithoutViewOnlyReports) {
    LogCapture log;
    SetCheckMs(200);
    // Without a view and with no flag set, the check logs code 111 and sends the three entry
    // failure reports, including IM login. It sends no room_init_failed report and leaves the
    // counter unchanged.
    Room()->SetView(nullptr);
    Room()->InitRoomData();
    ASSERT_TRUE(WaitChecks(log, 1));
    EXPECT_TRUE(log.Contains(std::string(kSelfCheck) + "111"));
    ASSERT_TRUE(WaitReport("startLive:im/tim_login_failure"));
    EXPECT_TRUE(WaitReport("enterRoom:coreAPI/enter_room_failure"));
    EXPECT_TRUE(WaitReport("startLive:trtc/trtc_enter_room_failure"));
    yqtest::PumpFor(200);
    EXPECT_EQ(ReportCount("initLiveRoomError/room_init_failed"), 0u);
    EXPECT_EQ(InitRoomErr(), -1) << "the counter is left alone without a view";
}

TEST_F(YqRoomLogicTest, SecondInitRoomDataReArmsTheCheckWhichFiresOnce) {
    LogCapture log;
    // The delay must outlast one InitRoomData (or a release) however loaded
    // the machine is, or the first check fires before it is re-armed.
    constexpr int kCheckMs = 2000;
    SetCheckMs(kCheckMs);
    Room()->InitRoomData();
    // A second InitRoomData before the delay passes re-arms the one check, so only one fires.
    Room()->InitRoomData();
    ASSERT_TRUE(WaitChecks(log, 1));
    // 1500 ms after the first check, less than one delay, no second check has appeared.
    yqtest::PumpFor(1500);
    EXPECT_EQ(log.Count(kSelfCheck), 1u);
    // Released data cancels a pending check.
    Room()->InitRoomData();
    // A release before the delay passes cancels the check; pumping a full delay plus 300 ms shows
    // none.
    Room()->ReleaseRoomData(false);
    yqtest::PumpFor(kCheckMs + 300);
    EXPECT_EQ(log.Count(kSelfCheck), 1u);
}

// The user leaves as the self-check comes due: the reset stops the timer
// the moment the check starts on that timer's thread. Afterwards the next
// entry is still checked, once.
TEST_F(YqRoomLogicTest, SelfCheckFiringWhileTheRoomResets) {
    // A 1 ms delay makes the check due at once, so each of 40 rounds resets while the check is
    // starting on the timer's thread.
    SetCheckMs(1);
    for (int round = 0; round < 40; ++round) {
        LogCapture firing;
        Room()->InitRoomData();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Busy-waits on the check's start line without pumping, then resets at once. The 10 s
        // deadline keeps a missing check from stalling the loop.
        while (!firing.Contains("[EnterRoom] [Init] start check room flag")) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "round " << round;
        }
        Room()->ResetLogicData();
    }
    ExpectNextEntryCheckedOnce();
}

// The room is reset on another thread while it is entered and released
// here: entering arms the self-check's timer, releasing cancels it and the
// reset destroys it, each under the timer's lock (ThreadSanitizer builds
// report an unguarded one). Afterwards the next entry is still checked, once.
TEST_F(YqRoomLogicTest, ResetOnAnotherThreadWhileTheRoomIsEnteredAndReleased) {
    SetCheckMs(60000); // armed and re-armed, never due during the rounds
    std::atomic<bool> entering{true};
    std::atomic<int> resets{0};
    // The resetter loops until the rounds end, running alongside InitRoomData and ReleaseRoomData
    // on this thread.
    std::thread resetter([&] {
        while (entering.load()) {
            Room()->ResetLogicData();
            ++resets;
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 30; ++round) {
        Room()->InitRoomData();
        Room()->ReleaseRoomData(false);
    }
    entering = false;
    resetter.join();
    // At least one reset must have run during the rounds for them to overlap.
    EXPECT_GT(resets.load(), 0);
    ExpectNextEntryCheckedOnce();
}

// ---- Room information reply ----

TEST_F(YqRoomLogicTest, EmptyArrayReplyStillStartsTheSecondStage) {
    Cache::GetInstance()->Set("YqRoomConfigCache.strWxAvatar", std::string("kept.png"));
    Cache::GetInstance()->Set("YqRoomConfigCache.strWxNickname", std::string("old"));
    // An empty array is taken as a reply without fields. The backend flag is set and the RTC entry
    // runs once, the background type stays 0, the nickname is cleared while the avatar is kept,
    // and the like count is requested.
    Room()->GetAdditionalLiveRoomInfoV3(0, "[]");
    EXPECT_TRUE(Room()->GetInitFlag(INIT_ROOM_BACKEND));
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("enterRoom(").size(), 1u);
    const YqCurrentBackground background = YqLiveRoomCache::GetInstance()->GetBackgroundInfoCacheConst();
    EXPECT_EQ(background.nType, 0);
    EXPECT_EQ(Cache::GetInstance()->GetString("YqRoomConfigCache.strWxAvatar"), "kept.png");
    EXPECT_EQ(Cache::GetInstance()->GetString("YqRoomConfigCache.strWxNickname"), "");
    EXPECT_TRUE(WaitRequests("/_thumbs/thumb_count", 1).size() >= 1) << "the like value is asked";
}

TEST_F(YqRoomLogicTest, ReplyFieldsLandInTheirStores) {
    Cache::GetInstance()->Set("YqRoomConfigCache.strWxAvatar", std::string());
    // Each field lands in its store. A type 3 background keeps neither image nor value, and a null
    // is_online_list reads as 0.
    Room()->GetAdditionalLiveRoomInfoV3(0, R"({"current_background_type": 3, "current_background_value": "x.png",
        "view_count": 12, "is_heat_on": 1, "user_title": "T", "is_online_list": null, "is_provider_app": true,
        "white_board": {"user_id": "wb", "push_state": 2, "task_id": "t9"}, "wx_avatar": "a.png"})");
    const YqCurrentBackground background = YqLiveRoomCache::GetInstance()->GetBackgroundInfoCacheConst();
    EXPECT_EQ(background.nType, 3);
    EXPECT_EQ(background.strImage, "");
    EXPECT_EQ(background.strValue, "");
    const YqRoomCache room = YqLiveRoomCache::GetInstance()->GetRoomCacheConst();
    EXPECT_EQ(room.strUserTitle, "T");
    EXPECT_EQ(room.stWhiteBoard.strUserId, "wb");
    EXPECT_EQ(room.stWhiteBoard.nPushState, 2);
    EXPECT_EQ(room.nIsOnlineList, 0);
    Cache *cache = Cache::GetInstance();
    EXPECT_EQ(cache->GetInt("YqRoomCache.nViewCount"), 12);
    EXPECT_EQ(cache->GetInt("YqRoomConfigCache.nIsHeatOn"), 1);
    EXPECT_TRUE(cache->GetBool("YqRoomCache.bIsProviderApp"));
    EXPECT_EQ(cache->GetString("YqRoomConfigCache.strWxAvatar"), "a.png");

    // A picture background keeps its image text, a colour its colour text.
    Room()->GetAdditionalLiveRoomInfoV3(0, R"({"current_background_type": 1, "current_background_value": "p.png"})");
    EXPECT_EQ(YqLiveRoomCache::GetInstance()->GetBackgroundInfoCacheConst().strImage, "p.png");
    Room()->GetAdditionalLiveRoomInfoV3(0, R"({"current_background_type": 2, "current_background_value": "#fff"})");
    EXPECT_EQ(YqLiveRoomCache::GetInstance()->GetBackgroundInfoCacheConst().strValue, "#fff");
}

TEST_F(YqRoomLogicTest, FailedReplyReportsAndStopsTheEntry) {
    // A nonzero code, text that is not JSON, and a bare JSON number each count as a failed reply.
    for (const auto &reply : std::vector<std::pair<int, std::string>>{{1, "{}"}, {0, "not json"}, {0, "12"}}) {
        Room()->GetAdditionalLiveRoomInfoV3(reply.first, reply.second);
    }
    // The three failures give three room_info_failure reports, and the entry stops before the
    // backend flag or the RTC entry.
    ASSERT_TRUE(WaitReport("enterRoom:coreAPI/room_info_failure", 3));
    EXPECT_FALSE(Room()->GetInitFlag(INIT_ROOM_BACKEND));
    EXPECT_TRUE(RtcEngineControl::CallsStartingWith("enterRoom(").empty());
}

// ---- RTC entry ----

TEST_F(YqRoomLogicTest, RtcEntryUsesSettingsFallbacksAndRoomData) {
    // An empty object reply gives the RTC entry with defaults: resolution 112, mode 0, 15 fps,
    // bitrate 1500 and minimum 50, plus the cached app id, user and room.
    Room()->GetAdditionalLiveRoomInfoV3(0, "{}");
    const auto encoder = RtcEngineControl::CallsStartingWith("setVideoEncoderParam(");
    ASSERT_EQ(encoder.size(), 1u);
    EXPECT_NE(encoder[0].find("videoResolution=112"), std::string::npos) << encoder[0];
    EXPECT_NE(encoder[0].find("resMode=0"), std::string::npos) << encoder[0];
    EXPECT_NE(encoder[0].find("videoFps=15"), std::string::npos) << encoder[0];
    EXPECT_NE(encoder[0].find("videoBitrate=1500"), std::string::npos) << encoder[0];
    EXPECT_NE(encoder[0].find("minVideoBitrate=50"), std::string::npos) << encoder[0];
    const auto enter = RtcEngineControl::CallsStartingWith("enterRoom(");
    ASSERT_EQ(enter.size(), 1u);
    EXPECT_NE(enter[0].find("sdkAppId=1400000001"), std::string::npos) << enter[0];
    EXPECT_NE(enter[0].find("userId=u_room_teacher"), std::string::npos) << enter[0];
    EXPECT_NE(enter[0].find("roomId=3001"), std::string::npos) << enter[0];
    // With custom resolution off, no capturer parameters are set.
    EXPECT_TRUE(RtcEngineControl::CallsStartingWith("setCameraCapturerParam").empty());
    ASSERT_TRUE(WaitReport("alive:common/set_camera_init_params"));
    ASSERT_TRUE(WaitReport("alive:common/open_custom_resolution"));
    const json11::Json params = LastReport("alive:common/set_camera_init_params")["params"];
    std::string err;
    // custom_params holds JSON text, so it is parsed again to read cameraInfo.
    const json11::Json info = json11::Json::parse(params["custom_params"].string_value(), err)["cameraInfo"];
    EXPECT_EQ(info["videoResolution"].int_value(), 112) << params.dump();
    EXPECT_EQ(info["videoBitrate"].int_value(), 1500) << params.dump();
    EXPECT_EQ(LastReport("alive:common/open_custom_resolution")["params"]["report_content"].string_value(), "false");
}

TEST_F(YqRoomLogicTest, RtcEntryInAPortraitRoomWithCustomResolutionSetsTheCaptureTwice) {
    YqConfig *config = Config();
    // These config values replace the encoder defaults, and nAliveMode 1 selects resMode 1.
    config->SetInt(YqConfig::YqCONFIG_APP, "Video", "VideoResolution", 114);
    config->SetInt(YqConfig::YqCONFIG_APP, "Video", "VideoFps", 24);
    config->SetInt(YqConfig::YqCONFIG_APP, "Video", "VideoBitrate", 2000);
    config->SetBool(YqConfig::YqCONFIG_APP, "Video", "OpenCustomResolution", true);
    Cache::GetInstance()->Set("YqRoomConfigCache.nAliveMode", 1);
    Room()->GetAdditionalLiveRoomInfoV3(0, "{}");
    const auto encoder = RtcEngineControl::CallsStartingWith("setVideoEncoderParam(");
    ASSERT_EQ(encoder.size(), 1u);
    EXPECT_NE(encoder[0].find("videoResolution=114"), std::string::npos) << encoder[0];
    EXPECT_NE(encoder[0].find("resMode=1"), std::string::npos) << encoder[0];
    EXPECT_NE(encoder[0].find("videoFps=24"), std::string::npos) << encoder[0];
    // 1280 x 720 for the custom resolution first, then 1080 x 1920 for the portrait room.
    std::vector<std::string> capture;
    // Both capture calls are collected in call order by matching CapturerParam anywhere in the
    // call.
    for (const std::string &call : RtcEngineControl::Calls()) {
        if (call.find("CapturerParam") != std::string::npos) {
            capture.push_back(call);
        }
    }
    ASSERT_EQ(capture.size(), 2u);
    EXPECT_NE(capture[0].find("1280"), std::string::npos) << capture[0];
    EXPECT_NE(capture[1].find("1920"), std::string::npos) << capture[1];
    ASSERT_TRUE(WaitReport("alive:common/open_custom_resolution"));
    EXPECT_EQ(LastReport("alive:common/open_custom_resolution")["params"]["report_content"].string_value(), "true");
}

TEST_F(YqRoomLogicTest, NonNumericRoomTextsReachTheEngineAsZero) {
    // A room id with a letter in it and the app id 99999999999 each log one not-decimal line and
    // reach enterRoom as 0.
    Cache::GetInstance()->Set("YqRoomConfigCache.strRoomId", std::string("30x1"));
    Cache::GetInstance()->Set("YqRoomConfigCache.strTrtcPcSdkAppId", std::string("99999999999"));
    LogCapture log;
    Room()->GetAdditionalLiveRoomInfoV3(0, "{}");
    const auto enter = RtcEngineControl::CallsStartingWith("enterRoom(");
    ASSERT_EQ(enter.size(), 1u);
    EXPECT_NE(enter[0].find("sdkAppId=0"), std::string::npos) << enter[0];
    EXPECT_NE(enter[0].find("roomId=0"), std::string::npos) << enter[0];
    EXPECT_EQ(log.Count("is not a decimal number"), 2u);
    EXPECT_FALSE(log.Contains("SIG-ROOM-1")) << "the user signature is never logged";
}

// ---- Answers of the room entry ----

TEST_F(YqRoomLogicTest, ConnectSignalsTwiceDeliversEachAnswerOnce) {
    // What an earlier run in this process stored must not stand in for the answers.
    YqLiveRoomCache::GetInstance()->ClearAllRoomCache();
    // Remove would keep the key known (as a default): forget it wholly.
    Cache::GetInstance()->RemoveType("YqRoomConfigCache.bAutoConnectMicState");
    // Connecting twice must not double the handlers; each answer below takes effect once.
    Room()->ConnectSignals();
    Room()->ConnectSignals();
    YqNetworkManager *network = YqNetworkManager::GetInstance();
    emit network->sigGetLiveRoomHotValue(0, 42);
    emit network->sigGetRoomShareURL(0, "page", "short", "qr", "shortPage", false);
    EXPECT_EQ(YqLiveRoomCache::GetInstance()->GetShareLivingRoomCacheConst().nIsSet, 0) << "bInit false stores nothing";
    emit network->sigGetRoomShareURL(0, "page", "short", "qr", "shortPage", true);
    // A state of 1 is a number, not a bool, so the key stays unset; the later true stores it.
    emit network->sigGetAutoConnectMicState(0, R"({"state": 1})");
    emit network->sigAliveJumpCommunity(0, "https://h5.yq.localhost/community/9");
    emit network->sigGetInviteTeacherUrl(0, "invite", "wx");
    // A second invite answer leaves the first URL in place.
    emit network->sigGetInviteTeacherUrl(0, "second", "wx2");
    EXPECT_EQ(m_view.CallsOf("UpdateHotValue"), std::vector<std::string>{"UpdateHotValue(42)"});
    const YqShareLivingRoomCache share = YqLiveRoomCache::GetInstance()->GetShareLivingRoomCacheConst();
    EXPECT_EQ(share.strShortUrl, "short");
    EXPECT_EQ(share.strLittleProgram, "qr");
    EXPECT_EQ(share.nIsSet, 1);
    bool exists = true;
    Cache::GetInstance()->SafeGetBool("YqRoomConfigCache.bAutoConnectMicState", exists);
    EXPECT_FALSE(exists) << "a number is not a state";
    emit network->sigGetAutoConnectMicState(0, R"({"state": true})");
    EXPECT_TRUE(Cache::GetInstance()->GetBool("YqRoomConfigCache.bAutoConnectMicState"));
    EXPECT_EQ(YqLiveRoomCache::GetInstance()->GetRoomCacheConst().strJumpUrl, "https://h5.yq.localhost/community/9");
    EXPECT_EQ(YqLiveRoomCache::GetInstance()->GetInviteTeacherCache().strInviteUrl, "invite") << "taken once";
}

TEST_F(YqRoomLogicTest, LikeAnswerShowsSwitchesAndAsksTheHeatWhenItIsOn) {
    Room()->ConnectSignals();
    // With heat on, a like answer asks for the heat value even with no view attached.
    Cache::GetInstance()->Set("YqRoomConfigCache.nIsHeatOn", 1);
    Room()->SetView(nullptr);
    emit YqNetworkManager::GetInstance()->sigGetLiveRoomLikeValue(0, 7, true);
    EXPECT_EQ(WaitRequests("/_thumbs/heat", 1).size(), 1u) << "asked even without a view";
    Room()->SetView(&m_view);
    Cache::GetInstance()->Set("YqRoomConfigCache.nIsHeatOn", 0);
    // With a view, both answers update the switch, but only the answer with true shows its like
    // value.
    emit YqNetworkManager::GetInstance()->sigGetLiveRoomLikeValue(0, 7, true);
    emit YqNetworkManager::GetInstance()->sigGetLiveRoomLikeValue(0, 8, false);
    EXPECT_EQ(m_view.CallsOf("UpdateRoomValueSwitch").size(), 2u);
    EXPECT_EQ(m_view.CallsOf("UpdateLikeValue"), std::vector<std::string>{"UpdateLikeValue(7)"});
}

// ---- Toolbox ----

class YqRoomToolbox : public YqRoomLogicTest {
protected:
    void SetUp() override {
        YqRoomLogicTest::SetUp();
        // Clearing the caches and counting sigUpdateToolInfo lets each test see only the table
        // stores it causes.
        YqLiveRoomCache::GetInstance()->ClearAllRoomCache();
        QObject::connect(Room(), &YqRoomLogic::sigUpdateToolInfo, m_context.get(), [this] { ++m_updates; });
    }
    static YqInteractiveToolCache Table() { return YqLiveRoomCache::GetInstance()->GetInteractiveToolCache(); }
    int m_updates = 0;
};

TEST_F(YqRoomToolbox, ReplyFillsGroupsAndToolsWithTheirExceptions) {
    // In a personal room the IN_TRAY url is replaced by the file disk page with the discuss scene.
    // COUPONS is disabled with guide type 1, whatever the reply says.
    Cache::GetInstance()->Set("YqRoomConfigCache.nIsPersonal", 1);
    Room()->onGetToolsInfoRequest(0, R"([{"name": "互动", "name_en": "Interact", "is_show_name": true, "list": [
        {"tool_tag": "IN_TRAY", "url": "https://other", "is_enable": true},
        {"tool_tag": "COUPONS", "is_enable": true, "guide_type": 0, "web_width": 800,
         "dialog_msg": {"chinese": "中", "english": "en"}}]}])");
    EXPECT_EQ(m_updates, 1);
    const YqInteractiveToolCache table = Table();
    ASSERT_EQ(table.mapToolGroups.size(), 1u);
    const auto &group = *table.mapToolGroups.begin();
    EXPECT_EQ(group.first.strName, "互动");
    EXPECT_TRUE(group.first.bIsShowName);
    ASSERT_EQ(group.second.size(), 2u);
    const YqToolItem &tray = group.second.at(0);
    EXPECT_EQ(tray.strUrl, YqUtils::GetFrontendUrl(YqFrontendModel::URL_FILE_DISK) + "&scene=discuss&type=all");
    const YqToolItem &coupons = group.second.at(1);
    EXPECT_FALSE(coupons.bIsEnable);
    EXPECT_EQ(coupons.nGuideType, 1);
    EXPECT_EQ(coupons.nWebWidth, 800);
    EXPECT_EQ(coupons.strDialogMsgEnglish, "en");

    // Outside a personal room the commercial tool keeps its values.
    Cache::GetInstance()->Set("YqRoomConfigCache.nIsPersonal", 0);
    // A second reply merges into the known group by position. The group keeps its names, the first
    // tool takes the new COUPONS values, and the second tool, beyond the shorter list, stays.
    Room()->onGetToolsInfoRequest(0, R"([{"name": "renamed", "list": [{"tool_tag": "COUPONS", "is_enable": true}]}])");
    const YqInteractiveToolCache merged = Table();
    const auto &again = *merged.mapToolGroups.begin();
    EXPECT_EQ(again.first.strName, "互动") << "a known group keeps its names";
    ASSERT_EQ(again.second.size(), 2u) << "tools beyond the shorter list stay";
    EXPECT_TRUE(again.second.at(0).bIsEnable);
    EXPECT_EQ(again.second.at(0).strToolTag, "COUPONS");
    EXPECT_EQ(again.second.at(1).strToolTag, "COUPONS");
}

TEST_F(YqRoomToolbox, BadRepliesLeaveTheTable) {
    // Invalid JSON and a nonzero code leave the table alone and send no update. A root object that
    // is not an array still stores the unchanged table and signals.
    Room()->onGetToolsInfoRequest(0, R"([{"name": "g", "list": [{"tool_tag": "A"}]}])");
    ASSERT_EQ(m_updates, 1);
    Room()->onGetToolsInfoRequest(0, "{not json");
    Room()->onGetToolsInfoRequest(30, "[]");
    EXPECT_EQ(m_updates, 1);
    Room()->onGetToolsInfoRequest(0, R"({"tools": []})");
    EXPECT_EQ(m_updates, 2) << "a root that is not an array stores the table unchanged";
    EXPECT_EQ(Table().mapToolGroups.size(), 1u);
}

// ---- Helpers of the room page ----

TEST(YqRoomHelpers, DefaultBackgroundPathAndVirtualBackgroundKind) {
    YqRoomLogic *room = YqRoomLogic::GetInstance();
    // The default path swaps the last extension for .png, or adds .png when there is none.
    const std::pair<const char *, const char *> paths[] = {
        {"bg_01.jpg", "/res/ali/res/background/bg_01.png"},
        {"sky", "/res/ali/res/background/sky.png"},
        {"a.b.jpg", "/res/ali/res/background/a.b.png"},
    };
    for (const auto &path : paths) {
        EXPECT_EQ(room->GetDefaultBgPath(path.first), path.second) << path.first;
    }
    // Empty gives -1, and a name without _virtual gives 0. Digits, then _virtual, then one dot and
    // a letters-only extension give 2. Any other name containing _virtual gives 1.
    const std::pair<const char *, int> kinds[] = {
        {"", -1},
        {"falsification", 0},
        {"12_virtual.png", 2},
        {"7_virtual.jpeg", 2},
        {"x12_virtual.png", 1},
        {"12_virtual.png.bak", 1},
        {"12_virtual.", 1},
        {"_virtual.png", 1},
        {"12_virtual.p-g", 1},
    };
    for (const auto &kind : kinds) {
        EXPECT_EQ(room->GetVirtualBackgroundType(kind.first), kind.second) << kind.first;
    }
    EXPECT_EQ(room->GetCurrentFrameRate(), 15) << "quality 4 after a reset";
    EXPECT_EQ(room->GetLastQuality(), YQ_QUALITY_DEFAULT);
}

TEST(YqRoomHelpers, ListingByExtensionCutsTheNamesAndSkipsFolders) {
    TempDir dir;
    // Entries are appended after what out already holds. A .png file loses its last .png, the .jpg
    // file is listed whole, and the folder sub.png is skipped.
    for (const char *name : {"a.png", "b.jpg", "c.png.png"}) {
        std::ofstream(dir.path() / name) << "x";
    }
    std::filesystem::create_directory(dir.path() / "sub.png");
    std::vector<std::string> out{"kept"};
    EXPECT_TRUE(YqRoomLogic::GetInstance()->GetCertainTypeFilesFromDir(dir.path().string(), "png", out));
    // Only the appended part is sorted, because directory listing order is not fixed.
    std::sort(out.begin() + 1, out.end());
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "a", "b.jpg", "c"}));
    std::vector<std::string> none;
    // A missing directory still returns true and adds nothing.
    EXPECT_TRUE(YqRoomLogic::GetInstance()->GetCertainTypeFilesFromDir((dir.path() / "missing").string(), "png", none));
    EXPECT_TRUE(none.empty());
}

} // namespace
