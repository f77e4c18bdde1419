// The preview logic in the real engine against the local test backend: the
// custom mix-stream template bodies as the backend receives them, the retry
// of a failed update, the read-back, the connect-mic camera items, the view
// state rule, and the locks under concurrent callers.
#include "HostPreviewView.h"
#include "LogCapture.h"
#include "RoomTestFixture.h"
#include "SceneTestSupport.h"
#include "YqMessageboxModel.h"
#include "YqPreviewLogic.h"
#include "YqSceneManager.h"
#include "YqTemplateRoutes.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both environments register at static initialisation, and gtest sets them up in this order: the
// scene engine first, then the business environment.
const testing::Environment *const g_engine = testing::AddGlobalTestEnvironment(new scenetest::SceneEngine());
const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

// Gateway paths of the local backend: template update, template read-back and camera sort order.
constexpr const char *kUpdatePath = "_live_client/v2/update_custom_template";
constexpr const char *kGetPath = "_live_client/v2/get_current_custom_template";
constexpr const char *kSortPath = "_live_client/update_sort";
constexpr const char *kMe = "u_room_teacher"; // the room identity's user
// Upper bound in milliseconds for every pump-until wait in this file.
constexpr int kWaitMs = 20000;
// EnterRoom returns a bit set; this is the only bit Enter tolerates, for machines with no audio
// device.
constexpr int kNoAudioDevice = YqObsLogic::OBS_ERR_NO_AUDIO_DEVICE;

// The template lines of a capture, for failure messages.
std::string TemplateLines(const LogCapture &log) {
    // Keeps only the lines that hold "Template" or the mix-stream marker, each cut to 300
    // characters, so failure output stays short.
    std::string out;
    for (const std::string &line : log.Lines()) {
        if (line.find("Template") != std::string::npos || line.find("混流") != std::string::npos) {
            out += line.substr(0, 300) + "\n";
        }
    }
    return out;
}

YqPreviewLogic *Preview() {
    return YqPreviewLogic::GetInstance();
}

struct Rect {
    int x, y, w, h;
};

// Runs the real preview logic against the local backend that RoomTest provides as m_server;
// several tests rerun TearDown and SetUp by hand between table cases.
class PreviewTemplate : public yqtest::RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        // The template routes are added and the recorded requests cleared, so each test, and each
        // re-entered case, counts requests from zero.
        yqbackend::AddTemplateRoutes(m_server);
        m_server.ClearRequests();
    }

    void TearDown() override {
        // The four views are detached first, so the singleton holds no pointer to them once the
        // fixture goes away.
        for (HostPreviewView &view : m_views) {
            Preview()->Detach(&view);
        }
        // The room is torn down only if Enter ran: leaving state, queues drained, link-mic camera
        // released, shared scene cleared, OBS room left, then the held sources and materials
        // dropped.
        if (m_entered) {
            Room()->SetRoomState(ENTER_STATE_LEAVING);
            DrainQueues();
            Preview()->ReleaseLinkMicCameraSource();
            if (const auto manager = Preview()->GetSceneManager()) {
                manager->ClearSceneSharedSource(true);
            }
            YqObsLogic::GetInstance()->LeaveRoom();
            scenetest::HeldSources().clear();
            m_materials.clear();
        }
        // Resetting to a default shared cache keeps one test's sharing state out of the next.
        Preview()->SetRoomSharedState(YqCommonDef::_ROOM_SHARED_CACHE());
        RoomTest::TearDown();
    }

    // The room entered as the user-interface program does it: preview logic
    // first, then the scenes, then room state 2; views 0, 1, 5 and 6.
    void Enter(int aliveMode, int roundTable, bool mainTeacher, int role = 2) {
        // The identity is stored as kMe, so every built body names u_room_teacher; liveType
        // becomes 1 with round table and 2 without, and eMic is set to 3.
        scenetest::SetRoom(aliveMode, roundTable, mainTeacher);
        Cache::GetInstance()->Set("YqRoomConfigCache.strUserId", std::string(kMe));
        Room()->ModifyPermission(
            [role, roundTable](YqPermission &p) {
                p.eRole = role;
                p.liveType = roundTable == 1 ? 1 : 2;
                p.eMic = 3;
            },
            false);
        // InitLogic must run before EnterRoom; m_entered is set before the assert below, so that
        // if EnterRoom fails, TearDown still leaves the room.
        Preview()->InitLogic();
        m_entered = true;
        // A machine without audio devices reports only that.
        ASSERT_EQ(0, YqObsLogic::GetInstance()->EnterRoom() & ~kNoAudioDevice);
        Room()->SetRoomState(ENTER_STATE_ENTERED);
        // m_views[i] is attached under keys[i]; index 3 is the layout view, whose UpdateLayoutMode
        // calls the read-back tests count.
        const YqCommonDef::_PREVIEW_OBJECT keys[] = {YqCommonDef::PREVIEW_MAIN, YqCommonDef::PREVIEW_COURSE_PANNEL,
                                                     YqCommonDef::PREVIEW_STOP_SHARED_PANNEL,
                                                     YqCommonDef::PREVIEW_LAYOUT};
        for (int i = 0; i < 4; ++i) {
            // Clearing before the attach means a test sees only the calls made after it entered.
            m_views[i].Clear();
            Preview()->Attach(&m_views[i], keys[i]);
        }
    }

    static std::shared_ptr<YqSceneManager> Manager() { return Preview()->GetSceneManager(); }

    static int AddRemote(const std::string &user) {
        // A 1280x720 camera source is made first; the add's return code is what tests assert: 0
        // when added, 1 when full, 2 for a duplicate and -1 for an empty id.
        scenetest::MakeCameraSource(user, 1280, 720);
        return Preview()->AddCameraSourceToSharedScene(user, false);
    }

    // Shared material of a class in the shared scene, as the share operations make it.
    void AddMaterial(const std::string &name, int cls) {
        // Makes a 1920x1080 colour source, puts it in shared_scene, sets its private
        // MixStreamItemType to cls, then registers it with the manager.
        OBSDataAutoRelease settings = obs_data_create();
        obs_data_set_int(settings, "color", 0xFF204080);
        obs_data_set_int(settings, "width", 1920);
        obs_data_set_int(settings, "height", 1080);
        // m_materials keeps a reference to each source until TearDown clears it.
        m_materials.push_back(scenetest::Helper()->CreateSource("color_source", name, OBSData(settings.Get())));
        OBSSceneItem item = scenetest::Helper()->AddSourceToScene("shared_scene", name);
        // An ASSERT in a void helper returns only from the helper; the caller continues.
        ASSERT_TRUE(item) << name;
        OBSDataAutoRelease priv = obs_sceneitem_get_private_settings(item);
        obs_data_set_int(priv, "MixStreamItemType", cls);
        Manager()->AddSharedSourceToScene(name);
    }

    static void Place(const std::string &source, const Rect &r) {
        // Position and size are in shared-scene canvas units, such as the 1920x1080 or 608x1080
        // materials in the body cases.
        OBSSceneItem item = scenetest::Helper()->GetSceneItemBySourceName("shared_scene", source);
        ASSERT_TRUE(item) << source;
        scenetest::Helper()->SetSceneItemPos(item, YqObsIntPair{r.x, r.y});
        scenetest::Helper()->SetSceneItemSize(item, YqObsIntPair{r.w, r.h});
    }

    static void Share(int state, int type, const std::string &user = "") {
        YqCommonDef::_ROOM_SHARED_CACHE shared;
        shared.sharedState = state;
        shared.sharedType = type;
        shared.strSharedUserId = user;
        Preview()->SetRoomSharedState(shared);
    }

    size_t UpdateCount() const { return m_server.CountFor(Gateway(kUpdatePath)); }
    std::vector<std::string> UpdateBodies() const { return Bodies(kUpdatePath); }

    // The body with its request index replaced by "#".
    static std::string Masked(const std::string &body) {
        // The request index grows with every built body, so it is masked out before comparing
        // whole bodies with the goldens.
        return std::regex_replace(body, std::regex("\"request_index\": [0-9]+"), "\"request_index\": #");
    }
    static int IndexOf(const std::string &body) {
        // json11 yields 0 for a missing or unparsable index.
        std::string error;
        return json11::Json::parse(body, error)["request_index"].int_value();
    }

    // Sends a template after sentBefore others of this test and returns the
    // body the backend received for it: the one built last (the requests of
    // the pool may arrive in any order).
    std::string SendAndRead(YqBackendModel::_MixStreamSceneType scene, size_t sentBefore) {
        // The caller passes how many updates the earlier steps already caused; here the wait is
        // for one more.
        Preview()->UpdateCustomMixStreamTemplate(scene);
        const auto requests = WaitRequests(Gateway(kUpdatePath), sentBefore + 1);
        std::string last;
        for (const auto &request : requests) {
            // The first body is taken as is; after that, a body replaces it only if it has a
            // higher request index.
            if (last.empty() || IndexOf(request.strBody) > IndexOf(last)) {
                last = request.strBody;
            }
        }
        // A wrong request count gives an empty string, so the golden comparison fails and shows
        // it.
        return requests.size() == sentBefore + 1 ? last : std::string();
    }

    // Answers the current-template read with this data.
    void CurrentTemplate(const json11::Json &data) {
        // The read-back route answers with the backend's standard envelope around data.
        Answer(Gateway(kGetPath), yqbackend::BackendResponse::Envelope(data.dump()));
    }

    // Reads the template back and waits until the OBS worker handled it.
    void ReadBack(bool operateScene, bool check, const LogCapture &log) {
        // The wait is for the read's result line, and the queue drain that follows lets the
        // OBS-side work finish before the test asserts.
        Preview()->UpdateRemoteSharedStateLayout(operateScene, check);
        ASSERT_TRUE(yqtest::PumpUntil([&] { return log.Contains("获取自定义混流模版 code = "); }, kWaitMs));
        ASSERT_TRUE(DrainQueues());
    }

    HostPreviewView m_views[4];
    std::vector<OBSSource> m_materials;
    bool m_entered = false;
};

// ---- Bodies ----

TEST_F(PreviewTemplate, BodiesAsTheBackendReceivesThem) {
    // materialClass 1 is shared as type 4 and class 2 as type 7; the shared user is teacher-9 only
    // for state 2, and for state 1 the golden names this user as the sharer.
    struct Case {
        const char *name;
        int aliveMode;
        int layout;
        int materialClass; // 0: no material
        Rect camera;
        Rect material;
        int sharedState;
        const char *expected;
    };
    // The body's keys up to custom_layout_arr; like the rest, they are in json11's sorted order.
    const std::string head = R"({"alive_id": "l_room1", "app_id": "app1", "custom_layout_arr": )";
    // Landscape clamp: the 480x300 camera at 1800,900 would overrun the 1920x1080 canvas, so it
    // lands at 1440 (1920-480), 780 (1080-300). Portrait: the 608x1080 material becomes 1080x1920,
    // and sizes scale by 1920/1080 and are truncated, so 203x300 becomes 360x533 and 304x540
    // becomes 540x960. The last camera ends inside the 1080x1920 canvas.
    const Case
        cases[] =
            {
                {"strip with cameras",
                 0,
                 2,
                 0,
                 {},
                 {},
                 0,
                 R"([], "is_need_notified_others": true, "layout_type": 2, "mcu_mix_scene": 3, "operating_scene": 6, "pip_state": 0, "request_index": #, "shared_user_id": ""})"},
                {"portrait stack with cameras",
                 1,
                 7,
                 0,
                 {},
                 {},
                 0,
                 R"([], "is_need_notified_others": true, "layout_type": 7, "mcu_mix_scene": 3, "operating_scene": 6, "pip_state": 0, "request_index": #, "shared_user_id": ""})"},
                {"unset with cameras",
                 0,
                 8,
                 0,
                 {},
                 {},
                 0,
                 R"([], "is_need_notified_others": true, "layout_type": 8, "mcu_mix_scene": 3, "operating_scene": 6, "pip_state": 0, "request_index": #, "shared_user_id": ""})"},
                {"pip, image, landscape clamps",
                 0,
                 6,
                 2,
                 {1800, 900, 480, 300},
                 {0, 0, 1920, 1080},
                 1,
                 R"([{"append_stream_type": 0, "image_height": 300, "image_width": 480, "location_x": 1440, "location_y": 780, "render_mode": 0, "user_id": "u_room_teacher", "z_order": 1}, {"append_stream_type": 2, "image_height": 1080, "image_width": 1920, "location_x": 0, "location_y": 0, "render_mode": 1, "user_id": "u_room_teacher", "z_order": 0}], "is_need_notified_others": true, "layout_type": 6, "mcu_mix_scene": 3, "operating_scene": 6, "pip_state": 1, "request_index": #, "shared_user_id": "u_room_teacher"})"},
                {"pip, board, portrait",
                 1,
                 6,
                 1,
                 {304, 540, 304, 540},
                 {0, 0, 608, 1080},
                 2,
                 R"([{"append_stream_type": 0, "image_height": 960, "image_width": 540, "location_x": 540, "location_y": 960, "render_mode": 0, "user_id": "u_room_teacher", "z_order": 1}, {"append_stream_type": 1, "image_height": 1920, "image_width": 1080, "location_x": 0, "location_y": 0, "render_mode": 0, "user_id": "tic_record_user_1400000001_3001", "z_order": 0}], "is_need_notified_others": true, "layout_type": 6, "mcu_mix_scene": 3, "operating_scene": 6, "pip_state": 1, "request_index": #, "shared_user_id": "teacher-9"})"},
                {"pip, portrait truncation", 1, 6, 2, {203, 0, 203, 300}, {0, 0, 608, 1080}, 0, R"([{"append_stream_type": 0, "image_height": 533, "image_width": 360, "location_x": 360, "location_y": 0, "render_mode": 0, "user_id": "u_room_teacher", "z_order": 1}, {"append_stream_type": 2, "image_height": 1920, "image_width": 1080, "location_x": 0, "location_y": 0, "render_mode": 1, "user_id": "u_room_teacher", "z_order": 0}], "is_need_notified_others": true, "layout_type": 6, "mcu_mix_scene": 3, "operating_scene": 6, "pip_state": 1, "request_index": #, "shared_user_id": ""})"},
                {"pip, portrait camera clamped to the portrait canvas", 1, 6, 2, {500, 900, 200, 300}, {0, 0, 608, 1080}, 0, R"([{"append_stream_type": 0, "image_height": 533, "image_width": 355, "location_x": 725, "location_y": 1386, "render_mode": 0, "user_id": "u_room_teacher", "z_order": 1}, {"append_stream_type": 2, "image_height": 1920, "image_width": 1080, "location_x": 0, "location_y": 0, "render_mode": 1, "user_id": "u_room_teacher", "z_order": 0}], "is_need_notified_others": true, "layout_type": 6, "mcu_mix_scene": 3, "operating_scene": 6, "pip_state": 1, "request_index": #, "shared_user_id": ""})"},
            };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses round table and the main teacher; only the alive mode, layout and
        // material vary.
        Enter(c.aliveMode, 1, true);
        if (c.materialClass == 0) {
            // Cases without material use a remote camera, and their golden has an empty
            // custom_layout_arr.
            ASSERT_EQ(0, AddRemote("u-remote-2"));
        } else {
            AddMaterial("RoomSharedImageSource", c.materialClass);
        }
        Share(c.sharedState, c.materialClass == 1 ? 4 : 7, c.sharedState == 2 ? "teacher-9" : "");
        Preview()->SetSharedLayoutMode(static_cast<YqCommonDef::_LAYOUT_MODE>(c.layout));
        if (c.materialClass != 0) {
            ASSERT_TRUE(DrainQueues()); // no layout pass after the placement
            // The placement comes after the drain, so these positions are the ones the template is
            // built from.
            Place("RoomSharedCameraSource", c.camera);
            Place("RoomSharedImageSource", c.material);
        }
        // The body is built for the camera-layout scene, and the golden expects mcu_mix_scene 3
        // and operating_scene 6.
        EXPECT_EQ(head + c.expected, Masked(SendAndRead(YqBackendModel::MIX_SCENE_CAMERA_LAYOUT, 1)));
        TearDown();
        // TearDown leaves m_entered set, so it is cleared by hand before SetUp; otherwise the
        // test's final TearDown would leave the room a second time.
        m_entered = false;
        SetUp();
    }
}

TEST_F(PreviewTemplate, PictureInPictureWithoutOneSharedSourceSendsNothingAndReports) {
    Enter(0, 0, true);
    // Picture-in-picture must be on before the PIP layout is chosen, or the failure report would
    // not name CameraPIP_State 1.
    Preview()->UpdateViewState(); // round table off: picture-in-picture on
    ASSERT_TRUE(Manager()->GetCameraPIPState());
    LogCapture log;
    const size_t before = UpdateCount();
    Preview()->SetSharedLayoutMode(YqCommonDef::PIP_VIEW);
    // The report key is spelled exactly as the code sends it.
    ASSERT_TRUE(WaitReport("startLive:mixstream/mix_stream_pip_view_failuere"));
    const std::string report = LastReport("startLive:mixstream/mix_stream_pip_view_failuere").dump();
    EXPECT_NE(std::string::npos, report.find("layout_type : 6, sharedList_size : 0, CameraPIP_State : 1")) << report;
    EXPECT_TRUE(log.Contains("更新画中画混流模板失败..."));
    // Even with two class-2 materials, the update only adds a second report.
    AddMaterial("RoomSharedImageSource", 2);
    AddMaterial("RoomSharedVideoSource", 2);
    Preview()->UpdateCustomMixStreamTemplate(YqBackendModel::MIX_SCENE_CAMERA_LAYOUT);
    ASSERT_TRUE(WaitReport("startLive:mixstream/mix_stream_pip_view_failuere", 2));
    // The 300 ms pump gives any stray request time to arrive before the count is compared.
    yqtest::PumpFor(300);
    EXPECT_EQ(before, UpdateCount());
}

TEST_F(PreviewTemplate, IndexesGrowAndAreSpentOnlyByBuiltBodies) {
    Enter(0, 1, true);
    const int first = IndexOf(SendAndRead(YqBackendModel::MIX_SCENE_CAMERA_LAYOUT, 0));
    // MIX_SCENE_NONE builds no body and so spends no index; the not-entered update builds one,
    // spending an index, but sends nothing, so the next body sent has first + 2.
    Preview()->UpdateCustomMixStreamTemplate(YqBackendModel::MIX_SCENE_NONE); // nothing built
    Room()->SetRoomState(ENTER_STATE_NOT_ENTERED);
    LogCapture log;
    Preview()->UpdateCustomMixStreamTemplate(YqBackendModel::MIX_SCENE_CAMERA_LAYOUT); // built, not sent
    EXPECT_TRUE(log.Contains("不在直播间，不再更新混流模板..."));
    Room()->SetRoomState(ENTER_STATE_ENTERED);
    EXPECT_EQ(first + 2, IndexOf(SendAndRead(YqBackendModel::MIX_SCENE_CAMERA_LAYOUT, 1)));
}

TEST_F(PreviewTemplate, NoTemplateIsSentWhileTheRoomIsBeingLeft) {
    Enter(0, 1, true);
    const size_t before = UpdateCount();
    Room()->SetRoomState(ENTER_STATE_LEAVING);
    Preview()->UpdateCustomMixStreamTemplate(YqBackendModel::MIX_SCENE_CAMERA_LAYOUT);
    // Queues are drained and settled before counting, so a late send would show up.
    ASSERT_TRUE(DrainQueues());
    Settle();
    EXPECT_EQ(UpdateCount(), before);
}

// ---- Retry ----

TEST_F(PreviewTemplate, AFailedUpdateIsRetriedOnceASecondLaterWithoutStallingTheMainThread) {
    // The route fails the first call with HTTP 500 and hangs every later one; the counter is held
    // by a shared_ptr, so the route owns it rather than a local of the test.
    Enter(0, 1, true);
    LogCapture log;
    auto calls = std::make_shared<std::atomic<int>>(0);
    m_server.Route(Gateway(kUpdatePath), [calls](const yqbackend::BackendRequest &) {
        yqbackend::BackendResponse response = yqbackend::BackendResponse::Envelope("{}");
        if (++*calls == 1) {
            response = yqbackend::BackendResponse::Json(R"({"code": 5001, "msg": "down", "data": null})", 500);
        } else {
            response.bHang = true;
        }
        return response;
    });
    Preview()->UpdateCustomMixStreamTemplate(YqBackendModel::MIX_SCENE_CAMERA_LAYOUT);
    const auto requests = WaitRequests(Gateway(kUpdatePath), 2);
    ASSERT_EQ(2u, requests.size());
    // The retry resends the failed body unchanged, request index included.
    EXPECT_EQ(requests[0].strBody, requests[1].strBody);
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(requests[1].received - requests[0].received);
    // The retry must come at least a second later, and within the wait bound.
    EXPECT_GE(gap.count(), 1000);
    EXPECT_LT(gap.count(), 1000 + kWaitMs);

    // The retry hangs on the OBS worker; the main thread's timers keep running.
    int ticks = 0;
    // Five 50 ms ticks show that the main thread's event loop keeps running while the retry hangs.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(50);
    EXPECT_TRUE(yqtest::PumpUntil([&ticks] { return ticks >= 5; }, kWaitMs));
    // Once the hang is released, the retry's completion log shows, and only the first attempt is
    // reported as an update failure.
    m_server.ReleaseHangs();
    EXPECT_TRUE(yqtest::PumpUntil(
        [&log] { return log.Contains("curl:UpdateCustomTemplateV2--> UserId = u_room_teacher"); }, kWaitMs));
    EXPECT_EQ(1u, ReportCount("startLive:coreAPI/update_template_failure"));
}

TEST_F(PreviewTemplate, BothFailingAfterALayoutSwitchShowsTheLayoutBoxAndNoThirdRequest) {
    Enter(0, 1, true);
    // Every update fails, so both the first attempt and its one retry fail.
    Answer(Gateway(kUpdatePath),
           yqbackend::BackendResponse::Json(R"({"code": 5001, "msg": "down", "data": null})", 500));
    LogCapture log;
    Preview()->SetSharedLayoutMode(YqCommonDef::TOP_STRIP_VIEW); // last scene change: layout
    // The last scene change was a layout switch, so the failure shows the message box with
    // parameter set 3's title, once.
    ASSERT_TRUE(yqtest::PumpUntil([this] { return m_view.CountOf("ShowMessageBox") == 1; }, kWaitMs))
        << TemplateLines(log);
    EXPECT_EQ("ShowMessageBox(" + GetYqMessageBoxParams(3).strTitle + ")", m_view.CallsOf("ShowMessageBox")[0]);
    EXPECT_TRUE(WaitReport("startLive:coreAPI/update_template_failure", 2));
    EXPECT_TRUE(WaitReport("alive:common/update_template_request_failure"));
    EXPECT_TRUE(log.Contains("切换布局更新混流模板失败"));
    EXPECT_TRUE(log.Contains("curl:更新混流模板失败..."));
    // The 1.5 s pump is longer than the one-second retry delay, so a third request would have been
    // counted.
    yqtest::PumpFor(1500);
    EXPECT_EQ(2u, UpdateCount());
}

TEST_F(PreviewTemplate, ANewUpdateDuringAPendingRetryGoesOutWithItsOwnIndex) {
    Enter(0, 1, true);
    auto calls = std::make_shared<std::atomic<int>>(0);
    // Only the first call fails; the retry and the new update both succeed.
    m_server.Route(Gateway(kUpdatePath), [calls](const yqbackend::BackendRequest &) {
        yqbackend::BackendResponse response = yqbackend::BackendResponse::Envelope("{}");
        if (++*calls == 1) {
            response = yqbackend::BackendResponse::Json(R"({"code": 5001, "msg": "down", "data": null})", 500);
        }
        return response;
    });
    LogCapture log;
    Preview()->UpdateCustomMixStreamTemplate(YqBackendModel::MIX_SCENE_CAMERA_LAYOUT);
    // The failure's handler and the retry's timer both run on this thread:
    // once the handler has run, the retry is pending until this thread runs
    // its events a second later, so the new update goes out during it.
    ASSERT_TRUE(yqtest::PumpUntil(
        [&log] {
            return log.Contains("<<< [Template] updateCustomTemplate, nRet = " + std::to_string(API_RET_HTTP_STATUS));
        },
        kWaitMs))
        << TemplateLines(log);
    // Asserting that the retry has not started proves the new update below is sent while the retry
    // is still pending.
    ASSERT_FALSE(log.Contains("混流模板重试处理开始"));
    Preview()->SetSharedLayoutMode(YqCommonDef::TOP_STRIP_VIEW);
    const auto requests = WaitRequests(Gateway(kUpdatePath), 3);
    ASSERT_EQ(3u, requests.size());
    // The new update and the retry run on different threads: either may
    // reach the backend first.
    const std::string failed = requests[0].strBody;
    const std::string later[] = {requests[1].strBody, requests[2].strBody};
    // The retry is whichever later body equals the failed one; the other is the new update, and
    // its index must be the failed index plus one.
    const bool retryLast = later[1] == failed;
    EXPECT_TRUE(retryLast || later[0] == failed) << "the retry resends the failed body";
    EXPECT_EQ(IndexOf(failed) + 1, IndexOf(later[retryLast ? 0 : 1])) << "the new update has its own index";
}

// ---- Read-back ----

TEST_F(PreviewTemplate, TheCameraLayoutSceneSetsPictureInPictureAndLaysOutUnlessExcepted) {
    // With picture-in-picture on and layout 6, the main teacher skips the layout pass; the strip
    // layout, or another teacher with PIP, is laid out.
    struct Case {
        const char *name;
        int roundTable;
        bool mainTeacher;
        int layout;
        bool laidOut;
    };
    const Case cases[] = {{"strip", 1, false, 2, true},
                          {"pip, other teacher, round table", 1, false, 6, true},
                          {"pip, main teacher", 1, true, 6, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Enter(0, c.roundTable, c.mainTeacher);
        // The read-back names the camera-layout scene (6) with pip_state 1 and no items.
        CurrentTemplate(json11::Json::object{{"layout_type", c.layout},
                                             {"mcu_mix_scene", 6},
                                             {"operating_scene", 6},
                                             {"pip_state", 1},
                                             {"shared_user_id", ""},
                                             {"custom_layout_arr", json11::Json::array{}}});
        LogCapture log;
        ReadBack(true, false, log);
        EXPECT_TRUE(Manager()->GetCameraPIPState());
        EXPECT_EQ(c.layout, Preview()->GetSharedLayoutMode());
        // The layout view is told the read-back layout exactly once.
        EXPECT_EQ(1u, m_views[3].CountOf("UpdateLayoutMode(" + std::to_string(c.layout) + ")"));
        EXPECT_EQ(c.laidOut, log.Contains("<<< [Shared] [Preview] Update scenes layout"));
        EXPECT_TRUE(log.Contains("UpdateRemoteSharedStateLayout end..."));
        TearDown();
        m_entered = false;
        SetUp();
    }
}

TEST_F(PreviewTemplate, WithoutRoundTableAnotherSharerChangesOnlyTheCacheAndTheSharerId) {
    Enter(0, 0, true);
    // The "skipped" string is not an object, so only the second entry becomes a cached item.
    CurrentTemplate(json11::Json::object{
        {"layout_type", 2},
        {"mcu_mix_scene", 0},
        {"operating_scene", 0},
        {"pip_state", 0},
        {"shared_user_id", "teacher-2"},
        {"custom_layout_arr",
         json11::Json::array{"skipped", json11::Json::object{{"user_id", "teacher-2"}, {"z_order", 1}}}}});
    // The views are cleared after Enter, so any call here would come from the read-back; none is
    // expected.
    for (HostPreviewView &view : m_views) {
        view.Clear();
    }
    LogCapture log;
    ReadBack(true, false, log);
    const YqCustomMixStreamCache cached = YqLiveRoomCache::GetInstance()->GetCustomMixStreamCacheConst();
    EXPECT_EQ("teacher-2", cached.strSharedUserId);
    EXPECT_EQ(2, cached.nLayoutType);
    ASSERT_EQ(1u, cached.vecItems.size()) << "only objects become items";
    EXPECT_EQ(1, cached.vecItems[0].nZOrder);
    EXPECT_EQ("teacher-2", Preview()->GetRoomSharedState().strSharedUserId);
    // Without round table, another sharer changes only the cache and the sharer id: the share
    // state stays 0 and the layout mode stays GRID_VIEW.
    EXPECT_EQ(0, Preview()->GetRoomSharedState().sharedState);
    EXPECT_EQ(YqCommonDef::GRID_VIEW, Preview()->GetSharedLayoutMode());
    EXPECT_FALSE(log.Contains("Update Remote Shared State Layout..."));
    for (const HostPreviewView &view : m_views) {
        EXPECT_TRUE(view.Calls().empty());
    }
}

TEST_F(PreviewTemplate, ATemplateNamingThisClientAsStreamSharerStopsTheLocalShare) {
    Enter(0, 1, true);
    // A local share is set up first, in state 1 with type 13, so that the read-back has a share to
    // stop.
    Share(1, 13);
    CurrentTemplate(json11::Json::object{
        {"layout_type", 8}, {"mcu_mix_scene", 0}, {"operating_scene", 0}, {"shared_user_id", kMe}});
    LogCapture log;
    // operateScene is false, and the local share is stopped before the point where the read-back
    // would add the remote sub-stream or log its end.
    ReadBack(false, false, log);
    EXPECT_EQ(0, Preview()->GetRoomSharedState().sharedState);
    EXPECT_FALSE(log.Contains("Add Remote SubStream Source"));
    EXPECT_FALSE(log.Contains("UpdateRemoteSharedStateLayout end..."));
}

// ---- Camera items ----

TEST_F(PreviewTemplate, CameraItemsAreRefusedWhenFullDuplicateOrMissing) {
    Enter(0, 1, true);
    // This user's camera plus u2 to u6 fills all six link-mic items.
    for (int i = 2; i <= 6; ++i) {
        ASSERT_EQ(0, AddRemote("u" + std::to_string(i)));
    }
    LogCapture log;
    // The seventh is refused with 1 and the over-size log, and no source named u7 exists
    // afterwards.
    EXPECT_EQ(1, Preview()->AddCameraSourceToSharedScene("u7", false));
    EXPECT_TRUE(log.Contains("listMicItems over size 6"));
    OBSSourceAutoRelease seventh = obs_get_source_by_name("u7");
    EXPECT_FALSE(seventh);
    EXPECT_EQ(6u, Preview()->GetLinkMicLayoutList().size());
    Preview()->RemoveCameraSourceFromSharedScene("u6", false);
    // After u6 is removed, there is room for another item, but u2 is already present, so the add
    // returns 2; an empty id returns -1.
    EXPECT_EQ(2, Preview()->AddCameraSourceToSharedScene("u2", false));
    EXPECT_EQ(-1, Preview()->AddCameraSourceToSharedScene("", false));
    EXPECT_EQ(5u, Preview()->GetLinkMicLayoutList().size());
    OBSSourceAutoRelease camera = obs_get_source_by_name("u2");
    ASSERT_TRUE(camera);
    OBSDataAutoRelease settings = obs_source_get_settings(camera);
    // The camera added earlier carries rtc_source_type 12 and a tessel_overlay filter.
    EXPECT_EQ(12, obs_data_get_int(settings, "rtc_source_type"));
    EXPECT_TRUE(scenetest::Helper()->GetFitlerFromSource("tessel_overlay", "u2"));
}

TEST_F(PreviewTemplate, ASecondCameraLeavesPictureInPictureWithTwoTemplates) {
    struct Case {
        int aliveMode;
        int layout;
    };
    // Landscape (alive mode 0) falls back to layout 2 and portrait (mode 1) to layout 7.
    for (const Case c : {Case{0, 2}, Case{1, 7}}) {
        SCOPED_TRACE(c.aliveMode);
        Enter(c.aliveMode, 0, true);
        // Entering without round table with one camera and no material, the PIP choice builds
        // nothing to send.
        Preview()->SetSharedLayoutMode(YqCommonDef::PIP_VIEW); // one camera, no material: nothing sent
        const size_t before = UpdateCount();
        ASSERT_EQ(0, AddRemote("u2"));
        EXPECT_EQ(c.layout, Preview()->GetSharedLayoutMode());
        // The second camera causes exactly two updates, both for operating scene 6 with the
        // fallback layout.
        const auto requests = WaitRequests(Gateway(kUpdatePath), before + 2);
        ASSERT_EQ(before + 2, requests.size());
        for (size_t i = before; i < requests.size(); ++i) {
            const json11::Json body = ParseBody(requests[i]);
            EXPECT_EQ(6, body["operating_scene"].int_value());
            EXPECT_EQ(c.layout, body["layout_type"].int_value());
        }
        // A third camera sends nothing more and keeps the fallback layout.
        ASSERT_EQ(0, AddRemote("u3"));
        yqtest::PumpFor(300);
        EXPECT_EQ(before + 2, UpdateCount());
        EXPECT_EQ(c.layout, Preview()->GetSharedLayoutMode());
        TearDown();
        m_entered = false;
        SetUp();
    }
}

TEST_F(PreviewTemplate, InPortraitTheLastCameraReappliesTheSingleCameraLayoutBeforeItLeaves) {
    Enter(1, 1, true);
    AddMaterial("RoomSharedImageSource", 2);
    Preview()->SetSharedLayoutMode(YqCommonDef::PIP_VIEW); // one camera: the single-camera layout too
    // At least the PIP update is counted, so before holds however many updates arrived.
    const size_t before = WaitRequests(Gateway(kUpdatePath), 1).size();
    // Removing this user's own camera causes two more updates; the last still has layout 6 and two
    // items, the first naming kMe, because it was built before the camera left.
    Preview()->RemoveCameraSourceFromSharedScene(kMe, true);
    const auto requests = WaitRequests(Gateway(kUpdatePath), before + 2);
    ASSERT_EQ(before + 2, requests.size());
    const json11::Json body = ParseBody(requests.back());
    EXPECT_EQ(6, body["layout_type"].int_value());
    ASSERT_EQ(2u, body["custom_layout_arr"].array_items().size()) << "built while the camera was there";
    EXPECT_EQ(kMe, body["custom_layout_arr"][0]["user_id"].string_value());
    EXPECT_TRUE(Preview()->GetLinkMicLayoutList().empty());
}

TEST_F(PreviewTemplate, TheGridLayoutIsIgnored) {
    // The strip layout sends one update, which the wait below absorbs before the grid attempt.
    Enter(0, 1, true);
    Preview()->SetSharedLayoutMode(YqCommonDef::TOP_STRIP_VIEW);
    WaitRequests(Gateway(kUpdatePath), 1);
    LogCapture log;
    Preview()->SetSharedLayoutMode(YqCommonDef::GRID_VIEW);
    // The grid request is logged as ignored, changes neither the layout mode nor the update count,
    // and sends nothing.
    EXPECT_TRUE(log.Contains("<<< [Shared] layoutMode = GRID_VIEW, ignore..."));
    EXPECT_EQ(YqCommonDef::TOP_STRIP_VIEW, Preview()->GetSharedLayoutMode());
    yqtest::PumpFor(300);
    EXPECT_EQ(1u, UpdateCount());
}

TEST_F(PreviewTemplate, SwapsNeedTheMainTeacherAndARefusedSwapIsUndoneAndToasted) {
    // Role 1 is passed, so the first swap is refused without changing the order.
    Enter(0, 1, true, 1);
    ASSERT_EQ(0, AddRemote("u2"));
    ASSERT_EQ(0, AddRemote("u3"));
    const auto order = [] {
        std::vector<std::string> ids;
        for (const auto &entry : Preview()->GetLinkMicLayoutList()) {
            ids.push_back(entry.first);
        }
        return ids;
    };
    const std::vector<std::string> start = {kMe, "u2", "u3"};
    Preview()->SwapLinkMicItemOrder("u2", "u3");
    EXPECT_EQ(start, order());

    // With role 2, the swap applies locally at once and the sort request lists the new order; the
    // refusal (code 4000) shows a toast whose call starts with ShowToast(2, then restores the
    // start order, with exactly one sort request.
    Room()->ModifyPermission([](YqPermission &p) { p.eRole = 2; }, false);
    Answer(Gateway(kSortPath),
           yqbackend::BackendResponse::Json(R"({"code": 4000, "msg": "refused", "data": null, "requestId": "r"})"));
    Preview()->SwapLinkMicItemOrder("u2", "u3");
    EXPECT_EQ((std::vector<std::string>{kMe, "u3", "u2"}), order());
    const json11::Json body = ParseBody(Nth(Gateway(kSortPath), 1));
    EXPECT_EQ(json11::Json(json11::Json::array{kMe, "u3", "u2"}), body["user_ids"]);
    ASSERT_TRUE(yqtest::PumpUntil([this] { return m_view.CountOf("ShowToast(2") == 1; }, kWaitMs));
    ASSERT_TRUE(DrainQueues());
    EXPECT_EQ(start, order());
    EXPECT_EQ(1u, m_server.CountFor(Gateway(kSortPath)));
}

// ---- View state ----

TEST_F(PreviewTemplate, ViewStateTurnsPictureInPictureOnWithoutRoundTableUnlessSharingOutsideIt) {
    // Each case reads as {roundTable, sharedState, layout, pip}. Without round table
    // picture-in-picture is on, except when sharing in state 1 with a non-PIP layout; with round
    // table it is off, even with layout 6.
    struct Case {
        int roundTable;
        int sharedState;
        int layout;
        bool pip;
    };
    const Case cases[] = {{0, 0, 2, true}, {0, 1, 2, false}, {0, 1, 6, true}, {0, 2, 2, true}, {1, 0, 6, false}};
    for (const Case &c : cases) {
        // The trace label is the three digits run together, such as 012 for the second case.
        SCOPED_TRACE(std::to_string(c.roundTable) + std::to_string(c.sharedState) + std::to_string(c.layout));
        Enter(0, c.roundTable, true);
        // The PIP layout needs a shared material, so one is added only for the layout-6 cases.
        if (c.layout == 6) {
            AddMaterial("RoomSharedImageSource", 2);
        }
        Preview()->SetSharedLayoutMode(static_cast<YqCommonDef::_LAYOUT_MODE>(c.layout));
        Share(c.sharedState, 7, c.sharedState == 0 ? "" : "teacher-2");
        Preview()->UpdateViewState();
        EXPECT_EQ(c.pip, Preview()->GetCameraPIPState());
        EXPECT_EQ(c.pip, Manager()->GetCameraPIPState());
        EXPECT_EQ(1u, m_views[0].CountOf("UpdateViewState()"));
        // The first argument is true whenever something is shared, then the sharer id and share
        // type 7; both panel views must get it exactly once.
        const std::string panel = "UpdateRoomStopPannelState(" + std::string(c.sharedState != 0 ? "true" : "false") +
                                  ", true, " + (c.sharedState == 0 ? "" : "teacher-2") + ", 7)";
        EXPECT_EQ(1u, m_views[1].CountOf(panel)) << panel;
        EXPECT_EQ(1u, m_views[2].CountOf(panel)) << panel;
        TearDown();
        m_entered = false;
        SetUp();
    }
}

TEST_F(PreviewTemplate, AllCamerasAsPortraitOnlyInPortraitLiveWithAPortraitCamera) {
    // True only for portrait live (mode 1) with a portrait camera and layout 2; layout 7 or
    // landscape live gives false.
    struct Case {
        int aliveMode;
        bool portraitCamera;
        int layout;
        bool expected;
    };
    const Case cases[] = {{0, true, 2, false}, {1, false, 2, false}, {1, true, 7, false}, {1, true, 2, true}};
    for (const Case &c : cases) {
        Enter(c.aliveMode, 1, true);
        // The camera orientation is cached after Enter and before the layout mode is set.
        Cache::GetInstance()->Set("YqDeviceInfoCache.bPortraitMode", c.portraitCamera);
        Preview()->SetSharedLayoutMode(static_cast<YqCommonDef::_LAYOUT_MODE>(c.layout));
        EXPECT_EQ(c.expected, Preview()->AllCameraAsPortraitInPortraitAlive()) << c.aliveMode << c.portraitCamera;
        TearDown();
        m_entered = false;
        SetUp();
    }
}

// ---- Concurrency ----

TEST_F(PreviewTemplate, ConcurrentAttachDetachWhileTheObsWorkerNotifiesAndAddsCameras) {
    // Four OBS tasks each add a camera, notify the view and lay out the scene while the main
    // thread attaches and detaches views.
    Enter(0, 1, true);
    std::atomic<int> done{0};
    for (int i = 2; i <= 5; ++i) {
        const std::string user = "u" + std::to_string(i);
        scenetest::MakeCameraSource(user, 640, 360);
        YqBusinessManager::GetInstance()->AddOBSExecuteTask(
            [user, &done] {
                Preview()->AddCameraSourceToSharedScene(user, false);
                Preview()->NotifyUpdateDisplayOperateEnable(YqCommonDef::DISPLAY_ENABLE_CAMERA_PIP, true);
                Preview()->UpdateScenesLayout();
                ++done;
            },
            "", YqCommonDef::TASK_EXEC_ALWAYS);
    }
    while (done.load() < 4) {
        // The transient view lives on the stack and is detached before it goes out of scope.
        HostPreviewView transient;
        Preview()->Attach(&transient, YqCommonDef::PREVIEW_MAIN);
        Preview()->Detach(&transient);
        yqtest::PumpFor(1);
    }
    Preview()->Attach(&m_views[0], YqCommonDef::PREVIEW_MAIN);
    // The five items are this user plus u2 to u5.
    EXPECT_EQ(5u, Preview()->GetLinkMicLayoutList().size());
}

TEST_F(PreviewTemplate, ConcurrentRemoteLayoutRequestsAgainstCameraAdds) {
    Enter(0, 0, true);
    Preview()->SetSharedLayoutMode(YqCommonDef::PIP_VIEW);
    // Shared with the task: on a loaded machine it may still run when a wait below gives up.
    const auto added = std::make_shared<std::atomic<bool>>(false);
    YqBusinessManager::GetInstance()->AddOBSExecuteTask(
        [added] {
            for (int i = 2; i <= 6; ++i) {
                scenetest::MakeCameraSource("u" + std::to_string(i), 640, 360);
                Preview()->AddCameraSourceToSharedScene("u" + std::to_string(i), false);
            }
            *added = true;
        },
        "", YqCommonDef::TASK_EXEC_ALWAYS);
    // Twenty remote-layout requests come from another thread while the OBS task adds five cameras.
    std::thread im([] {
        for (int i = 0; i < 20; ++i) {
            Preview()->UpdateRemoteSharedStateLayout(false, true);
        }
    });
    im.join();
    // Five cameras, each laid out in the engine's scene: a minute on a loaded machine.
    EXPECT_TRUE(yqtest::PumpUntil([added] { return added->load(); }, 3 * kWaitMs));
    // The read-back requests arrive asynchronously, so the count is waited for rather than checked
    // right after the join.
    EXPECT_TRUE(yqtest::PumpUntil([this] { return m_server.CountFor(Gateway(kGetPath)) >= 20; }, kWaitMs));
    // The six items are this user plus u2 to u6.
    EXPECT_EQ(6u, Preview()->GetLinkMicLayoutList().size());
}

TEST_F(PreviewTemplate, ConcurrentSynchronousReadsWhileRestoresRun) {
    // Entering as a teacher who is not the main teacher; every read, the reader's and the
    // restores', is answered with sharer teacher-2.
    Enter(0, 1, false);
    CurrentTemplate(json11::Json::object{{"layout_type", 2},
                                         {"mcu_mix_scene", 6},
                                         {"operating_scene", 6},
                                         {"pip_state", 1},
                                         {"shared_user_id", "teacher-2"}});
    std::atomic<bool> stop{false};
    // The reader issues up to 30 synchronous backend reads, stopping early once stop is set after
    // the restores' requests are counted.
    std::thread reader([&stop] {
        YqBackendModel::YqRequestParam param;
        param.strAppId = "app1";
        param.strAliveId = "l_room1";
        for (int i = 0; i < 30 && !stop; ++i) {
            YqBackend::GetInstance()->GetCurrentCustomTemplateV2(param);
        }
    });
    for (int i = 0; i < 10; ++i) {
        Preview()->UpdateRemoteSharedStateLayout(true, false);
    }
    EXPECT_TRUE(yqtest::PumpUntil([this] { return m_server.CountFor(Gateway(kGetPath)) >= 10; }, kWaitMs));
    stop = true;
    reader.join();
    // The reader's requests count too: the restores' last replies may still
    // be on their way when the count is reached.
    EXPECT_TRUE(yqtest::PumpUntil([] { return Preview()->GetRoomSharedState().strSharedUserId == "teacher-2"; },
                                  kWaitMs));
    EXPECT_TRUE(DrainQueues());
    // Both the room cache and the preview's shared state must end with teacher-2.
    EXPECT_EQ("teacher-2", YqLiveRoomCache::GetInstance()->GetCustomMixStreamCacheConst().strSharedUserId);
    EXPECT_EQ("teacher-2", Preview()->GetRoomSharedState().strSharedUserId);
}

} // namespace
