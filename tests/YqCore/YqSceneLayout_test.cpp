// The shared scene's manager in the real engine: every layout read back
// from the engine's items (position, bounds, crop), the composed canvas with
// two fed cameras over shared material, and the item rules of the manager.
#include "SceneTestSupport.h"

#include <algorithm>
#include <map>

namespace {

using scenetest::Bgra;
using scenetest::ItemGeometry;
using scenetest::ReadItem;

constexpr const char *kCamera = "RoomSharedCameraSource";
constexpr const char *kMaterial = "RoomSharedImageSource";
constexpr const char *kBackground = "RoomBackgroudColorSource";

const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new scenetest::SceneEngine());

class SceneLayout : public testing::Test {
protected:
    void Enter(int aliveMode, int roundTable, bool mainTeacher, bool portraitCamera = false) {
        scenetest::SetRoom(aliveMode, roundTable, mainTeacher, portraitCamera);
        YqObsLogic::GetInstance()->EnterRoom();
        YqPreviewLogic::GetInstance()->InitLogic();
        manager = YqPreviewLogic::GetInstance()->GetSceneManager();
        ASSERT_TRUE(manager);
        scenetest::MakeCameraSource(kCamera, 1280, 720);
    }

    void TearDown() override {
        YqPreviewLogic::GetInstance()->Detach(&mainView);
        YqPreviewLogic::GetInstance()->Detach(&courseView);
        manager.reset();
        scenetest::HeldSources().clear();
        YqObsLogic::GetInstance()->LeaveRoom();
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({});
        YqPreviewLogic::GetInstance()->SetRoomSharedState(YqCommonDef::_ROOM_SHARED_CACHE());
    }

    // A colour source as shared material, put into the scene as the share Parts do.
    void AddMaterial(uint32_t colour = 0xFFFF0000) {
        OBSDataAutoRelease settings = obs_data_create();
        obs_data_set_int(settings, "color", colour);
        obs_data_set_int(settings, "width", 1920);
        obs_data_set_int(settings, "height", 1080);
        OBSSourceAutoRelease source = obs_source_create("color_source", kMaterial, settings, nullptr);
        ASSERT_TRUE(source);
        OBSSceneItem item = scenetest::Helper()->AddSourceToScene("shared_scene", kMaterial);
        ASSERT_TRUE(item);
        obs_sceneitem_set_bounds_type(item, OBS_BOUNDS_SCALE_INNER);
        manager->AddSharedSourceToScene(kMaterial);
    }

    void AddRemote(const std::string &user, int width = 1280, int height = 720) {
        scenetest::MakeCameraSource(user, width, height);
        manager->AddCameraSourceToScene(user, false);
    }

    void ExpectItems(const std::vector<std::pair<std::string, ItemGeometry>> &expected, const std::string &what) {
        for (const auto &[name, geometry] : expected) {
            EXPECT_EQ(geometry, ReadItem(name)) << what << ": " << name;
        }
    }

    std::shared_ptr<YqSceneManager> manager;
    scenetest::RecordingView mainView;
    scenetest::RecordingView courseView;
};

ItemGeometry Cell(int x, int y, int w, int h, int l = 0, int t = 0, int r = 0, int b = 0) {
    return ItemGeometry{x, y, w, h, l, t, r, b};
}

TEST_F(SceneLayout, LandscapeGridOfOneToSixCameras) {
    Enter(0, 0, true);
    const std::vector<std::string> names = {kCamera, "u2", "u3", "u4", "u5", "u6"};
    // Cells of the 1920 canvas; 1280 x 720 sources cropped to cover them.
    const std::vector<std::vector<ItemGeometry>> table = {
        {Cell(0, 0, 1920, 1080)},
        {Cell(0, 0, 960, 1080, 320, 0, 320, 0), Cell(960, 0, 960, 1080, 320, 0, 320, 0)},
        {Cell(0, 0, 640, 1080, 427, 0, 427, 0), Cell(640, 0, 640, 1080, 427, 0, 427, 0),
         Cell(1280, 0, 640, 1080, 427, 0, 427, 0)},
        {Cell(0, 0, 960, 538, 0, 1, 0, 1), Cell(960, 0, 960, 538, 0, 1, 0, 1), Cell(0, 540, 960, 538, 0, 1, 0, 1),
         Cell(960, 540, 960, 538, 0, 1, 0, 1)},
        {Cell(0, 0, 640, 538, 212, 0, 212, 0), Cell(640, 0, 640, 538, 212, 0, 212, 0),
         Cell(1280, 0, 640, 538, 212, 0, 212, 0), Cell(0, 540, 640, 538, 212, 0, 212, 0),
         Cell(640, 540, 640, 538, 212, 0, 212, 0)},
        {Cell(0, 0, 640, 538, 212, 0, 212, 0), Cell(640, 0, 640, 538, 212, 0, 212, 0),
         Cell(1280, 0, 640, 538, 212, 0, 212, 0), Cell(0, 540, 640, 538, 212, 0, 212, 0),
         Cell(640, 540, 640, 538, 212, 0, 212, 0), Cell(1280, 540, 640, 538, 212, 0, 212, 0)},
    };
    manager->AddCameraSourceToScene("teacher-1", true);
    for (size_t n = 1; n <= names.size(); ++n) {
        if (n > 1) {
            AddRemote(names[n - 1]);
        }
        ASSERT_EQ(n, manager->GetCamerasList().size());
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(table[n - 1][i], ReadItem(names[i])) << "n=" << n << " i=" << i;
        }
    }
    // The local entry as the manager keeps it, and the item's own settings.
    const auto local = manager->GetCamerasList().front();
    EXPECT_EQ("teacher-1", local.first);
    EXPECT_EQ((_ConnectMicUserParam{"teacher-1", true, false, false}), local.second);
    OBSDataAutoRelease priv = obs_sceneitem_get_private_settings(obs_scene_find_source(scenetest::SharedScene(), "u2"));
    EXPECT_TRUE(obs_data_get_bool(priv, "link_mic_item"));
    EXPECT_STREQ("u2", obs_data_get_string(priv, "link_mic_user"));
    EXPECT_EQ(OBS_BOUNDS_SCALE_INNER,
              obs_sceneitem_get_bounds_type(obs_scene_find_source(scenetest::SharedScene(), "u2")));
}

TEST_F(SceneLayout, PortraitGridOfOneToSixCameras) {
    Enter(1, 0, true);
    const std::vector<std::string> names = {kCamera, "u2", "u3", "u4", "u5", "u6"};
    const std::vector<std::vector<ItemGeometry>> cells = {
        {Cell(0, 0, 608, 1080)},
        {Cell(0, 270, 304, 540), Cell(304, 270, 304, 540)},
        {Cell(0, 270, 304, 540), Cell(304, 270, 304, 270), Cell(304, 540, 304, 270)},
        {Cell(0, 270, 304, 270), Cell(304, 270, 304, 270), Cell(0, 540, 304, 270), Cell(304, 540, 304, 270)},
        {Cell(0, 270, 304, 270), Cell(304, 270, 304, 270), Cell(0, 540, 202, 270), Cell(202, 540, 202, 270),
         Cell(405, 540, 202, 270)},
        {Cell(0, 270, 202, 270), Cell(202, 270, 202, 270), Cell(405, 270, 202, 270), Cell(0, 540, 202, 270),
         Cell(202, 540, 202, 270), Cell(405, 540, 202, 270)},
    };
    // Adding the own camera lays out with the minimal crop: one pixel a side.
    manager->AddCameraSourceToScene("teacher-1", true);
    EXPECT_EQ(Cell(0, 0, 608, 1080, 1, 0, 1, 0), ReadItem(kCamera));
    for (size_t n = 2; n <= names.size(); ++n) {
        AddRemote(names[n - 1]);
        for (size_t i = 0; i < n; ++i) {
            const ItemGeometry got = ReadItem(names[i]);
            const ItemGeometry &cell = cells[n - 1][i];
            EXPECT_EQ(Cell(cell.x, cell.y, cell.width, cell.height), Cell(got.x, got.y, got.width, got.height))
                << "n=" << n << " i=" << i;
        }
    }
    // A 1280 x 720 camera in a 202 x 270 cell: the sides go.
    EXPECT_EQ(Cell(0, 270, 202, 270, 371, 0, 371, 0), ReadItem(kCamera));
}

TEST_F(SceneLayout, StripsPlaceCamerasAroundTheMaterial) {
    Enter(0, 1, true);
    AddRemote("u2");
    AddRemote("u3");
    AddRemote("u4");
    AddMaterial();
    manager->SetSharedLayoutMode(YqCommonDef::TOP_STRIP_VIEW);
    manager->UpdateSceneItemsLayout(false);
    ExpectItems({{"u2", Cell(480, 0, 320, 180)},
                 {"u3", Cell(800, 0, 320, 180)},
                 {"u4", Cell(1120, 0, 320, 180)},
                 {kMaterial, Cell(160, 180, 1600, 900)}},
                "top strip");
    manager->SetSharedLayoutMode(YqCommonDef::LEFT_STRIP_VIEW);
    manager->UpdateSceneItemsLayout(false);
    ExpectItems({{"u2", Cell(0, 270, 320, 180)},
                 {"u3", Cell(0, 450, 320, 180)},
                 {"u4", Cell(0, 630, 320, 180)},
                 {kMaterial, Cell(320, 90, 1600, 900)}},
                "left strip");
    manager->SetSharedLayoutMode(YqCommonDef::RIGHT_STRIP_VIEW);
    manager->UpdateSceneItemsLayout(false);
    ExpectItems({{"u2", Cell(1600, 270, 320, 180)},
                 {"u3", Cell(1600, 450, 320, 180)},
                 {"u4", Cell(1600, 630, 320, 180)},
                 {kMaterial, Cell(0, 90, 1600, 900)}},
                "right strip");
}

TEST_F(SceneLayout, LoneCameraWithoutRoundTableTakesItsOwnPlaces) {
    Enter(0, 0, true);
    manager->AddCameraSourceToScene("teacher-1", true);
    AddMaterial();
    manager->SetSharedLayoutMode(YqCommonDef::LEFT_STRIP_VIEW);
    manager->UpdateSceneItemsLayout(false);
    ExpectItems({{kCamera, Cell(0, 405, 480, 270)}, {kMaterial, Cell(480, 135, 1440, 810)}}, "left, alone");
    manager->SetSharedLayoutMode(YqCommonDef::RIGHT_STRIP_VIEW);
    manager->UpdateSceneItemsLayout(false);
    ExpectItems({{kCamera, Cell(1440, 405, 480, 270)}, {kMaterial, Cell(0, 135, 1440, 810)}}, "right, alone");
}

TEST_F(SceneLayout, PictureInPictureOnTopAndBackgroundsAtTheBottom) {
    Enter(0, 0, true);
    YqPreviewLogic::GetInstance()->Attach(&mainView, YqCommonDef::PREVIEW_MAIN);
    manager->AddBackgroundSourceToScene(kBackground, true);
    manager->AddCameraSourceToScene("teacher-1", true);
    AddMaterial();
    ASSERT_EQ(kBackground, scenetest::ItemOrder().front());
    EXPECT_NE(kCamera, scenetest::ItemOrder().back());

    manager->SetSharedLayoutMode(YqCommonDef::PIP_VIEW);
    EXPECT_TRUE(manager->GetCameraPIPState());
    manager->UpdateSceneItemsLayout(false);
    ExpectItems({{kMaterial, Cell(0, 0, 1920, 1080)}, {kCamera, Cell(1440, 810, 480, 270)}}, "pip");
    const std::vector<std::string> order = scenetest::ItemOrder();
    EXPECT_EQ(kCamera, order.back());
    EXPECT_EQ(kBackground, order.front());
    ASSERT_FALSE(mainView.displayCalls.empty());
    EXPECT_EQ((std::pair<int, bool>{1, true}), mainView.displayCalls.back());

    // A moved rectangle is taken on the next pass; leaving the mode ends it.
    manager->SetCameraPIPRect(YqBackendModel::tagItemRect{100, 50, 480, 270});
    manager->UpdateSceneItemsLayout(false);
    EXPECT_EQ(Cell(100, 50, 480, 270), ReadItem(kCamera));
    manager->SetSharedLayoutMode(YqCommonDef::TOP_STRIP_VIEW);
    EXPECT_FALSE(manager->GetCameraPIPState());
    manager->UpdateSceneItemsLayout(false);
    EXPECT_EQ((std::pair<int, bool>{1, false}), mainView.displayCalls.back());
    EXPECT_EQ(kBackground, scenetest::ItemOrder().front());
}

TEST_F(SceneLayout, PortraitStackFollowsTheCourseware) {
    Enter(1, 1, true, true);
    YqPreviewLogic::GetInstance()->Attach(&courseView, YqCommonDef::PREVIEW_COURSE_PANNEL);
    courseView.courseSize = QSize(1080, 1920);
    YqCommonDef::_ROOM_SHARED_CACHE state;
    state.sharedState = 1;
    state.sharedType = YqCommonDef::MATERIAL_COURSEWARE;
    YqPreviewLogic::GetInstance()->SetRoomSharedState(state);

    // Without cameras the material fills the canvas as the courseware asks.
    AddMaterial();
    EXPECT_EQ(Cell(0, 0, 608, 1080), ReadItem(kMaterial));
    courseView.courseSize = QSize(1080, 2400);
    manager->UpdateSceneItemsLayout(false);
    EXPECT_EQ(Cell(61, 0, 486, 1080), ReadItem(kMaterial));
    EXPECT_GE(courseView.renderRectCalls, 2);

    // The new manager of a portrait room starts in the portrait stack.
    // Adding the own camera crops minimally: one pixel a side on the cropped axis.
    manager->AddCameraSourceToScene("teacher-1", true);
    ExpectItems({{kCamera, Cell(0, 198, 608, 342, 0, 1, 0, 1)}, {kMaterial, Cell(0, 540, 608, 342)}}, "stack of one");
    AddRemote("u2");
    ExpectItems({{kCamera, Cell(0, 99, 304, 540, 437, 0, 437, 0)},
                 {"u2", Cell(304, 99, 304, 540, 437, 0, 437, 0)},
                 {kMaterial, Cell(0, 638, 608, 342)}},
                "stack of two");
}

TEST_F(SceneLayout, CameraOffUsesTheFallbackSizeAndUnknownSizesStayUncropped) {
    Enter(0, 0, true);
    YqConnectMicUser user;
    user.strUserId = "u2";
    user.nCameraOn = 0;
    YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({{"u2", user}});
    manager->AddCameraSourceToScene("teacher-1", true);
    AddRemote("u2", 0, 0);
    EXPECT_EQ(Cell(960, 0, 960, 1080, 320, 0, 320, 0), ReadItem("u2"));

    user.nCameraOn = 1;
    YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({{"u2", user}});
    manager->UpdateSceneItemsLayout(false);
    EXPECT_EQ(Cell(960, 0, 960, 1080), ReadItem("u2"));
    EXPECT_TRUE(scenetest::Log().Contains(LOG_INFO, "empty size, not cropped: destSize=960x1080, src=0x0"));
}

TEST_F(SceneLayout, ModeWithoutLayoutLeavesEmptyCellsUncropped) {
    Enter(0, 1, true);
    AddRemote("u2");
    AddRemote("u3");
    AddMaterial();
    manager->SetSharedLayoutMode(YqCommonDef::_LAYOUT_MODE(5));
    manager->UpdateSceneItemsLayout(false);
    ExpectItems({{"u2", Cell(0, 0, 0, 0)}, {"u3", Cell(0, 0, 0, 0)}, {kMaterial, Cell(0, 0, 0, 0)}}, "mode 5");
    EXPECT_TRUE(scenetest::Log().Contains(LOG_INFO, "empty size, not cropped: destSize=0x0, src=1280x720"));
}

// Classifies a canvas pixel by its strongest channel (the canvas passes
// through the engine's output format, so values are near, not exact).
char Dominant(const Bgra &p) {
    if (p.r > 160 && p.g < 90 && p.b < 90) {
        return 'r';
    }
    if (p.g > 160 && p.r < 90 && p.b < 90) {
        return 'g';
    }
    if (p.b > 160 && p.r < 90 && p.g < 90) {
        return 'b';
    }
    return '?';
}

TEST_F(SceneLayout, FedCamerasShowInTheirCellsAboveTheMaterial) {
    Enter(0, 1, false);
    scenetest::CanvasReader canvas(1920, 1080);
    AddRemote("u2", 640, 360);
    AddRemote("u3", 640, 360);
    AddMaterial(0xFFFF0000); // blue (the engine's colours are ABGR)
    manager->SetSharedLayoutMode(YqCommonDef::TOP_STRIP_VIEW);
    manager->UpdateSceneItemsLayout(false);
    ExpectItems(
        {{"u2", Cell(640, 0, 320, 180)}, {"u3", Cell(960, 0, 320, 180)}, {kMaterial, Cell(160, 180, 1600, 900)}},
        "strip of two");

    // Frames keep coming while the canvas is read, as the RTC engine sends them.
    const std::map<std::pair<int, int>, char> expected = {
        {{800, 90}, 'r'},   {{650, 10}, 'r'},  {{950, 170}, 'r'}, {{1120, 90}, 'g'},   {{970, 10}, 'g'},
        {{1270, 170}, 'g'}, {{960, 630}, 'b'}, {{170, 190}, 'b'}, {{1750, 1070}, 'b'},
    };
    const bool shown = canvas.WaitForFrames([&] {
        scenetest::FeedColour("u2", 640, 360, Bgra{0, 0, 255, 255});
        scenetest::FeedColour("u3", 640, 360, Bgra{0, 255, 0, 255});
        for (const auto &[point, colour] : expected) {
            if (Dominant(canvas.Pixel(point.first, point.second)) != colour) {
                return false;
            }
        }
        return true;
    });
    for (const auto &[point, colour] : expected) {
        EXPECT_EQ(colour, Dominant(canvas.Pixel(point.first, point.second)))
            << point.first << ", " << point.second << " " << canvas.Pixel(point.first, point.second);
    }
    EXPECT_TRUE(shown) << canvas.Rate();
    // Left of the strip and above the material nothing of the three shows.
    EXPECT_EQ('?', Dominant(canvas.Pixel(300, 90)));
}

// The integer values of the last "input_value" emission on one camera's overlay.
class OverlayValues {
public:
    explicit OverlayValues(const std::string &camera)
        : m_filter(scenetest::Helper()->GetFitlerFromSource("tessel_overlay", camera)) {
        if (m_filter) {
            signal_handler_connect(obs_source_get_signal_handler(m_filter), "input_value", &OverlayValues::Record,
                                   this);
        }
    }
    ~OverlayValues() {
        if (m_filter) {
            signal_handler_disconnect(obs_source_get_signal_handler(m_filter), "input_value", &OverlayValues::Record,
                                      this);
        }
    }
    OverlayValues(const OverlayValues &) = delete;
    OverlayValues &operator=(const OverlayValues &) = delete;

    bool Attached() const { return bool(m_filter); }
    // The value of the key in the last emission; -1000 when it was missing.
    long long Get(const char *key) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_values.find(key);
        return it == m_values.end() ? -1000 : it->second;
    }

private:
    static void Record(void *data, calldata_t *cd) {
        auto *self = static_cast<OverlayValues *>(data);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_values.clear();
        for (const char *key : {"image_volume0.pos.x", "image_volume0.pos.w", "font_name.pos.w", "font_name.pos.h",
                                "font_name.pos.x", "pattern_identity.pos.w", "font_identity.pos.w"}) {
            long long value = 0;
            if (calldata_get_int(cd, key, &value)) {
                self->m_values[key] = value;
            }
        }
    }

    OBSSource m_filter;
    mutable std::mutex m_mutex;
    std::map<std::string, long long> m_values;
};

// A remote camera as the stage adds it: its RTC stream source with the overlay filter.
void AddOverlay(const std::string &user) {
    ASSERT_EQ(0, scenetest::Helper()->AddFilterToSource("tessel_overlay", user, OBSData()));
}

// Every layout pass sends each camera's overlay the crop shift, the zoom of
// its cell and the layout's font width (1280 x 720 cameras throughout).
TEST_F(SceneLayout, CameraOverlaysFollowTheirCells) {
    struct Row {
        const char *what;
        int aliveMode;
        int cameras;       // remote cameras u2, u3, ... in the scene
        bool strip;        // top strip over shared material
        long long volumeX; // "image_volume0.pos.x" of u2
        long long volumeW; // "image_volume0.pos.w"
        long long nameW;   // "font_name.pos.w"
    };
    const Row rows[] = {
        {"one camera over the canvas: zoom 2/3", 0, 1, false, 12, 18, 140},
        {"two cameras: 320 px cropped per side", 0, 2, false, 332, 18, 140},
        {"strip cell of 320 x 180: zoom 4.75 * 2/3", 0, 2, true, 57, 88, 665},
        {"portrait grid of two: font width 230", 1, 2, false, 455, 29, 241},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Enter(r.aliveMode, 1, false);
        for (int i = 0; i < r.cameras; ++i) {
            const std::string user = "u" + std::to_string(i + 2);
            scenetest::MakeCameraSource(user, 1280, 720);
            AddOverlay(user);
        }
        OverlayValues values("u2");
        ASSERT_TRUE(values.Attached());
        for (int i = 0; i < r.cameras; ++i) {
            manager->AddCameraSourceToScene("u" + std::to_string(i + 2), false);
        }
        if (r.strip) {
            AddMaterial();
            manager->SetSharedLayoutMode(YqCommonDef::TOP_STRIP_VIEW);
            manager->UpdateSceneItemsLayout(false);
        }
        EXPECT_EQ(r.volumeX, values.Get("image_volume0.pos.x"));
        EXPECT_EQ(r.volumeW, values.Get("image_volume0.pos.w"));
        EXPECT_EQ(r.nameW, values.Get("font_name.pos.w"));
        TearDown();
    }
}

// The badge drawn by the overlay lies inside the visible part of a cropped
// cell: two 1280 x 720 cameras side by side lose 320 px on each side, and
// the badge follows the crop into the picture.
TEST_F(SceneLayout, BadgeShowsInsideACroppedCell) {
    Enter(0, 1, false);
    scenetest::CanvasReader canvas(1920, 1080);
    for (const char *user : {"u2", "u3"}) {
        scenetest::MakeCameraSource(user, 1280, 720);
        AddOverlay(user);
        manager->AddCameraSourceToScene(user, false);
    }
    ExpectItems({{"u2", Cell(0, 0, 960, 1080, 320, 0, 320, 0)}, {"u3", Cell(960, 0, 960, 1080, 320, 0, 320, 0)}},
                "two cameras");
    // The badge: 64 + 320 in and 12 up at zoom 2/3 in the source, so its
    // left part lies at x 63..., its middle row near y 1050 of the cell.
    const auto badge = [](const Bgra &p) { return p.b > 180 && p.r < 120; };
    const auto red = [](const Bgra &p) { return p.r > 200 && p.b < 60; };
    const bool shown = canvas.WaitForFrames([&] {
        scenetest::FeedColour("u2", 1280, 720, Bgra{0, 0, 255, 255});
        scenetest::FeedColour("u3", 1280, 720, Bgra{0, 0, 255, 255});
        return badge(canvas.Pixel(70, 1050)) && badge(canvas.Pixel(960 + 70, 1050)) && red(canvas.Pixel(480, 540));
    });
    EXPECT_TRUE(shown) << canvas.Pixel(70, 1050) << " " << canvas.Pixel(960 + 70, 1050) << " " << canvas.Pixel(480, 540)
                       << ", " << canvas.Rate();
    // Left of the badge the camera's own picture.
    EXPECT_TRUE(red(canvas.Pixel(20, 1050))) << canvas.Pixel(20, 1050);
}

// A stage update that changes a camera's identity after the layout pass
// keeps the pass's crop shift and zoom: two 1280 x 720 cameras side by side
// lose 320 px on each side and show at zoom 2/3, so the name box starts
// right of the badge inside the visible part and the badge keeps the width
// the pass gave it.
TEST_F(SceneLayout, IdentityChangeAfterTheLayoutKeepsTheNameInTheCroppedCell) {
    struct Row {
        const char *what;
        int role; // 0 main speaker, 1 teacher
        long long nameX;
        long long badgeW;
    };
    const Row rows[] = {
        {"teacher: 154 * 2/3 + 320", 1, 422, 53},
        {"main speaker: 170 * 2/3 + 320", 0, 433, 64},
        {"teacher again", 1, 422, 53},
    };
    Enter(0, 1, false);
    for (const char *user : {"u2", "u3"}) {
        scenetest::MakeCameraSource(user, 1280, 720);
        AddOverlay(user);
        manager->AddCameraSourceToScene(user, false);
    }
    ExpectItems({{"u2", Cell(0, 0, 960, 1080, 320, 0, 320, 0)}}, "two cameras");
    OverlayValues values("u2");
    ASSERT_TRUE(values.Attached());
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        YqConnectMicUser user;
        user.strUserId = "u2";
        user.strUserName = "王老师";
        user.nOnStage = 1;
        user.nCameraOn = 1;
        user.nMicOn = 1;
        user.nRoleType = r.role;
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({{"u2", user}});
        YqObsLogic::GetInstance()->UpdateCameraWaterFilterSourceState("u2", false, true);
        EXPECT_EQ(r.nameX, values.Get("font_name.pos.x"));
        EXPECT_EQ(r.badgeW, values.Get("pattern_identity.pos.w"));
        EXPECT_EQ(r.badgeW, values.Get("font_identity.pos.w"));
    }
    // The next pass sends the same geometry again.
    manager->UpdateSceneItemsLayout(false);
    EXPECT_EQ(422, values.Get("font_name.pos.x"));
    EXPECT_EQ(53, values.Get("pattern_identity.pos.w"));
}

TEST_F(SceneLayout, ItemRulesOfTheCameraList) {
    Enter(0, 1, true);
    // Twice the same user: two entries, one item; removing takes both.
    AddRemote("u2");
    AddRemote("u2");
    EXPECT_EQ(2u, manager->GetCamerasList().size());
    const std::vector<std::string> order = scenetest::ItemOrder();
    EXPECT_EQ(1, int(std::count(order.begin(), order.end(), "u2")));
    manager->RemoveSceneCameraSource("u2", false);
    EXPECT_TRUE(manager->GetCamerasList().empty());
    EXPECT_EQ(nullptr, obs_scene_find_source(scenetest::SharedScene(), "u2"));

    AddRemote("u1");
    AddRemote("u2");
    AddRemote("u3");
    const auto keys = [this] {
        std::vector<std::string> out;
        for (const auto &entry : manager->GetCamerasList()) {
            out.push_back(entry.first);
        }
        return out;
    };
    // A swap with an unlisted user changes nothing but still lays out.
    scenetest::Log().Clear();
    manager->SwapLinkMicItemOrder("u1", "nobody");
    EXPECT_EQ((std::vector<std::string>{"u1", "u2", "u3"}), keys());
    EXPECT_TRUE(scenetest::Log().Contains(LOG_INFO, "=============更新布局完成==============="));
    manager->SwapLinkMicItemOrder("u1", "u3");
    EXPECT_EQ((std::vector<std::string>{"u3", "u2", "u1"}), keys());
    EXPECT_EQ(0, ReadItem("u3").x);
    EXPECT_EQ(1280, ReadItem("u1").x);

    // Sort values 3, 1, 2 order the list; users missing from the vector leave it.
    std::vector<YqConnectMicUser> users(2);
    users[0].strUserId = "u1";
    users[0].nSort = 3;
    users[1].strUserId = "u3";
    users[1].nSort = 1;
    manager->ReorderLinkMicItem(users);
    EXPECT_EQ((std::vector<std::string>{"u3", "u1"}), keys());
    EXPECT_NE(nullptr, obs_scene_find_source(scenetest::SharedScene(), "u2")); // its item stays
    EXPECT_EQ(Cell(960, 0, 960, 1080, 320, 0, 320, 0), ReadItem("u1"));
    scenetest::Log().Clear();
    manager->ReorderLinkMicItem(std::vector<YqConnectMicUser>());
    EXPECT_TRUE(scenetest::Log().Contains(LOG_INFO, "连麦列表为空..."));
    EXPECT_EQ((std::vector<std::string>{"u3", "u1"}), keys());

    // Empty ids are refused; a missing source adds nothing to the list.
    manager->AddCameraSourceToScene("", false);
    manager->AddCameraSourceToScene("nobody", false);
    EXPECT_EQ(2u, manager->GetCamerasList().size());
}

TEST_F(SceneLayout, BackgroundOnceLockedAtTheBottomCanvasSized) {
    for (int alive : {0, 1}) {
        Enter(alive, 1, true);
        manager->AddBackgroundSourceToScene(kBackground, true);
        manager->AddBackgroundSourceToScene(kBackground, true);
        const std::vector<std::string> order = scenetest::ItemOrder();
        EXPECT_EQ(1, int(std::count(order.begin(), order.end(), kBackground)));
        EXPECT_EQ(kBackground, order.front());
        obs_sceneitem_t *item = obs_scene_find_source(scenetest::SharedScene(), kBackground);
        EXPECT_TRUE(obs_sceneitem_locked(item));
        EXPECT_EQ(Cell(0, 0, alive == 1 ? 608 : 1920, 1080), ReadItem(kBackground)) << alive;
        manager.reset();
        YqObsLogic::GetInstance()->LeaveRoom();
    }
}

TEST_F(SceneLayout, LocalCameraVisibilityAndLockOnlyChangeOnce) {
    Enter(0, 0, true);
    manager->AddCameraSourceToScene("teacher-1", true);
    obs_sceneitem_t *item = obs_scene_find_source(scenetest::SharedScene(), kCamera);
    scenetest::Log().Clear();
    manager->SetLocalCameraVisible(false);
    EXPECT_FALSE(obs_sceneitem_visible(item));
    EXPECT_FALSE(scenetest::Log().Contains(LOG_INFO, "状态相同，不处理..."));
    manager->SetLocalCameraVisible(false);
    EXPECT_TRUE(
        scenetest::Log().Contains(LOG_INFO, "[YqSceneManager::SetLocalCameraVisible] ---> 状态相同，不处理..."));
    EXPECT_EQ(1, scenetest::Log().Count(LOG_INFO, "[YqSceneManager::SetLocalCameraVisible] ---> end..."));
    manager->SetLocalCameraLocked(true);
    EXPECT_TRUE(obs_sceneitem_locked(item));
    manager->SetLocalCameraLocked(true);
    EXPECT_TRUE(scenetest::Log().Contains(LOG_INFO, "[YqSceneManager::SetLocalCameraLocked] ---> 状态相同，不处理..."));
}

} // namespace
