// The room's media operations against the RTC stand-in's call record, the
// settings file and the local test backend: quality levels and the camera
// encoder, device state and mix template bodies, ending the live, the exit
// type, and the view rules; then all of it from several threads at once.
#include "LiveTestFixture.h"

#include "YqConfig.h"
#include "YqLiveRoomCache.h"
#include "YqPreviewLogic.h"
#include "YqTemplateRoutes.h"
#include "YqTextLookup.h"

#include <thread>

namespace {

// Registers the business environment with googletest, which owns it and runs its SetUp before any
// test in the program. The pointer is kept only so the registration runs during static
// initialisation.
const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

// Holds the expected values of one setVideoEncoderParam call, with its fields in the order
// EncoderCall prints them.
struct Encoder {
    int resolution;
    int mode;
    int fps;
    int bitrate;
};

// Builds the text that a recorded encoder call must contain. The fixed tail means every expected
// call carries minVideoBitrate=50 and enableAdjustRes=false. For example, {108, 0, 15, 400} gives
// "videoResolution=108, resMode=0, videoFps=15, videoBitrate=400, minVideoBitrate=50,
// enableAdjustRes=false", which the tests look for with find.
std::string EncoderCall(const Encoder &e) {
    return "videoResolution=" + std::to_string(e.resolution) + ", resMode=" + std::to_string(e.mode) +
           ", videoFps=" + std::to_string(e.fps) + ", videoBitrate=" + std::to_string(e.bitrate) +
           ", minVideoBitrate=50, enableAdjustRes=false";
}

// Builds a connect-mic user who is on stage (nOnStage 1) with the given role. Every other field
// keeps its default.
YqConnectMicUser OnStage(const std::string &id, const std::string &name, int role) {
    YqConnectMicUser user;
    user.strUserId = id;
    user.strUserName = name;
    user.nOnStage = 1;
    user.nRoleType = role;
    return user;
}

class YqRoomMediaOpsTest : public yqtest::LiveTest {
protected:
    // Resets the shared caches before EnterWithRtc, so each test enters in landscape with alive
    // mode 0, alive id l_room1, no connect-mic users and a default shared state.
    void SetUp() override {
        LiveTest::SetUp();
        Cache *cache = Cache::GetInstance();
        cache->Set("YqRoomConfigCache.nAliveMode", 0);
        cache->Set("YqDeviceInfoCache.bPortraitMode", false);
        cache->Set("YqRoomConfigCache.strAliveId", std::string("l_room1"));
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({});
        YqPreviewLogic::GetInstance()->SetRoomSharedState(YqCommonDef::_ROOM_SHARED_CACHE());
        EnterWithRtc();
    }
    // Restores the preview shared state and the connect-mic list before the base TearDown. These
    // are singletons, so a row that changed them would otherwise carry into the next test.
    void TearDown() override {
        YqPreviewLogic::GetInstance()->SetRoomSharedState(YqCommonDef::_ROOM_SHARED_CACHE());
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({});
        LiveTest::TearDown();
    }

    static YqConfig *Config() { return YqConfig::GetInstance(); }
    // Reads the saved video settings in the order resolution, fps, bitrate, which is the order of
    // Row::saved.
    static std::vector<int> Saved() {
        return {Config()->GetIntValue(0, "Video", "VideoResolution"), Config()->GetIntValue(0, "Video", "VideoFps"),
                Config()->GetIntValue(0, "Video", "VideoBitrate")};
    }
    // Returns only the recorded RTC calls that start with the encoder prefix. Tests call
    // RtcEngineControl::ClearCalls first, so the list holds just the calls made since then.
    static std::vector<std::string> EncoderCalls() {
        return RtcEngineControl::CallsStartingWith("setVideoEncoderParam(");
    }
    // Sets only eStream through ModifyPermission, passing false so the view is not asked to
    // update.
    static void SetStreaming(int eStream) {
        Room()->ModifyPermission([eStream](YqPermission &p) { p.eStream = eStream; }, false);
    }
};

// ---- Quality ----

TEST_F(YqRoomMediaOpsTest, QualityLevelsReachEncoderBackendAndSettings) {
    // Rows run in order on one room, and each setup builds on what earlier rows left. For example,
    // camera high stays on until "share running" turns it off, and the two on-stage users stay
    // listed into the last row.
    struct Row {
        const char *name;
        std::function<void()> setup;
        int quality;
        bool updateBackend;
        int streaming;
        bool encoderCall;
        Encoder encoder;        // the call, when there is one
        std::string backend;    // "byterate/framerate" sent, "" none
        std::vector<int> saved; // resolution, fps, bitrate
    };
    // In the table a backend request appears only where updateBackend is true and streaming is 1
    // (rows first, level 3 and share running). Level 7 uses the level 1 encoder values,
    // 110/15/1200, yet GetLastQuality still returns 7. Camera high turns level 0's 112 into 114,
    // and a running share gives 24 fps at bitrate 400 with resolution 108.
    const Row rows[] = {
        // The first call after a reset records the level only (and its resolution code).
        {"first", [] {}, 2, true, 1, false, {}, "1600/15", {108, 15, 800}},
        {"level 0", [] {}, 0, false, 1, true, {112, 0, 24, 1600}, "", {112, 24, 1600}},
        {"level 7 is level 1", [] {}, 7, true, 0, true, {110, 0, 15, 1200}, "", {110, 15, 1200}},
        {"level 3", [] {}, 3, true, 1, true, {108, 0, 15, 400}, "1000/15", {108, 15, 400}},
        {"camera high",
         [] { Room()->SwitchCameraHighState(true, true); },
         0,
         false,
         1,
         true,
         {114, 0, 24, 1600},
         "",
         {114, 24, 1600}},
        {"share running",
         [] {
             Room()->SwitchCameraHighState(false, true);
             YqCommonDef::_ROOM_SHARED_CACHE shared;
             shared.sharedState = 1;
             YqPreviewLogic::GetInstance()->SetRoomSharedState(shared);
         },
         0,
         true,
         1,
         true,
         {108, 0, 24, 400},
         "3200/24",
         {108, 24, 400}},
        {"portrait, two on stage",
         [] {
             YqPreviewLogic::GetInstance()->SetRoomSharedState(YqCommonDef::_ROOM_SHARED_CACHE());
             Cache::GetInstance()->Set("YqRoomConfigCache.nAliveMode", 1);
             Cache::GetInstance()->Set("YqDeviceInfoCache.bPortraitMode", true);
             YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache(
                 {{"a", OnStage("a", "A", 1)}, {"b", OnStage("b", "B", 1)}});
         },
         2,
         false,
         1,
         true,
         {108, 1, 15, 800},
         "",
         {108, 15, 800}},
        {"portrait setting off keeps the mode",
         [] { Cache::GetInstance()->Set("YqDeviceInfoCache.bPortraitMode", false); },
         1,
         false,
         1,
         true,
         {110, 1, 15, 1200},
         "",
         {110, 15, 1200}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.setup();
        SetStreaming(row.streaming);
        RtcEngineControl::ClearCalls();
        // Takes a baseline count so that CountSince sees only the quality requests made by this
        // row.
        const size_t qualities = m_server.CountFor(kQuality);
        EXPECT_TRUE(Room()->SwitchQuality(static_cast<YqQuality>(row.quality), row.updateBackend));
        ASSERT_TRUE(DrainQueues());
        const auto calls = EncoderCalls();
        // When a row expects an encoder call there must be exactly one, so a repeated call fails
        // the ASSERT_EQ on calls.size().
        if (row.encoderCall) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_NE(calls[0].find(EncoderCall(row.encoder)), std::string::npos) << calls[0];
        } else {
            EXPECT_TRUE(calls.empty());
        }
        EXPECT_EQ(Room()->GetLastQuality(), row.quality);
        // The absence of a backend request is checked only over a 100 ms pump, so a later request
        // would go unseen.
        if (row.backend.empty()) {
            yqtest::PumpFor(100);
            EXPECT_EQ(CountSince(kQuality, qualities), 0u);
        } else {
            // Waits for exactly one new request, then reads the body of the last one and compares
            // its byterate and framerate as a "byterate/framerate" string.
            ASSERT_TRUE(yqtest::PumpUntil([&] { return CountSince(kQuality, qualities) == 1; }));
            const json11::Json body = ParseBody(m_server.RequestsFor(kQuality).back());
            EXPECT_EQ(std::to_string(body["video_byterate"].int_value()) + "/" +
                          std::to_string(body["video_framerate"].int_value()),
                      row.backend);
            EXPECT_EQ(body["wy_roomid"].string_value(), "3001");
        }
        EXPECT_EQ(Saved(), row.saved);
    }
}

TEST_F(YqRoomMediaOpsTest, SaveTaskWritesOnlyWhatChanged) {
    LogCapture log;
    // The second identical switch to level 2 makes the save task log that the quality is
    // unchanged, which is why the log count is 1.
    Room()->SwitchQuality(YQ_QUALITY_2, false);
    Room()->SwitchQuality(YQ_QUALITY_2, false);
    ASSERT_TRUE(DrainQueues());
    EXPECT_EQ(Saved(), (std::vector<int>{108, 15, 800}));
    EXPECT_EQ(log.Count("<<< [直播间业务] 清晰度一样，不保存"), 1u);
    // Switching to level 3 changes only the bitrate (800 to 400). It is saved, and the count of
    // the "unchanged" log stays at 1.
    Room()->SwitchQuality(YQ_QUALITY_3, false); // 108, 15, 400
    ASSERT_TRUE(DrainQueues());
    EXPECT_EQ(Saved(), (std::vector<int>{108, 15, 400}));
    EXPECT_EQ(log.Count("<<< [直播间业务] 清晰度一样，不保存"), 1u);
}

TEST_F(YqRoomMediaOpsTest, CameraHighStateAndSubStreamSwitch) {
    // Camera high is set before the first quality switch, so that first switch only records
    // resolution 108. Turning camera high off afterwards then sends one encoder call at 108.
    Room()->SwitchCameraHighState(true, false);
    Room()->SwitchQuality(YQ_QUALITY_2, false); // first after reset: records 108
    RtcEngineControl::ClearCalls();
    Room()->SwitchCameraHighState(false, false);
    auto calls = EncoderCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("videoResolution=108"), std::string::npos) << calls[0];
    // A teacher of a round table who is not the main teacher changes nothing.
    Room()->ModifyPermission(
        [](YqPermission &p) {
            p.liveType = 1;
            p.eRole = 1;
        },
        false);
    Room()->SwitchCameraHighState(true, false);
    EXPECT_EQ(EncoderCalls().size(), 1u);
    LogCapture log;
    // Each sub-stream switch, on or off, logs the end message once, which gives the count of 2.
    Room()->SwitchCustomSubVideoCapture(true);
    Room()->SwitchCustomSubVideoCapture(false);
    EXPECT_EQ(log.Count("<<< [TRTC] TRTC屏幕共享辅流切换结束"), 2u);
}

// ---- Bodies sent to the backend ----

TEST_F(YqRoomMediaOpsTest, DeviceStateBodyFollowsTheViewSwitches) {
    struct Row {
        const char *name;
        bool view;
        bool micMuted;
        std::string body;
    };
    const std::string head = R"({"alive_id": "l_room1", "app_id": "app1", )";
    const std::string tail = R"(, "target_user_id": "u_room_teacher", "user_id": "u_room_teacher"})";
    // With no view, both camera_on and mic_on are 0 whatever the mute flag says. With a view,
    // camera_on is 1 and mic_on follows the view's mute state.
    const Row rows[] = {
        {"microphone muted", true, true, head + R"("camera_on": 1, "mic_on": 0)" + tail},
        {"microphone on", true, false, head + R"("camera_on": 1, "mic_on": 1)" + tail},
        {"no view", false, false, head + R"("camera_on": 0, "mic_on": 0)" + tail},
    };
    m_live->OnStart(); // the backend answers a pushed stream
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        m_boxView.SetMicMuted(row.micMuted);
        Room()->SetView(row.view ? &m_boxView : nullptr);
        const size_t switches = m_server.CountFor(kSwitchDevice);
        // OnGetPushState(1) returns 1 and sends one switch-device request. Its body must match the
        // row's expected body exactly.
        EXPECT_EQ(Room()->OnGetPushState(1), 1);
        ASSERT_TRUE(yqtest::PumpUntil([&] { return CountSince(kSwitchDevice, switches) == 1; }));
        EXPECT_EQ(m_server.RequestsFor(kSwitchDevice).back().strBody, row.body);
    }
}

TEST_F(YqRoomMediaOpsTest, FixedMixTemplateOnlyForTypeZero) {
    yqbackend::AddTemplateRoutes(m_server);
    const char *path = "/_qt_client/_live_client/v2/update_template";
    LogCapture log;
    // Type 1 writes the template log line twice but sends no request to the backend.
    Room()->UpdateMixStreamTemplate(1);
    EXPECT_EQ(log.Count("<<< [直播间业务] 更新混流模板"), 2u);
    EXPECT_EQ(m_server.CountFor(path), 0u);
    Room()->UpdateMixStreamTemplate(0);
    ASSERT_EQ(m_server.CountFor(path), 1u);
    // The camera box is 480x270 at x 1440 and y 810, which puts it at the bottom-right corner of
    // the 1920x1080 stream, since 1440 + 480 = 1920 and 810 + 270 = 1080.
    EXPECT_EQ(m_server.RequestsFor(path)[0].strBody,
              R"({"alive_id": "l_room1", "app_id": "app1", "append_stream": "0", "append_stream_height": 1080, )"
              R"("append_stream_id": "", "append_stream_width": 1920, "append_stream_x": 0, "append_stream_y": 0, )"
              R"("background_color": 0, "camera_height": 270, "camera_width": 480, "camera_x": 1440, )"
              R"("camera_y": 810, "is_round_table": 0, "user_id": "u_room_teacher"})");
    EXPECT_TRUE(WaitReport("startLive:coreAPI/update_template_success"));
    // Only the next answer on this path carries code 1. That answer turns the report into
    // update_template_failure, whose content names the path.
    m_server.AnswerNext(path, yqbackend::BackendResponse::Json(R"({"code": 1, "msg": "no"})"));
    Room()->UpdateMixStreamTemplate(0);
    EXPECT_TRUE(WaitReport("startLive:coreAPI/update_template_failure"));
    EXPECT_EQ(ReportContent("startLive:coreAPI/update_template_failure"), "_live_client/v2/update_template failed");
}

TEST_F(YqRoomMediaOpsTest, EndLiveSendsStopLeaveAndManualStop) {
    const char *manual = "/_qt_client/_alive/client/manual_stop";
    const char *leave = "/_qt_client/_live_client/v2/leave_room";
    // Runs once with a group id and once with an empty one. The manual stop body carries the group
    // as room_id, empty when there is none, and uses user id u_teacher.
    for (const std::string group : {"@TGS#aroom1", ""}) {
        SCOPED_TRACE(group);
        Cache::GetInstance()->Set("YqRoomConfigCache.strGroupId", group);
        const size_t stops = m_server.CountFor(kStop);
        const size_t leaves = m_server.CountFor(leave);
        const size_t manuals = m_server.CountFor(manual);
        Room()->EndLive();
        ASSERT_TRUE(yqtest::PumpUntil([&] {
            return CountSince(kStop, stops) == 1 && CountSince(leave, leaves) == 1 && CountSince(manual, manuals) == 1;
        }));
        EXPECT_EQ(m_server.RequestsFor(manual).back().strBody,
                  R"({"app_id": "app1", "buz_data": {"action": "stopAlive", "alive_id": "l_room1", "room_id": ")" +
                      group + R"("}, "user_id": "u_teacher"})");
    }
    // After the two EndLive calls, PauseLive sends a third stop and a third leave but no manual
    // stop. The 200 ms pump gives a late manual stop time to show up.
    const size_t manuals = m_server.CountFor(manual);
    Room()->PauseLive();
    EXPECT_TRUE(yqtest::PumpUntil([&] { return m_server.CountFor(kStop) >= 3 && m_server.CountFor(leave) >= 3; }));
    yqtest::PumpFor(200);
    EXPECT_EQ(m_server.CountFor(manual), manuals);
}

TEST_F(YqRoomMediaOpsTest, EndRequestFailuresAreReported) {
    const size_t before = ReportCount("startLive:crash/end_live_failure");
    // Result 0 from stopLive or leaveLiveRoom reports nothing. The final count of before + 2 shows
    // that only the -1 and 30 failures were reported.
    Room()->onStopLive(0);
    Room()->onLeaveLiveRoom(0);
    Room()->onStopLive(-1);
    ASSERT_TRUE(WaitReport("startLive:crash/end_live_failure", before + 1));
    EXPECT_EQ(ReportContent("startLive:crash/end_live_failure"), "stopLive error: -1");
    Room()->onManualStop(30);
    ASSERT_TRUE(WaitReport("startLive:crash/end_live_failure", before + 2));
    EXPECT_EQ(ReportContent("startLive:crash/end_live_failure"), "manual stop error: 30");
    yqtest::PumpFor(100);
    EXPECT_EQ(ReportCount("startLive:crash/end_live_failure"), before + 2);
}

TEST_F(YqRoomMediaOpsTest, ExitTypeByPermissionAndStage) {
    struct Row {
        const char *name;
        YqPermission permission;
        YqConnectMicUserMap users;
        std::string mainTeacher;
        YqExitLiveRoomType type;
    };
    // Builds a permission from role, liveType, mic and stream, in that order.
    const auto perm = [](int role, int liveType, int mic, int stream) {
        YqPermission p;
        p.eRole = role;
        p.liveType = liveType;
        p.eMic = mic;
        p.eStream = stream;
        return p;
    };
    // This user shares the client's id, so a main teacher who sees only themself listed gets
    // LEAVE.
    YqConnectMicUser self = OnStage("u_room_teacher", "Me", 2);
    YqConnectMicUser student;
    student.strUserId = "s1";
    student.nUserType = 0;
    // A student with connect state 3 counts as connected and gives OTHER_CONNECTED. State 1 in the
    // next user does not.
    student.nConnectState = 3;
    YqConnectMicUser waiting;
    waiting.strUserId = "s2";
    waiting.nUserType = 0;
    waiting.nConnectState = 1;
    // In a round table (liveType 1), a streaming main teacher (role 2) ends the live. A role 1
    // teacher with eMic 3 leaves the stage, and with eMic 1 just leaves even while streaming. With
    // liveType 2, only a streaming user who matches strMainTeacherUserId ends the live.
    const Row rows[] = {
        {"round table main streaming", perm(2, 1, 1, 1), {}, "", EXIT_LIVE_ROOM_END_LIVE},
        {"round table main, only self listed", perm(2, 1, 1, 0), {{"u_room_teacher", self}}, "", EXIT_LIVE_ROOM_LEAVE},
        {"round table main, student connected",
         perm(2, 1, 1, 0),
         {{"s1", student}},
         "",
         EXIT_LIVE_ROOM_OTHER_CONNECTED},
        {"round table main, student waiting", perm(2, 1, 1, 0), {{"s2", waiting}}, "", EXIT_LIVE_ROOM_LEAVE},
        {"round table teacher on stage", perm(1, 1, 3, 0), {}, "", EXIT_LIVE_ROOM_LEAVE_STAGE},
        {"round table teacher off stage", perm(1, 1, 1, 1), {}, "", EXIT_LIVE_ROOM_LEAVE},
        {"main teacher streaming", perm(2, 2, 1, 1), {}, "u_room_teacher", EXIT_LIVE_ROOM_END_LIVE},
        {"streaming, another main teacher", perm(2, 2, 1, 1), {}, "u_other", EXIT_LIVE_ROOM_LEAVE},
        {"not streaming", perm(2, 2, 1, 0), {}, "u_room_teacher", EXIT_LIVE_ROOM_LEAVE},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // UpdatePermission replaces the whole permission, so each row starts free of the previous
        // row's fields.
        Room()->UpdatePermission(row.permission, false);
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache(row.users);
        Cache::GetInstance()->Set("YqRoomConfigCache.strMainTeacherUserId", row.mainTeacher);
        EXPECT_EQ(Room()->GetExitLiveRoomType(), row.type);
    }
}

// ---- View rules ----

TEST_F(YqRoomMediaOpsTest, ViewCallsFollowTheirRules) {
    // UpdatePermission: identical and no UI update changes nothing; with the
    // UI update the view hears of it in any room state.
    const YqPermission same = Room()->GetPermission();
    Room()->UpdatePermission(same, false);
    EXPECT_EQ(m_boxView.CountOf("UpdatePermission"), 0u);
    // The UI update reaches the view even while the room state is ENTER_STATE_LEAVING, and the
    // normal state is restored after.
    Room()->SetRoomState(ENTER_STATE_LEAVING);
    Room()->UpdatePermission(same, true);
    EXPECT_EQ(m_boxView.CountOf("UpdatePermission"), 1u);
    Room()->SetRoomState(ENTER_STATE_ENTERED);

    // The microphone toast shows only on stage when the microphone opens.
    Room()->ModifyPermission([](YqPermission &p) { p.eMic = 3; }, false);
    // With eMic 3, muting shows no toast. Unmuting shows one toast with the text of
    // YqToast.MicrophoneClose, type 1, lasting 3000.
    Room()->SetUserVoiceMute(true);
    EXPECT_EQ(m_boxView.CountOf("ShowToastStrongMsg"), 0u);
    Room()->SetUserVoiceMute(false);
    EXPECT_EQ(m_boxView.CallsOf("ShowToastStrongMsg"),
              std::vector<std::string>{"ShowToastStrongMsg(1, " +
                                       std::string(YqTextLookup::GetInstance()->Str("YqToast.MicrophoneClose")) +
                                       ", false, 3000, , null)"});

    // Teachers on stage of a room without round table: the last one visited
    // who is not this client and not a main teacher; none gives an empty name.
    Room()->ModifyPermission([](YqPermission &p) { p.liveType = 2; }, false);
    // With no connect-mic users the view gets an empty name and false. With the three users it
    // gets Li, because this client's own entry and the role 2 user are skipped.
    Room()->UpdateNoRoundTableTeacherLiving();
    YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({{"u_room_teacher", OnStage("u_room_teacher", "Me", 1)},
                                                                {"m", OnStage("m", "Main", 2)},
                                                                {"t", OnStage("t", "Li", 1)}});
    Room()->UpdateNoRoundTableTeacherLiving();
    EXPECT_EQ(m_boxView.CallsOf("UpdateNoRoundTableTeacherLiving"),
              (std::vector<std::string>{"UpdateNoRoundTableTeacherLiving(, false)",
                                        "UpdateNoRoundTableTeacherLiving(Li, true)"}));
    // With liveType 1 no call is made, so the count stays at 2.
    Room()->ModifyPermission([](YqPermission &p) { p.liveType = 1; }, false);
    Room()->UpdateNoRoundTableTeacherLiving();
    EXPECT_EQ(m_boxView.CountOf("UpdateNoRoundTableTeacherLiving"), 2u);

    // Joining the stage goes to the backend at once.
    const char *join = "/_qt_client/_live_client/v2/join_live";
    const size_t joins = m_server.CountFor(join);
    // TakeTeacherJoinLive returns true and sends one join_live request without any delay.
    EXPECT_TRUE(Room()->TakeTeacherJoinLive(REQUEST_JOIN_LIVE_DEFAULT));
    EXPECT_TRUE(yqtest::PumpUntil([&] { return CountSince(join, joins) == 1; }));
}

// ---- Several threads at once ----

TEST_F(YqRoomMediaOpsTest, ConcurrentPollLogicTasksAndUiThreadKeepOneRecord) {
    // The poll never sees a push, so it runs on its timer for its whole
    // limit while the Logic queue and two threads change the same fields.
    Room()->SwitchQuality(YQ_QUALITY_1, false);
    m_live->SetPushScript({0});
    StartAndDrain();
    std::atomic<bool> stop{false};
    // This thread changes eMic through the values 1 to 3 and flips camera high state for the whole
    // poll. Every fourth pass it also passes true as the second argument.
    std::thread other([&stop] {
        int i = 0;
        while (!stop.load()) {
            Room()->ModifyPermission([i](YqPermission &p) { p.eMic = 1 + (i % 3); }, false);
            Room()->SwitchCameraHighState(i % 2 == 0, i % 4 == 0);
            ++i;
        }
    });
    YqBusinessManager *manager = YqBusinessManager::GetInstance();
    // Each of the 200 rounds queues a quality switch with a backend update on the Logic queue and
    // switches quality on this thread. It also updates the permission with eStage cycling 0 to 2
    // and asks for a UI update every fifth round.
    for (int i = 0; i < 200; ++i) {
        manager->AddRoomExecuteTask([i] { Room()->SwitchQuality(static_cast<YqQuality>(i % 4), true); }, "quality",
                                    YqCommonDef::TASK_EXEC_ALWAYS);
        Room()->SwitchQuality(static_cast<YqQuality>((i + 1) % 4), i % 2 == 0);
        YqPermission permission = Room()->GetPermission();
        permission.eStage = i % 3;
        Room()->UpdatePermission(permission, i % 5 == 0);
        yqtest::PumpFor(i % 10 == 0 ? 20 : 0);
    }
    ASSERT_TRUE(DrainQueues());
    // Waits up to 20000 ms for the start-live error. If it never comes the string is empty, and
    // the find for 12220 below fails.
    const std::string error = [this] {
        return m_boxView.WaitFor("ShowStartLiveError", 1, 20000) ? m_boxView.CallsOf("ShowStartLiveError")[0]
                                                                 : std::string();
    }();
    // The worker is stopped only after the wait, so it keeps contending until the poll has given
    // up.
    stop = true;
    other.join();
    EXPECT_NE(error.find("12220"), std::string::npos) << error;
    EXPECT_EQ(Room()->GetPermission().eStream, 0);
    const RtcVideoEncoderParam encoder = Room()->GetVideoEncoderParam();
    // Only the four codes seen in the quality table are accepted: 112 (level 0), 110 (level 1),
    // 108 (levels 2 and 3) and 114 (level 0 with camera high).
    EXPECT_TRUE(encoder.resolution == 108 || encoder.resolution == 110 || encoder.resolution == 112 ||
                encoder.resolution == 114)
        << encoder.resolution;
}

} // namespace
