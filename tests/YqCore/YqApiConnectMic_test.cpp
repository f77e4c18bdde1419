/*
 * Tests the connect-mic requests of the asynchronous YqNetworkManager and the synchronous
 * YqBackend through the ApiTest base, which supplies the server, Gateway() paths, Identity(), the
 * report helpers and the event-loop context. The fixture room served by AddConnectMicRoutes keeps
 * state between calls: a quit takes a user off stage, a join adds one, and the auto-connect state
 * changes when set. The manager builds its bodies from YqRoomConfigCache and the fixture's ids,
 * the backend from Identity() and its arguments, and both carry the common app_id query. List
 * answers land in YqLiveRoomCache, which the tests read back.
 */
#include "ApiTest.h"
#include "LogCapture.h"
#include "YqConnectMicRoutes.h"
#include "YqImMsgDef.h"
#include "YqLiveRoomCache.h"

#include <functional>

using yqbackend::BackendResponse;

namespace {

// Relative paths; Gateway() turns each into the full path registered on the server, while the
// base's LastBody takes the relative form.
constexpr const char *kListPath = "_live_client/connect/connect_user_list";
constexpr const char *kSwitchPath = "_live_client/v3/switch_device";
constexpr const char *kJoinPath = "_live_client/v2/join_live";

class ConnectMicApi : public yqtest::ApiTest {
protected:
    ConnectMicApi() : ApiTest(yqtest::ApiIdentity::Stage()) {}

    // The base SetUp runs first, then the routes. The room config values below reappear in the
    // manager's bodies as from_user_id, wy_roomid, from_user_name and from_user_avatar. The device
    // flags become camera_on 1 and mic_on 0 in the manager's join body.
    void SetUp() override {
        ApiTest::SetUp();
        yqbackend::AddConnectMicRoutes(m_server);
        Cache *cache = Cache::GetInstance();
        cache->Set("YqRoomConfigCache.strUserId", std::string("u-main-teacher"));
        cache->Set("YqRoomConfigCache.strRoomId", std::string("room-1001"));
        cache->Set("YqRoomConfigCache.strWxNickname", std::string("主讲老师"));
        cache->Set("YqRoomConfigCache.strWxAvatar", std::string("https://h5.yq.localhost/a.png"));
        cache->Set("YqRoomConfigCache.bAutoConnectMicState", true);
        cache->Set("YqDeviceInfoCache.bCameraActive", true);
        cache->Set("YqDeviceInfoCache.bMicphoneActive", false);
    }

    // A known list in the live-room cache, to see whether a refresh kept it.
    static void SeedPreviousList() {
        // A list that no real answer produces, with its own text, so a test can tell a kept list
        // from a replaced one in both the map and the stored text.
        YqConnectMicUser old;
        old.strUserId = "previous";
        old.nUserType = 0;
        old.nOnStage = 1;
        YqLiveRoomCache::GetInstance()->SaveConnectMicUserListJson("previous-text");
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({{"previous", old}});
    }

    static std::string ListText() {
        std::string text;
        YqLiveRoomCache::GetInstance()->GetConnectMicUserListJson(text);
        return text;
    }

    // Holds the six arguments of sigSwitchDeviceV3 in order, one per emission.
    struct Switch {
        int ret;
        std::string msg;
        YqSwitchDeviceType type;
        YqSwitchDeviceParam param;
        bool camera;
        std::string event;
    };
};

// Both synchronous clients read a list answer by the same rules.
TEST_F(ConnectMicApi, UserListAnswersFillTheLiveRoomCacheByTheSameRulesInBothClients) {
    // Only entries with user_type 0 enter the user map. The stored text is the whole data object
    // as dumped, non-teachers included. A later duplicate id replaces an earlier one, and entries
    // without user_type or not objects are skipped. An empty list, a text "total", a refusal and a
    // non-JSON answer all leave the previous list in place, the first still returning true.
    struct Case {
        const char *name;
        const char *answer;
        bool ok;
        std::vector<std::string> users; // empty: the previous list is kept
        std::string text;
    };
    const std::vector<Case> cases = {
        {"teachers only",
         R"({"code": 0, "data": {"total": 2, "list": [{"user_id": "a", "user_type": 0, "sort": 5}, {"user_id": "b", "user_type": 1}]}})",
         true,
         {"a"},
         R"({"list": [{"sort": 5, "user_id": "a", "user_type": 0}, {"user_id": "b", "user_type": 1}], "total": 2})"},
        {"later duplicate wins",
         R"({"code": 0, "data": {"total": 2, "list": [{"user_id": "a", "user_type": 0, "sort": 1}, {"user_id": "a", "user_type": 0, "sort": 9}]}})",
         true,
         {"a"},
         ""},
        {"nobody listed", R"({"code": 0, "data": {"total": 0, "list": []}})", true, {}, ""},
        {"total as text",
         R"({"code": 0, "data": {"total": "2", "list": [{"user_id": "a", "user_type": 0}]}})",
         false,
         {},
         ""},
        {"no user type, not an object",
         R"({"code": 0, "data": {"total": 3, "list": [{"user_id": "x"}, 7, {"user_id": "c", "user_type": 0, "sort": "4"}]}})",
         true,
         {"c"},
         ""},
        {"refused",
         R"({"code": 1, "msg": "no", "data": {"total": 1, "list": [{"user_id": "a", "user_type": 0}]}})",
         false,
         {},
         ""},
        {"not JSON", "<html>busy</html>", false, {}, ""},
    };
    // The first entry is the manager's synchronous method; both entries must return the same
    // result and leave the same cache for each answer.
    const std::vector<std::pair<const char *, std::function<bool()>>> clients = {
        {"async client", [] { return YqNetworkManager::GetInstance()->GetConnectMicUserListSync(); }},
        {"sync client", [] { return YqBackend::GetInstance()->GetConnectMicUserList(); }},
    };
    for (const auto &client : clients) {
        for (const Case &c : cases) {
            // Reseeded for every case so each case is judged against the known previous list, not
            // the one left by the case before.
            SeedPreviousList();
            m_server.Answer(Gateway(kListPath), BackendResponse::Json(c.answer));
            EXPECT_EQ(client.second(), c.ok) << client.first << ": " << c.name;
            const YqConnectMicUserMap users = YqLiveRoomCache::GetInstance()->GetConnectMicUserListCache();
            std::vector<std::string> ids;
            for (const auto &user : users) {
                ids.push_back(user.first);
            }
            // An empty expected list means the answer must not have replaced the seeded one.
            if (c.users.empty()) {
                EXPECT_EQ(ids, std::vector<std::string>{"previous"}) << client.first << ": " << c.name;
                EXPECT_EQ(ListText(), "previous-text") << client.first << ": " << c.name;
                continue;
            }
            EXPECT_EQ(ids, c.users) << client.first << ": " << c.name;
            // The text is checked only where a case gives one.
            if (!c.text.empty()) {
                EXPECT_EQ(ListText(), c.text) << client.first << ": " << c.name;
            }
        }
    }
    // A member of the wrong type keeps its default.
    m_server.Answer(Gateway(kListPath), BackendResponse::Json(cases[4].answer));
    // Case 4's entry "c" has "sort" as a string, so nSort keeps its default of -1.
    ASSERT_TRUE(YqBackend::GetInstance()->GetConnectMicUserList());
    EXPECT_EQ(YqLiveRoomCache::GetInstance()->GetConnectMicUserListCache().at("c").nSort, -1);
    // Members of the first case: every int not in the answer stays -1.
    m_server.Answer(Gateway(kListPath), BackendResponse::Json(cases[0].answer));
    // Every int the answer leaves out defaults to -1; only sort and user_type are set here.
    ASSERT_TRUE(YqBackend::GetInstance()->GetConnectMicUserList());
    const YqConnectMicUser a = YqLiveRoomCache::GetInstance()->GetConnectMicUserListCache().at("a");
    EXPECT_EQ(a.nSort, 5);
    EXPECT_EQ(a.nUserType, 0);
    for (int value :
         {a.nId, a.nState, a.nOnStage, a.nMicOn, a.nCameraOn, a.nRoleType, a.nConnectType, a.nConnectState}) {
        EXPECT_EQ(value, -1);
    }
    // The later duplicate is the one kept.
    m_server.Answer(Gateway(kListPath), BackendResponse::Json(cases[1].answer));
    // Case 1 lists "a" twice with sort 1 then 9; the kept entry has 9.
    ASSERT_TRUE(YqNetworkManager::GetInstance()->GetConnectMicUserListSync());
    EXPECT_EQ(YqLiveRoomCache::GetInstance()->GetConnectMicUserListCache().at("a").nSort, 9);

    // A failed transfer keeps the last good list.
    SeedPreviousList();
    // Sends the gateway to nowhere, so both clients fail in transfer and the previous list text
    // survives.
    PointGatewayAtNothing();
    EXPECT_FALSE(YqBackend::GetInstance()->GetConnectMicUserList());
    EXPECT_FALSE(YqNetworkManager::GetInstance()->GetConnectMicUserListSync());
    EXPECT_EQ(ListText(), "previous-text");
}

// The default fixture room lists two teachers and a student. Only the two teachers enter the user
// map, and the on-stage list keeps stage order.
TEST_F(ConnectMicApi, FixtureRoomListsItsTeachersInStageOrderWithEveryMember) {
    ASSERT_TRUE(YqNetworkManager::GetInstance()->GetConnectMicUserListSync());
    // The list body carries only the alive and app ids.
    EXPECT_EQ(LastBody(kListPath), R"({"alive_id": "l_test_alive", "app_id": "app-test"})");
    const YqConnectMicUserMap users = YqLiveRoomCache::GetInstance()->GetConnectMicUserListCache();
    ASSERT_EQ(users.size(), 2u); // the student is not a teacher
    const YqConnectMicUser &main = users.at("u-main-teacher");
    EXPECT_EQ(main.nId, 1);
    EXPECT_EQ(main.nState, 1);
    EXPECT_EQ(main.nRoleType, 1);
    EXPECT_EQ(main.nConnectState, 2);
    EXPECT_EQ(main.strRoomId, "room-1001");
    EXPECT_EQ(main.strUserName, "主讲老师");
    EXPECT_EQ(main.strRoleName, "讲师");
    EXPECT_EQ(main.strAppliedAt, "2026-12-14 09:00:00");
    EXPECT_EQ(main.strConnectedAt, "2026-12-14 09:00:06");
    EXPECT_EQ(main.strUnionId, "union-u-main-teacher");
    const YqConnectingMicUserList stage = YqLiveRoomCache::GetInstance()->GetConnectingMicUserListCache();
    ASSERT_EQ(stage.size(), 2u);
    EXPECT_EQ(stage.front().first, "u-main-teacher");
    // The first stage entry is the cached strUserId, so it is marked as self.
    EXPECT_TRUE(stage.front().second.bIsSelf);
    EXPECT_EQ(stage.back().first, "u-teacher-2");
    EXPECT_FALSE(stage.back().second.bCameraOn);
}

// What each method sends: path and body bytes (json11 order), in both clients.
TEST_F(ConnectMicApi, RequestBodiesFollowTheCacheAndTheArguments) {
    // Each case pairs a manager call with its backend counterpart. The manager reads the room
    // config cache and passes its invite and switch text verbatim, so "z" stays before "a"
    // unsorted. The backend builds sorted bodies from its arguments and Identity(), and leaves out
    // device fields below zero.
    YqNetworkManager *manager = YqNetworkManager::GetInstance();
    YqBackend *backend = YqBackend::GetInstance();
    YqIMCustomMsgData_t msg;
    msg.strFromUserId = "u-main-teacher";
    msg.strFromUserName = "主讲";
    msg.strFromUserAvatar = "fa";
    msg.strTargetUserId = "u-student-7";
    msg.strTargetUserName = "学员七";
    msg.strTargetUserAvatar = "ta";
    msg.nConnectMode = 2;
    YqBackendModel::YqJoinLiveParam join;
    join.strUserId = "u-teacher-3";
    join.strFromUserName = "三";
    join.strFromUserAvatar = "av";
    join.nCameraOn = 1;
    join.nMicOn = 0;
    join.nCanSwitchCamera = 1;
    YqBackendModel::YqQuitLiveParam quit{"u-main-teacher", "room-9", "u-teacher-2"};
    YqSwitchDeviceParam device;
    device.strUserId = "u-main-teacher";
    device.strTargetUserId = "u-main-teacher";
    device.nMicOn = 1;
    struct Case {
        const char *path;
        std::function<void()> call;
        const char *body;
    };
    const std::vector<Case> cases = {
        {"_live_client/connect/agree-applied", [&] { manager->AgreeStudentConnectMic("u-student-7", "e"); },
         R"({"alive_id": "l_test_alive", "app_id": "app-test", "from_user_avatar": "https://h5.yq.localhost/a.png", "from_user_id": "u-main-teacher", "from_user_name": "主讲老师", "to_user_id": "u-student-7"})"},
        {"_live_client/connect/agree-applied", [&] { backend->AgreeStudentConnectMic(Identity(), msg); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "from_user_avatar": "fa", "from_user_id": "u-main-teacher", "from_user_name": "主讲", "to_user_id": "u-student-7"})"},
        {"_live_client/connect/invite_connect", [&] { manager->InviteConnect("{\"z\":1,\"a\":2}", "e"); },
         "{\"z\":1,\"a\":2}"},
        {"_live_client/connect/invite_connect", [&] { backend->InviteConnect(Identity(), msg, 3); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "connect_mode": 2, "from_user_avatar": "fa", "from_user_id": "u-main-teacher", "from_user_name": "主讲", "invite_user_avatar": "ta", "invite_user_id": "u-student-7", "invite_user_name": "学员七", "source": 3})"},
        {kJoinPath, [&] { manager->JoinLiveV2(4); },
         R"({"alive_id": "l_test_alive", "app_id": "app-test", "camera_on": 1, "can_switch_camera": 1, "from_user_avatar": "https://h5.yq.localhost/a.png", "from_user_name": "主讲老师", "mic_on": 0, "user_id": "u-main-teacher"})"},
        {kJoinPath, [&] { backend->JoinLiveV2(Identity(), join); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "camera_on": 1, "can_switch_camera": 1, "from_user_avatar": "av", "from_user_name": "三", "mic_on": 0, "user_id": "u-teacher-3"})"},
        {"_live_client/v2/quit_live",
         [&] { manager->QuitLiveV2("u-teacher-3", "u-teacher-3", YqCommonDef::USER_ROLE_TEACHER, "e"); },
         R"({"alive_id": "l_test_alive", "app_id": "app-test", "target_user_id": "u-teacher-3", "user_id": "u-main-teacher", "wy_roomid": "room-1001"})"},
        {"_live_client/v2/quit_live", [&] { backend->QuitLiveV2(Identity(), quit); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "target_user_id": "u-teacher-2", "user_id": "u-main-teacher", "wy_roomid": "room-9"})"},
        {"_live_client/v2/get_auto_connect_mic_state", [&] { manager->GetAutoConnectMicState(); },
         R"({"alive_id": "l_test_alive", "app_id": "app-test", "sw": "3.8.0.2", "user_id": "u-main-teacher", "wy_roomid": "room-1001"})"},
        {"_live_client/v2/get_auto_connect_mic_state", [&] { backend->GetAutoConnectMicState(Identity(), "room-5"); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "sw": "3.8.0.2", "user_id": "u-sync", "wy_roomid": "room-5"})"},
        {"_live_client/v2/update_auto_connect_mic_state",
         [&] {
             Cache::GetInstance()->Set("YqRoomConfigCache.bAutoConnectMicState", true);
             manager->SetAutoConnectMicState("e");
         },
         R"({"alive_id": "l_test_alive", "app_id": "app-test", "state": true, "sw": "3.8.0.2", "user_id": "u-main-teacher", "wy_roomid": "room-1001"})"},
        {"_live_client/v2/update_auto_connect_mic_state",
         [&] { backend->SetAutoConnectMicState(Identity(), "room-5", false); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "state": false, "sw": "3.8.0.2", "user_id": "u-sync", "wy_roomid": "room-5"})"},
        {kSwitchPath, [&] { manager->SwitchDeviceV3("{\"mic_on\":1}", SWITCH_DEVICE_SYNC, device, false, "e"); },
         "{\"mic_on\":1}"},
        {kSwitchPath, [&] { backend->SwitchDeviceV3(Identity(), device); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "mic_on": 1, "target_user_id": "u-main-teacher", "user_id": "u-main-teacher"})"},
        {"yq.base.get_invite_short_url/1.0.0", [&] { manager->GetInviteTeacherUrl(); },
         R"({"alive_id": "l_test_alive", "app_id": "app-test", "token": "SECRET-TOKEN-1"})"},
        {"yq.base.get_invite_short_url/1.0.0", [&] { backend->GetInviteTeacherUrl(Identity()); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "token": "SECRET-TOKEN-2"})"},
    };
    LogCapture log;
    for (const Case &c : cases) {
        // The count before the call lets LastBody be given the request count this call should
        // bring the path to, so an asynchronous request is compared as the right one.
        const size_t before = m_server.CountFor(Gateway(c.path));
        c.call();
        EXPECT_EQ(LastBody(c.path, before + 1), c.body) << c.path;
        const auto request = m_server.RequestsFor(Gateway(c.path)).back();
        EXPECT_EQ(request.strMethod, "POST") << c.path;
        EXPECT_EQ(request.QueryValue("app_id"), "app-test") << c.path; // the common query rides along
    }
    EXPECT_FALSE(log.Contains("SECRET-TOKEN")); // the token in the body never reaches the log
    // Both switch overloads log the same pair.
    device.nCameraOn = 0;
    // Traced example: camera 0 is sent and mic -1 is dropped, so the body has camera_on and no
    // mic_on. This is the third switch request, after the manager's and the backend's two-argument
    // call.
    device.nMicOn = -1;
    std::string text = "kept";
    backend->SwitchDeviceV3(Identity(), device, text);
    EXPECT_EQ(
        LastBody(kSwitchPath, 3),
        R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "camera_on": 0, "target_user_id": "u-main-teacher", "user_id": "u-main-teacher"})");
    // Both counts are 2, from the two backend switch calls; the captured log also holds the end
    // lines of the join and invite calls.
    EXPECT_EQ(log.Count("开关设备启动："), 2u);
    EXPECT_EQ(log.Count("开关设备结束(状态：true)"), 2u);
    EXPECT_TRUE(log.Contains("真人上台结束（状态：true）"));
    EXPECT_TRUE(log.Contains("邀请学员连麦结束(状态：true)"));
}

// The signal reports 0 only for code 0 with a numeric bizCode and a msg. Missing bizCode or msg
// gives 31, a text or missing code gives 30, an HTML 200 gives 20 and a 502 gives 10. Every other
// argument is echoed from the call, including nMicOn's default of -1.
TEST_F(ConnectMicApi, SwitchDeviceSignalCarriesTheServersVerdict) {
    std::vector<Switch> got;
    // The receiver is the test context, so the lambda's connection is dropped with that context
    // and does not outlive the local vector.
    QObject::connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigSwitchDeviceV3, m_context.get(),
                     [&got](int ret, const std::string &msg, YqSwitchDeviceType type, YqSwitchDeviceParam param,
                            bool camera, const std::string &event) {
                         got.push_back({ret, msg, type, param, camera, event});
                     });
    struct Case {
        BackendResponse answer;
        int ret;
        const char *msg;
    };
    const std::vector<Case> cases = {
        {BackendResponse::Json(R"({"code": 0, "bizCode": 0, "msg": "ok"})"), 0, "ok"},
        {BackendResponse::Json(R"({"code": 500, "bizCode": 1, "msg": "busy"})"), 30, "busy"}, // refused
        {BackendResponse::Json(R"({"code": 0, "msg": "ok"})"), 31, ""},
        {BackendResponse::Json(R"({"code": 0, "bizCode": 0})"), 31, ""},
        {BackendResponse::Json(R"({"code": "0", "bizCode": 0, "msg": "ok"})"), 30, ""},
        {BackendResponse::Json(R"({"bizCode": 0, "msg": "ok"})"), 30, ""},
        {BackendResponse::Text("<html>ok</html>"), 20, ""},
        {BackendResponse::Text("<html>bad gateway</html>", 502), 10, ""},
    };
    YqSwitchDeviceParam param;
    param.strUserId = "u-main-teacher";
    param.strTargetUserId = "u-teacher-2";
    param.nCameraOn = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        m_server.Answer(Gateway(kSwitchPath), cases[i].answer);
        YqNetworkManager::GetInstance()->SwitchDeviceV3("{}", SWITCH_DEVICE_LOCAL_MIC, param, true,
                                                        "ev-" + std::to_string(i));
        // The signal arrives through the event loop, so the loop is pumped until this case's
        // emission shows up.
        ASSERT_TRUE(yqtest::PumpUntil([&] { return got.size() == i + 1; })) << i;
        const Switch &s = got.back();
        EXPECT_EQ(s.ret, cases[i].ret) << i;
        EXPECT_EQ(s.msg, cases[i].msg) << i;
        EXPECT_EQ(s.type, SWITCH_DEVICE_LOCAL_MIC);
        EXPECT_EQ(s.param.strTargetUserId, "u-teacher-2");
        EXPECT_EQ(s.param.nCameraOn, 0);
        EXPECT_EQ(s.param.nMicOn, -1);
        EXPECT_TRUE(s.camera);
        EXPECT_EQ(s.event, "ev-" + std::to_string(i));
    }
    // A further 50 ms of pumping shows that no call emitted twice.
    yqtest::PumpFor(50);
    EXPECT_EQ(got.size(), cases.size()); // once per call

    // Against the fixture room: a switch of a user off stage is refused.
    m_server.ClearRequests();
    // Re-adding the routes drops the per-path overrides and restores the stateful fixture room, so
    // the server itself judges the target.
    yqbackend::AddConnectMicRoutes(m_server);
    param.strTargetUserId = "u-student-7";
    YqNetworkManager::GetInstance()->SwitchDeviceV3("{\"target_user_id\": \"u-student-7\"}", SWITCH_DEVICE_SYNC, param,
                                                    false, "");
    ASSERT_TRUE(yqtest::PumpUntil([&] { return got.size() == cases.size() + 1; }));
    // The fixture refuses a target that is not on stage with code-level failure 30 and its own
    // message.
    EXPECT_EQ(got.back().ret, 30);
    EXPECT_EQ(got.back().msg, "用户不在台上");
}

// The three-argument synchronous switch returns true only for code 0 with a numeric bizCode and a
// msg. It copies msg out whenever bizCode is a non-zero number, even on failure, and leaves the
// output alone otherwise.
TEST_F(ConnectMicApi, SynchronousSwitchReadsTheRawAnswer) {
    struct Case {
        const char *answer;
        bool ok;
        const char *msg;
    };
    const std::vector<Case> cases = {
        {R"({"code": 0, "bizCode": 0, "msg": "m"})", true, "kept"},
        {R"({"code": 0, "bizCode": 1, "msg": "m"})", true, "m"},
        {R"({"code": 2, "bizCode": 1, "msg": "m"})", false, "m"},
        {R"({"code": 2, "bizCode": 0, "msg": "m"})", false, "kept"},
        {R"({"code": 0, "bizCode": "1", "msg": "m"})", false, "kept"},
        {R"({"code": 0, "bizCode": 1})", false, "kept"},
        {"<html>no</html>", false, "kept"},
    };
    YqSwitchDeviceParam device;
    for (const Case &c : cases) {
        m_server.Answer(Gateway(kSwitchPath), BackendResponse::Json(c.answer));
        std::string msg = "kept";
        EXPECT_EQ(YqBackend::GetInstance()->SwitchDeviceV3(Identity(), device, msg), c.ok) << c.answer;
        EXPECT_EQ(msg, c.msg) << c.answer;
    }
    // The two-argument form needs "code" 0 and a "data".
    m_server.Answer(Gateway(kSwitchPath), BackendResponse::Json(R"({"code": 0, "bizCode": 0, "msg": "m"})"));
    // Without a "data" member the two-argument form fails even though code and bizCode are 0; the
    // envelope below supplies one.
    EXPECT_FALSE(YqBackend::GetInstance()->SwitchDeviceV3(Identity(), device));
    m_server.Answer(Gateway(kSwitchPath), BackendResponse::Envelope("{}"));
    EXPECT_TRUE(YqBackend::GetInstance()->SwitchDeviceV3(Identity(), device));
}

// Join-live: only an accepted entry counts as a success, in the report as in
// the signal and the result.
TEST_F(ConnectMicApi, JoinLiveReportsOnlyAnAcceptedEntryAsASuccess) {
    // Only an accepted entry reports join_live_success with code "0" and msg "SUCCESS". Failures
    // report join_live_failure with params holding each answer member as dumped JSON, so strings
    // keep their quotes and missing members are empty. The signal echoes the source passed in.
    std::vector<std::pair<int, int>> got;
    QObject::connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigJoinLiveV2, m_context.get(),
                     [&got](int ret, int source) { got.emplace_back(ret, source); });
    struct Case {
        BackendResponse answer;
        int ret;
        const char *key;
        std::vector<std::pair<const char *, const char *>> pairs;
    };
    BackendResponse closed;
    // This answer makes the server close the connection without replying; the client reports it as
    // 1.
    closed.bCloseWithoutAnswer = true;
    const std::vector<Case> cases = {
        {BackendResponse::Envelope("{}"), 0, "join_live_success", {{"code", "0"}, {"msg", "SUCCESS"}}},
        {BackendResponse::Json(
             R"({"code": 40003, "msg": "stage full", "bizCode": 7, "requestId": "r-1", "data": null})"),
         30,
         "join_live_failure",
         {{"code", "40003"}, {"msg", "\"stage full\""}, {"bizCode", "7"}, {"requestId", "\"r-1\""}}},
        {BackendResponse::Text("<html>oops</html>"),
         20,
         "join_live_failure",
         {{"code", ""}, {"msg", ""}, {"bizCode", ""}, {"requestId", ""}}},
        {closed, 1, "join_live_failure", {{"code", ""}, {"msg", ""}}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        m_server.Answer(Gateway(kJoinPath), cases[i].answer);
        // Reports are counted before the call so the wait below matches this call's report and not
        // an earlier one.
        const size_t reports = m_server.CountFor(kReportPath);
        YqNetworkManager::GetInstance()->JoinLiveV2(static_cast<int>(i) + 10);
        ASSERT_TRUE(yqtest::PumpUntil([&] { return got.size() == i + 1; })) << i;
        EXPECT_EQ(got.back(), std::make_pair(cases[i].ret, static_cast<int>(i) + 10)) << i;
        ASSERT_TRUE(yqtest::PumpUntil([&] { return m_server.CountFor(kReportPath) == reports + 1; })) << i;
        const json11::Json report = Reports().back();
        EXPECT_EQ(report["kpi_topic"].string_value(), "startLive:coreAPI") << i;
        EXPECT_EQ(report["kpi_key"].string_value(), cases[i].key) << i;
        for (const auto &pair : cases[i].pairs) {
            EXPECT_EQ(report["params"][pair.first].string_value(), pair.second) << i << " " << pair.first;
        }
    }

    // The synchronous client: the report follows the result.
    m_server.Answer(Gateway(kJoinPath), BackendResponse::Json(R"({"code": 40003, "msg": "stage full"})"));
    LogCapture log;
    EXPECT_FALSE(YqBackend::GetInstance()->JoinLiveV2(Identity(), YqBackendModel::YqJoinLiveParam()));
    json11::Json report = Reports().back();
    EXPECT_EQ(report["kpi_key"].string_value(), "join_live_failure");
    EXPECT_EQ(report["params"]["code"].string_value(), "40003");
    EXPECT_EQ(report["params"]["msg"].string_value(), "\"stage full\"");
    // The synchronous report adds the app version and client id 15; its trace id is the backend's
    // start time as decimal text.
    EXPECT_EQ(report["params"]["app_version"].string_value(), "3.8.0.2");
    EXPECT_EQ(report["kpi_client"].int_value(), 15);
    EXPECT_TRUE(report["token"].is_null()); // the synchronous body has no token
    EXPECT_TRUE(log.Contains("真人上台结束（状态：false）"));
    EXPECT_TRUE(log.Contains("链路上报结束(状态：true)"));
    m_server.Answer(Gateway(kJoinPath), BackendResponse::Envelope("{}"));
    EXPECT_TRUE(YqBackend::GetInstance()->JoinLiveV2(Identity(), YqBackendModel::YqJoinLiveParam()));
    report = Reports().back();
    EXPECT_EQ(report["kpi_key"].string_value(), "join_live_success");
    EXPECT_EQ(report["params"]["msg"].string_value(), "SUCCESS");
    EXPECT_EQ(report["trace_id"].string_value(), std::to_string(YqBackend::GetInstance()->GetStartTime()));
}

// Each signal is turned into one line of text so the whole sequence can be compared case by case.
// The cases run in order against the stateful fixture room: the second quit fails because the
// first one took u-teacher-2 off stage, and the second state read sees the value set just before.
TEST_F(ConnectMicApi, EchoingSignalsCarryTheirCodesAndValues) {
    YqNetworkManager *manager = YqNetworkManager::GetInstance();
    std::vector<std::string> got;
    auto note = [&got](const std::string &line) { got.push_back(line); };
    QObject::connect(manager, &YqNetworkManager::sigGetConnectMicUserList, m_context.get(),
                     [note](int ret, const std::string &data, bool init) {
                         // Only the first 12 characters of the list data are kept, enough to show
                         // the start of the "list" array.
                         note("list " + std::to_string(ret) + " " + data.substr(0, 12) + " " + std::to_string(init));
                     });
    QObject::connect(manager, &YqNetworkManager::sigAgreeStudentConnectMic, m_context.get(),
                     [note](int ret, const std::string &event) { note("agree " + std::to_string(ret) + " " + event); });
    QObject::connect(
        manager, &YqNetworkManager::sigInviteConnect, m_context.get(),
        [note](int ret, const std::string &event) { note("invite " + std::to_string(ret) + " " + event); });
    QObject::connect(
        manager, &YqNetworkManager::sigQuitLiveV2, m_context.get(),
        [note](int ret, const std::string &dest, YqCommonDef::USER_ROLE_TPYE role, const std::string &event) {
            note("quit " + std::to_string(ret) + " " + dest + " " + std::to_string(role) + " " + event);
        });
    QObject::connect(manager, &YqNetworkManager::sigGetAutoConnectMicState, m_context.get(),
                     [note](int ret, const std::string &data) { note("auto " + std::to_string(ret) + " " + data); });
    QObject::connect(manager, &YqNetworkManager::sigSetAutoConnectMicState, m_context.get(),
                     [note](int ret, const std::string &event) { note("set " + std::to_string(ret) + " " + event); });
    QObject::connect(manager, &YqNetworkManager::sigGetInviteTeacherUrl, m_context.get(),
                     [note](int ret, const std::string &invite, const std::string &wx) {
                         note("url " + std::to_string(ret) + " " + invite + " " + wx);
                     });
    struct Case {
        const char *path; // answer override, or nullptr for the fixture room
        BackendResponse answer;
        std::function<void()> call;
        const char *expected;
    };
    // A placeholder answer that is never sent, because cases with a null path install no override.
    const BackendResponse none;
    const std::vector<Case> cases = {
        {nullptr, none, [&] { manager->GetConnectMicUserList(true); }, "list 0 {\"list\": [{\" 1"},
        {kListPath, BackendResponse::Json(R"({"code": 3})"), [&] { manager->GetConnectMicUserList(false); },
         "list 30  0"},
        {nullptr, none, [&] { manager->AgreeStudentConnectMic("u-student-7", "a1"); }, "agree 0 a1"},
        {nullptr, none, [&] { manager->AgreeStudentConnectMic("", "a2"); }, "agree 30 a2"},
        {nullptr, none, [&] { manager->InviteConnect("{}", "i1"); }, "invite 0 i1"},
        {nullptr, none, [&] { manager->InviteConnect("not json", "i2"); }, "invite 30 i2"}, // refused
        {"_live_client/connect/invite_connect", BackendResponse::Text("<html>ok</html>"),
         [&] { manager->InviteConnect("{}", "i3"); }, "invite 0 i3"},
        {"_live_client/connect/invite_connect", BackendResponse::Text("<html>bad</html>", 502),
         [&] { manager->InviteConnect("{}", "i4"); }, "invite 10 i4"},
        {nullptr, none,
         [&] { manager->QuitLiveV2("u-teacher-2", "u-teacher-2", YqCommonDef::USER_ROLE_TEACHER, "q1"); },
         "quit 0 u-teacher-2 1 q1"},
        {nullptr, none,
         [&] { manager->QuitLiveV2("u-teacher-2", "u-teacher-2", YqCommonDef::USER_ROLE_STUDENT, "q2"); },
         "quit 30 u-teacher-2 2 q2"}, // no longer on stage
        {nullptr, none, [&] { manager->GetAutoConnectMicState(); }, "auto 0 {\"state\": false}"},
        {nullptr, none, [&] { manager->SetAutoConnectMicState("s1"); }, "set 0 s1"},
        {nullptr, none, [&] { manager->GetAutoConnectMicState(); }, "auto 0 {\"state\": true}"},
        {nullptr, none, [&] { manager->GetInviteTeacherUrl(); },
         "url 0 https://h5.yq.localhost/i/l_test_alive https://h5.yq.localhost/i/l_test_alive.png"},
        {"yq.base.get_invite_short_url/1.0.0", BackendResponse::Envelope(R"({"invite_url": "i"})"),
         [&] { manager->GetInviteTeacherUrl(); }, "url 31  "},
        {"yq.base.get_invite_short_url/1.0.0", BackendResponse::Json(R"({"code": 9, "data": {}})"),
         [&] { manager->GetInviteTeacherUrl(); }, "url 30  "},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].path != nullptr) {
            m_server.Answer(Gateway(cases[i].path), cases[i].answer);
        }
        cases[i].call();
        ASSERT_TRUE(yqtest::PumpUntil([&] { return got.size() == i + 1; })) << cases[i].expected;
        EXPECT_EQ(got.back(), cases[i].expected);
        // After an override, the fixture room is restored and the list reloaded so the next case
        // runs against its default state.
        if (cases[i].path != nullptr) {
            yqbackend::AddConnectMicRoutes(m_server); // back to a fresh fixture room
            ASSERT_TRUE(YqNetworkManager::GetInstance()->GetConnectMicUserListSync());
        }
    }
}

// Each synchronous read stores a value only when its member has the right JSON type. The auto
// state needs a bool "state", the invite address needs an object "data", and the invite call needs
// a container "data". A non-zero code always fails and stores nothing.
TEST_F(ConnectMicApi, SynchronousReadsStoreOnlyWellTypedAnswers) {
    YqBackend *backend = YqBackend::GetInstance();
    Cache *cache = Cache::GetInstance();
    const std::string statePath = Gateway("_live_client/v2/get_auto_connect_mic_state");
    struct StateCase {
        const char *answer;
        bool ok;
        bool stored;
    };
    for (const StateCase &c : {StateCase{R"({"code": 0, "data": {"state": false}})", true, false},
                               StateCase{R"({"code": 0, "data": {"state": 1}})", false, true},
                               StateCase{R"({"code": 0, "data": "state"})", false, true},
                               StateCase{R"({"code": 8, "data": {"state": false}})", false, true}}) {
        // Reset to true before each case, so a stored false can only come from the first,
        // well-typed answer.
        cache->Set("YqRoomConfigCache.bAutoConnectMicState", true);
        m_server.Answer(statePath, BackendResponse::Json(c.answer));
        EXPECT_EQ(backend->GetAutoConnectMicState(Identity(), "room-1001"), c.ok) << c.answer;
        EXPECT_EQ(cache->GetBool("YqRoomConfigCache.bAutoConnectMicState"), c.stored) << c.answer;
    }

    const std::string urlPath = Gateway("yq.base.get_invite_short_url/1.0.0");
    struct UrlCase {
        const char *answer;
        bool ok;
        const char *invite;
        const char *wx;
    };
    for (const UrlCase &c :
         {UrlCase{R"({"code": 0, "data": {"invite_url": "i1", "wx_code_url": "w1"}})", true, "i1", "w1"},
          UrlCase{R"({"code": 0, "data": {"invite_url": "i2"}})", true, "i2", ""},
          UrlCase{R"({"code": 0, "data": {"invite_url": 5, "wx_code_url": 6}})", true, "", ""},
          UrlCase{R"({"code": 0, "data": "x"})", false, "", ""},
          UrlCase{R"({"code": 4, "data": {"invite_url": "i3"}})", false, "", ""}}) {
        // Seeded with old values, so a failed read shows as the old pair kept and a successful one
        // as the new pair. Non-string addresses are stored as empty strings.
        YqLiveRoomCache::GetInstance()->SetInviteTeacherCache({"old", "old-wx"});
        m_server.Answer(urlPath, BackendResponse::Json(c.answer));
        EXPECT_EQ(backend->GetInviteTeacherUrl(Identity()), c.ok) << c.answer;
        const YqInviteTeacherCache invite = YqLiveRoomCache::GetInstance()->GetInviteTeacherCache();
        EXPECT_EQ(invite.strInviteUrl, c.ok ? c.invite : "old") << c.answer;
        EXPECT_EQ(invite.strWxCodeUrl, c.ok ? c.wx : "old-wx") << c.answer;
    }

    // Invite: a refusal or a "data" that is not a container is a failure.
    const std::string invitePath = Gateway("_live_client/connect/invite_connect");
    for (const auto &c : std::vector<std::pair<const char *, bool>>{{R"({"code": 0, "data": {}})", true},
                                                                    {R"({"code": 0, "data": 1})", false},
                                                                    {R"({"code": 5, "data": {}})", false}}) {
        m_server.Answer(invitePath, BackendResponse::Json(c.first));
        EXPECT_EQ(backend->InviteConnect(Identity(), YqIMCustomMsgData_t(), 0), c.second) << c.first;
    }
    // The fixture room refuses to take a user off stage twice.
    EXPECT_TRUE(backend->QuitLiveV2(Identity(), {"u-main-teacher", "room-1001", "u-teacher-2"}));
    // The first quit removes u-teacher-2 from the fixture stage, so the same request is refused
    // the second time.
    EXPECT_FALSE(backend->QuitLiveV2(Identity(), {"u-main-teacher", "room-1001", "u-teacher-2"}));
    EXPECT_TRUE(backend->SetAutoConnectMicState(Identity(), "room-1001", true));
    YqIMCustomMsgData_t agree;
    agree.strTargetUserId = "u-student-7";
    EXPECT_TRUE(backend->AgreeStudentConnectMic(Identity(), agree));
}

// After a stage entry the refreshed list shows the new teacher on stage, last.
TEST_F(ConnectMicApi, StageEntryShowsInTheNextListRefresh) {
    // The join adds u-teacher-3 to the fixture room, and the following list read must show it last
    // on stage, camera on, not self, with the name sent in the join.
    YqBackendModel::YqJoinLiveParam join;
    join.strUserId = "u-teacher-3";
    join.strFromUserName = "三号老师";
    join.nCameraOn = 1;
    join.nMicOn = 1;
    ASSERT_TRUE(YqBackend::GetInstance()->JoinLiveV2(Identity(), join));
    ASSERT_TRUE(YqBackend::GetInstance()->GetConnectMicUserList());
    const YqConnectingMicUserList stage = YqLiveRoomCache::GetInstance()->GetConnectingMicUserListCache();
    ASSERT_EQ(stage.size(), 3u);
    EXPECT_EQ(stage.back().first, "u-teacher-3");
    EXPECT_TRUE(stage.back().second.bCameraOn);
    EXPECT_FALSE(stage.back().second.bIsSelf);
    EXPECT_EQ(YqLiveRoomCache::GetInstance()->GetConnectMicUserListCache().at("u-teacher-3").strUserName, "三号老师");
}

} // namespace
