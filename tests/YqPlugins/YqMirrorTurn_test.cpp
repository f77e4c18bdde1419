// The mirroring filter in the real engine, over an RTC stream source whose
// picture has four differently coloured quarters.
#include "PluginTestEngine.h"
#include "TRTCTypeDef.h"

#include <util/platform.h>

namespace {

using yqtest::Bgra;

// Loads the stream module next to the filter, so that a stream source can carry the mirror. The
// pointer is kept so tests can reach Canvas() and Log().
auto *const g_engine = static_cast<yqtest::PluginEngine *>(
    testing::AddGlobalTestEnvironment(new yqtest::PluginEngine({"YqRtcStream", "mirror-turn"})));

// The four colours are all different, so the colour at any point names the quarter that landed
// there. A horizontal flip swaps left and right, a vertical flip swaps top and bottom, and both
// together swap corners diagonally.
const Bgra kTopLeft{0, 0, 255, 255};
const Bgra kTopRight{0, 255, 0, 255};
const Bgra kBottomLeft{255, 0, 0, 255};
const Bgra kBottomRight{255, 255, 255, 255};

OBSSourceAutoRelease NewCamera(const char *name) {
    return obs_source_create("yqrtc_stream_source", name, nullptr, nullptr);
}

// One frame with the four quarters over the whole canvas. The engine keeps
// only frames that a shown source draws, so the camera is on the canvas first.
void PushQuarters(obs_source_t *camera) {
    // The top rows come from the first picture and the bottom rows from the second, which gives
    // four quarters.
    std::vector<uint8_t> pixels = yqtest::Picture(yqtest::kCanvasWidth, yqtest::kCanvasHeight, kTopLeft, kTopRight);
    const std::vector<uint8_t> bottom =
        yqtest::Picture(yqtest::kCanvasWidth, yqtest::kCanvasHeight, kBottomLeft, kBottomRight);
    // Rows are stored one after another, so the second half of the bytes is the lower half of the
    // rows. On a 1280x720 canvas, for example, the half is 1,843,200 bytes, which is 360 rows of
    // 5120 bytes.
    std::copy(bottom.begin() + bottom.size() / 2, bottom.end(), pixels.begin() + pixels.size() / 2);
    // The record only points into pixels, so pixels must still exist when Emit runs.
    TRTCVideoFrame frame;
    frame.data = reinterpret_cast<char *>(pixels.data());
    frame.length = uint32_t(pixels.size());
    frame.width = yqtest::kCanvasWidth;
    frame.height = yqtest::kCanvasHeight;
    frame.timestamp = os_gettime_ns();
    calldata_t cd = {};
    calldata_set_ptr(&cd, "pVideoData", &frame);
    yqtest::Emit(camera, "UpdateVideoData", &cd);
    calldata_free(&cd);
}

OBSSourceAutoRelease AddMirror(obs_source_t *camera, obs_data_t *settings) {
    // Passing null settings gives the filter its defaults, with both axes off. Each test removes
    // the filter before its wrappers let go.
    OBSSourceAutoRelease mirror = obs_source_create_private("mirror_turn", "mirror", settings);
    obs_source_filter_add(camera, mirror);
    return mirror;
}

// Stores raw bytes of any chosen size under the key, so a test can send a value of the wrong
// width. The test below shows that a 4-byte value is ignored.
void Flip(obs_source_t *mirror, const char *key, const void *value, size_t size) {
    calldata_t cd = {};
    calldata_set_data(&cd, key, value, size);
    yqtest::Emit(mirror, "flip", &cd);
    calldata_free(&cd);
}

void FlipBool(obs_source_t *mirror, const char *key, bool on) {
    // Sends exactly one byte, the size that the filter acts on below.
    Flip(mirror, key, &on, 1);
}

// What the canvas shows in its top-left quarter.
bool TopLeftShows(const Bgra &colour) {
    // (100,100) lies inside the top-left quarter. The call returns whether the colour appeared
    // there.
    return g_engine->Canvas().WaitForPixel(100, 100, colour);
}

TEST(YqMirrorTurn, ModuleAndFilterTypeAsRegistered) {
    obs_module_t *module = obs_get_module("mirror-turn");
    ASSERT_NE(nullptr, module);
    EXPECT_STREQ("mirror turn", obs_get_module_description(module));
    EXPECT_EQ(0x1B020004u, yqtest::ModuleVersion("mirror-turn"));
    EXPECT_STREQ("Mirror Turn", obs_source_get_display_name("mirror_turn"));
    // The properties object returned below belongs to the caller, so it must be destroyed.
    EXPECT_EQ(0x8001u, obs_get_source_output_flags("mirror_turn"));
    OBSDataAutoRelease defaults = obs_get_source_defaults("mirror_turn");
    EXPECT_FALSE(obs_data_get_bool(defaults, "horizontal"));
    EXPECT_FALSE(obs_data_get_bool(defaults, "vertical"));
    obs_properties_t *props = obs_get_source_properties("mirror_turn");
    ASSERT_NE(nullptr, props);
    EXPECT_STREQ("水平", obs_property_description(obs_properties_get(props, "horizontal")));
    EXPECT_STREQ("垂直", obs_property_description(obs_properties_get(props, "vertical")));
    obs_properties_destroy(props);
}

TEST(YqMirrorTurn, FlipSwapsEachAxisAndIgnoresOtherKeysAndSizes) {
    ObsLogCapture &log = g_engine->Log();
    OBSSourceAutoRelease camera = NewCamera("flip_camera");
    OBSSourceAutoRelease mirror = AddMirror(camera, nullptr);
    // The creation log line is checked right away, because the filter writes it while it is being
    // created.
    EXPECT_TRUE(log.Has(LOG_INFO, "[mirror_turn_create] ---> [mirror-turn] Succeed to create mirror turn"));
    yqtest::OnCanvas shown(camera);
    PushQuarters(camera);
    ASSERT_TRUE(TopLeftShows(kTopLeft)) << g_engine->Canvas().Pixel(100, 100);

    FlipBool(mirror, "horizontal", true);
    EXPECT_TRUE(TopLeftShows(kTopRight)) << g_engine->Canvas().Pixel(100, 100);
    EXPECT_EQ(kBottomRight, g_engine->Canvas().Pixel(100, 600));
    // This is the filter's own settings object, so the checks further down see values that "flip"
    // writes later without fetching the settings again.
    OBSDataAutoRelease settings = obs_source_get_settings(mirror);
    EXPECT_TRUE(obs_data_get_bool(settings, "horizontal"));
    EXPECT_FALSE(obs_data_get_bool(settings, "vertical"));

    // A 4-byte value and an unknown key change nothing.
    const uint32_t wide = 0;
    Flip(mirror, "horizontal", &wide, sizeof(wide));
    FlipBool(mirror, "diagonal", true);
    // The condition is never true, so the call waits out its whole timeout. That gives the ignored
    // calls time to show any effect.
    g_engine->Canvas().WaitFor([] { return false; }, 100); // a few frames
    EXPECT_EQ(kTopRight, g_engine->Canvas().Pixel(100, 100));
    EXPECT_TRUE(obs_data_get_bool(settings, "horizontal"));

    // With both axes on, the top-left point shows the diagonal quarter. Turning horizontal off
    // leaves only vertical, so (100,100) shows bottom-left and (1000,600) shows top-right.
    FlipBool(mirror, "vertical", true);
    EXPECT_TRUE(TopLeftShows(kBottomRight));
    EXPECT_TRUE(obs_data_get_bool(settings, "vertical"));
    FlipBool(mirror, "horizontal", false);
    EXPECT_TRUE(TopLeftShows(kBottomLeft));
    EXPECT_EQ(kTopRight, g_engine->Canvas().Pixel(1000, 600));

    // A settings update keeps what "flip" stored.
    obs_source_update(mirror, nullptr);
    g_engine->Canvas().WaitFor([] { return false; }, 100);
    EXPECT_EQ(kBottomLeft, g_engine->Canvas().Pixel(100, 100));
    obs_source_filter_remove(camera, mirror);
}

// Both axes on from creation means a half turn: the top-left point shows bottom-right, the
// bottom-right point shows top-left, and the top-right point shows bottom-left.
TEST(YqMirrorTurn, BothAxesFromTheSettingsTurnThePictureHalfRound) {
    OBSSourceAutoRelease camera = NewCamera("turned_camera");
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_bool(settings, "horizontal", true);
    obs_data_set_bool(settings, "vertical", true);
    OBSSourceAutoRelease mirror = AddMirror(camera, settings);
    // Null private data means that the filter's create produced nothing, and the message puts that
    // down to the missing effect.
    ASSERT_NE(nullptr, obs_obj_get_data(mirror)) << "the filter found no effect";
    yqtest::OnCanvas shown(camera);
    PushQuarters(camera);
    EXPECT_TRUE(TopLeftShows(kBottomRight)) << g_engine->Canvas().Pixel(100, 100);
    EXPECT_EQ(kTopLeft, g_engine->Canvas().Pixel(1000, 600));
    EXPECT_EQ(kBottomLeft, g_engine->Canvas().Pixel(1000, 100));
    obs_source_filter_remove(camera, mirror);
}

} // namespace
