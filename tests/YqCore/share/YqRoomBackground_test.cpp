// The room background: the backend's answer decides which of the colour and
// the image is shown; image values are only ever http(s) addresses fetched
// into the cache, never opened by the engine as given.
#include "ShareTestSupport.h"

#include "YqNetworkManager.h"
#include "YqRemoteImage.h"

#include <atomic>
#include <memory>

namespace {

using sharetest::ShareTest;
using yqbackend::BackendResponse;

constexpr const char *kColour = "RoomBackgroudColorSource";
constexpr const char *kImage = "RoomBackgroudImageSource";

const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new sharetest::ShareEngine());

class RoomBackground : public ShareTest {
protected:
    std::string AssetUrl(const std::string &path) const {
        return "https://" + m_server.HttpsHost("assets.yq.localhost") + path;
    }

    // One answer through the backend read and the reply slot, then the queued scene work.
    void Answer(const json11::Json &data) {
        m_server.Answer(Gateway("_live_client/background_info"), BackendResponse::Envelope(data.dump()));
        // The reply reaches the preview's slot on this thread, which queues
        // the scene work. A call queued to this thread after the slot's runs
        // after it: once it ran, the scene work is queued. A fixed pause fell
        // short on a loaded machine, so that the drains below missed that work.
        const size_t before = m_server.CountFor(Gateway("_live_client/background_info"));
        auto replies = std::make_shared<std::atomic<int>>(0);
        const QMetaObject::Connection seen = QObject::connect(
            YqNetworkManager::GetInstance(), &YqNetworkManager::sigBackgroundInfo, Preview(),
            [replies](int, const std::string &) { ++*replies; }, Qt::QueuedConnection);
        Preview()->UpdateBackgroundSource();
        const bool replied = yqtest::PumpUntil([replies] { return replies->load() > 0; }, 30000);
        QObject::disconnect(seen);
        ASSERT_TRUE(replied);
        WaitRequests(Gateway("_live_client/background_info"), before + 1);
        ASSERT_TRUE(DrainObs());
        ASSERT_TRUE(DrainObs()); // a download queued by the scene work, and what it applies
    }

    static json11::Json Part(int state, const std::string &value) {
        return json11::Json::object{{"state", state}, {"background_value", value}};
    }

    static long long Colour() { return obs_data_get_int(SettingsOf(kColour), "color"); }
    static std::string ImageFile() { return obs_data_get_string(SettingsOf(kImage), "file"); }
};

TEST_F(RoomBackground, AnswersDecideWhatShows) {
    Enter();
    yqbackend::AddPngRoute(m_server, "/bg/blue.png", 8, 8, 0, 0, 255);
    const std::string url = AssetUrl("/bg/blue.png");

    // Image chosen, red colour saved: the image shows, red written ABGR.
    Answer(json11::Json::object{{"background_image", Part(2, url)}, {"background_color", Part(1, "16711680")}});
    EXPECT_EQ(1, YqLiveRoomCache::GetInstance()->GetBackgroundInfoCacheConst().nType);
    EXPECT_EQ(YqRemoteImage::CachePath(url), ImageFile());
    EXPECT_TRUE(ItemVisible(kImage));
    EXPECT_FALSE(ItemVisible(kColour));
    EXPECT_EQ(0xFF0000FFLL, Colour());

    // Both chosen: the colour wins.
    Answer(json11::Json::object{{"background_image", Part(2, url)}, {"background_color", Part(2, "65280")}});
    EXPECT_EQ(2, YqLiveRoomCache::GetInstance()->GetBackgroundInfoCacheConst().nType);
    EXPECT_FALSE(ItemVisible(kImage));
    EXPECT_TRUE(ItemVisible(kColour));
    EXPECT_EQ(0xFF00FF00LL, Colour());

    // Neither part: nothing changes, not even the cache.
    const YqCurrentBackground before = YqLiveRoomCache::GetInstance()->GetBackgroundInfoCacheConst();
    Answer(json11::Json::object{{"other", 1}});
    const YqCurrentBackground after = YqLiveRoomCache::GetInstance()->GetBackgroundInfoCacheConst();
    EXPECT_EQ(before.strValue, after.strValue);
    EXPECT_EQ(before.nType, after.nType);
    EXPECT_EQ(0xFF00FF00LL, Colour());

    // "0" and "" fall back to 0x18191F in the engine's order.
    for (const char *value : {"0", ""}) {
        Answer(json11::Json::object{{"background_color", Part(2, value)}});
        EXPECT_EQ(0xFF1F1918LL, Colour()) << value;
    }
}

TEST_F(RoomBackground, ColourScaleFollowsTheCanvas) {
    const std::pair<int, int> cases[] = {{1, 608}, {0, 1920}};
    for (const auto &c : cases) {
        Enter(c.first);
        Preview()->UpdateRoomBgColorSource(0xFF0000, true);
        OBSScene scene = YqObsLogic::GetInstance()->GetSceneByName("shared_scene");
        vec2 scale;
        obs_sceneitem_get_scale(obs_scene_find_source(scene, kColour), &scale);
        EXPECT_EQ(c.second, int(scale.x)) << c.first;
        EXPECT_EQ(1080, int(scale.y)) << c.first;
        YqObsLogic::GetInstance()->LeaveRoom();
    }
}

TEST_F(RoomBackground, DownloadedImageReachesTheCanvas) {
    Enter();
    yqbackend::AddPngRoute(m_server, "/bg/green.png", 16, 9, 0, 255, 0);
    // Nothing above the background: the own camera item would cover it. It
    // leaves the layout's list too, or the next layout pass puts it back.
    Preview()->RemoveCameraSourceFromSharedScene(kSelf, true);
    scenetest::CanvasReader canvas(1920, 1080);
    Answer(json11::Json::object{{"background_image", Part(2, AssetUrl("/bg/green.png"))},
                                {"background_color", Part(1, "16711680")}});
    scenetest::Bgra pixel;
    EXPECT_TRUE(canvas.WaitForFrames([&] {
        pixel = canvas.Pixel(960, 540);
        return pixel.g > 200 && pixel.r < 40 && pixel.b < 40;
    })) << pixel
        << " file " << ImageFile() << ", " << canvas.Rate();
}

TEST_F(RoomBackground, RefusedOrFailedImagesShowTheColour) {
    Enter();
    m_server.Answer("/bg/missing.png", BackendResponse::Text("gone", 404));
    BackendResponse huge;
    huge.strBody.assign(size_t(YqRemoteImage::kMaxBytes) + 1024, 'x');
    m_server.Answer("/bg/huge.png", huge);
    const std::string values[] = {
        "file:///etc/passwd",        "/etc/passwd",           "../x.png", "rtmp://live.localhost/app/s",
        AssetUrl("/bg/missing.png"), AssetUrl("/bg/huge.png")};
    for (const std::string &value : values) {
        Answer(json11::Json::object{{"background_image", Part(2, value)}, {"background_color", Part(1, "255")}});
        EXPECT_EQ("", ImageFile()) << value;
        EXPECT_FALSE(ItemVisible(kImage)) << value;
        EXPECT_TRUE(ItemVisible(kColour)) << value;
        EXPECT_EQ(0xFFFF0000LL, Colour()) << value;
    }
    // Only the backend on loopback was asked, and only for the two addresses.
    for (const auto &request : m_server.Requests()) {
        EXPECT_EQ("127.0.0.1", request.strServerAddress) << request.strPath;
        EXPECT_NE("/etc/passwd", request.strPath);
    }
    EXPECT_EQ(1u, m_server.CountFor("/bg/missing.png"));
    EXPECT_EQ(1u, m_server.CountFor("/bg/huge.png"));
}

} // namespace
