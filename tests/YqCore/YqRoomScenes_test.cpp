// The room's scenes in the real engine with our plug-ins (the program runs
// from the programs' folder, where they are built): what entering a room
// builds, its error bits, and that leaving removes every source.
#include "Cache.h"
#include "ObsTestSupport.h"
#include "SanitizerSlowdown.h"
#include "TempDir.h"
#include "YqAssetRoutes.h"
#include "YqConfig.h"
#include "YqLiveRoomCache.h"
#include "YqNetworkManager.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqPreviewLogic.h"
#include "YqRemoteImage.h"
#include "YqTextLookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

namespace {

ObsLogCapture g_log;
ScopedConfigHome *g_home = nullptr;
std::atomic<int> g_backgroundRequests{0};
constexpr int kNoAudioDevice = YqObsLogic::OBS_ERR_NO_AUDIO_DEVICE; // machine-dependent
// The background image as the backend names it: an address on loopback. No
// business queue runs here, so only a copy already in the cache is used.
constexpr const char *kBgUrl = "https://assets.yq.localhost:1/backgrounds/room.png";

// Puts the address's copy into the cache folder, as an earlier download would.
std::string SeedBackgroundCopy() {
    const std::string path = YqRemoteImage::CachePath(kBgUrl);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << yqbackend::SolidPng(4, 4, 10, 20, 30);
    return path;
}

YqObsLogic *Logic() {
    return YqObsLogic::GetInstance();
}

void SetRoom(int aliveMode, int roundTable, bool mainTeacher) {
    Cache *cache = Cache::GetInstance();
    cache->Set("YqRoomConfigCache.nAliveMode", aliveMode);
    cache->Set("YqRoomConfigCache.nIsRoundTableOn", roundTable);
    cache->Set("YqRoomConfigCache.bIsMainTeacher", mainTeacher);
    cache->Set("YqRoomConfigCache.strUserId", std::string("teacher-1"));
    // The user-interface program prepares the preview logic for every room
    // before its scenes are built: the own camera goes into its scene manager.
    YqPreviewLogic::GetInstance()->InitLogic();
}

void SetBackground(const std::string &value, const std::string &image, int type) {
    YqCurrentBackground background;
    background.strValue = value;
    background.strImage = image;
    background.nType = type;
    YqLiveRoomCache::GetInstance()->SetBackgroundInfoCache(background);
}

std::vector<std::string> SourceNames() {
    std::vector<std::string> names;
    auto collect = [](void *param, obs_source_t *source) {
        static_cast<std::vector<std::string> *>(param)->push_back(obs_source_get_name(source));
        return true;
    };
    obs_enum_scenes(collect, &names);
    obs_enum_sources(collect, &names);
    return names;
}

std::vector<std::string> FilterNames(obs_source_t *source) {
    std::vector<std::string> names;
    obs_source_enum_filters(
        source,
        [](obs_source_t *, obs_source_t *filter, void *param) {
            static_cast<std::vector<std::string> *>(param)->push_back(obs_source_get_name(filter));
        },
        &names);
    return names;
}

// Waits (bounded) until the engine has destroyed every source of an earlier
// room: a source left goes on the engine's own threads, after the last frame
// that drew it, so a room entered at once could find the old one by name.
bool EngineEmptied() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(yqtest::ScaledMs(20000));
    while (!SourceNames().empty()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool InSharedScene(const char *sourceName) {
    OBSScene shared = Logic()->GetSceneByName("shared_scene");
    return shared && obs_scene_find_source(shared, sourceName) != nullptr;
}

OBSDataAutoRelease SettingsOf(const char *sourceName) {
    OBSSourceAutoRelease source = obs_get_source_by_name(sourceName);
    return obs_source_get_settings(source);
}

// The engine context with its configuration in a private folder. The
// network layer is not started: link reports and the background request are
// refused at once (the request's answer still arrives as its signal), so no
// host is ever looked up.
class EngineEnvironment : public testing::Environment {
public:
    void SetUp() override {
        g_log.Install();
        g_home = new ScopedConfigHome();
        YqConfig::GetInstance()->Init();
        YqNetworkManager *manager = YqNetworkManager::GetInstance();
        QObject::connect(
            manager, &YqNetworkManager::sigBackgroundInfo, manager,
            [](int, const std::string &) { ++g_backgroundRequests; }, Qt::DirectConnection);
        Logic()->StartupContext();
        ASSERT_EQ(0, Logic()->InitContext());
    }

    // The engine starts well only once in a process, so it stops here, after
    // every pass of the program, with a room still entered: shutting down
    // drops it safely and leaves no engine allocation behind.
    void TearDown() override {
        SetRoom(0, 0, true);
        SetBackground("", kBgUrl, 1);
        Logic()->EnterRoom();
        YqConfig::GetInstance()->Release();
        Logic()->ShutdownContext();
        EXPECT_TRUE(g_log.Has(LOG_INFO, "Number of memory leaks: 0.")) << bnum_allocs();
        YqObsLogic::Release();
        delete g_home;
    }
};

const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new EngineEnvironment());

TEST(YqRoomScenes, OurPluginsAreFoundByTheEngineContext) {
    for (auto type : {YqCommonDef::PLUGINS_BOARD_COURSE, YqCommonDef::PLUGINS_YQPEN, YqCommonDef::PLUGINS_YQRTC_STREAM,
                      YqCommonDef::PLUGINS_TESSEL}) {
        EXPECT_TRUE(Logic()->GetPulginValid(type)) << type;
    }
    EXPECT_NE(nullptr, obs_get_module("mirror-turn"));
}

TEST(YqRoomScenes, EnterRoomBuildsScenesSourcesFiltersAndBackground) {
    ASSERT_TRUE(EngineEmptied()) << SourceNames().front();
    const int requests = g_backgroundRequests;
    SetRoom(0, 0, true);
    SetBackground("", kBgUrl, 1);
    const std::string copy = SeedBackgroundCopy();
    const int result = Logic()->EnterRoom();
    EXPECT_EQ(0, result & ~kNoAudioDevice);
    EXPECT_EQ(requests, g_backgroundRequests); // a cached background is used as it is

    // The four scenes; the shared one on screen through the fade transition.
    EXPECT_EQ("shared_scene", Logic()->GetCurrentSceneName());
    for (const char *name : {"shared_scene", "custom_scene", "video_main_stream_scene", "video_sub_stream_scene"}) {
        EXPECT_TRUE(Logic()->GetSceneByName(name)) << name;
    }
    EXPECT_FALSE(Logic()->GetSceneByName("no_scene"));
    EXPECT_FALSE(Logic()->GetSceneByName(""));
    EXPECT_EQ(Logic()->GetSceneByName("shared_scene").Get(), Logic()->GetCurrentScene().Get());
    OBSSourceAutoRelease transition = obs_get_output_source(0);
    ASSERT_TRUE(transition);
    EXPECT_STREQ("fade_transition", obs_source_get_id(transition));
    OBSSourceAutoRelease active = obs_transition_get_active_source(transition);
    EXPECT_STREQ("shared_scene", obs_source_get_name(active));

    // The camera share source with the mirror filter first and the overlay
    // after it, in the shared scene.
    OBSSourceAutoRelease camera = obs_get_source_by_name("RoomSharedCameraSource");
    ASSERT_TRUE(camera);
    EXPECT_STREQ("yqrtc_stream_source", obs_source_get_id(camera));
    const std::vector<std::string> filters = FilterNames(camera);
    const std::vector<std::string> expected = {"mirror_turn_RoomSharedCameraSource",
                                               "tessel_overlay_RoomSharedCameraSource"};
    EXPECT_EQ(expected, filters);
    EXPECT_TRUE(InSharedScene("RoomSharedCameraSource"));
    EXPECT_EQ(11, obs_data_get_int(SettingsOf("RoomSharedCameraSource"), "rtc_source_type"));

    // The board source exists but is not in a scene.
    OBSSourceAutoRelease board = obs_get_source_by_name("RoomSharedBoardSource");
    ASSERT_TRUE(board);
    EXPECT_STREQ("board_course_source", obs_source_get_id(board));
    EXPECT_FALSE(InSharedScene("RoomSharedBoardSource"));

    // Background: the image's local copy shown, the colour (default) hidden.
    EXPECT_EQ(copy, obs_data_get_string(SettingsOf("RoomBackgroudImageSource"), "file"));
    EXPECT_EQ(0xFF1F1918, obs_data_get_int(SettingsOf("RoomBackgroudColorSource"), "color"));
    OBSScene shared = Logic()->GetSceneByName("shared_scene");
    EXPECT_TRUE(obs_sceneitem_visible(obs_scene_find_source(shared, "RoomBackgroudImageSource")));
    EXPECT_FALSE(obs_sceneitem_visible(obs_scene_find_source(shared, "RoomBackgroudColorSource")));

    // Desktop audio on channel 3, monitored only, when the machine has a device.
    OBSSourceAutoRelease speaker = obs_get_output_source(3);
    if ((result & kNoAudioDevice) == 0) {
        ASSERT_TRUE(speaker);
        EXPECT_STREQ("RoomDesktopAudioSource", obs_source_get_name(speaker));
        EXPECT_EQ(OBS_MONITORING_TYPE_MONITOR_ONLY, obs_source_get_monitoring_type(speaker));
    } else {
        EXPECT_FALSE(speaker);
        EXPECT_TRUE(g_log.Has(LOG_ERROR, "No output audio device."));
    }

    // Every step is announced and closed.
    for (const char *step :
         {"进入直播间构建场景数据", "是否更改直播模式", "初始化转场", "初始化所有场景", "初始化本地摄像头",
          "初始化本地桌面音频", "初始化滤镜源", "初始化互动课件白板源", "添加默认摄像头源到场景", "添加背景源到场景"}) {
        EXPECT_TRUE(g_log.Has(LOG_INFO, std::string("<<< [直播间主线程初始化] ") + step + "开始")) << step;
        EXPECT_TRUE(g_log.Has(LOG_INFO, std::string("<<< [直播间主线程初始化] ") + step + "结束")) << step;
    }
    EXPECT_TRUE(g_log.Has(LOG_INFO, "[YqObsLogicImpl::AddBackgroundSourceToScene] ---> end..."));
    Logic()->LeaveRoom();
}

TEST(YqRoomScenes, EnteringAgainReusesScenesAndReportsTheExistingFilters) {
    ASSERT_TRUE(EngineEmptied()) << SourceNames().front();
    SetRoom(0, 0, true);
    SetBackground("", kBgUrl, 1);
    EXPECT_EQ(0, Logic()->EnterRoom() & ~kNoAudioDevice);
    OBSScene shared = Logic()->GetSceneByName("shared_scene");
    ASSERT_TRUE(shared);
    YqPreviewLogic::GetInstance()->InitLogic();
    const int result = Logic()->EnterRoom();
    EXPECT_NE(0, result & YqObsLogic::OBS_ERR_ADD_MIRROR_TURN);
    EXPECT_NE(0, result & YqObsLogic::OBS_ERR_ADD_TESSEL_OVERLAY);
    EXPECT_EQ(0, result & (YqObsLogic::OBS_ERR_GET_SCREEN | YqObsLogic::OBS_ERR_CAMERA_PLUGIN |
                           YqObsLogic::OBS_ERR_BOARD_COURSE_PLUGIN | YqObsLogic::OBS_ERR_CREATE_CEF_SOURCE));
    EXPECT_EQ(shared.Get(), Logic()->GetSceneByName("shared_scene").Get());
    OBSSourceAutoRelease camera = obs_get_source_by_name("RoomSharedCameraSource");
    EXPECT_EQ(2u, obs_source_filter_count(camera));
    Logic()->LeaveRoom();
}

TEST(YqRoomScenes, LeaveRoomRemovesEverySource) {
    SetRoom(0, 0, true);
    SetBackground("", kBgUrl, 1);
    Logic()->EnterRoom();
    // Sources other parts put into the room's scenes go as well.
    {
        OBSSourceAutoRelease extra = obs_source_create("yqrtc_stream_source", "remote-user", nullptr, nullptr);
        ASSERT_NE(nullptr, obs_scene_add(Logic()->GetSceneByName("custom_scene"), extra));
    }
    const std::vector<std::string> during = SourceNames();
    ASSERT_NE(during.end(), std::find(during.begin(), during.end(), "remote-user"));
    Logic()->LeaveRoom();
    EXPECT_FALSE(Logic()->GetSceneByName("shared_scene"));
    EXPECT_FALSE(Logic()->GetCurrentScene());
    EXPECT_EQ("shared_scene", Logic()->GetCurrentSceneName()); // the name is kept
    EXPECT_TRUE(SourceNames().empty());
    for (uint32_t channel = 0; channel < 64; ++channel) {
        OBSSourceAutoRelease source = obs_get_output_source(channel);
        EXPECT_FALSE(source) << channel;
    }
}

TEST(YqRoomScenes, RoundTableGuestAddsNoCameraAndEmptyBackgroundAsksTheBackend) {
    SetRoom(0, 1, false);
    SetBackground("", "", 0);
    const int before = g_backgroundRequests;
    const int result = Logic()->EnterRoom();
    EXPECT_EQ(0, result & ~kNoAudioDevice);
    EXPECT_FALSE(InSharedScene("RoomSharedCameraSource"));
    // The answer comes later; the room starts with the default colour.
    EXPECT_EQ(before + 1, g_backgroundRequests);
    EXPECT_EQ(0xFF1F1918, obs_data_get_int(SettingsOf("RoomBackgroudColorSource"), "color"));
    Logic()->LeaveRoom();
    EXPECT_TRUE(Logic()->EnterRoom() >= 0);
    EXPECT_EQ(before + 2, g_backgroundRequests);
    Logic()->LeaveRoom();
    EXPECT_TRUE(SourceNames().empty());
}

TEST(YqRoomScenes, PortraitRoomNarrowsTheCanvasOnce) {
    SetRoom(1, 0, true);
    SetBackground("3355443", "", 2);
    g_log.Clear();
    Logic()->EnterRoom();
    obs_video_info video = {};
    ASSERT_TRUE(obs_get_video_info(&video));
    EXPECT_EQ(608u, video.base_width);
    EXPECT_EQ(1080u, video.base_height);
    EXPECT_EQ(1, g_log.Count(LOG_INFO, "视频参数配置成功."));
    // The colour 0x333333 shown, the image hidden.
    EXPECT_EQ(0xFF333333, obs_data_get_int(SettingsOf("RoomBackgroudColorSource"), "color"));
    OBSScene shared = Logic()->GetSceneByName("shared_scene");
    EXPECT_TRUE(obs_sceneitem_visible(obs_scene_find_source(shared, "RoomBackgroudColorSource")));
    EXPECT_FALSE(obs_sceneitem_visible(obs_scene_find_source(shared, "RoomBackgroudImageSource")));

    Logic()->EnterRoom();
    EXPECT_EQ(1, g_log.Count(LOG_INFO, "视频参数配置成功."));
    Logic()->LeaveRoom();
    SetRoom(0, 0, true);
}

// The texts of the last "input_value" emission on the camera's overlay.
struct OverlayTexts {
    int count = 0;
    std::map<std::string, std::string> texts;
    static void Record(void *data, calldata_t *cd) {
        auto *self = static_cast<OverlayTexts *>(data);
        ++self->count;
        self->texts.clear();
        for (const char *key : {"font_name.text", "font_identity.text", "video_current_status", "image_inactive.path",
                                "font_inactive.text"}) {
            const char *text = nullptr;
            char none = 0;
            if (calldata_get_data(cd, key, &none, 0)) {
                self->texts[key] = "(null)";
            } else if (calldata_get_string(cd, key, &text) && text != nullptr) {
                self->texts[key] = text;
            }
        }
        long long volume = 0;
        self->volume = calldata_get_int(cd, "volume", &volume) ? std::optional<long long>(volume) : std::nullopt;
    }
    std::optional<long long> volume;
};

TEST(YqRoomScenes, CameraOverlayStateAndDesktopAudio) {
    SetRoom(0, 0, true);
    SetBackground("", kBgUrl, 1);
    Logic()->EnterRoom();
    OBSSource filter = Logic()->GetObsHelper()->GetFitlerFromSource("tessel_overlay", "RoomSharedCameraSource");
    ASSERT_TRUE(filter);
    OverlayTexts seen;
    signal_handler_connect(obs_source_get_signal_handler(filter), "input_value", &OverlayTexts::Record, &seen);
    Cache *cache = Cache::GetInstance();
    cache->Set("YqRoomConfigCache.strWxNickname", std::string("李老师"));
    cache->Set("YqRoomConfigCache.strWxAvatar", std::string("https://avatar.localhost/a.png"));
    cache->Set("YqRoomConfigCache.strMainTeacherUserId", std::string("teacher-1"));
    struct Row {
        const char *name;
        int aliveMode;
        int roundTable;
        bool training;
        bool refresh;
        const char *nameSent; // null: no name key
        const char *badge;
    } rows[] = {
        {"landscape", 0, 0, false, false, "李老师", "讲师"},
        {"portrait without refresh keeps the name", 1, 0, false, false, nullptr, "讲师"},
        {"portrait with refresh", 1, 0, false, true, "李老师", "讲师"},
        {"training leaves the name empty", 0, 1, true, false, "", "主讲人"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SetRoom(r.aliveMode, r.roundTable, true);
        cache->Set("YqLoginCache.bIsTraining", r.training);
        const int before = seen.count;
        Logic()->UpdateCameraWaterFilterSourceState("teacher-1", true, r.refresh);
        ASSERT_EQ(before + 1, seen.count);
        EXPECT_EQ(r.nameSent != nullptr, seen.texts.count("font_name.text") == 1);
        if (r.nameSent != nullptr) {
            EXPECT_EQ(r.nameSent, seen.texts["font_name.text"]);
        }
        EXPECT_EQ(r.badge, seen.texts["font_identity.text"]);
        EXPECT_EQ("inactive", seen.texts["video_current_status"]); // no local preview
        // No copy of the address (and no queue to fetch one): the default picture stays.
        EXPECT_EQ(0u, seen.texts.count("image_inactive.path"));
    }
    cache->Set("YqLoginCache.bIsTraining", false);
    const int before = seen.count;
    Logic()->UpdateCameraWaterFilterSourceState("", true, true);
    Logic()->UpdateCameraWaterFilterSourceState("nobody", false, true);
    EXPECT_EQ(before, seen.count);
    EXPECT_TRUE(g_log.Has(LOG_WARNING, "UserID is empty..."));
    EXPECT_TRUE(g_log.Has(LOG_WARNING, "The Source 'nobody' Water Filter Source is not found."));
    signal_handler_disconnect(obs_source_get_signal_handler(filter), "input_value", &OverlayTexts::Record, &seen);

    // Remote cameras: the overlay of the source named by the user id, filled
    // from the user's stage record.
    {
        OBSSourceAutoRelease remote = obs_source_create("yqrtc_stream_source", "teacher-2", nullptr, nullptr);
        ASSERT_EQ(0, Logic()->GetObsHelper()->AddFilterToSource("tessel_overlay", "teacher-2", OBSData()));
        OBSSource remoteFilter = Logic()->GetObsHelper()->GetFitlerFromSource("tessel_overlay", "teacher-2");
        ASSERT_TRUE(remoteFilter);
        OverlayTexts remoteSeen;
        signal_handler_connect(obs_source_get_signal_handler(remoteFilter), "input_value", &OverlayTexts::Record,
                               &remoteSeen);
        const std::string tip = YqTextLookup::GetInstance()->Str("YqCommon.WaitEnterRoom");
        struct RemoteRow {
            const char *what;
            int onStage, micOn, cameraOn, role;
            bool mainTeacher;
            const char *status;
            bool tip;
            const char *badge; // null: not sent
            long long volume;
        } remoteRows[] = {
            {"teacher on stage", 1, 1, 1, 1, false, "active", false, "讲师", 0},
            {"main teacher not on stage: the tip, whatever the camera", 0, 1, 1, 0, true, "inactive", true, "主讲人",
             0},
            {"student with camera off and muted", 1, 0, 0, 2, false, "inactive", false, "学员", -1},
            {"unknown role keeps the badge", 1, 1, 1, 5, false, "active", false, nullptr, 0},
        };
        SetRoom(0, 1, false);
        for (const RemoteRow &r : remoteRows) {
            SCOPED_TRACE(r.what);
            cache->Set("YqRoomConfigCache.strMainTeacherUserId",
                       std::string(r.mainTeacher ? "teacher-2" : "teacher-1"));
            YqConnectMicUser user;
            user.strUserId = "teacher-2";
            user.strUserName = "王老师";
            user.nOnStage = r.onStage;
            user.nMicOn = r.micOn;
            user.nCameraOn = r.cameraOn;
            user.nRoleType = r.role;
            YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({{"teacher-2", user}});
            const int before = remoteSeen.count;
            Logic()->UpdateCameraWaterFilterSourceState("teacher-2", false, true);
            ASSERT_EQ(before + 1, remoteSeen.count);
            EXPECT_EQ("王老师", remoteSeen.texts["font_name.text"]);
            EXPECT_EQ(r.status, remoteSeen.texts["video_current_status"]);
            EXPECT_EQ(r.tip ? tip : "", remoteSeen.texts["font_inactive.text"]);
            EXPECT_EQ(r.badge != nullptr, remoteSeen.texts.count("font_identity.text") == 1);
            if (r.badge != nullptr) {
                EXPECT_EQ(r.badge, remoteSeen.texts["font_identity.text"]);
            }
            EXPECT_EQ(r.volume, remoteSeen.volume.value_or(-1000));
        }
        // Without a stage record nothing is set, and the set is still sent.
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({});
        const int before = remoteSeen.count;
        Logic()->UpdateCameraWaterFilterSourceState("teacher-2", false, true);
        EXPECT_EQ(before + 1, remoteSeen.count);
        EXPECT_TRUE(remoteSeen.texts.empty());
        signal_handler_disconnect(obs_source_get_signal_handler(remoteFilter), "input_value", &OverlayTexts::Record,
                                  &remoteSeen);
        cache->Set("YqRoomConfigCache.strMainTeacherUserId", std::string("teacher-1"));
    }

    // The desktop audio source exists only where the machine has an output device.
    OBSSourceAutoRelease desktop = obs_get_source_by_name("RoomDesktopAudioSource");
    if (desktop) {
        Logic()->SetDesktopOutputState(true);
        EXPECT_TRUE(Logic()->GetDesktopOutputState());
        Logic()->SetDesktopOutputState(false);
        EXPECT_FALSE(Logic()->GetDesktopOutputState());
        EXPECT_GE(Logic()->GetDesktopDeviceCount(), 0);
        Logic()->UpdateDesktopAudioDeviceId();
    } else {
        EXPECT_FALSE(Logic()->GetDesktopOutputState());
        EXPECT_EQ(0, Logic()->GetDesktopDeviceCount());
        EXPECT_TRUE(g_log.Has(LOG_WARNING, "Desktop Source Is nullptr, Can't Get DesktopOutput State."));
    }
    Logic()->LeaveRoom();
    SetRoom(0, 0, true);
}

// Leaving leaves no source (the environment shuts the engine down with a
// room entered and checks that no engine allocation is left).
TEST(YqRoomScenes, NothingIsLeftAfterLeaving) {
    SetRoom(0, 0, true);
    SetBackground("", kBgUrl, 1);
    Logic()->EnterRoom();
    Logic()->LeaveRoom();
    EXPECT_TRUE(SourceNames().empty());
}

} // namespace
