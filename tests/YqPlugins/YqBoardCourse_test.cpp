// The board source in the real engine: pictures painted with "OnPaint" are
// copied, drawn at their own size and kept until the next one.
#include "PluginTestEngine.h"

namespace {

using yqtest::Bgra;

auto *const g_engine =
    static_cast<yqtest::PluginEngine *>(testing::AddGlobalTestEnvironment(new yqtest::PluginEngine({"YqBoardCourse"})));

const Bgra kNothing{0, 0, 0, 0};

OBSSourceAutoRelease NewBoard(const char *name) {
    return obs_source_create("board_course_source", name, nullptr, nullptr);
}

// Paints with the keys that are given (buf omitted when pixels is null).
void Paint(obs_source_t *board, int64_t width, int64_t height, const std::vector<uint8_t> *pixels) {
    calldata_t cd = {};
    calldata_set_int(&cd, "width", width);
    calldata_set_int(&cd, "height", height);
    if (pixels != nullptr) {
        calldata_set_ptr(&cd, "buf", const_cast<uint8_t *>(pixels->data()));
    }
    yqtest::Emit(board, "OnPaint", &cd);
    calldata_free(&cd);
}

bool WaitForSize(obs_source_t *source, uint32_t width, uint32_t height) {
    return yqtest::CanvasReader::WaitFor(
        [&] { return obs_source_get_width(source) == width && obs_source_get_height(source) == height; });
}

TEST(YqBoardCourse, ModuleAndSourceTypeAsRegistered) {
    obs_module_t *module = obs_get_module("YqBoardCourse");
    ASSERT_NE(nullptr, module);
    EXPECT_STREQ("Source Board Course", obs_get_module_description(module));
    EXPECT_EQ(0x1B020004u, yqtest::ModuleVersion("YqBoardCourse"));
    EXPECT_STREQ("board course", obs_source_get_display_name("board_course_source"));
    EXPECT_EQ(0x800Bu, obs_get_source_output_flags("board_course_source"));
    OBSDataAutoRelease defaults = obs_get_source_defaults("board_course_source");
    EXPECT_EQ(1920, obs_data_get_int(defaults, "width"));
    EXPECT_EQ(1080, obs_data_get_int(defaults, "height"));

    ObsLogCapture &log = g_engine->Log();
    obs_source_t *board = obs_source_create("board_course_source", "short_lived_board", nullptr, nullptr);
    EXPECT_TRUE(log.Has(LOG_INFO, "[board_course_create] ---> [YqBoardCourse] Succeed to create board course source"));
    obs_source_release(board);
    obs_wait_for_destroy_queue();
    EXPECT_TRUE(
        log.Has(LOG_INFO, "[board_course_destory] ---> [YqBoardCourse] Succeed to destory board course source"));
}

TEST(YqBoardCourse, PicturesAppearAtTheirOwnSize) {
    yqtest::CanvasReader &canvas = g_engine->Canvas();
    OBSSourceAutoRelease board = NewBoard("board");
    yqtest::OnCanvas shown(board);
    // Before any picture: the settings' size and nothing drawn.
    EXPECT_EQ(1920u, obs_source_get_width(board));
    EXPECT_EQ(1080u, obs_source_get_height(board));
    EXPECT_TRUE(canvas.WaitForPixel(640, 360, kNothing));

    const Bgra blue{230, 60, 20, 255};
    const Bgra yellow{30, 210, 240, 255};
    const std::vector<uint8_t> page = yqtest::Picture(1280, 720, blue, yellow);
    Paint(board, 1280, 720, &page);
    EXPECT_TRUE(WaitForSize(board, 1280, 720));
    EXPECT_TRUE(canvas.WaitForPixel(1000, 600, yellow)) << canvas.Pixel(1000, 600);
    EXPECT_EQ(blue, canvas.Pixel(10, 10));

    // Two sizes in a row: the last one wins, and the old area is empty.
    const Bgra grey{128, 128, 128, 255};
    const std::vector<uint8_t> tiny = yqtest::Picture(32, 32, blue, blue);
    const std::vector<uint8_t> half = yqtest::Picture(640, 360, grey, grey);
    Paint(board, 32, 32, &tiny);
    Paint(board, 640, 360, &half);
    EXPECT_TRUE(WaitForSize(board, 640, 360));
    EXPECT_TRUE(canvas.WaitForPixel(100, 100, grey)) << canvas.Pixel(100, 100);
    EXPECT_TRUE(canvas.WaitForPixel(1000, 600, kNothing));
}

// The buffer follows both sides: a taller picture of the same width is not
// cut to the old height, a shorter one leaves nothing of the taller below it.
TEST(YqBoardCourse, SameWidthTallerThenShorterShowsEachPictureWhole) {
    yqtest::CanvasReader &canvas = g_engine->Canvas();
    OBSSourceAutoRelease board = NewBoard("height_board");
    yqtest::OnCanvas shown(board);
    const Bgra green{40, 200, 40, 255};
    const Bgra red{30, 30, 220, 255};
    const Bgra cyan{220, 200, 30, 255};
    const std::vector<uint8_t> low = yqtest::Picture(640, 200, green, green);
    const std::vector<uint8_t> tall = yqtest::Picture(640, 700, red, red);
    const std::vector<uint8_t> shorter = yqtest::Picture(640, 100, cyan, cyan);

    Paint(board, 640, 200, &low);
    EXPECT_TRUE(WaitForSize(board, 640, 200));
    EXPECT_TRUE(canvas.WaitForPixel(320, 199, green)) << canvas.Pixel(320, 199);

    Paint(board, 640, 700, &tall);
    EXPECT_TRUE(WaitForSize(board, 640, 700));
    EXPECT_TRUE(canvas.WaitForPixel(320, 699, red)) << canvas.Pixel(320, 699);
    EXPECT_EQ(red, canvas.Pixel(10, 10));

    Paint(board, 640, 100, &shorter);
    EXPECT_TRUE(WaitForSize(board, 640, 100));
    EXPECT_TRUE(canvas.WaitForPixel(320, 99, cyan)) << canvas.Pixel(320, 99);
    EXPECT_TRUE(canvas.WaitForPixel(320, 400, kNothing)) << canvas.Pixel(320, 400);
}

TEST(YqBoardCourse, MissingBufferBadSizesAndBlanking) {
    yqtest::CanvasReader &canvas = g_engine->Canvas();
    ObsLogCapture &log = g_engine->Log();
    OBSSourceAutoRelease board = NewBoard("guarded_board");
    yqtest::OnCanvas shown(board);
    const Bgra red{10, 10, 240, 255};
    const std::vector<uint8_t> page = yqtest::Picture(800, 600, red, red);
    Paint(board, 800, 600, &page);
    ASSERT_TRUE(canvas.WaitForPixel(400, 300, red));

    // No buffer changes nothing; impossible sizes are refused before any read.
    Paint(board, 1280, 720, nullptr);
    const std::vector<uint8_t> small = yqtest::Picture(4, 4, red, red);
    for (auto size : {std::make_pair<int64_t, int64_t>(-4, 4), {4, -1}, {100000, 4}, {4, int64_t(1) << 40}}) {
        log.Clear();
        Paint(board, size.first, size.second, &small);
        EXPECT_TRUE(log.Contains(LOG_ERROR, "[YqBoardCourse] Picture size")) << size.first << "x" << size.second;
    }
    // A 32-bit value under "width" is not the 8-byte integer the signal takes.
    log.Clear();
    calldata_t cd = {};
    const int32_t narrow = 4;
    calldata_set_data(&cd, "width", &narrow, sizeof(narrow));
    calldata_set_int(&cd, "height", 4);
    calldata_set_ptr(&cd, "buf", const_cast<uint8_t *>(small.data()));
    yqtest::Emit(board, "OnPaint", &cd);
    calldata_free(&cd);
    EXPECT_TRUE(log.Contains(LOG_ERROR, "[YqBoardCourse] Picture size missing, refused"));
    canvas.WaitFor([] { return false; }, 100); // a few frames
    EXPECT_EQ(red, canvas.Pixel(400, 300));
    EXPECT_EQ(800u, obs_source_get_width(board));

    // A zero width blanks the board and keeps the last drawn size.
    Paint(board, 0, 600, &page);
    EXPECT_TRUE(canvas.WaitForPixel(400, 300, kNothing));
    EXPECT_EQ(800u, obs_source_get_width(board));
    EXPECT_EQ(600u, obs_source_get_height(board));
}

// The painter's thread resizes and fills the buffer while the graphics
// thread uploads and draws it; the last picture wins, whole.
TEST(YqBoardCourse, ConcurrentPaintingWhileTheEngineDraws) {
    yqtest::CanvasReader &canvas = g_engine->Canvas();
    OBSSourceAutoRelease board = NewBoard("busy_board");
    yqtest::OnCanvas shown(board);
    const Bgra first{200, 10, 10, 255};
    const Bgra second{10, 200, 10, 255};
    const std::vector<uint8_t> large = yqtest::Picture(640, 360, first, first);
    const std::vector<uint8_t> small = yqtest::Picture(320, 180, second, second);
    std::thread painter([&] {
        for (int i = 0; i < 200; ++i) {
            if (i % 2 == 0) {
                Paint(board, 640, 360, &large);
            } else {
                Paint(board, 320, 180, &small);
            }
            if (i % 10 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    painter.join();
    EXPECT_TRUE(WaitForSize(board, 320, 180));
    EXPECT_TRUE(canvas.WaitForPixel(100, 100, second)) << canvas.Pixel(100, 100);
    EXPECT_TRUE(canvas.WaitForPixel(500, 300, kNothing));
}

} // namespace
