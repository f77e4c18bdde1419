// The layout geometry of the shared scene without the engine: grids, strips,
// picture-in-picture, the portrait stack, the main item and the crops, each
// as a table of the cells the layout must give.
#include "YqSceneGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using YqSceneGeometry::Rect;

// Integer rectangle compared field by field, so that each expected table entry reads as x, y,
// width, height.
struct Cell {
    int x, y, width, height;
    bool operator==(const Cell &o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// Lets gtest print a mismatching Cell in failure messages.
std::ostream &operator<<(std::ostream &os, const Cell &c) {
    return os << "(" << c.x << ", " << c.y << ", " << c.width << ", " << c.height << ")";
}

// What the engine gets: every value truncated toward zero.
Cell Truncated(const Rect &r) {
    // For example, a height of 538.9 becomes 538 and -1.0 stays -1; the tables below hold these
    // truncated values.
    return Cell{int(r.x), int(r.y), int(r.width), int(r.height)};
}

// Only count, index, room orientation and canvas width are set; every other input keeps its
// default. That means no shared material, and the grid path is the one taken.
Cell GridCell(bool portrait, int count, int index) {
    YqSceneGeometry::CameraCellInput in;
    in.count = count;
    in.index = index;
    in.portraitLive = portrait;
    in.canvasWidth = YqSceneGeometry::CanvasWidth(portrait);
    return Truncated(YqSceneGeometry::CameraItemRect(in));
}

// Row n-1 holds the cells for n cameras, in index order. Three cameras split 1920 into thirds of
// 640 at x 0, 640 and 1280. From four cameras up there are two rows: each cell is 538 high and the
// second row starts at y 540.
TEST(YqSceneGeometry, LandscapeGridCellsForOneToSixCameras) {
    const std::vector<std::vector<Cell>> table = {
        {{0, 0, 1920, 1080}},
        {{0, 0, 960, 1080}, {960, 0, 960, 1080}},
        {{0, 0, 640, 1080}, {640, 0, 640, 1080}, {1280, 0, 640, 1080}},
        {{0, 0, 960, 538}, {960, 0, 960, 538}, {0, 540, 960, 538}, {960, 540, 960, 538}},
        {{0, 0, 640, 538}, {640, 0, 640, 538}, {1280, 0, 640, 538}, {0, 540, 640, 538}, {640, 540, 640, 538}},
        {{0, 0, 640, 538},
         {640, 0, 640, 538},
         {1280, 0, 640, 538},
         {0, 540, 640, 538},
         {640, 540, 640, 538},
         {1280, 540, 640, 538}},
    };
    // n runs from 1 to the table's six rows, and i covers each of the n cells of that row.
    for (size_t n = 1; n <= table.size(); ++n) {
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(table[n - 1][i], GridCell(false, int(n), int(i))) << "n=" << n << " i=" << i;
        }
    }
}

// With seven cameras every index gets the all-zero cell, so no camera is placed.
TEST(YqSceneGeometry, SevenOrMoreCamerasLeaveTheLandscapeCellEmpty) {
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ((Cell{0, 0, 0, 0}), GridCell(false, 7, i)) << i;
    }
    // The grid function itself leaves what it is given.
    float w = -1, h = -1, x = -1, y = -1;
    // The outputs start at -1 and still read -1 afterwards, which shows that for eight cameras the
    // call writes none of them.
    YqSceneGeometry::LandscapeGridCell(8, 0, 1920, w, h, x, y);
    EXPECT_EQ((Cell{-1, -1, -1, -1}), Truncated(Rect{x, y, w, h}));
}

// The portrait canvas is 608 wide. For example, five cameras put two 304-wide cells on the top row
// and three on the bottom row. Each of those is 608/3 = 202.67, truncated to 202, at x 0, 202 and
// 405.33, which gives 405.
TEST(YqSceneGeometry, PortraitGridCellsOnThe608Canvas) {
    const std::vector<std::vector<Cell>> table = {
        {{0, 0, 608, 1080}},
        {{0, 270, 304, 540}, {304, 270, 304, 540}},
        {{0, 270, 304, 540}, {304, 270, 304, 270}, {304, 540, 304, 270}},
        {{0, 270, 304, 270}, {304, 270, 304, 270}, {0, 540, 304, 270}, {304, 540, 304, 270}},
        {{0, 270, 304, 270}, {304, 270, 304, 270}, {0, 540, 202, 270}, {202, 540, 202, 270}, {405, 540, 202, 270}},
        {{0, 270, 202, 270},
         {202, 270, 202, 270},
         {405, 270, 202, 270},
         {0, 540, 202, 270},
         {202, 540, 202, 270},
         {405, 540, 202, 270}},
    };
    for (size_t n = 1; n <= table.size(); ++n) {
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(table[n - 1][i], GridCell(true, int(n), int(i))) << "n=" << n << " i=" << i;
        }
    }
}

// One strip layout: the mode, whether the round table is off, the camera count, the expected cell
// of each camera and the expected main item.
struct StripCase {
    int mode;
    bool roundTableOff;
    int count;
    std::vector<Cell> cameras;
    Cell main;
};

// Every camera is 320x180. In mode 2 the strip is centred along the top at x = (1920 - 320n)/2,
// which gives 800, 640 and 480 for one to three cameras, and the main item sits below it. Modes 3
// and 4 stack the cameras at the left or right edge from y = (1080 - 180n)/2. With the round table
// off and a single camera, those two modes grow it to 480x270 and shrink the main item to
// 1440x810.
TEST(YqSceneGeometry, StripsWithAndWithoutTheRoundTable) {
    const std::vector<StripCase> cases = {
        {2, false, 1, {{800, 0, 320, 180}}, {160, 180, 1600, 900}},
        {2, false, 2, {{640, 0, 320, 180}, {960, 0, 320, 180}}, {160, 180, 1600, 900}},
        {2, false, 3, {{480, 0, 320, 180}, {800, 0, 320, 180}, {1120, 0, 320, 180}}, {160, 180, 1600, 900}},
        // Mode 2 keeps its strip for a lone camera: only modes 3 and 4 adjust.
        {2, true, 1, {{800, 0, 320, 180}}, {160, 180, 1600, 900}},
        {3, false, 1, {{0, 450, 320, 180}}, {320, 90, 1600, 900}},
        {3, false, 2, {{0, 360, 320, 180}, {0, 540, 320, 180}}, {320, 90, 1600, 900}},
        {3, false, 3, {{0, 270, 320, 180}, {0, 450, 320, 180}, {0, 630, 320, 180}}, {320, 90, 1600, 900}},
        {3, true, 1, {{0, 405, 480, 270}}, {480, 135, 1440, 810}},
        {3, true, 2, {{0, 360, 320, 180}, {0, 540, 320, 180}}, {320, 90, 1600, 900}},
        {4, false, 1, {{1600, 450, 320, 180}}, {0, 90, 1600, 900}},
        {4, false, 3, {{1600, 270, 320, 180}, {1600, 450, 320, 180}, {1600, 630, 320, 180}}, {0, 90, 1600, 900}},
        {4, true, 1, {{1440, 405, 480, 270}}, {0, 135, 1440, 810}},
        {4, true, 3, {{1600, 270, 320, 180}, {1600, 450, 320, 180}, {1600, 630, 320, 180}}, {0, 90, 1600, 900}},
    };
    for (const StripCase &c : cases) {
        for (int i = 0; i < c.count; ++i) {
            // One shared source is given so that the strip path is taken rather than the grid; the
            // canvas width is left at its default.
            YqSceneGeometry::CameraCellInput in;
            in.count = c.count;
            in.index = i;
            in.sharedCount = 1;
            in.mode = c.mode;
            in.roundTableOff = c.roundTableOff;
            EXPECT_EQ(c.cameras[i], Truncated(YqSceneGeometry::CameraItemRect(in)))
                << "mode " << c.mode << " off " << c.roundTableOff << " n " << c.count << " i " << i;
        }
        // The main item is checked once per case, from the same count, mode and round-table flag
        // as the cameras.
        YqSceneGeometry::MainItemInput main;
        main.count = c.count;
        main.mode = c.mode;
        main.roundTableOff = c.roundTableOff;
        EXPECT_EQ(c.main, Truncated(YqSceneGeometry::MainItemRect(main).rect))
            << "mode " << c.mode << " off " << c.roundTableOff << " n " << c.count;
    }
}

// Each case starts from the marker rectangle (7, 8, 9, 10). Centred results work out as (canvas -
// 480)/2, so 720 on the 1920 canvas and 64 on the 608 one. In mode 6 a camera gets the 480x270
// size but keeps x 7 and y 8. A non-camera item in mode 6 keeps all four marker values.
TEST(YqSceneGeometry, SingleCameraAdjustmentTable) {
    struct Case {
        bool portrait;
        bool camera;
        int mode;
        Cell expected;
    };
    // The marker rectangle, so that any field the call writes shows up as a change.
    const Cell untouched{7, 8, 9, 10};
    const std::vector<Case> cases = {
        {false, true, 2, {720, 0, 480, 270}},     {false, true, 7, {720, 0, 480, 270}},
        {false, true, 3, {0, 405, 480, 270}},     {false, true, 4, {1440, 405, 480, 270}},
        {false, true, 6, {7, 8, 480, 270}},       {false, false, 2, {240, 270, 1440, 810}},
        {false, false, 3, {480, 135, 1440, 810}}, {false, false, 4, {0, 135, 1440, 810}},
        {true, false, 3, {480, 504, 128, 72}},    {false, false, 6, untouched},
        {true, true, 2, {64, 0, 480, 270}},
    };
    for (const Case &c : cases) {
        // Marker inputs; each is overwritten only where the adjustment applies.
        float w = 9, h = 10, x = 7, y = 8;
        YqSceneGeometry::AdjustSingleCamera(true, c.camera, c.mode, 1, YqSceneGeometry::CanvasWidth(c.portrait),
                                            c.portrait, w, h, x, y);
        EXPECT_EQ(c.expected, Truncated(Rect{x, y, w, h})) << c.camera << " mode " << c.mode;
    }
    // Round table on, or more than one camera: nothing moves.
    for (auto [off, count] : {std::pair<bool, int>{false, 1}, {true, 2}}) {
        float w = 9, h = 10, x = 7, y = 8;
        // Only the first flag and the camera count differ from the mode-3 landscape camera case
        // above, which does move.
        YqSceneGeometry::AdjustSingleCamera(off, true, 3, count, 1920, false, w, h, x, y);
        EXPECT_EQ(untouched, Truncated(Rect{x, y, w, h}));
    }
}

// In a portrait room the camera takes the portrait rectangle only when the camera itself is
// portrait. The main item there is the 16:9 band 608x342, centred at y (1080 - 342)/2 = 369.
TEST(YqSceneGeometry, PictureInPictureTakesTheRectangleOfTheCameraOrientation) {
    const Rect landscapePip{1440, 810, 480, 270};
    const Rect portraitLandscapePip{26, 209, 318, 180};
    const Rect portraitPip{26, 66, 180, 318};
    struct Case {
        bool portraitLive;
        bool portraitCamera;
        Rect landscape;
        Cell camera;
        Cell main;
    };
    // Each case gives the room's orientation, the camera's orientation, the landscape rectangle
    // handed in and the expected camera and main cells.
    const std::vector<Case> cases = {
        {false, false, landscapePip, {1440, 810, 480, 270}, {0, 0, 1920, 1080}},
        // A landscape room ignores the camera's orientation.
        {false, true, landscapePip, {1440, 810, 480, 270}, {0, 0, 1920, 1080}},
        {true, false, portraitLandscapePip, {26, 209, 318, 180}, {0, 369, 608, 342}},
        {true, true, portraitLandscapePip, {26, 66, 180, 318}, {0, 369, 608, 342}},
    };
    for (const Case &c : cases) {
        YqSceneGeometry::CameraCellInput in;
        in.count = 1;
        in.sharedCount = 1;
        in.pip = true;
        in.mode = YqCommonDef::PIP_VIEW;
        in.portraitLive = c.portraitLive;
        in.portraitCamera = c.portraitCamera;
        in.canvasWidth = YqSceneGeometry::CanvasWidth(c.portraitLive);
        in.landscapePip = c.landscape;
        in.portraitPip = portraitPip;
        EXPECT_EQ(c.camera, Truncated(YqSceneGeometry::CameraItemRect(in))) << c.portraitLive << c.portraitCamera;
        YqSceneGeometry::MainItemInput main;
        main.count = 1;
        main.pip = true;
        main.mode = YqCommonDef::PIP_VIEW;
        main.portraitLive = c.portraitLive;
        main.canvasWidth = in.canvasWidth;
        EXPECT_EQ(c.main, Truncated(YqSceneGeometry::MainItemRect(main).rect));
    }
    // Two cameras are no picture-in-picture: mode 6 has no strip, so nothing is placed.
    YqSceneGeometry::CameraCellInput two;
    // The canvas width and orientation are left at their defaults.
    two.count = 2;
    two.sharedCount = 1;
    two.pip = true;
    two.mode = YqCommonDef::PIP_VIEW;
    EXPECT_EQ((Cell{0, 0, 0, 0}), Truncated(YqSceneGeometry::CameraItemRect(two)));
}

// With one camera, the 608x342 camera cell sits at y 198 and the main item at y 540. With two
// cameras, each is a 304x540 half at y 99, and the main item moves to y 638.
TEST(YqSceneGeometry, PortraitStackForOneAndTwoCameras) {
    YqSceneGeometry::CameraCellInput in;
    in.portraitLive = true;
    in.canvasWidth = 608;
    in.sharedCount = 1;
    in.mode = YqCommonDef::PORTRAIT_STACK_VIEW;
    in.count = 1;
    EXPECT_EQ((Cell{0, 198, 608, 342}), Truncated(YqSceneGeometry::CameraItemRect(in)));
    in.count = 2;
    in.index = 0;
    EXPECT_EQ((Cell{0, 99, 304, 540}), Truncated(YqSceneGeometry::CameraItemRect(in)));
    in.index = 1;
    EXPECT_EQ((Cell{304, 99, 304, 540}), Truncated(YqSceneGeometry::CameraItemRect(in)));

    YqSceneGeometry::MainItemInput main;
    main.portraitLive = true;
    main.canvasWidth = 608;
    main.mode = YqCommonDef::PORTRAIT_STACK_VIEW;
    main.count = 1;
    EXPECT_EQ((Cell{0, 540, 608, 342}), Truncated(YqSceneGeometry::MainItemRect(main).rect));
    // Only the two-camera case below, which sets presentingCourse, asks for the courseware
    // rectangle to be reported.
    EXPECT_FALSE(YqSceneGeometry::MainItemRect(main).notifyCourseRect);
    main.count = 2;
    main.presentingCourse = true;
    EXPECT_EQ((Cell{0, 638, 608, 342}), Truncated(YqSceneGeometry::MainItemRect(main).rect));
    EXPECT_TRUE(YqSceneGeometry::MainItemRect(main).notifyCourseRect);
}

// When this side presents in portrait, the main item fits the courseware's aspect inside the
// 608x1080 canvas. For example, 1080x2400 gives a width of 1080*1080/2400 = 486, centred at x (608
// - 486)/2 = 61. 1600x1200 gives a height of 608*1200/1600 = 456, centred at y 312. Other inputs
// fall back to the centred 608x342 band.
TEST(YqSceneGeometry, MainItemWithoutCamerasFollowsTheCanvasAndTheCourseware) {
    struct Case {
        bool portrait;
        bool presenting;
        int cw, ch;
        Cell expected;
        bool notify;
    };
    const std::vector<Case> cases = {
        {false, true, 1080, 2400, {0, 0, 1920, 1080}, false},
        {true, true, 1080, 2400, {61, 0, 486, 1080}, true},
        {true, true, 1080, 1920, {0, 0, 608, 1080}, true},
        {true, true, 1920, 1080, {0, 369, 608, 342}, true}, // 16:9 takes the default
        {true, true, 1600, 1200, {0, 312, 608, 456}, true},
        {true, false, 1080, 2400, {0, 369, 608, 342}, true}, // somebody else presents
        {true, false, 0, 0, {0, 369, 608, 342}, false},
        {true, true, -1, 0, {0, 369, 608, 342}, true}, // no division by a bad size
        {true, true, 0, 1080, {0, 369, 608, 342}, false},
    };
    // The canvas width follows the room's orientation, as in a real pass.
    for (const Case &c : cases) {
        YqSceneGeometry::MainItemInput in;
        in.portraitLive = c.portrait;
        in.canvasWidth = YqSceneGeometry::CanvasWidth(c.portrait);
        in.presentingCourse = c.presenting;
        in.courseWidth = c.cw;
        in.courseHeight = c.ch;
        const YqSceneGeometry::MainItemResult result = YqSceneGeometry::MainItemRect(in);
        EXPECT_EQ(c.expected, Truncated(result.rect)) << c.cw << "x" << c.ch;
        EXPECT_EQ(c.notify, result.notifyCourseRect) << c.cw << "x" << c.ch;
    }
}

// Modes 0, 1, 5 and 8 give both the camera and the main item an all-zero rectangle.
TEST(YqSceneGeometry, ModesWithoutALayoutGiveEmptyRectangles) {
    for (int mode : {0, 1, 5, 8}) {
        YqSceneGeometry::CameraCellInput in;
        in.count = 2;
        in.sharedCount = 1;
        in.mode = mode;
        EXPECT_EQ((Cell{0, 0, 0, 0}), Truncated(YqSceneGeometry::CameraItemRect(in))) << mode;
        YqSceneGeometry::MainItemInput main;
        main.count = 2;
        main.mode = mode;
        EXPECT_EQ((Cell{0, 0, 0, 0}), Truncated(YqSceneGeometry::MainItemRect(main).rect)) << mode;
    }
}

// One crop case: the cell size, the source size, the alive mode, the small-cell flag, the expected
// crop, the expected two scale factors and whether the source is left uncropped.
struct CropCase {
    const char *name;
    int dw, dh;
    unsigned sw, sh;
    int aliveMode;
    bool small;
    YqCommonDef::_Yq_RECT crop; // left, top, right, bottom
    float a, b;
    bool uncropped;
};

// The crop cuts the source to the cell's aspect, evenly from both ends. For a 1280x720 camera in a
// 640x1080 cell the visible width is 720*640/1080 = 426.7, so each side loses (1280 - 426.7)/2,
// which rounds to 427. For a 720x1280 camera in 480x270, 405 rows stay and 437 go from the top and
// from the bottom. A zero cell or source side gives the uncropped result.
TEST(YqSceneGeometry, CropsCoverTheCellAndNeverWrap) {
    const std::vector<CropCase> cases = {
        {"landscape camera in a half-height cell",
         960,
         538,
         1280,
         720,
         0,
         false,
         {0, 1, 0, 1},
         1280 / 1920.f,
         2,
         false},
        {"landscape camera in a tall cell", 640, 1080, 1280, 720, 0, false, {427, 0, 427, 0}, 720 / 1080.f, 1, false},
        {"same aspect", 1920, 1080, 1280, 720, 0, false, {0, 0, 0, 0}, 720 / 1080.f, 1, false},
        {"tall camera in a landscape cell", 480, 270, 720, 1280, 0, false, {0, 437, 0, 437}, 720 / 1920.f, 4, false},
        {"tall camera, landscape room", 304, 540, 720, 1280, 0, false, {0, 0, 0, 0}, 1280 / 1080.f, 2, false},
        {"tall camera, small portrait cell", 202, 270, 720, 1280, 1, true, {0, 159, 0, 159}, 962 / 1080.f, 4, false},
        {"tall camera, portrait cell",
         202,
         270,
         720,
         1280,
         1,
         false,
         {0, 159, 0, 159},
         957 / 1920.f,
         1920 / 202.f,
         false},
        {"tall camera in a wider portrait cell, landscape room",
         300,
         400,
         720,
         1280,
         0,
         false,
         {0, 160, 0, 160},
         720 / 300.f,
         1,
         false},
        // Within the aspect tolerance the sides are cropped; the crop width
        // comes out 2 pixels wider than the source: clamped, not wrapped.
        {"tolerance edge", 338, 600, 1440, 2560, 0, false, {0, 0, 0, 0}, 2560 / 1080.f, 1.8f, false},
        {"zero cell", 0, 0, 1280, 720, 0, false, {0, 0, 0, 0}, 1, 1, true},
        {"zero width", 0, 1080, 1280, 720, 1, false, {0, 0, 0, 0}, 1, 1, true},
        {"zero source", 960, 538, 0, 720, 0, false, {0, 0, 0, 0}, 1, 1, true},
        {"zero source height", 960, 538, 1280, 0, 0, false, {0, 0, 0, 0}, 1, 1, true},
        // A cell flatter than a pixel row of the source: one row stays.
        {"sliver", 1920, 1, 1280, 720, 0, false, {0, 359, 0, 359}, 1280 / 1920.f, 1, false},
    };
    for (const CropCase &c : cases) {
        // ItemCrop gets the cell's size first, then the source's, then the mode and the small
        // flag.
        const YqSceneGeometry::CropResult r = YqSceneGeometry::ItemCrop(c.dw, c.dh, c.sw, c.sh, c.aliveMode, c.small);
        EXPECT_EQ(c.crop.left, r.crop.left) << c.name;
        EXPECT_EQ(c.crop.top, r.crop.top) << c.name;
        EXPECT_EQ(c.crop.right, r.crop.right) << c.name;
        EXPECT_EQ(c.crop.bottom, r.crop.bottom) << c.name;
        EXPECT_NEAR(c.a, r.scaleA, 1e-3) << c.name;
        EXPECT_NEAR(c.b, r.scaleB, 1e-3) << c.name;
        EXPECT_EQ(c.uncropped, r.uncropped) << c.name;
        // Every result, uncropped ones included, must have no negative left or top crop.
        EXPECT_GE(r.crop.left, 0) << c.name;
        EXPECT_GE(r.crop.top, 0) << c.name;
        // Whenever a crop is applied, at least one pixel column and one pixel row of the source
        // must remain.
        if (!r.uncropped) {
            EXPECT_LT(r.crop.left + r.crop.right, int(c.sw)) << c.name;
            EXPECT_LT(r.crop.top + r.crop.bottom, int(c.sh)) << c.name;
        }
    }
}

// Each axis that was cropped keeps a crop of 1 on both ends, and an axis that was not cropped
// keeps 0. A crop of all zeros gets 1 on the top and bottom.
TEST(YqSceneGeometry, MinimalCropKeepsOnePixelOnTheCroppedAxis) {
    const YqCommonDef::_Yq_RECT sides = YqSceneGeometry::MinimalCrop({427, 0, 427, 0});
    EXPECT_EQ(1, sides.left);
    EXPECT_EQ(1, sides.right);
    EXPECT_EQ(0, sides.top);
    const YqCommonDef::_Yq_RECT rows = YqSceneGeometry::MinimalCrop({0, 159, 0, 159});
    EXPECT_EQ(0, rows.left);
    EXPECT_EQ(1, rows.top);
    EXPECT_EQ(1, rows.bottom);
    const YqCommonDef::_Yq_RECT none = YqSceneGeometry::MinimalCrop({0, 0, 0, 0});
    EXPECT_EQ(1, none.top);
    EXPECT_EQ(1, none.bottom);
}

// Each case gives the room's orientation, the camera count, the small-cell flag, the mode and the
// camera's orientation, then the expected font size and scale factor.
TEST(YqSceneGeometry, OverlayFontAndFactorByRoomAndCell) {
    struct Case {
        bool portrait;
        int count;
        bool small;
        int mode;
        bool portraitCamera;
        int font;
        float factor;
    };
    // The font size varies with the count, the small flag, the mode and the camera's orientation.
    // The single landscape-room case gives font 0 and factor 1.
    const std::vector<Case> cases = {
        {true, 6, true, 7, false, 153, 0.84f}, {true, 2, false, 7, false, 230, 1.0f},
        {true, 1, false, 6, true, 153, 0.77f}, {true, 1, false, 6, false, 446, 1.0f},
        {true, 1, false, 7, true, 446, 1.0f},  {false, 6, true, 6, true, 0, 1.0f},
    };
    for (const Case &c : cases) {
        const YqSceneGeometry::OverlayScale s =
            YqSceneGeometry::CameraOverlayScale(c.portrait, c.count, c.small, c.mode, c.portraitCamera);
        EXPECT_EQ(c.font, s.fontSizeW);
        EXPECT_FLOAT_EQ(c.factor, s.factor);
    }
}

} // namespace
