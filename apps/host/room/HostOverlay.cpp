#include "HostOverlay.h"

#include "Cache.h"
#include "HostRoomEntry.h"
#include "HostStep.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"

#include <obs.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char *kCamera = "RoomSharedCameraSource";

// The texts of the overlay's last "input_value" emission.
struct SentTexts {
    std::mutex mutex;
    std::map<std::string, std::string> texts;

    static void Record(void *data, calldata_t *cd) {
        auto *self = static_cast<SentTexts *>(data);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->texts.clear();
        for (const char *key :
             {"font_name.text", "font_identity.text", "video_current_status", "image_inactive.path"}) {
            const char *text = nullptr;
            if (calldata_get_string(cd, key, &text) && text != nullptr) {
                self->texts[key] = text;
            }
        }
    }
    std::string Get(const char *key, const char *missing) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = texts.find(key);
        return it == texts.end() ? missing : it->second;
    }
};

// One BGRA row of the composed canvas, from the engine's video thread; the
// row to take may change between frames.
class CanvasRow {
public:
    CanvasRow(uint32_t width, uint32_t height) {
        video_scale_info conversion = {};
        conversion.format = VIDEO_FORMAT_BGRA;
        conversion.width = width;
        conversion.height = height;
        conversion.range = VIDEO_RANGE_FULL;
        conversion.colorspace = VIDEO_CS_SRGB;
        m_width = width;
        m_height = height;
        obs_add_raw_video_callback(&conversion, &CanvasRow::OnFrame, this);
    }
    ~CanvasRow() { obs_remove_raw_video_callback(&CanvasRow::OnFrame, this); }
    CanvasRow(const CanvasRow &) = delete;
    CanvasRow &operator=(const CanvasRow &) = delete;

    void Take(uint32_t y) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wanted = y;
    }
    // B, G, R, A per pixel of row y; empty until a frame gave that row.
    std::vector<uint8_t> Get(uint32_t y) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_taken == y ? m_row : std::vector<uint8_t>();
    }

private:
    static void OnFrame(void *param, video_data *frame) {
        auto *self = static_cast<CanvasRow *>(param);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        if (self->m_wanted >= self->m_height) {
            return;
        }
        const uint8_t *p = frame->data[0] + size_t(self->m_wanted) * frame->linesize[0];
        self->m_row.assign(p, p + size_t(self->m_width) * 4);
        self->m_taken = self->m_wanted;
    }

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    mutable std::mutex m_mutex;
    uint32_t m_wanted = UINT32_MAX;
    uint32_t m_taken = UINT32_MAX;
    std::vector<uint8_t> m_row;
};

// The badge's colour (the installed rules' blue) over any camera picture.
bool BadgeBlue(const std::vector<uint8_t> &p) {
    return p.size() == 4 && p[0] > 180 && p[2] < 120 && p[1] > 80 && p[1] < 180;
}

} // namespace

bool HostOverlay::Run() {
    YqObsLogic *logic = YqObsLogic::GetInstance();
    YqObsHelperImpl *helper = logic != nullptr ? logic->GetObsHelper() : nullptr;
    OBSSource filter = helper != nullptr ? helper->GetFitlerFromSource("tessel_overlay", kCamera) : OBSSource();
    if (!filter) {
        HostStep::Print("Overlay", "no overlay on the own camera");
        return false;
    }
    SentTexts sent;
    signal_handler_t *handler = obs_source_get_signal_handler(filter);
    signal_handler_connect(handler, "input_value", &SentTexts::Record, &sent);
    logic->UpdateCameraWaterFilterSourceState(Cache::GetInstance()->GetString("YqRoomConfigCache.strUserId"), true,
                                              true);
    signal_handler_disconnect(handler, "input_value", &SentTexts::Record, &sent);
    HostStep::Print("Overlay", "name " + sent.Get("font_name.text", "(not sent)") + ", badge " +
                                   sent.Get("font_identity.text", "(not sent)") + ", video " +
                                   sent.Get("video_current_status", "(not sent)") + ", head " +
                                   sent.Get("image_inactive.path", "default"));

    // The badge sits in the camera cell's bottom left, its left part
    // without text. The cell is looked up on every look, since a layout pass
    // still under way may move it, and the badge row's left half is searched.
    OBSScene scene = logic->GetSceneByName("shared_scene");
    obs_video_info video = {};
    if (!scene || obs_scene_find_source(scene, kCamera) == nullptr || !obs_get_video_info(&video)) {
        HostStep::Print("Overlay", "no camera item on the canvas");
        return false;
    }
    CanvasRow canvas(video.base_width, video.base_height);
    std::vector<uint8_t> pixel;
    uint32_t x = 0;
    uint32_t y = 0;
    const bool shown = HostRoomEntry::WaitFor(
        [&] {
            obs_sceneitem_t *item = obs_scene_find_source(scene, kCamera);
            if (item == nullptr) {
                return false;
            }
            vec2 pos;
            vec2 bounds;
            obs_sceneitem_get_pos(item, &pos);
            obs_sceneitem_get_bounds(item, &bounds);
            const float bottom = pos.y + bounds.y - 30;
            if (pos.x < 0 || bottom < 0 || bottom >= float(video.base_height)) {
                return false;
            }
            y = uint32_t(bottom);
            canvas.Take(y);
            const std::vector<uint8_t> row = canvas.Get(y);
            const uint32_t first = uint32_t(pos.x);
            const uint32_t last = std::min(video.base_width, first + uint32_t(bounds.x / 2));
            for (x = first; x < last && size_t(x) * 4 + 4 <= row.size(); ++x) {
                pixel.assign(row.begin() + x * 4, row.begin() + x * 4 + 4);
                if (BadgeBlue(pixel)) {
                    return true;
                }
            }
            x = std::min(first + 70, last);
            if (size_t(x) * 4 + 4 <= row.size()) {
                pixel.assign(row.begin() + x * 4, row.begin() + x * 4 + 4);
            }
            return false;
        },
        kWaitMs);
    std::string colour = "none";
    if (pixel.size() == 4) {
        colour = "b" + std::to_string(pixel[0]) + " g" + std::to_string(pixel[1]) + " r" + std::to_string(pixel[2]);
    }
    HostStep::Print("Overlay", "badge pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") " + colour + ", " +
                                   (shown ? "name badge shown" : "no badge"));
    return shown;
}
