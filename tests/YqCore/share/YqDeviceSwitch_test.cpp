// Device switches and the hand-over of rooms without the round table.
#include "ShareTestSupport.h"

#include "YqMetricMgr.h"

namespace {

using sharetest::ShareTest;
using yqbackend::BackendResponse;

// Registers the shared engine environment with gtest, which sets it up before the first test of
// the binary and tears it down after the last.
const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new sharetest::ShareEngine());

// Backend paths that the tests wrap in Gateway() when counting requests or reading the last
// request body.
constexpr const char *kSwitchPath = "_live_client/v3/switch_device";
constexpr const char *kJoinPath = "_live_client/v2/join_live";
constexpr const char *kQuitPath = "_live_client/v2/quit_live";
constexpr const char *kTemplatePath = "_live_client/v2/update_custom_template";

// Builds one connect-mic user record. onStage 1 means on stage and 0 off stage. The role value is
// passed through as is; role 2 is the row labelled main teacher in the kick cases.
YqConnectMicUser User(const std::string &id, const std::string &name, int onStage, int role) {
    YqConnectMicUser user;
    user.strUserId = id;
    user.strUserName = name;
    user.nOnStage = onStage;
    user.nRoleType = role;
    return user;
}

// Replaces the whole connect-mic user cache with these users, keyed by user id. A repeated id
// keeps the later record, and an empty list empties the cache.
void SetUsers(const std::vector<YqConnectMicUser> &users) {
    YqConnectMicUserMap map;
    for (const auto &user : users) {
        map[user.strUserId] = user;
    }
    YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache(map);
}

class DeviceSwitch : public ShareTest {};

// Turning the mic off sends a switch body with mic_on 0 and no camera key. The expected string
// also pins the key order and the spacing of the serialized body.
TEST_F(DeviceSwitch, MicOffSendsOnlyTheMicKey) {
    Enter();
    Preview()->SwitchLocalMicState(false, "u-self");
    const std::string body = LastBody(kSwitchPath);
    EXPECT_EQ(R"({"alive_id": "l_test_alive", "app_id": "app-test", "mic_on": 0, "target_user_id": "u-self", )"
              R"("user_id": "u-self"})",
              body);
}

// Each row emits the V3 switch-device reply and counts the toasts. Only type 4 with a non-zero ret
// shows one. Its text joins the microphone label, Open or Close taken from micOn, and the failure
// key. For example, row {4, 0, 20} expects the Close variant.
TEST_F(DeviceSwitch, FailedMicSwitchToastsLabelStateAndFailure) {
    Enter();
    struct Case {
        int type;
        int micOn;
        int ret;
        const char *toast; // "" none
    };
    const Case cases[] = {
        {4, 1, 30, "YqLiveDeviceDetect.MicrophoneLabelYqCommon.OpenYqToast.SwitchDeviceFail"},
        {4, 0, 20, "YqLiveDeviceDetect.MicrophoneLabelYqCommon.CloseYqToast.SwitchDeviceFail"},
        {4, 1, 0, ""},
        {0, 1, 30, ""},
        {1, 1, 30, ""},
    };
    for (const Case &c : cases) {
        // Clears the recorded view calls so that each row sees only its own toasts.
        m_roomView.Clear();
        YqSwitchDeviceParam param;
        param.nMicOn = c.micOn;
        // DirectConnection runs the lambda at once on this thread, so the signal is out before the
        // pump starts.
        QMetaObject::invokeMethod(
            Preview(),
            [&] {
                emit YqNetworkManager::GetInstance()->sigSwitchDeviceV3(c.ret, "", YqSwitchDeviceType(c.type), param,
                                                                        true, "");
            },
            Qt::DirectConnection);
        // Gives any slot queued by the reply 50 ms to run before the toasts are read.
        yqtest::PumpFor(50);
        const auto toasts = m_roomView.CallsOf("ShowToast(");
        if (*c.toast == '\0') {
            EXPECT_TRUE(toasts.empty()) << c.type << " " << c.ret;
        } else {
            ASSERT_EQ(1u, toasts.size()) << c.type << " " << c.ret;
            EXPECT_NE(std::string::npos, toasts[0].find(c.toast)) << toasts[0];
        }
    }
}

// Turning the camera off stops the local preview through the RTC engine, and no switch request
// reaches the backend. Turning it back on starts the preview exactly once.
TEST_F(DeviceSwitch, CameraOffStopsThePreviewAndAsksNoBackend) {
    Enter(0, 0);
    const size_t before = m_server.Requests().size();
    Preview()->SwitchLocalCameraState(false, "u-self");
    EXPECT_EQ(1u, RtcEngineControl::CallsStartingWith("stopLocalPreview").size());
    EXPECT_FALSE(GetRtcInstance()->IsLocalPreviewStarted());
    EXPECT_EQ(0u, m_server.CountFor(Gateway(kSwitchPath)));
    (void)before;
    Preview()->SwitchLocalCameraState(true, "u-self");
    EXPECT_EQ(1u, RtcEngineControl::CallsStartingWith("startLocalPreview").size());
}

// In the picture-in-picture layout, the own camera item is hidden and locked while the camera is
// off, and shown again once it is on. The top-strip layout keeps the item visible even with the
// camera off.
TEST_F(DeviceSwitch, PipLayoutHidesTheOwnCameraWhileItDoesNotCapture) {
    Enter(0, 0);
    std::shared_ptr<YqSceneManager> manager = Preview()->GetSceneManager();
    ASSERT_TRUE(manager);
    // Held with a reference: the layout passes the camera's frames post run beside this thread.
    const OBSSceneItem item = Helper()->GetSceneItemBySourceName("shared_scene", "RoomSharedCameraSource");
    ASSERT_TRUE(item);
    struct Case {
        YqCommonDef::_LAYOUT_MODE mode;
        bool cameraOn;
        bool visible;
    };
    for (const Case &c : {Case{YqCommonDef::PIP_VIEW, false, false}, Case{YqCommonDef::PIP_VIEW, true, true},
                          Case{YqCommonDef::TOP_STRIP_VIEW, false, true}}) {
        Preview()->SetSharedLayoutMode(c.mode);
        Preview()->SwitchLocalCameraState(c.cameraOn, "u-self");
        // In every row, the item's lock state is the opposite of its visibility.
        EXPECT_EQ(c.visible, obs_sceneitem_visible(item)) << c.mode << " " << c.cameraOn;
        EXPECT_EQ(!c.visible, obs_sceneitem_locked(item)) << c.mode << " " << c.cameraOn;
    }
    // The strip layout's template goes out; it must not outlive the backend
    // (a request still on its way keeps the program from ending).
    EXPECT_TRUE(yqtest::PumpUntil([&] { return m_server.CountFor(Gateway(kTemplatePath)) >= 1; }, 30000));
}

// With Enter(0, 1), both hand-over calls return true without any backend traffic. Neither a join
// nor a quit request shows up within 200 ms, and the quit method writes no info line.
TEST_F(DeviceSwitch, RoundTableHandOverAnswersAtOnce) {
    Enter(0, 1);
    sharetest::Log().Clear();
    EXPECT_TRUE(Preview()->NoRoundTableTakeTeacherJoinLive(REQUEST_JOIN_LIVE_DEFAULT));
    EXPECT_TRUE(Preview()->NoRoundTableTeacherQuiltLive());
    yqtest::PumpFor(200);
    EXPECT_EQ(0u, m_server.CountFor(Gateway(kJoinPath)));
    EXPECT_EQ(0u, m_server.CountFor(Gateway(kQuitPath)));
    EXPECT_FALSE(sharetest::Log().Contains(LOG_INFO, "[YqPreviewLogic::NoRoundTableTeacherQuiltLive]"));
}

// The join request goes out only when the user is off stage. The quit request goes out only when
// nPushState is 0. The final counts, taken after a 200 ms pause, prove that exactly one of each
// was sent.
TEST_F(DeviceSwitch, StageTakenAndLeftOnlyWhenNeeded) {
    Enter(0, 0);
    // Already on stage: true without a request.
    SetUsers({User("u-self", "Me", 1, 1)});
    EXPECT_TRUE(Preview()->NoRoundTableTakeTeacherJoinLive(REQUEST_JOIN_LIVE_DEFAULT));
    // Off stage: the take-stage request goes out.
    SetUsers({User("u-self", "Me", 0, 1)});
    EXPECT_TRUE(Preview()->NoRoundTableTakeTeacherJoinLive(REQUEST_JOIN_LIVE_DEFAULT));
    WaitRequests(Gateway(kJoinPath), 1);
    // Pushing: no quit request; paused: one.
    Cache::GetInstance()->Set("YqRoomConfigCache.nPushState", 1);
    EXPECT_TRUE(Preview()->NoRoundTableTeacherQuiltLive());
    Cache::GetInstance()->Set("YqRoomConfigCache.nPushState", 0);
    EXPECT_TRUE(Preview()->NoRoundTableTeacherQuiltLive());
    WaitRequests(Gateway(kQuitPath), 1);
    yqtest::PumpFor(200);
    EXPECT_EQ(1u, m_server.CountFor(Gateway(kJoinPath)));
    EXPECT_EQ(1u, m_server.CountFor(Gateway(kQuitPath)));
}

// Each row sets the users and the shared state, then checks both the answer and the name written
// back. In the last row, Cal is on stage and Dan is not, so the answer is true with "Cal". The own
// user alone, or a user with role 2 alone, gives false.
TEST_F(DeviceSwitch, KickOtherTeacherCases) {
    Enter(0, 0);
    struct Case {
        const char *what;
        bool roundTable;
        int sharedState;
        std::string sharedUser;
        std::vector<YqConnectMicUser> users;
        bool answer;
        std::string name;
    };
    const Case cases[] = {
        {"round table, other teacher's share", true, 2, "u-b", {User("u-b", "Bea", 1, 1)}, true, "Bea"},
        {"round table, other sharer unknown", true, 2, "u-x", {}, true, "keep"},
        {"round table, own share", true, 1, "u-self", {User("u-b", "Bea", 1, 1)}, false, "keep"},
        {"no round table, only me", false, 0, "", {User("u-self", "Me", 1, 1)}, false, "keep"},
        {"no round table, main teacher role 2", false, 0, "", {User("u-m", "Mia", 1, 2)}, false, "keep"},
        {"no round table, other on stage",
         false,
         0,
         "",
         {User("u-c", "Cal", 1, 1), User("u-d", "Dan", 0, 1)},
         true,
         "Cal"},
    };
    for (const Case &c : cases) {
        SetUsers(c.users);
        YqCommonDef::_ROOM_SHARED_CACHE state;
        state.sharedState = c.sharedState;
        state.strSharedUserId = c.sharedUser;
        Preview()->SetRoomSharedState(state);
        // The name is seeded with "keep" so that rows where the method leaves it untouched can be
        // told apart from rows where it writes a name.
        std::string name = "keep";
        EXPECT_EQ(c.answer, Preview()->KickOhterTeacherOnStageShared(c.roundTable, name)) << c.what;
        EXPECT_EQ(c.name, name) << c.what;
    }
}

// Checks only the return value, with no other effect observed.
TEST_F(DeviceSwitch, TickTeacherAnswersTrue) {
    Enter(0, 0);
    EXPECT_TRUE(Preview()->NoRoundTableTickTeacher());
}

} // namespace
