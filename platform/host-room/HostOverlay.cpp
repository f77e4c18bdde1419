#include "HostOverlay.h"

#include "Cache.h"
#include "HostRoomEntry.h"
#include "HostStep.h"
#include "YqBusinessManager.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"

#include <obs.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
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

// One BGRA row of the composed canvas, from the engine's video thread, with
// the time of the frame it came from; the row to take may change between
// frames.
class CanvasRow {
public:
    CanvasRow(uint32_t width, uint32_t height) : m_width(width), m_height(height) {
        video_scale_info conversion = {};
        conversion.format = VIDEO_FORMAT_BGRA;
        conversion.width = width;
        conversion.height = height;
        conversion.range = VIDEO_RANGE_FULL;
        conversion.colorspace = VIDEO_CS_SRGB;
        obs_add_raw_video_callback(&conversion, &CanvasRow::OnFrame, this);
    }
    ~CanvasRow() { obs_remove_raw_video_callback(&CanvasRow::OnFrame, this); }
    CanvasRow(const CanvasRow &) = delete;
    CanvasRow &operator=(const CanvasRow &) = delete;

    void Take(uint32_t y) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wanted = y;
    }
    // B, G, R, A per pixel of row y from a frame timed after the given
    // engine time; empty until such a frame gave that row.
    std::vector<uint8_t> Get(uint32_t y, uint64_t after) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_taken == y && m_time > after ? m_row : std::vector<uint8_t>();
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
        self->m_time = frame->timestamp;
    }

    const uint32_t m_width;
    const uint32_t m_height;
    mutable std::mutex m_mutex;
    uint32_t m_wanted = UINT32_MAX;
    uint32_t m_taken = UINT32_MAX;
    uint64_t m_time = 0;
    std::vector<uint8_t> m_row;
};

// The visible part of the camera item on the canvas: its picture, cropped,
// scaled into the bounds and centred there, as the layout left it.
struct CameraCell {
    float left = 0;
    float bottom = 0;
    float width = 0;

    bool operator==(const CameraCell &other) const {
        return left == other.left && bottom == other.bottom && width == other.width;
    }
};

bool ReadCell(obs_scene_t *scene, CameraCell &cell) {
    obs_sceneitem_t *item = obs_scene_find_source(scene, kCamera);
    obs_source_t *source = item != nullptr ? obs_sceneitem_get_source(item) : nullptr;
    if (source == nullptr || obs_sceneitem_get_bounds_type(item) != OBS_BOUNDS_SCALE_INNER) {
        return false;
    }
    vec2 pos;
    vec2 bounds;
    obs_sceneitem_crop crop;
    obs_sceneitem_get_pos(item, &pos);
    obs_sceneitem_get_bounds(item, &bounds);
    obs_sceneitem_get_crop(item, &crop);
    const float width = float(obs_source_get_width(source)) - float(crop.left + crop.right);
    const float height = float(obs_source_get_height(source)) - float(crop.top + crop.bottom);
    if (width <= 0 || height <= 0 || bounds.x <= 0 || bounds.y <= 0) {
        return false;
    }
    const float scale = std::min(bounds.x / width, bounds.y / height);
    cell.width = width * scale;
    cell.left = pos.x + (bounds.x - cell.width) / 2;
    cell.bottom = pos.y + (bounds.y + height * scale) / 2;
    return true;
}

// The badge's blue (the installed rules' colour, nearly opaque) over any
// camera picture.
bool BadgeBlue(const uint8_t *bgra) {
    return bgra[0] >= 200 && bgra[1] >= 100 && bgra[1] <= 140 && bgra[2] <= 120;
}

// The badge in the grid's cells keeps the overlay's own size: its lower edge
// 12 px above the cell's bottom and its text from 18 px up, so the row 15 px
// up crosses the badge alone. A run this long of its blue is the badge: the
// camera pictures' gradients hold that colour for a few pixels at most.
constexpr float kBadgeRowAboveBottom = 15;
constexpr uint32_t kBadgeRun = 48;

// The first pixel of the badge's run in the left half of the cell, or -1.
int FindBadge(const std::vector<uint8_t> &row, const CameraCell &cell) {
    const uint32_t first = uint32_t(std::max(0.0f, cell.left));
    const uint32_t last = std::min(uint32_t(row.size() / 4), uint32_t(cell.left + cell.width / 2));
    uint32_t run = 0;
    for (uint32_t x = first; x < last; ++x) {
        run = BadgeBlue(&row[size_t(x) * 4]) ? run + 1 : 0;
        if (run >= kBadgeRun) {
            return int(x + 1 - run);
        }
    }
    return -1;
}

// Waits until the OBS queue, where layout passes run, got to a task posted now.
void DrainObsQueue() {
    YqBusinessManager *manager = YqBusinessManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    auto drained = std::make_shared<std::atomic<bool>>(false);
    manager->AddOBSExecuteTask([drained] { *drained = true; }, "HostOverlay::Drain", YqCommonDef::TASK_EXEC_ALWAYS);
    HostRoomEntry::WaitFor([drained] { return drained->load(); }, HostOverlay::kWaitMs);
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

    // Layout passes the stage changes queued run out first. The item may
    // still move (a later stage list lays the grid out again) and a frame
    // comes out of the engine some frames after it was drawn, so a look
    // counts only with a frame drawn after the cell was read and the cell
    // unchanged once the frame is there.
    DrainObsQueue();
    OBSScene scene = logic->GetSceneByName("shared_scene");
    obs_video_info video = {};
    CameraCell cell;
    if (!scene || !ReadCell(scene, cell) || !obs_get_video_info(&video)) {
        HostStep::Print("Overlay", "no camera item on the canvas");
        return false;
    }
    CanvasRow canvas(video.base_width, video.base_height);
    std::vector<uint8_t> row;
    uint64_t readAt = obs_get_video_frame_time();
    uint32_t y = UINT32_MAX;
    int x = -1;
    const bool shown = HostRoomEntry::WaitFor(
        [&] {
            const float rowY = cell.bottom - kBadgeRowAboveBottom;
            if (rowY >= 0 && rowY < float(video.base_height) && uint32_t(rowY) != y) {
                y = uint32_t(rowY);
                canvas.Take(y);
            }
            std::vector<uint8_t> taken = canvas.Get(y, readAt);
            if (taken.empty()) {
                return false;
            }
            CameraCell now;
            if (!ReadCell(scene, now) || !(now == cell)) {
                cell = now;
                readAt = obs_get_video_frame_time();
                return false;
            }
            row = std::move(taken);
            x = FindBadge(row, cell);
            if (x < 0) {
                // A later frame may show a layout pass that was under way.
                readAt = obs_get_video_frame_time();
            }
            return x >= 0;
        },
        kWaitMs);
    // The badge's first pixel, or where it should have begun.
    const uint32_t at = x >= 0 ? uint32_t(x) : uint32_t(std::max(0.0f, cell.left + 64));
    std::string colour = "none";
    if (size_t(at) * 4 + 4 <= row.size()) {
        const uint8_t *p = &row[size_t(at) * 4];
        colour = "b" + std::to_string(p[0]) + " g" + std::to_string(p[1]) + " r" + std::to_string(p[2]);
    }
    HostStep::Print("Overlay", "badge pixel (" + std::to_string(at) + ", " + std::to_string(y) + ") " + colour +
                                   ", cell x " + std::to_string(int(cell.left)) + " w " +
                                   std::to_string(int(cell.width)) + ", " + (shown ? "name badge shown" : "no badge"));
    return shown;
}
