// The camera overlays of an entered room: the room-information reply writes
// the own camera's name.
#include "ShareTestSupport.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using sharetest::ShareTest;

const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new sharetest::ShareEngine());

// The texts of every "input_value" emission on one camera's overlay.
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
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_emissions.push_back(std::move(texts));
    }

    OBSSource m_filter;
    mutable std::mutex m_mutex;
    std::vector<std::map<std::string, std::string>> m_emissions;
};

class RoomOverlay : public ShareTest {};

TEST_F(RoomOverlay, RoomInformationReplyWritesTheOwnName) {
    Enter();
    Cache::GetInstance()->Set("YqRoomConfigCache.strWxAvatar", std::string());
    OverlayTexts texts("RoomSharedCameraSource");
    ASSERT_TRUE(texts.Attached());
    Room()->GetAdditionalLiveRoomInfoV3(0, R"({"wx_nickname": "李老师"})");
    const auto names = texts.Values("font_name.text");
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ("李老师", names[0].value_or("(not sent)"));
    EXPECT_EQ(std::nullopt, texts.Values("image_inactive.path")[0]) << "no avatar: the default picture stays";
}

} // namespace
