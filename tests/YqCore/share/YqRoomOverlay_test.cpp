// The camera overlays of an entered room: the room-information reply writes
// the own camera's name, and avatars given as addresses reach the overlay
// only as their downloaded copies, the installed head picture staying until
// then. Another teacher's avatar is taken only as an address: a local path
// from their record never reaches the overlay, while the own one does.
#include "ShareTestSupport.h"

#include "YqRemoteImage.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using sharetest::ShareTest;
using yqbackend::BackendResponse;

const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new sharetest::ShareEngine());

constexpr const char *kRemote = "u-remote";

// The texts of every "input_value" emission on one camera's overlay that
// carries the name or the head picture.
class OverlayTexts {
public:
    explicit OverlayTexts(const std::string &source)
        : m_filter(YqObsLogic::GetInstance()->GetObsHelper()->GetFitlerFromSource("tessel_overlay", source)) {
        if (m_filter) {
            signal_handler_connect(obs_source_get_signal_handler(m_filter), "input_value", &OverlayTexts::Record, this);
        }
    }
    ~OverlayTexts() {
        if (m_filter) {
            signal_handler_disconnect(obs_source_get_signal_handler(m_filter), "input_value", &OverlayTexts::Record,
                                      this);
        }
    }
    OverlayTexts(const OverlayTexts &) = delete;
    OverlayTexts &operator=(const OverlayTexts &) = delete;

    bool Attached() const { return bool(m_filter); }
    // One entry per emission: the key's text, or nothing when it was not sent.
    std::vector<std::optional<std::string>> Values(const std::string &key) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::optional<std::string>> out;
        for (const auto &emission : m_emissions) {
            const auto it = emission.find(key);
            out.push_back(it == emission.end() ? std::nullopt : std::optional<std::string>(it->second));
        }
        return out;
    }

private:
    static void Record(void *data, calldata_t *cd) {
        auto *self = static_cast<OverlayTexts *>(data);
        std::map<std::string, std::string> texts;
        for (const char *key : {"font_name.text", "image_inactive.path"}) {
            const char *text = nullptr;
            if (calldata_get_string(cd, key, &text) && text != nullptr) {
                texts[key] = text;
            }
        }
        if (texts.empty()) {
            return; // geometry from a layout pass, which may run at any time
        }
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_emissions.push_back(std::move(texts));
    }

    OBSSource m_filter;
    mutable std::mutex m_mutex;
    std::vector<std::map<std::string, std::string>> m_emissions;
};

class RoomOverlay : public ShareTest {
protected:
    std::string AssetUrl(const std::string &path) const {
        return "https://" + m_server.HttpsHost("assets.yq.localhost") + path;
    }

    // A remote teacher on stage with its camera source and overlay, as the stage adds them.
    void AddRemote(const std::string &avatar) {
        YqConnectMicUser user;
        user.strUserId = kRemote;
        user.strUserName = "远端";
        user.strAvatar = avatar;
        user.nOnStage = 1;
        user.nRoleType = 1;
        user.nCameraOn = 1;
        user.nMicOn = 1;
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({{kRemote, user}});
        OBSSource source = Helper()->CreateSource("yqrtc_stream_source", kRemote, OBSData());
        ASSERT_TRUE(source);
        scenetest::HeldSources().push_back(source);
        ASSERT_EQ(0, Helper()->AddFilterToSource("tessel_overlay", kRemote, OBSData()));
    }
};

TEST_F(RoomOverlay, RoomInformationReplyWritesTheOwnName) {
    Enter();
    Cache::GetInstance()->Set("YqRoomConfigCache.strWxAvatar", std::string());
    ASSERT_TRUE(DrainObs()); // the room's own camera work is done
    OverlayTexts texts("RoomSharedCameraSource");
    ASSERT_TRUE(texts.Attached());
    Room()->GetAdditionalLiveRoomInfoV3(0, R"({"wx_nickname": "李老师"})");
    // The reply's update is made before it returns.
    const auto names = texts.Values("font_name.text");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ("李老师", names[0].value_or("(not sent)"));
    EXPECT_EQ(std::nullopt, texts.Values("image_inactive.path")[0]) << "no avatar: the default picture stays";
}

// The warnings that a remote user's avatar was refused, for one value.
int RefusalWarnings(const std::string &avatar) {
    return sharetest::Log().Count(LOG_WARNING, std::string("avatar of [") + kRemote +
                                                   "] is no http(s) address, the default picture stays: " + avatar);
}

// One row per avatar value, for the own camera and a remote one: what the
// first update sends, and whether the copy follows once its download ended.
// Every path the overlay is given goes through its "input_value" signal, so
// a path never seen there was never opened by its loader.
TEST_F(RoomOverlay, AvatarAddressesReachTheOverlayAsTheirCopies) {
    struct Row {
        const char *what;
        bool local;
        std::string avatar;
        std::string shown; // the picture the overlay ends with ("" for the installed default)
        bool fetched;      // shown is a download's copy, sent after the first update
        bool refused;      // the avatar is refused with a warning
    };
    yqbackend::AddPngRoute(m_server, "/avatar/own.png", 8, 8, 200, 100, 0);
    yqbackend::AddPngRoute(m_server, "/avatar/remote.png", 8, 8, 0, 100, 200);
    m_server.Answer("/avatar/missing.png", BackendResponse::Text("gone", 404));
    const std::string ownUrl = AssetUrl("/avatar/own.png");
    const std::string remoteUrl = AssetUrl("/avatar/remote.png");
    // A whole picture, so that only the refusal keeps it off the overlay.
    const std::string marker = WritePng("marker.png", 255, 0, 255);
    const Row rows[] = {
        {"own avatar downloaded", true, ownUrl, YqRemoteImage::CachePath(ownUrl), true, false},
        {"remote avatar downloaded", false, remoteUrl, YqRemoteImage::CachePath(remoteUrl), true, false},
        {"failed download", true, AssetUrl("/avatar/missing.png"), "", false, false},
        {"empty avatar", false, "", "", false, false},
        {"own avatar a local picture", true, marker, marker, false, false},
        {"remote avatar a local picture", false, marker, "", false, true},
        {"remote avatar a file address", false, "file://" + marker, "", false, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Enter();
        ASSERT_TRUE(DrainObs()); // the room's own camera work is done
        std::error_code ignored;
        std::filesystem::remove(YqRemoteImage::CachePath(r.avatar), ignored); // no copy from an earlier run
        const char *source = r.local ? "RoomSharedCameraSource" : kRemote;
        if (r.local) {
            Cache::GetInstance()->Set("YqRoomConfigCache.strWxAvatar", r.avatar);
        } else {
            AddRemote(r.avatar);
        }
        OverlayTexts texts(source);
        ASSERT_TRUE(texts.Attached());
        sharetest::Log().Clear();
        const std::string userId = r.local ? kSelf : kRemote;
        YqObsLogic::GetInstance()->UpdateCameraWaterFilterSourceState(userId, r.local, true);
        ASSERT_TRUE(DrainObs()); // the download and what it applies
        using Paths = std::vector<std::optional<std::string>>;
        const std::optional<std::string> shown = r.shown.empty() ? std::nullopt : std::optional<std::string>(r.shown);
        // The download ends on another thread and may send its copy before
        // the first update's own values go out; either order leaves the copy
        // shown, as an update without a path keeps the picture.
        const Paths sent = texts.Values("image_inactive.path");
        Paths sorted = sent;
        std::sort(sorted.begin(), sorted.end());
        const Paths expected = r.fetched ? Paths{std::nullopt, shown} : Paths{shown};
        EXPECT_EQ(expected, sorted);
        // The next update finds the copy at once.
        YqObsLogic::GetInstance()->UpdateCameraWaterFilterSourceState(userId, r.local, true);
        ASSERT_TRUE(DrainObs());
        const Paths after = texts.Values("image_inactive.path");
        ASSERT_EQ(sent.size() + 1, after.size());
        EXPECT_EQ(shown, after.back());
        // Two updates, one warning.
        EXPECT_EQ(r.refused ? 1 : 0, RefusalWarnings(r.avatar));
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({});
        Cache::GetInstance()->Set("YqRoomConfigCache.strWxAvatar", std::string());
        scenetest::HeldSources().clear();
        YqObsLogic::GetInstance()->LeaveRoom();
    }
}

} // namespace
