// The engine helper against the real engine under a virtual X server: one
// engine per test program (the engine starts well only once in a process),
// started and shut down by the environment below, so that every test, on
// every pass of the program, finds it running.
#include "ObsTestSupport.h"
#include "TempDir.h"
#include "YqObsHelperImpl.h"

#include <graphics/matrix4.h>
#include <obs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Shared log capture, installed first in SetUp so that the start-up's own lines are caught. Tests
// read it with Has, Count and Contains, and several clear it, so the start-up's lines are copied
// out at the end of SetUp.
ObsLogCapture g_log;
// One helper drives the one engine for every test. Sources and scenes a test creates by name stay
// in the engine for later tests unless they are removed, so each test uses names of its own.
YqObsHelperImpl g_helper;
// Created in SetUp and deleted in TearDown only after ShutDown, so the folder given to StartUp
// exists for the whole life of the engine.
TempDir *g_configDir = nullptr;
// Stays false when StartUp fails. The ASSERT then ends SetUp early, and TearDown skips ShutDown
// and the leak checks.
bool g_started = false;
// The log of the start-up, kept apart: tests clear the capture.
std::vector<std::string> g_startUpLog;

// How many lines of the start-up's log have the level and end with the text.
int StartUpCount(int level, const std::string &text) {
    // Counts against the snapshot taken at the end of SetUp, so a test's Clear never changes the
    // result. A line logged once at start-up and again during a test still counts 1 here.
    return ObsLogCapture::CountIn(g_startUpLog, level, text);
}

// The base canvas every test expects: new items' bounds, the fit and centre arithmetic and the
// untouched-canvas check all use 1920x1080.
constexpr uint32_t kCanvasWidth = 1920;
constexpr uint32_t kCanvasHeight = 1080;

// Builds a complete video record in which only the graphics module and base width vary. A base
// width of 0 lets a test force a refused reset with every other field as in the real set-up.
obs_video_info VideoRecord(const char *module, uint32_t baseWidth) {
    obs_video_info ovi = {};
    ovi.graphics_module = module;
    ovi.fps_num = 30;
    ovi.fps_den = 1;
    ovi.base_width = baseWidth;
    ovi.base_height = kCanvasHeight;
    ovi.output_width = 1280;
    ovi.output_height = 720;
    ovi.output_format = VIDEO_FORMAT_NV12;
    ovi.gpu_conversion = true;
    ovi.colorspace = VIDEO_CS_709;
    ovi.range = VIDEO_RANGE_PARTIAL;
    ovi.scale_type = OBS_SCALE_BICUBIC;
    return ovi;
}

class EngineEnvironment : public testing::Environment {
public:
    // Order matters here: the capture comes first, then StartUp, audio, video, plug-ins and
    // finally the transition. The fade transition that InitTransition sets is of a type the first
    // test expects from the obs-transitions module.
    void SetUp() override {
        g_log.Install();
        g_configDir = new TempDir();
        g_started = g_helper.StartUp("en-US", g_configDir->str());
        ASSERT_TRUE(g_started);
        obs_audio_info audio = {48000, SPEAKERS_STEREO};
        ASSERT_TRUE(g_helper.ResetAudio(audio));
        // OpenGL is asked for directly at the full canvas size. A result of 0 is the engine's
        // success code, so no fallback happens at start-up.
        obs_video_info video = VideoRecord("libobs-opengl.dll", kCanvasWidth);
        ASSERT_EQ(0, g_helper.ResetVideo(video));
        const std::string folder = TestProgramFolder();
        // Plug-in binaries come from the test program's folder. Their data comes from
        // ../data/obs-plugins, where the engine replaces %module% with each module's name.
        g_helper.LoadAllPlugins(folder, folder + "/../data/obs-plugins/%module%");
        g_helper.InitTransition();
        // Snapshot of everything the start-up logged, read through StartUpCount.
        g_startUpLog = g_log.Lines();
    }

    // Shutting the engine down after the tests leaves none of the engine's
    // allocations behind.
    void TearDown() override {
        if (g_started) {
            g_helper.ShutDown();
            // The engine logs this line at shutdown. Together with bnum_allocs reaching 0, it
            // shows the tests left none of the engine's allocations behind.
            EXPECT_TRUE(g_log.Has(LOG_INFO, "Number of memory leaks: 0."));
            EXPECT_EQ(0, bnum_allocs());
        }
        // Deleted after ShutDown so the configuration folder outlives the engine.
        delete g_configDir;
    }
};

// Registration runs at static initialisation, before main starts the tests; gtest takes ownership
// of the environment. The pointer is kept only so the call is made.
const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new EngineEnvironment());

OBSData SizeSettings(int width, int height) {
    // obs_data_create hands its single reference to the auto-release holder. OBSData built from
    // the raw pointer adds a second reference, so the returned data survives the holder's release
    // at scope exit.
    OBSDataAutoRelease data = obs_data_create();
    obs_data_set_int(data, "width", width);
    obs_data_set_int(data, "height", height);
    return OBSData(data.Get());
}

OBSSource TestSource(const std::string &name, int width = 640, int height = 480) {
    // Defaults to 640x480. The test plug-in's source reads these settings, as the 640 width
    // checked in the CreateSource test shows.
    return g_helper.CreateSource("yq_test_source", name, SizeSettings(width, height));
}

std::vector<std::string> ItemOrder(obs_scene_t *scene) {
    std::vector<std::string> names;
    // The callback is a captureless lambda so it converts to the C function pointer the engine
    // wants. The vector travels through param, and returning true keeps the enumeration going.
    // Names come bottom to top, as the MoveSceneItemLevel checks show.
    obs_scene_enum_items(
        scene,
        [](obs_scene_t *, obs_sceneitem_t *item, void *param) {
            static_cast<std::vector<std::string> *>(param)->push_back(
                obs_source_get_name(obs_sceneitem_get_source(item)));
            return true;
        },
        &names);
    return names;
}

// Item transforms are applied by the engine's next video tick; waits (bounded)
// until the item's box has its new origin.
void WaitForItemTransform(obs_sceneitem_t *item, float x, float y) {
    // At most 200 tries 10 ms apart, about 2 s, with a tolerance of half a pixel. On timeout,
    // FAIL() records a fatal failure but returns only from this helper; the calling test goes on.
    for (int i = 0; i < 200; ++i) {
        matrix4 box;
        obs_sceneitem_get_box_transform(item, &box);
        if (std::abs(box.t.x - x) < 0.5f && std::abs(box.t.y - y) < 0.5f) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "item transform not applied";
}

TEST(YqObsHelper, StartUpLoadsOnlyTheNeededModulesAndSetsTheFadeTransition) {
    EXPECT_NE(nullptr, obs_get_module("yq-test-module"));
    EXPECT_NE(nullptr, obs_get_module("image-source"));
    EXPECT_NE(nullptr, obs_get_module("obs-transitions"));
    // Modules of the engine's folder that the system does not need stay unloaded.
    EXPECT_EQ(nullptr, obs_get_module("obs-websocket"));
    EXPECT_EQ(nullptr, obs_get_module("decklink"));
    // Each start-up step must appear exactly once in the start-up snapshot.
    for (const char *line : {"加载插件路径...", "加载所有插件模块...", "打印加载日志...", "发送模块加载完毕通知..."}) {
        EXPECT_EQ(1, StartUpCount(LOG_INFO, line)) << line;
    }
    // Channel 0 holds the scene transition. The getter adds a reference, which the auto-release
    // drops.
    OBSSourceAutoRelease transition = obs_get_output_source(0);
    ASSERT_TRUE(transition);
    EXPECT_STREQ("fade_transition", obs_source_get_id(transition));
    EXPECT_EQ(1, StartUpCount(LOG_INFO, " [End] Set scene transition."));

    // A second set-up swaps in a new fade transition.
    const int before = g_log.Count(LOG_INFO, " [End] Set scene transition.");
    g_helper.InitTransition();
    OBSSourceAutoRelease swapped = obs_get_output_source(0);
    ASSERT_TRUE(swapped);
    EXPECT_NE(transition.Get(), swapped.Get());
    EXPECT_STREQ("fade_transition", obs_source_get_id(swapped));
    EXPECT_EQ(before + 1, g_log.Count(LOG_INFO, " [End] Set scene transition."));
}

TEST(YqObsHelper, RefusedVideoResetFallsBackToOpenGLOnce) {
    struct Case {
        const char *module;
        bool retried;
    };
    // A base width of 0 is refused by the engine whatever the module.
    for (const Case &c :
         {Case{"libobs-d3d11.dll", true}, Case{"libobs-opengl.dll", false}, Case{"LIBOBS-OpenGL.DLL", false}}) {
        // Cleared per case so Has sees only this case's lines.
        g_log.Clear();
        obs_video_info video = VideoRecord(c.module, 0);
        EXPECT_EQ(OBS_VIDEO_INVALID_PARAM, g_helper.ResetVideo(video)) << c.module;
        EXPECT_EQ(c.retried,
                  g_log.Has(LOG_WARNING, "无法初始化obs视频（-3），graphics_module='" + std::string(c.module) +
                                             "'，请使用graphics_module='libobs-opengl.dll'重试."))
            << c.module;
        // ResetVideo changes the caller's record: after a retry its graphics_module names the
        // OpenGL module.
        EXPECT_STREQ(c.retried ? "libobs-opengl.dll" : c.module, video.graphics_module);
        EXPECT_TRUE(g_log.Has(LOG_WARNING, "视频参数配置失败. code[-3]"));
    }
    // While video is running for a consumer the engine refuses at once
    // (-4), and nothing is retried or changed.
    auto onFrame = [](void *, video_data *) {};
    // An active raw video consumer makes the engine refuse resets. It is removed below; otherwise
    // every later reset would fail as currently active.
    obs_add_raw_video_callback(nullptr, onFrame, nullptr);
    g_log.Clear();
    obs_video_info active = VideoRecord("libobs-d3d11.dll", kCanvasWidth);
    EXPECT_EQ(OBS_VIDEO_CURRENTLY_ACTIVE, g_helper.ResetVideo(active));
    EXPECT_TRUE(g_log.Has(LOG_WARNING, "已激活时尝试重置."));
    EXPECT_FALSE(g_log.Contains(LOG_WARNING, "graphics_module="));
    EXPECT_STREQ("libobs-d3d11.dll", active.graphics_module);
    obs_remove_raw_video_callback(onFrame, nullptr);

    // The canvas the other tests use is untouched.
    obs_video_info current = {};
    // Failed resets leave the running canvas as SetUp made it: 1920 wide, not 0.
    ASSERT_TRUE(obs_get_video_info(&current));
    EXPECT_EQ(kCanvasWidth, current.base_width);
}

TEST(YqObsHelper, CreateSourceReturnsTheExistingSourceAndRefusesUnknownTypes) {
    OBSSource first = TestSource("dup_source");
    ASSERT_TRUE(first);
    // Same name, another plug-in: the existing source comes back as it is.
    OBSSource second = g_helper.CreateSource("image_source", "dup_source", SizeSettings(1, 1));
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_STREQ("yq_test_source", obs_source_get_id(second));
    EXPECT_EQ(640u, obs_source_get_width(second));

    OBSSource missing = g_helper.CreateSource("no_such_plugin", "ghost", OBSData());
    EXPECT_FALSE(missing);
    EXPECT_FALSE(g_helper.GetSourceByName("ghost"));
    EXPECT_TRUE(g_log.Has(LOG_WARNING, "Create source 'ghost' failed.Please check plugin 'no_such_plugin' is loaded."));

    // Original ids reach the engine as this platform's ids.
    OBSSource screen = g_helper.CreateSource("monitor_capture", "screen_share", OBSData());
    ASSERT_TRUE(screen);
    EXPECT_STREQ("xshm_input", obs_source_get_id(screen));
    EXPECT_EQ("screen_share", g_helper.GetSourceName(screen));
    EXPECT_EQ("", g_helper.GetSourceName(OBSSource()));
    // Removed so the capture source does not stay among the engine's sources for later tests.
    obs_source_remove(screen);
}

TEST(YqObsHelper, FiltersAreNamedAfterTheirSourceAndAddedOnce) {
    OBSSource camera = TestSource("RoomSharedCameraSource");
    // The first add returns 0. A second add of the same filter type returns -1 and leaves the
    // filter count at 1.
    EXPECT_EQ(0, g_helper.AddFilterToSource("mirror_turn", "RoomSharedCameraSource", OBSData()));
    EXPECT_EQ(-1, g_helper.AddFilterToSource("mirror_turn", "RoomSharedCameraSource", OBSData()));
    EXPECT_EQ(1u, obs_source_filter_count(camera));
    EXPECT_EQ(-1, g_helper.AddFilterToSource("mirror_turn", "no_source", OBSData()));
    EXPECT_TRUE(g_log.Has(LOG_WARNING, "The source 'no_source' is not found."));
    EXPECT_EQ(-1, g_helper.AddFilterToSource("no_such_filter", "RoomSharedCameraSource", OBSData()));

    OBSSource filter = g_helper.GetFitlerFromSource("mirror_turn", "RoomSharedCameraSource");
    ASSERT_TRUE(filter);
    // Filter names are the filter type and the source name joined by an underscore.
    EXPECT_STREQ("mirror_turn_RoomSharedCameraSource", obs_source_get_name(filter));
    EXPECT_FALSE(g_helper.GetFitlerFromSource("", "RoomSharedCameraSource"));
    EXPECT_FALSE(g_helper.GetFitlerFromSource("tessel_overlay", "RoomSharedCameraSource"));
}

TEST(YqObsHelper, FlipStoresTheStateOnTheSourceAndSignalsTheMirrorFilter) {
    OBSSource camera = TestSource("flip_camera");
    ASSERT_EQ(0, g_helper.AddFilterToSource("mirror_turn", "flip_camera", OBSData()));
    OBSSource filter = g_helper.GetFitlerFromSource("mirror_turn", "flip_camera");

    // Horizontal and on: the source stores "horizontal" = true, and the filter gets that key with
    // value 1.
    g_helper.UpdateSourceFilpState("flip_camera", true, true);
    OBSDataAutoRelease sourceSettings = obs_source_get_settings(camera);
    EXPECT_TRUE(obs_data_get_bool(sourceSettings, "horizontal"));
    OBSDataAutoRelease filterSettings = obs_source_get_settings(filter);
    EXPECT_STREQ("horizontal", obs_data_get_string(filterSettings, "flip_key"));
    EXPECT_EQ(1, obs_data_get_int(filterSettings, "flip_value"));

    g_helper.UpdateSourceFilpState("flip_camera", false, false);
    // sourceSettings is the source's own data object, so it shows the later write without being
    // fetched again.
    EXPECT_FALSE(obs_data_get_bool(sourceSettings, "vertical"));
    // A stored false is told apart from an unset default by has_user_value.
    EXPECT_TRUE(obs_data_has_user_value(sourceSettings, "vertical"));
    EXPECT_STREQ("vertical", obs_data_get_string(filterSettings, "flip_key"));
    EXPECT_EQ(0, obs_data_get_int(filterSettings, "flip_value"));
    // A flip_count of 2 shows that both updates reached the filter.
    EXPECT_EQ(2, obs_data_get_int(filterSettings, "flip_count"));

    // Without a mirror filter nothing is stored or sent.
    OBSSource plain = TestSource("plain_camera");
    g_helper.UpdateSourceFilpState("plain_camera", true, true);
    OBSDataAutoRelease plainSettings = obs_source_get_settings(plain);
    EXPECT_FALSE(obs_data_has_user_value(plainSettings, "horizontal"));
    g_helper.UpdateSourceFilpState("", true, true);
    EXPECT_TRUE(g_log.Has(LOG_WARNING, "Source Name Is Empty, Can't Get Source."));
}

TEST(YqObsHelper, ScenesAndTransitions) {
    EXPECT_FALSE(g_helper.CreateScene(""));
    EXPECT_TRUE(g_log.Has(LOG_WARNING, "scene name empty..."));
    OBSScene scene = g_helper.CreateScene("shared_scene");
    ASSERT_TRUE(scene);

    // Success is 0; an unknown name and a source that is not a scene both return 4, and the active
    // scene stays as it was.
    EXPECT_EQ(0, g_helper.TransitionToScene("shared_scene"));
    OBSSourceAutoRelease transition = obs_get_output_source(0);
    OBSSourceAutoRelease active = obs_transition_get_active_source(transition);
    EXPECT_EQ(obs_scene_get_source(scene), active.Get());

    EXPECT_EQ(4, g_helper.TransitionToScene("no_scene"));
    EXPECT_TRUE(g_log.Has(LOG_WARNING, "Get Scene[no_scene] Error..."));
    OBSSourceAutoRelease stillActive = obs_transition_get_active_source(transition);
    EXPECT_EQ(obs_scene_get_source(scene), stillActive.Get());
    // A source that is not a scene is no scene either.
    OBSSource notScene = TestSource("not_a_scene");
    EXPECT_EQ(4, g_helper.TransitionToScene("not_a_scene"));
}

TEST(YqObsHelper, ItemsAreAddedOrderedAndRemovedInTheEngine) {
    OBSScene scene = g_helper.CreateScene("item_scene");
    std::vector<OBSSource> sources;
    for (const char *name : {"item_a", "item_b", "item_c"}) {
        sources.push_back(TestSource(name));
        ASSERT_TRUE(g_helper.AddSourceToScene("item_scene", name)) << name;
    }
    EXPECT_EQ((std::vector<std::string>{"item_a", "item_b", "item_c"}), ItemOrder(scene));

    // A new item fills the canvas inside its bounds, from the top left.
    OBSSceneItem itemA = g_helper.GetSceneItemBySourceName("item_scene", "item_a");
    ASSERT_TRUE(itemA);
    obs_transform_info info = {};
    obs_sceneitem_get_info(itemA, &info);
    EXPECT_EQ(OBS_BOUNDS_SCALE_INNER, info.bounds_type);
    EXPECT_EQ(uint32_t(OBS_ALIGN_LEFT | OBS_ALIGN_TOP), info.alignment);
    EXPECT_EQ(float(kCanvasWidth), info.bounds.x);
    EXPECT_EQ(float(kCanvasHeight), info.bounds.y);
    EXPECT_TRUE(obs_sceneitem_visible(itemA));

    // Adding it again returns the same item with its transform kept.
    g_helper.SetSceneItemPos(itemA, {10, 20});
    // Adding an existing source returns the item already there. Its transform is kept and no
    // fourth item is made.
    OBSSceneItem again = g_helper.AddSourceToScene("item_scene", "item_a");
    EXPECT_EQ(itemA.Get(), again.Get());
    vec2 pos = g_helper.GetSceneItemPos(again);
    EXPECT_EQ(10.0f, pos.x);
    EXPECT_EQ(20.0f, pos.y);
    EXPECT_EQ(3u, ItemOrder(scene).size());

    // From a, b, c: c moved to the bottom gives c, a, b; then a moved to the top gives c, b, a.
    g_helper.MoveSceneItemLevel(g_helper.GetSceneItemBySourceName("item_scene", "item_c"), OBS_ORDER_MOVE_BOTTOM);
    g_helper.MoveSceneItemLevel(itemA, OBS_ORDER_MOVE_TOP);
    EXPECT_EQ((std::vector<std::string>{"item_c", "item_b", "item_a"}), ItemOrder(scene));

    g_helper.RemoveSourceFromScene("item_scene", "item_b");
    EXPECT_EQ((std::vector<std::string>{"item_c", "item_a"}), ItemOrder(scene));
    EXPECT_TRUE(g_log.Has(LOG_INFO, "Remove source 'item_b' from 'item_scene' success."));
    EXPECT_FALSE(g_helper.GetSceneItemBySourceName("item_scene", "item_b"));
    // An empty scene or source name is refused with a warning before any look-up.
    g_helper.RemoveSourceFromScene("", "item_a");
    EXPECT_TRUE(g_log.Has(LOG_WARNING, "Scenen Or Source Name is Empty, End Remove Source."));
    EXPECT_FALSE(g_helper.GetSceneItemBySourceName("no_scene", "item_a"));
    EXPECT_FALSE(g_helper.AddSourceToScene("item_scene", "no_source"));
    EXPECT_FALSE(g_helper.AddSourceToScene("no_scene", "item_a"));
    EXPECT_TRUE(g_log.Has(LOG_WARNING, "end... scene or source is nullptr"));
}

TEST(YqObsHelper, ItemStateIsWrittenToAndReadFromTheEngine) {
    OBSScene scene = g_helper.CreateScene("state_scene");
    OBSSource sourceA = TestSource("state_a");
    OBSSource sourceB = TestSource("state_b");
    OBSSceneItem a = g_helper.AddSourceToScene("state_scene", "state_a");
    OBSSceneItem b = g_helper.AddSourceToScene("state_scene", "state_b");

    // Read back through the engine's own getters as well as the helper's, so the setters are shown
    // to write straight into the engine.
    g_helper.SetSceneItemPos(a, {100, -50});
    g_helper.SetSceneItemSize(a, {608, 1080});
    g_helper.SetSceneItemScale(a, {2, 3});
    g_helper.SetSceneItemCrop(a, obs_sceneitem_crop{1, 2, 3, 4});
    g_helper.SetSceneItemBoundsType(a, OBS_BOUNDS_STRETCH);
    vec2 value;
    obs_sceneitem_get_pos(a, &value);
    EXPECT_EQ(100.0f, value.x);
    EXPECT_EQ(-50.0f, value.y);
    value = g_helper.GetSceneItemSize(a);
    EXPECT_EQ(608.0f, value.x);
    EXPECT_EQ(1080.0f, value.y);
    value = g_helper.GetSceneItemScale(a);
    EXPECT_EQ(2.0f, value.x);
    EXPECT_EQ(3.0f, value.y);
    obs_sceneitem_crop crop = {};
    obs_sceneitem_get_crop(a, &crop);
    EXPECT_EQ(1, crop.left);
    EXPECT_EQ(2, crop.top);
    EXPECT_EQ(3, crop.right);
    EXPECT_EQ(4, crop.bottom);
    EXPECT_EQ(OBS_BOUNDS_STRETCH, obs_sceneitem_get_bounds_type(a));

    g_helper.SetSceneItemLocked(a, true);
    EXPECT_TRUE(obs_sceneitem_locked(a));
    EXPECT_TRUE(g_helper.GetSceneItemLocked(a));
    g_helper.SetSceneItemVisible(a, false);
    EXPECT_FALSE(obs_sceneitem_visible(a));
    EXPECT_FALSE(g_helper.GetSceneItemVisible(a));
    EXPECT_TRUE(g_log.Has(LOG_INFO, "Scene Item Invisible Success, end..."));

    // Selects b and deselects every other item of the scene. An empty item deselects them all.
    g_helper.SelectOneSceneItem(scene, b);
    EXPECT_FALSE(obs_sceneitem_selected(a));
    EXPECT_TRUE(g_helper.GetSceneItemSelected(b));
    EXPECT_TRUE(g_log.Has(LOG_INFO, "Select Source [state_b]"));
    g_log.Clear();
    // Setting the state an item already has only logs and changes nothing.
    g_helper.SetSceneItemSelected(b, true);
    EXPECT_TRUE(g_log.Has(LOG_INFO, "状态相同，不再重新设置选中状态..."));
    g_helper.SelectOneSceneItem(scene, OBSSceneItem());
    EXPECT_FALSE(obs_sceneitem_selected(b));
    EXPECT_TRUE(g_log.Has(LOG_INFO, "UnSelect All Source"));

    // An empty item: nothing happens and the getters answer neutral values.
    OBSSceneItem none;
    vec2 zero = g_helper.GetSceneItemPos(none);
    EXPECT_EQ(0.0f, zero.x);
    EXPECT_EQ(0.0f, zero.y);
    EXPECT_FALSE(g_helper.GetSceneItemLocked(none));
    EXPECT_FALSE(g_helper.GetSceneItemVisible(none));
    EXPECT_FALSE(g_helper.GetSceneItemSelected(none));
    g_helper.SetSceneItemPos(none, {1, 1});
    EXPECT_TRUE(g_log.Has(LOG_INFO, "Scene Item Is nullptr, Can't Set Pos."));
    g_helper.MoveSceneItemLevel(none, OBS_ORDER_MOVE_UP);
    EXPECT_TRUE(g_log.Has(LOG_WARNING, "SceneItem Is nullptr, End Move SceneItem Level."));
}

TEST(YqObsHelper, FitAndCenterPlaceTheItemOnTheCanvas) {
    OBSScene scene = g_helper.CreateScene("fit_scene");
    OBSSource source = TestSource("fit_source", 640, 480);
    OBSSceneItem item = g_helper.AddSourceToScene("fit_scene", "fit_source");

    // 640x480 on 1920x1080: the height decides, 2.25, centred horizontally.
    g_helper.FitScenenItemToScreen(item);
    vec2 scale = g_helper.GetSceneItemScale(item);
    vec2 pos = g_helper.GetSceneItemPos(item);
    EXPECT_FLOAT_EQ(2.25f, scale.x);
    EXPECT_FLOAT_EQ(2.25f, scale.y);
    EXPECT_FLOAT_EQ(240.0f, pos.x);
    EXPECT_FLOAT_EQ(0.0f, pos.y);
    EXPECT_EQ(OBS_BOUNDS_NONE, obs_sceneitem_get_bounds_type(item));

    // A mirrored item stays mirrored, placed from the opposite edge.
    g_helper.SetSceneItemScale(item, {-1, 1});
    // A negative x scale is kept as -2.25, and x moves to the opposite edge: 240 + 1440 = 1680.
    g_helper.FitScenenItemToScreen(item);
    scale = g_helper.GetSceneItemScale(item);
    pos = g_helper.GetSceneItemPos(item);
    EXPECT_FLOAT_EQ(-2.25f, scale.x);
    EXPECT_FLOAT_EQ(1680.0f, pos.x);

    // Centring moves the box's centre onto the canvas centre, scale kept.
    g_helper.SetSceneItemScale(item, {1, 1});
    g_helper.SetSceneItemPos(item, {0, 0});
    // Centring reads the item's box, which the engine updates only on its next video tick, so the
    // reset position must have landed first.
    WaitForItemTransform(item, 0.0f, 0.0f);
    // A 640x480 box at scale 1 gives x = (1920 - 640) / 2 = 640 and y = (1080 - 480) / 2 = 300.
    g_helper.CenterScenenItemToScreen(item);
    pos = g_helper.GetSceneItemPos(item);
    EXPECT_FLOAT_EQ(640.0f, pos.x);
    EXPECT_FLOAT_EQ(300.0f, pos.y);

    // A locked item is left alone.
    g_helper.SetSceneItemLocked(item, true);
    g_helper.FitScenenItemToScreen(item);
    EXPECT_TRUE(g_log.Has(LOG_WARNING, "SceneItem Is Locked, Can Not Fit SceneItem To Screen."));
    EXPECT_FLOAT_EQ(640.0f, g_helper.GetSceneItemPos(item).x);
}

TEST(YqObsHelper, VoiceStateDevicesAndResolutions) {
    OBSSource source = TestSource("voice_source");
    // Static, as the handler may be called until the source goes; counted
    // afresh on every pass of the program.
    static unsigned muteSignals;
    muteSignals = 0;
    signal_handler_connect(
        obs_source_get_signal_handler(source), "mute",
        [](void *count, calldata_t *) { ++*static_cast<unsigned *>(count); }, &muteSignals);
    // Voice state true means not muted. An empty source reads as false.
    EXPECT_TRUE(g_helper.GetSourceVoiceState(source));
    g_helper.SetSourceVoiceState(source, false);
    EXPECT_TRUE(obs_source_muted(source));
    g_helper.SetSourceVoiceState(source, false); // already off: no engine call
    // The second call with an unchanged state sends no mute signal, so only one is counted.
    EXPECT_EQ(1u, muteSignals);
    EXPECT_FALSE(g_helper.GetSourceVoiceState(source));
    g_helper.SetSourceVoiceState(source, true);
    EXPECT_FALSE(obs_source_muted(source));
    EXPECT_FALSE(g_helper.GetSourceVoiceState(OBSSource()));

    EXPECT_EQ((std::vector<std::string>{"1920x1080", "1280x720"}), g_helper.GetCameraResolutionList(source));
    EXPECT_TRUE(g_helper.GetCameraResolutionList(OBSSource()).empty());

    // Takes a source type id, not a source name. An unknown type has no properties and logs so.
    EXPECT_TRUE(g_helper.HasAudioDevices("yq_test_source"));
    EXPECT_FALSE(g_helper.HasAudioDevices("no_such_source"));
    EXPECT_TRUE(g_log.Has(LOG_INFO, "props is nullptr, end..."));

    YqObsDeviceList devices = {{"stale", "stale"}};
    // The list is replaced, not appended to: the stale entry is gone.
    g_helper.EnumAudioDevices(source, devices);
    EXPECT_EQ((YqObsDeviceList{{"Default", "default"}, {"Mic A", "mic-a"}}), devices);
    EXPECT_TRUE(g_log.Has(LOG_INFO, "Enum Audio Devices (3), end..."));
}

TEST(YqObsHelper, ResetAllOutputChannelEmptiesAll64) {
    OBSSource audio = TestSource("channel_source");
    // Channel 3 lies inside the range and 63 is its last channel; both must come back empty.
    obs_set_output_source(3, audio);
    obs_set_output_source(63, audio);
    g_helper.ResetAllOutputChannel();
    for (uint32_t channel = 0; channel < 64; ++channel) {
        OBSSourceAutoRelease held = obs_get_output_source(channel);
        EXPECT_FALSE(held) << channel;
    }
    // Emptying every channel also dropped the transition from channel 0, so it is set up again for
    // the tests that follow.
    g_helper.InitTransition();
}

// Everything the tests made goes (the environment then shuts the engine down
// and checks that nothing of its allocations is left).
TEST(YqObsHelper, RemoveAllScenesLeavesNoEngineObjects) {
    {
        OBSScene scene = g_helper.CreateScene("final_scene");
        OBSSource source = TestSource("final_source");
        g_helper.AddSourceToScene("final_scene", "final_source");
        g_helper.RemoveAllScenes();
        EXPECT_TRUE(g_log.Has(LOG_INFO, "Remove source: final_scene."));
        EXPECT_TRUE(g_log.Has(LOG_INFO, "Remove source: final_source."));
        EXPECT_TRUE(obs_source_removed(source));
    }
    // Output channels also hold references, dropped here before counting.
    g_helper.ResetAllOutputChannel();
    // Released sources are destroyed through a queue. Waiting for it makes sure they are gone
    // before the count.
    obs_wait_for_destroy_queue();
    size_t left = 0;
    auto count = [](void *counter, obs_source_t *) {
        ++*static_cast<size_t *>(counter);
        return true;
    };
    // Sources and scenes are enumerated separately, and both must be empty.
    obs_enum_sources(count, &left);
    obs_enum_scenes(count, &left);
    EXPECT_EQ(0u, left);
    // Puts the fade transition back on channel 0, leaving the engine as SetUp left it.
    g_helper.InitTransition();
}

} // namespace
