// The overlay filter in the real engine, over an RTC stream source showing
// one grey frame over the whole canvas.
#include "PluginTestEngine.h"
#include "TRTCTypeDef.h"

#include <util/platform.h>

#include <chrono>
#include <functional>
#include <map>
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

// The grey picture of one size, made once: filling a 1080p picture costs
// more than the engine takes to show it.
std::vector<uint8_t> &GreyPicture(uint32_t width, uint32_t height) {
    static std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> pictures;
    std::vector<uint8_t> &pixels = pictures[{width, height}];
    if (pixels.empty()) {
        pixels = yqtest::Picture(width, height, kGrey, kGrey);
    }
    return pixels;
}

void PushFrame(obs_source_t *camera, uint32_t width = yqtest::kCanvasWidth, uint32_t height = yqtest::kCanvasHeight) {
    std::vector<uint8_t> &pixels = GreyPicture(width, height);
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

    explicit Overlay(const std::string &json, const std::function<void(obs_data_t *)> &change = {})
        : camera(NewCamera("tessel_camera")) {
        OBSDataAutoRelease settings = obs_data_create();
        if (!json.empty()) {
            OBSDataAutoRelease data = obs_data_create_from_json(json.c_str());
            obs_data_set_obj(settings, "data", data);
        }
        if (change) {
            change(settings);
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

// Waits (bounded) for the pixel to show the camera, pushing frames meanwhile:
// the source's black placeholder may arrive after a single frame.
// The camera's first picture waits for the engine's first frames with it,
// seconds on a loaded machine; a frame is pushed again only after the last
// one had time to come out, so the wait does not compete with the engine for
// the time it waits for.
bool ShowsCamera(obs_source_t *camera, uint32_t x, uint32_t y) {
    constexpr auto kRepush = std::chrono::milliseconds(100);
    constexpr int kShowMs = yqtest::ScaledMs(20000);
    auto pushed = std::chrono::steady_clock::time_point();
    return yqtest::CanvasReader::WaitFor(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            if (now - pushed >= kRepush) {
                PushFrame(camera);
                pushed = now;
            }
            return g_engine->Canvas().Pixel(x, y) == kGrey;
        },
        kShowMs);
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

// A red solid box at {10, 20, 40, 30}.
constexpr const char *kBoxJson = R"({"type": "solid_color", "display": "visible",
    "color": {"R": 255, "G": 0, "B": 0, "A": 255}, "pos": {"x": 10, "y": 20, "w": 40, "h": 30}})";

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
    ASSERT_TRUE(ShowsCamera(overlay.camera, 600, 100));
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

// A pattern size from "input_value" that no device can draw drops that
// object at the next frame; the process, the picture and the other objects
// go on.
TEST(YqTesselOverlay, HugePatternSizeDropsOnlyThatObject) {
    ObsLogCapture &log = g_engine->Log();
    Overlay overlay("");
    ASSERT_TRUE(overlay.Created());
    yqtest::OnCanvas shown(overlay.camera);
    const uint32_t badgeY = yqtest::kCanvasHeight - 30; // the badge's left edge, beside its text
    ASSERT_TRUE(ShowsCamera(overlay.camera, 600, 100));
    ASSERT_TRUE(yqtest::CanvasReader::WaitFor([&] { return !(g_engine->Canvas().Pixel(66, badgeY) == kGrey); }));
    calldata_t cd = {};
    calldata_set_int(&cd, "pattern_identity.pos.w", 1000000);
    calldata_set_int(&cd, "pattern_identity.pos.h", 1000000);
    yqtest::Emit(overlay.filter, "input_value", &cd);
    calldata_free(&cd);
    EXPECT_TRUE(yqtest::CanvasReader::WaitFor([&] {
        return log.Contains(LOG_ERROR, "[tessel] Failed to malloc pattern(pattern_identity) pixels of 1000000x1000000");
    }));
    EXPECT_TRUE(yqtest::CanvasReader::WaitFor([&] { return g_engine->Canvas().Pixel(66, badgeY) == kGrey; }))
        << g_engine->Canvas().Pixel(66, badgeY);
    EXPECT_TRUE(log.Contains(LOG_ERROR, "[tessel] object(pattern_identity) dropped"));
    // Later sizes reach nothing: the object is gone for good.
    SendInt(overlay.filter, "pattern_identity.pos.w", 80);
    // The name still draws.
    const int nameTop = int(yqtest::kCanvasHeight) - 18 - 26;
    SendText(overlay.filter, "font_name.text", "张三");
    EXPECT_TRUE(yqtest::CanvasReader::WaitFor([&] { return Changed(154, nameTop, 270, 26) > 100; }));
    EXPECT_EQ(kGrey, g_engine->Canvas().Pixel(66, badgeY));
}

// Textures follow the picture size: a camera without a frame counts as
// 1280 x 720, a 1920 x 1080 frame rebuilds once, a filter taken off its
// camera leaves the picture alone, and its next camera builds again. An
// image object without a file counts the builds (each logs).
TEST(YqTesselOverlay, TexturesRebuildOnSizeChangesAndNewTargets) {
    ObsLogCapture &log = g_engine->Log();
    const std::string built = "probe-missing.png) failed!";
    const auto builds = [&] { return log.Count(LOG_ERROR, built); };
    const int before = builds();
    Overlay overlay(R"({"object": {"box": )" + std::string(kBoxJson) +
                    R"(, "probe": {"type": "image", "path": "probe-missing.png", "format": "png", "geometry": "rect",
                        "display": "visible", "pos": {"w": 10, "h": 10}}}})");
    ASSERT_TRUE(overlay.Created());
    // No frame yet: built once for 1280 x 720.
    EXPECT_TRUE(yqtest::CanvasReader::WaitFor([&] { return builds() == before + 1; })) << builds() - before;
    {
        yqtest::OnCanvas shown(overlay.camera);
        ASSERT_TRUE(ShowsCamera(overlay.camera, 600, 100));
        EXPECT_TRUE(g_engine->Canvas().WaitForPixel(30, 35, kRed));
        EXPECT_EQ(before + 1, builds()) << "the same size builds nothing";
        // A 1080p frame: everything once more, and only once.
        const bool rebuilt = yqtest::CanvasReader::WaitFor([&] {
            PushFrame(overlay.camera, 1920, 1080);
            return builds() == before + 2;
        });
        EXPECT_TRUE(rebuilt) << builds() - before;
        for (int i = 0; i < 5; ++i) {
            PushFrame(overlay.camera, 1920, 1080);
            EXPECT_TRUE(g_engine->Canvas().WaitForPixel(30, 35, kRed));
        }
        EXPECT_EQ(before + 2, builds());
        // Taken off its camera: the camera's picture shows unchanged.
        obs_source_filter_remove(overlay.camera, overlay.filter);
        EXPECT_TRUE(yqtest::CanvasReader::WaitFor([&] {
            PushFrame(overlay.camera, 1920, 1080);
            return g_engine->Canvas().Pixel(30, 35) == kGrey;
        }));
    }
    // A second camera builds all again for its own picture. (Whether an
    // engine tick falls between taking the filter off and putting it on is
    // the engine's timing, so the new camera sends another size.)
    OBSSourceAutoRelease second = NewCamera("tessel_second");
    obs_source_filter_add(second, overlay.filter);
    yqtest::OnCanvas shown(second);
    EXPECT_TRUE(yqtest::CanvasReader::WaitFor([&] {
        PushFrame(second);
        return builds() == before + 3;
    })) << builds() - before;
    EXPECT_TRUE(g_engine->Canvas().WaitForPixel(30, 35, kRed));
    obs_source_filter_remove(second, overlay.filter);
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
                EXPECT_TRUE(ShowsCamera(overlay.camera, uint32_t(c.left + c.width + 2), cy));
                EXPECT_EQ(kGrey, g_engine->Canvas().Pixel(cx, uint32_t(c.top + c.height + 2)));
            }
        }
    }
}

// A red solid box at {10, 20, 40, 30}, as the bad rows spoil it.
const char *const kBox = kBoxJson;

// The box hidden by its own display, for rules that would show it.
std::string WithHiddenBox(const std::string &rest) {
    std::string box = kBox;
    box.replace(box.find("visible"), 7, "hidden");
    return std::string(R"({"object": {"box": )") + box + "}, " + rest + "}";
}

std::string ManyObjects(int count) {
    std::string json = R"({"object": {)";
    for (int i = 0; i < count; ++i) {
        json +=
            (i ? "," : "") + std::string("\"o") + std::to_string(i) +
            R"(": {"type": "solid_color", "color": {"R": 255, "A": 255}, "pos": {"x": 10, "y": 20, "w": 40, "h": 30}})";
    }
    return json + "}}";
}

std::string ActionNaming(int count) {
    std::string action = R"("type": "display")";
    for (int i = 0; i < count; ++i) {
        action += ", \"n" + std::to_string(i) + "\": \"visible\"";
    }
    return R"({"action": {"a": {)" + action +
           R"(}}, "function": {"f": {"type": "equal", "param1": "constant.source.id", "param2": "constant.source.id",
              "true": "a"}}})";
}

struct BadRow {
    const char *name;
    std::string json;
    std::function<void(obs_data_t *)> change;
    const char *line; // error line logged (ends with)
    bool created;
};

TEST(YqTesselOverlay, BadRuleFilesFailClearlyAndLeaveThePictureAlone) {
    const std::string longName(300, 'n');
    const std::string name64(64, 'm');
    const std::string longPath(300, 'p');
    const std::string font =
        R"({"type": "font", "text": "ab", "color": {"A": 255}, "pos": {"w": 40, "h": 30}, "size": )";
    const BadRow rows[] = {
        {"data missing", "", [](obs_data_t *s) { obs_data_set_string(s, "data", "x"); },
         "[tessel] Failed to get data from setting", false},
        {"top level an array", "",
         [](obs_data_t *s) {
             OBSDataArrayAutoRelease array = obs_data_array_create();
             obs_data_set_array(s, "data", array);
         },
         "[tessel] Failed to get data from setting", false},
        {"object member not an object",
         R"({"object": {"box": 5}})",
         {},
         "[tessel] object item type isn't OBS_DATA_OBJECT",
         true},
        {"empty object name",
         std::string(R"({"object": {"": )") + kBox + "}}",
         {},
         "[tessel] object item name is null",
         true},
        {"type video", R"({"object": {"box": {"type": "video"}}})", {}, "[tessel] object item type is invalid", true},
        {"font size 0",
         R"({"object": {"box": )" + font + "0}}}",
         {},
         "[tessel] font object(box) size must larger than 0",
         true},
        {"font size -3",
         R"({"object": {"box": )" + font + "-3}}}",
         {},
         "[tessel] font object(box) size must larger than 0",
         true},
        {"missing color",
         R"({"object": {"box": {"type": "solid_color", "display": "visible", "pos": {"w": 9}}}})",
         {},
         "[tessel] solid color object(box) must have color",
         true},
        {"missing pos",
         R"({"object": {"box": {"type": "pattern", "property": {}, "color": {"R": 255}}}})",
         {},
         "[tessel] pattern object(box) must have pos",
         true},
        {"missing property",
         R"({"object": {"box": {"type": "pattern", "color": {"R": 255}}}})",
         {},
         "[tessel] pattern object(box) must have property",
         true},
        {"var bool",
         R"({"var": {"v": true}})",
         {},
         "[tessel] var item type isn't OBS_DATA_STRING and OBS_DATA_NUMBER",
         true},
        {"var array",
         R"({"var": {"v": [1]}})",
         {},
         "[tessel] var item type isn't OBS_DATA_STRING and OBS_DATA_NUMBER",
         true},
        {"in element with neither key",
         R"({"var": {"v": 1}, "in": [{"x": "v"}]})",
         {},
         "[tessel] in element must be {var|object} element",
         true},
        {"action not an object",
         R"({"action": {"a": "visible"}})",
         {},
         "[tessel] action item type isn't OBS_DATA_OBJECT",
         true},
        {"action value a number",
         R"({"action": {"a": {"box": 1}}})",
         {},
         "[tessel] action item type isn't OBS_DATA_STRING",
         true},
        {"function xor", R"({"function": {"f": {"type": "xor"}}})", {}, "[tessel] function item type is invalid", true},
        {"equal without param2",
         R"({"function": {"f": {"type": "equal", "param1": "var.v"}}})",
         {},
         "[tessel] function(f) equal {param1|param2} must be exist",
         true},
        {"and with only bad elements",
         R"({"function": {"f": {"type": "and", "equal": [{"param1": "var.v"}]}}})",
         {},
         "[tessel] Failed to parse function(f) and param",
         true},
        {"reference without a dot",
         R"({"function": {"f": {"type": "equal", "param1": "v", "param2": "var.v"}}})",
         {},
         "[tessel] ref string(v) error",
         true},
        {"space foo",
         R"({"function": {"f": {"type": "equal", "param1": "foo.v", "param2": "foo.v"}}})",
         {},
         "[tessel] ref string(foo.v) must be {constant|var|object}",
         true},
        {"property pos.z",
         WithHiddenBox(R"("var": {"v": 1}, "action": {"s": {"box": "visible"}},
                 "function": {"f": {"type": "equal", "param1": "object.box.pos.z", "param2": "var.v", "true": "s",
                 "false": "s"}})"),
         {},
         "[tessel] Failed to compare type1(3) with type2(1)",
         true},
        {"64-byte name in a reference",
         R"({"var": {"v": 1}, "function": {"f": {"type": "equal", "param1": "object.)" + name64 +
             R"(.pos.x", "param2": "var.v"}}})",
         {},
         "[tessel] remove equal function item(f)",
         true},
        {"300-byte object name",
         R"({"object": {")" + longName + R"(": {"type": "solid_color", "color": {"R": 255, "A": 255}, "pos": {}}}})",
         {},
         "[tessel] Succeed to create tessel overlay that source is overlay",
         true},
        {"image path over 255 bytes",
         R"({"object": {"box": {"type": "image", "path": ")" + longPath + R"(.png", "pos": {}}}})",
         {},
         "[tessel] Failed to create (box) object!",
         true},
        {"image path ../x.png",
         R"({"object": {"box": {"type": "image", "path": "../x.png", "pos": {}}}})",
         {},
         "[tessel] Failed to create (box) object!",
         true},
        {"image path sub/x.png",
         R"({"object": {"box": {"type": "image", "path": "sub/x.png", "pos": {}}}})",
         {},
         "[tessel] image path(sub/x.png) must be a file name",
         true},
        {"invalid UTF-8 text", R"({"object": {"box": )" + font + "26}}}",
         [](obs_data_t *s) {
             OBSDataAutoRelease data = obs_data_get_obj(s, "data");
             OBSDataAutoRelease objects = obs_data_get_obj(data, "object");
             OBSDataAutoRelease box = obs_data_get_obj(objects, "box");
             obs_data_set_string(box, "text",
                                 "\xff\xfe"
                                 "a\xe4\xb8"
                                 "b\xc0");
         },
         "[tessel] Succeed to create tessel overlay that source is overlay", true},
        {"10000 objects",
         ManyObjects(10000),
         {},
         "[tessel] Succeed to create tessel overlay that source is overlay",
         true},
        {"action naming 40 objects",
         ActionNaming(40),
         {},
         "[tessel] Succeed to create tessel overlay that source is overlay",
         true},
    };
    ObsLogCapture &log = g_engine->Log();
    for (const BadRow &row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        Overlay overlay(row.json, row.change);
        EXPECT_EQ(row.created, overlay.Created());
        yqtest::OnCanvas shown(overlay.camera);
        // The bad element's box shows the camera, and still does a few frames later.
        EXPECT_TRUE(ShowsCamera(overlay.camera, 30, 35)) << g_engine->Canvas().Pixel(30, 35);
        g_engine->Canvas().WaitFor([] { return false; }, 100);
        EXPECT_TRUE(ShowsCamera(overlay.camera, 30, 35));
        EXPECT_EQ(kGrey, g_engine->Canvas().Pixel(30, 35));
        // Rule faults found while drawing are logged at the filter's first
        // render, which the canvas may not show yet: an earlier row's camera
        // leaves the same grey there.
        EXPECT_TRUE(g_engine->Canvas().WaitFor([&] {
            return log.Contains(LOG_ERROR, row.line) || log.Contains(LOG_INFO, row.line);
        })) << row.line;
    }
}

} // namespace
