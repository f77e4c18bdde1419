// The engine context against the real engine under a virtual X server, with
// the configuration in a temporary folder. The program runs from a folder
// that holds only the test plug-in (see CMakeLists.txt), so the system's own
// plug-ins are missing here unless the test plug-in stands in for them.
#include "NetworkTestEnv.h"
#include "ObsTestSupport.h"
#include "YqConfig.h"
#include "YqNetworkManager.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"

#include <json11.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

ObsLogCapture g_log;
yqbackend::BackendServer *g_backend = nullptr;
yqtest::NetworkTestEnv *g_network = nullptr;
int g_initResult = -100;
size_t g_reportsPerInit = 0;
constexpr const char *kReportPath = "/report/alive_information";
// What the start-up logged and reported, kept apart from what the tests
// (on any pass of the program) add.
std::vector<std::string> g_startUpLog;
std::vector<yqbackend::BackendRequest> g_startUpReports;

// How many lines of the start-up's log have the level and end with the text.
int StartUpCount(int level, const std::string &text) {
    return ObsLogCapture::CountIn(g_startUpLog, level, text);
}

YqConfig *Config() {
    return YqConfig::GetInstance();
}

bool WaitForReports(size_t count) {
    return yqtest::PumpUntil([count] { return g_backend->CountFor(kReportPath) >= count; });
}

bool EngineHasType(const char *id) {
    const char *listed = nullptr;
    for (size_t idx = 0; obs_enum_source_types(idx, &listed); ++idx) {
        if (std::string(listed) == id) {
            return true;
        }
    }
    return false;
}

std::string AppString(const char *section, const char *key) {
    return Config()->GetStringValue(YqConfig::YqCONFIG_APP, section, key);
}

class EngineEnvironment : public testing::Environment {
public:
    void SetUp() override {
        g_log.Install();
        // Link reports go to the local test backend (configuration included).
        g_backend = new yqbackend::BackendServer();
        g_backend->Answer(kReportPath, yqbackend::BackendResponse::Json(R"({"code": 0})"));
        g_network = new yqtest::NetworkTestEnv(*g_backend);
        if (g_network->Dns().IsRunning()) {
            g_network->Dns().SetA("report.yq.localhost", {"127.0.0.1"});
        }
        YqNetworkManager::GetInstance()->Init();
        // Asks for an encoder this machine lacks; start-up must fall back.
        Config()->SetString(YqConfig::YqCONFIG_APP, "Basic", "SimleOutput", "nvenc");
        YqObsLogic::GetInstance()->StartupContext();
        g_initResult = YqObsLogic::GetInstance()->InitContext();
        for (int type : {1, 2, 3, 4, 8, 9, 10, 11}) {
            g_reportsPerInit += YqObsLogic::GetInstance()->GetPulginValid(YqCommonDef::_PLUGINS_TYPE(type)) ? 0 : 1;
        }
        // Host look-ups of the reports run on this thread's event loop.
        ASSERT_TRUE(WaitForReports(g_reportsPerInit));
        // Late reports would show up here too.
        yqtest::PumpFor(200);
        g_startUpLog = g_log.Lines();
        g_startUpReports = g_backend->RequestsFor(kReportPath);
    }

    // The engine must not outlive the program's own objects, and shutting it
    // down leaves none of its allocations behind. The configuration's files
    // are engine objects too; the program closes them first.
    void TearDown() override {
        Config()->Release();
        YqObsLogic::GetInstance()->ShutdownContext();
        EXPECT_TRUE(g_log.Has(LOG_INFO, "Number of memory leaks: 0."));
        EXPECT_EQ(0, bnum_allocs());
        YqObsLogic::Release();
        delete g_network;
        delete g_backend;
    }
};

const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new EngineEnvironment());

TEST(YqObsLogic, StartsWithOpenGLAndRecordsTheGraphicsFallback) {
    EXPECT_TRUE(g_log.Has(LOG_INFO, "obs startup：1."));
    EXPECT_EQ(0, g_initResult);
    // Direct3D 11 is asked for by default; the engine has none here, so the
    // reset falls back to OpenGL, and the record keeps what is in use.
    EXPECT_TRUE(g_log.Contains(LOG_WARNING,
                               "graphics_module='libobs-d3d11.dll'，请使用graphics_module='libobs-opengl.dll'重试."));
    EXPECT_TRUE(g_log.Has(LOG_INFO, "视频参数配置成功."));
    EXPECT_STREQ("libobs-opengl.dll", YqObsLogic::GetInstance()->GetVideoInfo().graphics_module);
    EXPECT_EQ(0, Config()->GetIntValue(YqConfig::YqCONFIG_APP, "Video", "ResetVideoErrorCode"));

    obs_video_info engine = {};
    ASSERT_TRUE(obs_get_video_info(&engine));
    EXPECT_EQ(1920u, engine.base_width);
    EXPECT_EQ(1080u, engine.base_height);
    EXPECT_EQ(1280u, engine.output_width);
    EXPECT_EQ(30u, engine.fps_num);

    // Later resets reuse the record, OpenGL included, without a new fallback.
    const size_t before = g_log.Lines().size();
    EXPECT_EQ(0, YqObsLogic::GetInstance()->ResetVideoInfo());
    const std::vector<std::string> lines = g_log.Lines();
    for (size_t i = before; i < lines.size(); ++i) {
        EXPECT_EQ(std::string::npos, lines[i].find("graphics_module=")) << lines[i];
    }
}

TEST(YqObsLogic, ValidityMapAndMissingPluginReports) {
    YqObsLogic *logic = YqObsLogic::GetInstance();
    struct Case {
        YqCommonDef::_PLUGINS_TYPE type;
        bool valid;
        const char *report; // nullptr: never reported
    };
    // The engine's own modules give types 1 to 7 (window capture only where
    // the X server has a compositing window manager, which the virtual one
    // lacks); the test plug-in stands in for the pen, stream and overlay
    // plug-ins; the board plug-in is missing.
    const bool windowCapture = EngineHasType("xcomposite_input");
    const Case cases[] = {
        {YqCommonDef::PLUGINS_CAMERA, false, "plugin camera loaded failed"},
        {YqCommonDef::PLUGINS_IMAGE, true, "plugin image loaded failed"},
        {YqCommonDef::PLUGINS_MEDIA, true, "plugin media loaded failed"},
        {YqCommonDef::PLUGINS_SCREEN_CAPTURE, true, "plugin screen capture loaded failed"},
        {YqCommonDef::PLUGINS_WINDOW_CAPTURE, windowCapture, "plugin window capture loaded failed"},
        {YqCommonDef::PLUGINS_TEXT, true, nullptr},
        {YqCommonDef::PLUGINS_AUDIO_INPUT, true, nullptr},
        {YqCommonDef::PLUGINS_AUDIO_OUTPUT, true, nullptr},
        {YqCommonDef::PLUGINS_BOARD_COURSE, false, "plugin border course loaded failed"},
        {YqCommonDef::PLUGINS_YQPEN, true, "plugin yqpen loaded failed"},
        {YqCommonDef::PLUGINS_YQRTC_STREAM, true, "plugin yqrtc stream loaded failed"},
        {YqCommonDef::PLUGINS_TESSEL, true, "plugin tessel loaded failed"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.valid, logic->GetPulginValid(c.type)) << c.type;
        if (c.report != nullptr) {
            // Each missing plug-in is reported once; the camera has no type to check.
            const int expected = !c.valid && c.type != YqCommonDef::PLUGINS_CAMERA ? 1 : 0;
            EXPECT_EQ(expected, StartUpCount(LOG_WARNING, c.report)) << c.report;
        }
    }

    // Each report reached the report host with its topic, key and text.
    const size_t missing = windowCapture ? 1 : 2;
    EXPECT_EQ(missing, g_reportsPerInit);
    std::vector<std::string> texts;
    for (const auto &request : g_startUpReports) {
        std::string err;
        const json11::Json body = json11::Json::parse(request.strBody, err);
        ASSERT_TRUE(err.empty()) << request.strBody;
        EXPECT_EQ("init:obs", body["kpi_topic"].string_value());
        EXPECT_EQ("plugin_load_failure", body["kpi_key"].string_value());
        EXPECT_EQ(15, body["kpi_client"].int_value());
        EXPECT_EQ("", body["params"]["custom_params"].string_value());
        texts.push_back(body["params"]["report_content"].string_value());
    }
    EXPECT_EQ(missing, texts.size());
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "plugin border course loaded failed"));
}

TEST(YqObsLogic, ErrorCodesBecomeOneMessage) {
    const std::pair<int, const char *> cases[] = {
        {-1, "Obs Impl null."},
        {0, "."},
        {1, "Audio config error."},
        {3, "Audio config error and video reset error."},
        {0x20008, "Get camera plugin error and add tessel overlay error."},
        {0x4000 | 0x200, "Get board source signal error and add mirror turn error."},
        {0x40000, "."}, // unknown bits are ignored
        {0x3FFFF,
         "Audio config error and video reset error and get screen error and get camera plugin error and create "
         "camera source error and get audio plugin error and no audio device and get board course plugin error and "
         "create cef source error and get board source signal error and add default camera source to scene error "
         "and add background source to scene error and add color filter error and add beauty filter error and add "
         "mirror turn error and add stream filter error and add substream filter error and add tessel overlay "
         "error."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.second, YqObsLogic::GetInstance()->OBSLogicErrorCodeToMessage(c.first)) << c.first;
    }
}

TEST(YqObsLogic, EncoderFallsBackToX264OnlyForAMissingHardwareEncoder) {
    EXPECT_EQ("x264", AppString("Basic", "SimleOutput")); // "nvenc" at start-up
    struct Case {
        const char *setting;
        const char *after;
    };
    const size_t reports = g_backend->CountFor(kReportPath);
    // The last case leaves the setting as the start-up did.
    const Case cases[] = {{"qsv", "x264"}, {"amd", "x264"}, {"x264", "x264"}, {"custom", "custom"}, {"nvenc", "x264"}};
    for (const Case &c : cases) {
        Config()->SetString(YqConfig::YqCONFIG_APP, "Basic", "SimleOutput", c.setting);
        EXPECT_EQ(0, YqObsLogic::GetInstance()->InitContext());
        EXPECT_EQ(c.after, AppString("Basic", "SimleOutput")) << c.setting;
    }
    EXPECT_TRUE(WaitForReports(reports + std::size(cases) * g_reportsPerInit));
}

TEST(YqObsLogic, OpenGLAskedForIsUsedWithoutAFallback) {
    Config()->SetBool(YqConfig::YqCONFIG_APP, "Video", "VideoUseOpenGL", true);
    const size_t before = g_log.Lines().size();
    EXPECT_EQ(0, YqObsLogic::GetInstance()->InitVideoInfo());
    EXPECT_STREQ("libobs-opengl.dll", YqObsLogic::GetInstance()->GetVideoInfo().graphics_module);
    const std::vector<std::string> lines = g_log.Lines();
    for (size_t i = before; i < lines.size(); ++i) {
        EXPECT_EQ(std::string::npos, lines[i].find("graphics_module=")) << lines[i];
    }
    Config()->SetBool(YqConfig::YqCONFIG_APP, "Video", "VideoUseOpenGL", false);
}

TEST(YqObsLogic, TheHelperReachesTheRunningEngine) {
    YqObsHelperImpl *helper = YqObsLogic::GetInstance()->GetObsHelper();
    ASSERT_NE(nullptr, helper);
    OBSSource camera = helper->CreateSource("yq_test_source", "RoomSharedCameraSource", OBSData());
    ASSERT_TRUE(camera);
    EXPECT_EQ((std::vector<std::string>{"1920x1080", "1280x720"}),
              YqObsLogic::GetInstance()->GetObsDeviceResolutionList(camera));
    EXPECT_TRUE(YqObsLogic::GetInstance()->GetObsDeviceResolutionList(OBSSource()).empty());
}

// A released context is made anew and starts against the running engine
// (the environment shuts the engine down through it and checks that nothing
// of the engine's allocations is left).
TEST(YqObsLogic, ReleasedContextIsMadeAnew) {
    YqObsLogic *first = YqObsLogic::GetInstance();
    EXPECT_EQ(first, YqObsLogic::GetInstance());
    YqObsLogic::Release();
    YqObsLogic *second = YqObsLogic::GetInstance();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(nullptr, second->GetObsHelper());

    // A video reset of the running engine keeps its graphics module whatever
    // is asked for, so the new context asks for the one in use, as the first
    // context's record says after its fallback.
    const size_t reports = g_backend->CountFor(kReportPath);
    Config()->SetBool(YqConfig::YqCONFIG_APP, "Video", "VideoUseOpenGL", true);
    EXPECT_EQ(0, second->InitContext());
    Config()->SetBool(YqConfig::YqCONFIG_APP, "Video", "VideoUseOpenGL", false);
    EXPECT_STREQ("libobs-opengl.dll", second->GetVideoInfo().graphics_module);
    EXPECT_TRUE(WaitForReports(reports + g_reportsPerInit));
}

} // namespace
