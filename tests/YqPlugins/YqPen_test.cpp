// The pen source in the real engine: pictures pushed with "UpdateData" are
// shown at their own size.
#include "PluginTestEngine.h"

namespace {

using yqtest::Bgra;

auto *const g_engine =
    static_cast<yqtest::PluginEngine *>(testing::AddGlobalTestEnvironment(new yqtest::PluginEngine({"yqpen"})));

void Push(obs_source_t *pen, const std::vector<uint8_t> *pixels, int64_t width, int64_t height) {
    calldata_t cd = {};
    calldata_set_ptr(&cd, "pSource", pen);
    if (pixels != nullptr) {
        calldata_set_ptr(&cd, "pImgData", const_cast<uint8_t *>(pixels->data()));
    }
    calldata_set_int(&cd, "nWidth", width);
    calldata_set_int(&cd, "nHeight", height);
    yqtest::Emit(pen, "UpdateData", &cd);
    calldata_free(&cd);
}

TEST(YqPen, ModuleAndSourceTypeAsRegistered) {
    obs_module_t *module = obs_get_module("yqpen");
    ASSERT_NE(nullptr, module);
    EXPECT_STREQ("yqpen", obs_get_module_description(module));
    EXPECT_EQ(0x1B020004u, yqtest::ModuleVersion("yqpen"));
    EXPECT_EQ(5u, obs_get_source_output_flags("yqpen_source"));
    EXPECT_EQ(OBS_ICON_TYPE_AUDIO_INPUT, obs_source_get_icon_type("yqpen_source"));
    OBSDataAutoRelease defaults = obs_get_source_defaults("yqpen_source");
    EXPECT_EQ(1920, obs_data_get_int(defaults, "pixelWidth"));
    EXPECT_EQ(1080, obs_data_get_int(defaults, "pixelHeight"));
}

TEST(YqPen, PictureSetsTheSizeWhateverTheSettingsSay) {
    yqtest::CanvasReader &canvas = g_engine->Canvas();
    OBSSourceAutoRelease pen = obs_source_create("yqpen_source", "pen", nullptr, nullptr);
    yqtest::OnCanvas shown(pen);
    EXPECT_EQ(0u, obs_source_get_width(pen)); // nothing until the first picture
    // The reader may still hold a picture of an earlier test's pen.
    ASSERT_TRUE(canvas.WaitForPixel(700, 500, Bgra{0, 0, 0, 0})) << canvas.Pixel(700, 500);

    const Bgra ink{40, 80, 200, 255};
    const Bgra paper{250, 250, 250, 255};
    const std::vector<uint8_t> drawing = yqtest::Picture(800, 600, ink, paper);
    Push(pen, &drawing, 800, 600);
    EXPECT_TRUE(canvas.WaitForPixel(700, 500, paper)) << canvas.Pixel(700, 500);
    EXPECT_EQ(ink, canvas.Pixel(10, 10));
    EXPECT_EQ((Bgra{0, 0, 0, 0}), canvas.Pixel(900, 10));
    EXPECT_EQ(800u, obs_source_get_width(pen));
    EXPECT_EQ(600u, obs_source_get_height(pen));

    // No picture, an empty or impossible size: the last picture stays.
    const std::vector<uint8_t> tiny = yqtest::Picture(2, 2, paper, paper);
    Push(pen, nullptr, 800, 600);
    Push(pen, &tiny, 0, 2);
    Push(pen, &tiny, -2, 2);
    Push(pen, &tiny, 2, 100000);
    canvas.WaitFor([] { return false; }, 100); // a few frames
    EXPECT_EQ(ink, canvas.Pixel(10, 10));
    EXPECT_EQ(800u, obs_source_get_width(pen));
}

} // namespace
