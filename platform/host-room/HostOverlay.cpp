#include "HostOverlay.h"

#include "Cache.h"
#include "HostRoomEntry.h"
#include "HostStep.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"

#include <obs.hpp>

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

// One BGRA pixel of the composed canvas, from the engine's video thread.
class CanvasPixel {
public:
    CanvasPixel(uint32_t width, uint32_t height, uint32_t x, uint32_t y) : m_x(x), m_y(y) {
        video_scale_info conversion = {};
        conversion.format = VIDEO_FORMAT_BGRA;
        conversion.width = width;
        conversion.height = height;
        conversion.range = VIDEO_RANGE_FULL;
        conversion.colorspace = VIDEO_CS_SRGB;
        obs_add_raw_video_callback(&conversion, &CanvasPixel::OnFrame, this);
    }
    ~CanvasPixel() { obs_remove_raw_video_callback(&CanvasPixel::OnFrame, this); }
    CanvasPixel(const CanvasPixel &) = delete;
    CanvasPixel &operator=(const CanvasPixel &) = delete;

    // B, G, R, A; empty before the first frame.
    std::vector<uint8_t> Get() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pixel;
    }

private:
    static void OnFrame(void *param, video_data *frame) {
        auto *self = static_cast<CanvasPixel *>(param);
        const uint8_t *p = frame->data[0] + size_t(self->m_y) * frame->linesize[0] + size_t(self->m_x) * 4;
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_pixel.assign(p, p + 4);
    }

    const uint32_t m_x;
    const uint32_t m_y;
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_pixel;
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

    // The badge sits 64 px in from the camera cell's left and 12 px up from
    // its bottom, 80 x 36 at the cell's scale; its left part has no text.
    OBSScene scene = logic->GetSceneByName("shared_scene");
    obs_sceneitem_t *item = scene ? obs_scene_find_source(scene, kCamera) : nullptr;
    obs_video_info video = {};
    if (item == nullptr || !obs_get_video_info(&video)) {
        HostStep::Print("Overlay", "no camera item on the canvas");
        return false;
    }
    vec2 pos;
    vec2 bounds;
    obs_sceneitem_get_pos(item, &pos);
    obs_sceneitem_get_bounds(item, &bounds);
    const uint32_t x = uint32_t(pos.x) + 70;
    const uint32_t y = uint32_t(pos.y + bounds.y) - 30;
    if (x >= video.base_width || y >= video.base_height) {
        HostStep::Print("Overlay", "camera cell outside the canvas");
        return false;
    }
    CanvasPixel canvas(video.base_width, video.base_height, x, y);
    std::vector<uint8_t> pixel;
    const bool shown = HostRoomEntry::WaitFor(
        [&] {
            pixel = canvas.Get();
            return BadgeBlue(pixel);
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
