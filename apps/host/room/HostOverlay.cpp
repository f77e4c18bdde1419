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

// A band of BGRA rows of the composed canvas, from the engine's video
// thread, with the time of the frame it came from; the band to take may
// change between frames.
class CanvasBand {
public:
    CanvasBand(uint32_t width, uint32_t height) : m_width(width), m_height(height) {
        video_scale_info conversion = {};
        conversion.format = VIDEO_FORMAT_BGRA;
        conversion.width = width;
        conversion.height = height;
        conversion.range = VIDEO_RANGE_FULL;
        conversion.colorspace = VIDEO_CS_SRGB;
        obs_add_raw_video_callback(&conversion, &CanvasBand::OnFrame, this);
    }
    ~CanvasBand() { obs_remove_raw_video_callback(&CanvasBand::OnFrame, this); }
    CanvasBand(const CanvasBand &) = delete;
    CanvasBand &operator=(const CanvasBand &) = delete;

    uint32_t Width() const { return m_width; }

    // Rows top to bottom - 1, clipped to the canvas.
    void Take(uint32_t top, uint32_t bottom) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wanted = {top, std::min(bottom, m_height)};
    }
    // The rows of the band top..bottom (each width x 4 bytes) from a frame
    // timed after the given engine time; empty until such a frame gave them.
    std::vector<uint8_t> Get(uint32_t top, uint32_t bottom, uint64_t after) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool same = m_taken == std::make_pair(top, std::min(bottom, m_height));
        return same && m_time > after ? m_rows : std::vector<uint8_t>();
    }
    // Frames that came in so far.
    uint64_t Frames() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }

private:
    static void OnFrame(void *param, video_data *frame) {
        auto *self = static_cast<CanvasBand *>(param);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        ++self->m_frames;
        const auto band = self->m_wanted;
        if (band.first >= band.second) {
            return;
        }
        const size_t rowBytes = size_t(self->m_width) * 4;
        self->m_rows.resize(rowBytes * (band.second - band.first));
        for (uint32_t y = band.first; y < band.second; ++y) {
            std::memcpy(&self->m_rows[rowBytes * (y - band.first)], frame->data[0] + size_t(y) * frame->linesize[0],
                        rowBytes);
        }
        self->m_taken = band;
        self->m_time = frame->timestamp;
    }

    const uint32_t m_width;
    const uint32_t m_height;
    mutable std::mutex m_mutex;
    std::pair<uint32_t, uint32_t> m_wanted{0, 0};
    std::pair<uint32_t, uint32_t> m_taken{0, 0};
    uint64_t m_time = 0;
    uint64_t m_frames = 0;
    std::vector<uint8_t> m_rows;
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
    return bgra[0] >= 210 && bgra[1] >= 100 && bgra[1] <= 140 && bgra[2] <= 120;
}

// The badge sits on the cell's bottom edge, a little above it: its lowest
// rows hold the badge alone, below its text. A run this long of its blue is
// the badge, at the overlay's own size or scaled down by half: the camera
// pictures' gradients hold that colour for under 30 pixels.
constexpr uint32_t kBadgeBand = 64;
constexpr uint32_t kBadgeRun = 36;

struct BadgeSpot {
    int x = -1;
    int y = -1;
};

// The badge's run in the band's rows, within the left half of the cell.
BadgeSpot FindBadge(const std::vector<uint8_t> &rows, uint32_t width, uint32_t top, const CameraCell &cell) {
    const size_t rowBytes = size_t(width) * 4;
    const uint32_t first = uint32_t(std::max(0.0f, cell.left));
    const uint32_t last = std::min(width, uint32_t(std::max(0.0f, cell.left + cell.width / 2)));
    for (size_t r = 0; rowBytes > 0 && r < rows.size() / rowBytes; ++r) {
        const uint8_t *row = &rows[r * rowBytes];
        uint32_t run = 0;
        for (uint32_t x = first; x < last; ++x) {
            run = BadgeBlue(&row[size_t(x) * 4]) ? run + 1 : 0;
            if (run >= kBadgeRun) {
                return BadgeSpot{int(x + 1 - run), int(top + r)};
            }
        }
    }
    return BadgeSpot();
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
    CanvasBand canvas(video.base_width, video.base_height);
    std::vector<uint8_t> rows;
    uint64_t readAt = obs_get_video_frame_time();
    uint32_t top = 0;
    uint32_t bottom = 0;
    BadgeSpot spot;
    // The look lasts as many frames as the engine draws in kWaitMs at its set
    // rate: a sanitizer build on a loaded machine draws a few a second, and a
    // bound in time alone ran out after a handful of looks. kSlowestMs only
    // ends a wait on an engine that draws nothing.
    const uint64_t budget = uint64_t(kWaitMs) * video.fps_num / (1000 * uint64_t(std::max(1u, video.fps_den)));
    // Why a look failed, for the report: frames looked at, cell moves.
    int looks = 0;
    int moves = 0;
    const auto look = [&] {
        const uint32_t cellBottom = uint32_t(std::max(0.0f, cell.bottom));
        const uint32_t bandTop = cellBottom > kBadgeBand ? cellBottom - kBadgeBand : 0;
        if (bandTop != top || cellBottom != bottom) {
            top = bandTop;
            bottom = cellBottom;
            canvas.Take(top, bottom);
        }
        std::vector<uint8_t> taken = canvas.Get(top, bottom, readAt);
        if (taken.empty()) {
            return false;
        }
        // An item read half-way through a layout pass keeps the last
        // cell: a cell of nothing would take no rows again.
        CameraCell now = cell;
        if (!ReadCell(scene, now) || !(now == cell)) {
            cell = now;
            ++moves;
            readAt = obs_get_video_frame_time();
            return false;
        }
        ++looks;
        rows = std::move(taken);
        spot = FindBadge(rows, canvas.Width(), top, cell);
        if (spot.x < 0) {
            // A later frame may show a layout pass that was under way.
            readAt = obs_get_video_frame_time();
        }
        return spot.x >= 0;
    };
    bool spent = false;
    const bool shown = HostRoomEntry::WaitFor(
                           [&] {
                               if (look()) {
                                   return true;
                               }
                               spent = canvas.Frames() >= budget;
                               return spent;
                           },
                           kSlowestMs) &&
                       !spent;
    // The badge's first pixel, or where it should have begun.
    const uint32_t at = spot.x >= 0 ? uint32_t(spot.x) : uint32_t(std::max(0.0f, cell.left + 64));
    const uint32_t y = spot.y >= 0 ? uint32_t(spot.y) : (bottom > 15 ? bottom - 15 : 0);
    std::string colour = "none";
    const size_t offset = (size_t(y - std::min(y, top)) * canvas.Width() + at) * 4;
    if (y >= top && offset + 4 <= rows.size()) {
        const uint8_t *p = &rows[offset];
        colour = "b" + std::to_string(p[0]) + " g" + std::to_string(p[1]) + " r" + std::to_string(p[2]);
    }
    HostStep::Print("Overlay", "badge pixel (" + std::to_string(at) + ", " + std::to_string(y) + ") " + colour +
                                   ", cell x " + std::to_string(int(cell.left)) + " w " +
                                   std::to_string(int(cell.width)) + ", " +
                                   (shown ? "name badge shown"
                                          : "no badge (" + std::to_string(looks) + " frames looked at, " +
                                                std::to_string(moves) + " cell moves)"));
    return shown;
}
