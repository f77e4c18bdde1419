// The overlay filter in the real engine, over an RTC stream source showing
// one grey frame over the whole canvas.
#include "PluginTestEngine.h"
#include "TRTCTypeDef.h"

#include <util/platform.h>

#include <string>

namespace {

using yqtest::Bgra;

auto *const g_engine = static_cast<yqtest::PluginEngine *>(
    testing::AddGlobalTestEnvironment(new yqtest::PluginEngine({"YqRtcStream", "tessel-overlay"})));

const Bgra kGrey{100, 100, 100, 255};
const Bgra kRed{0, 0, 255, 255};

OBSSourceAutoRelease NewCamera(const char *name) {
    return obs_source_create("yqrtc_stream_source", name, nullptr, nullptr);
}

void PushFrame(obs_source_t *camera, uint32_t width = yqtest::kCanvasWidth, uint32_t height = yqtest::kCanvasHeight) {
    std::vector<uint8_t> pixels = yqtest::Picture(width, height, kGrey, kGrey);
    TRTCVideoFrame frame;
    frame.data = reinterpret_cast<char *>(pixels.data());
    frame.length = uint32_t(pixels.size());
    frame.width = width;
    frame.height = height;
    frame.timestamp = os_gettime_ns();
    calldata_t cd = {};
    calldata_set_ptr(&cd, "pVideoData", &frame);
    yqtest::Emit(camera, "UpdateVideoData", &cd);
    calldata_free(&cd);
}

// The filter with the rule configuration given as JSON, or the installed
// one when the text is empty. Null source when the filter was refused.
struct Overlay {
    OBSSourceAutoRelease camera;
    OBSSourceAutoRelease filter;

    explicit Overlay(const std::string &json, const char *name = "tessel_camera") : camera(NewCamera(name)) {
        OBSDataAutoRelease settings = obs_data_create();
        if (!json.empty()) {
            OBSDataAutoRelease data = obs_data_create_from_json(json.c_str());
            obs_data_set_obj(settings, "data", data);
        }
        filter = obs_source_create_private("tessel_overlay", "overlay", settings);
        obs_source_filter_add(camera, filter);
    }
    ~Overlay() { obs_source_filter_remove(camera, filter); }
    bool Created() const { return obs_obj_get_data(filter) != nullptr; }
};

void SendText(obs_source_t *filter, const char *key, const char *text) {
    calldata_t cd = {};
    calldata_set_string(&cd, key, text);
    yqtest::Emit(filter, "input_value", &cd);
    calldata_free(&cd);
}

void SendInt(obs_source_t *filter, const char *key, long long value) {
    calldata_t cd = {};
    calldata_set_int(&cd, key, value);
    yqtest::Emit(filter, "input_value", &cd);
    calldata_free(&cd);
}

// Pixels of the box that differ from the camera's grey.
int Changed(int left, int top, int width, int height) {
    int count = 0;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            count += g_engine->Canvas().Pixel(uint32_t(x), uint32_t(y)) == kGrey ? 0 : 1;
        }
    }
    return count;
}

bool Near(const Bgra &p, int value) {
    return std::abs(p.b - value) <= 3 && std::abs(p.g - value) <= 3 && std::abs(p.r - value) <= 3;
}

std::string OneObject(const std::string &object) {
    return R"({"object": {"box": )" + object + "}}";
}

TEST(YqTesselOverlay, ModuleAndFilterTypeAsRegistered) {
    obs_module_t *module = obs_get_module("tessel-overlay");
    ASSERT_NE(nullptr, module);
    EXPECT_STREQ("tessel overlay", obs_get_module_description(module));
    EXPECT_EQ(0x1B020004u, yqtest::ModuleVersion("tessel-overlay"));
    EXPECT_STREQ("Tessel Overlay", obs_source_get_display_name("tessel_overlay"));
    EXPECT_EQ(0x8001u, obs_get_source_output_flags("tessel_overlay"));
    // The installed rule configuration is the default "data".
    OBSDataAutoRelease defaults = obs_get_source_defaults("tessel_overlay");
    OBSDataAutoRelease data = obs_data_get_obj(defaults, "data");
    ASSERT_NE(nullptr, data.Get());
    OBSDataAutoRelease objects = obs_data_get_obj(data, "object");
    OBSDataAutoRelease name = obs_data_get_obj(objects, "font_name");
    EXPECT_STREQ("font", obs_data_get_string(name, "type"));
}

TEST(YqTesselOverlay, InstalledRulesDrawTheCjkNameAndTheLeaveState) {
    ObsLogCapture &log = g_engine->Log();
    Overlay overlay("");
    ASSERT_TRUE(overlay.Created());
    EXPECT_TRUE(log.Contains(LOG_INFO, "[tessel] Succeed to create tessel overlay that source is overlay"));
    yqtest::OnCanvas shown(overlay.camera);
    PushFrame(overlay.camera);
    // The name box: "left bottom", 154 in, 18 up, 270 x 26.
    const int nameTop = int(yqtest::kCanvasHeight) - 18 - 26;
    ASSERT_TRUE(yqtest::CanvasReader::WaitFor([] { return g_engine->Canvas().Pixel(600, 100) == kGrey; }));
    EXPECT_EQ(0, Changed(154, nameTop, 270, 26));
    SendText(overlay.filter, "font_name.text", "主讲人张三");
    EXPECT_TRUE(yqtest::CanvasReader::WaitFor([&] { return Changed(154, nameTop, 270, 26) > 100; }));
    // The badge (pattern and text) is shown from the start; volume 0 is.
    EXPECT_FALSE(kGrey == g_engine->Canvas().Pixel(66, uint32_t(yqtest::kCanvasHeight) - 30));

    // Leaving shows the round head image over a dark cover at the next frame.
    SendText(overlay.filter, "video_current_status", "inactive");
    EXPECT_TRUE(yqtest::CanvasReader::WaitFor([] { return Near(g_engine->Canvas().Pixel(100, 100), 38); }))
        << g_engine->Canvas().Pixel(100, 100);
    EXPECT_TRUE(Near(g_engine->Canvas().Pixel(640, 360), 220)) << g_engine->Canvas().Pixel(640, 360);
    // Outside the circle, inside its square: the cover.
    EXPECT_TRUE(Near(g_engine->Canvas().Pixel(640 - 88, 360 - 88), 38)) << g_engine->Canvas().Pixel(552, 272);
    SendText(overlay.filter, "video_current_status", "active");
    EXPECT_TRUE(yqtest::CanvasReader::WaitFor([] { return g_engine->Canvas().Pixel(100, 100) == kGrey; }));
}

struct AnchorCase {
    const char *layout;
    int left; // expected box on the 1280 x 720 canvas for pos {10, 20, 40, 30}
    int top;
    int width;
    int height;
};

TEST(YqTesselOverlay, SolidAndPatternObjectsAppearAtEachAnchor) {
    const AnchorCase cases[] = {
        {"", 10, 20, 40, 30},
        {"left center", 10, 365, 40, 30},
        {"left bottom", 10, 670, 40, 30},
        {"center top", 630, 20, 40, 30},
        {"center", 630, 365, 40, 30},
        {"center bottom", 630, 670, 40, 30},
        {"right top", 1230, 20, 40, 30},
        {"right center", 1230, 365, 40, 30},
        {"right bottom", 1230, 670, 40, 30},
        {"full", 0, 0, 1280, 720},
    };
    const char *kinds[] = {R"("type": "solid_color")", R"("type": "pattern", "property": {})"};
    for (const char *kind : kinds) {
        for (const AnchorCase &c : cases) {
            SCOPED_TRACE(std::string(kind) + " at '" + c.layout + "'");
            Overlay overlay(OneObject(std::string("{") + kind +
                                      R"(, "display": "visible", "color": {"R": 255, "G": 0, "B": 0, "A": 255},
                                       "pos": {"x": 10, "y": 20, "w": 40, "h": 30}, "layout": ")" +
                                      c.layout + "\"}"));
            ASSERT_TRUE(overlay.Created());
            yqtest::OnCanvas shown(overlay.camera);
            PushFrame(overlay.camera);
            const uint32_t cx = uint32_t(c.left + c.width / 2);
            const uint32_t cy = uint32_t(c.top + c.height / 2);
            EXPECT_TRUE(g_engine->Canvas().WaitForPixel(cx, cy, kRed)) << g_engine->Canvas().Pixel(cx, cy);
            EXPECT_EQ(kRed, g_engine->Canvas().Pixel(uint32_t(c.left + 1), uint32_t(c.top + 1)));
            EXPECT_EQ(kRed, g_engine->Canvas().Pixel(uint32_t(c.left + c.width - 2), uint32_t(c.top + c.height - 2)));
            if (c.width < 1280) {
                EXPECT_TRUE(g_engine->Canvas().WaitForPixel(uint32_t(c.left + c.width + 2), cy, kGrey));
                EXPECT_EQ(kGrey, g_engine->Canvas().Pixel(cx, uint32_t(c.top + c.height + 2)));
            }
        }
    }
}

} // namespace
