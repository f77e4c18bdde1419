#pragma once

// The shared scene in the real engine for the scene-manager tests: the
// engine context started from the programs' folder beside our plug-ins, a
// room entered per test, the preview logic's scene manager, item geometry
// read back from the engine and the composed canvas read back as BGRA.

#include "Cache.h"
#include "ObsTestSupport.h"
#include "SanitizerSlowdown.h"
#include "TRTCTypeDef.h"
#include "TempDir.h"
#include "YqConfig.h"
#include "YqLiveRoomCache.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqPreviewLogic.h"
#include "YqRtcFrameSizes.h"
#include "YqSceneManager.h"

#include <obs.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace scenetest {

inline ObsLogCapture &Log() {
    static ObsLogCapture log;
    return log;
}

// The engine context with its configuration in a private folder; the
// network layer is not started, so nothing leaves the machine.
class SceneEngine : public testing::Environment {
public:
    void SetUp() override {
        Log().Install();
        m_home = std::make_unique<ScopedConfigHome>();
        YqConfig::GetInstance()->Init();
        YqObsLogic::GetInstance()->StartupContext();
        ASSERT_EQ(0, YqObsLogic::GetInstance()->InitContext());
    }

    void TearDown() override {
        YqConfig::GetInstance()->Release();
        YqObsLogic::GetInstance()->ShutdownContext();
        YqObsLogic::Release();
        m_home.reset();
    }

private:
    std::unique_ptr<ScopedConfigHome> m_home;
};

inline void SetRoom(int aliveMode, int roundTable, bool mainTeacher, bool portraitCamera = false) {
    Cache *cache = Cache::GetInstance();
    cache->Set("YqRoomConfigCache.nAliveMode", aliveMode);
    cache->Set("YqRoomConfigCache.nIsRoundTableOn", roundTable);
    cache->Set("YqRoomConfigCache.bIsMainTeacher", mainTeacher);
    cache->Set("YqRoomConfigCache.strUserId", std::string("teacher-1"));
    cache->Set("YqDeviceInfoCache.bPortraitMode", portraitCamera);
    YqCurrentBackground background;
    background.strValue = "3355443";
    background.nType = 2;
    YqLiveRoomCache::GetInstance()->SetBackgroundInfoCache(background);
}

inline YqObsHelperImpl *Helper() {
    return YqObsLogic::GetInstance()->GetObsHelper();
}

inline OBSScene SharedScene() {
    return YqObsLogic::GetInstance()->GetSceneByName("shared_scene");
}

// Sources the tests made, kept until the room is left (the engine destroys
// a source when its last reference goes).
inline std::vector<OBSSource> &HeldSources() {
    static std::vector<OBSSource> sources;
    return sources;
}

// An RTC stream source as the connect-mic operations make it, with the
// frame size the RTC router would have stored.
inline void MakeCameraSource(const std::string &name, int width, int height) {
    OBSSource source = Helper()->GetSourceByName(name);
    if (!source) {
        source = Helper()->CreateSource("yqrtc_stream_source", name, OBSData());
        HeldSources().push_back(source);
    }
    ASSERT_TRUE(source) << name;
    YqRtcFrameSizes::Instance().Store(name, {width, height});
}

// What the engine holds for one item of the shared scene.
struct ItemGeometry {
    int x = 0, y = 0, width = 0, height = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ItemGeometry &o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height && left == o.left && top == o.top &&
               right == o.right && bottom == o.bottom;
    }
};

inline std::ostream &operator<<(std::ostream &os, const ItemGeometry &g) {
    return os << "pos(" << g.x << ", " << g.y << ") bounds(" << g.width << ", " << g.height << ") crop(l" << g.left
              << " t" << g.top << " r" << g.right << " b" << g.bottom << ")";
}

inline ItemGeometry ReadItem(const std::string &sourceName) {
    ItemGeometry g;
    obs_sceneitem_t *item = obs_scene_find_source(SharedScene(), sourceName.c_str());
    if (item == nullptr) {
        ADD_FAILURE() << "no item of " << sourceName;
        return g;
    }
    vec2 pos;
    vec2 bounds;
    obs_sceneitem_crop crop;
    obs_sceneitem_get_pos(item, &pos);
    obs_sceneitem_get_bounds(item, &bounds);
    obs_sceneitem_get_crop(item, &crop);
    g.x = int(pos.x);
    g.y = int(pos.y);
    g.width = int(bounds.x);
    g.height = int(bounds.y);
    g.left = crop.left;
    g.top = crop.top;
    g.right = crop.right;
    g.bottom = crop.bottom;
    return g;
}

// Source names of the shared scene's items, bottom first.
inline std::vector<std::string> ItemOrder() {
    std::vector<std::string> names;
    obs_scene_enum_items(
        SharedScene(),
        [](obs_scene_t *, obs_sceneitem_t *item, void *param) {
            static_cast<std::vector<std::string> *>(param)->push_back(
                obs_source_get_name(obs_sceneitem_get_source(item)));
            return true;
        },
        &names);
    return names;
}

// A recording preview view.
class RecordingView : public IYqPreview {
public:
    void Show() override {}
    void UpdateCourseBoardRenderRect() override { ++renderRectCalls; }
    void UpdateDisplayOperateEnable(YqCommonDef::_DISPLAY_ENABLE_TYPE type, bool enable) override {
        displayCalls.emplace_back(int(type), enable);
    }
    QSize GetCourseSize() override { return courseSize; }

    QSize courseSize{0, 0};
    int renderRectCalls = 0;
    std::vector<std::pair<int, bool>> displayCalls;
};

// One BGRA pixel of the composed canvas.
struct Bgra {
    uint8_t b = 0, g = 0, r = 0, a = 0;
};

inline std::ostream &operator<<(std::ostream &os, const Bgra &p) {
    return os << "(b" << int(p.b) << " g" << int(p.g) << " r" << int(p.r) << ")";
}

// The canvas read back as BGRA at its full size on the engine's video thread.
class CanvasReader {
public:
    CanvasReader(uint32_t width, uint32_t height) : m_width(width), m_height(height) {
        obs_add_main_render_callback(&CanvasReader::OnDraw, this);
        const video_scale_info conversion = Conversion(width, height);
        obs_add_raw_video_callback(&conversion, &CanvasReader::OnFrame, this);
    }
    ~CanvasReader() {
        obs_remove_raw_video_callback(&CanvasReader::OnFrame, this);
        obs_remove_main_render_callback(&CanvasReader::OnDraw, this);
    }
    CanvasReader(const CanvasReader &) = delete;
    CanvasReader &operator=(const CanvasReader &) = delete;

    Bgra Pixel(uint32_t x, uint32_t y) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        Bgra p;
        if (m_frame.size() == size_t(m_width) * m_height * 4) {
            std::memcpy(&p, &m_frame[(size_t(y) * m_width + x) * 4], sizeof(p));
        }
        return p;
    }

    // Waits (bounded, generously for a loaded machine, longer again in a
    // sanitizer build, where every fed frame and draw is slower) until the
    // test holds.
    static bool WaitFor(const std::function<bool()> &done, int timeoutMs = yqtest::ScaledMs(20000)) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Waits until the test holds, for as many pictures as the engine draws in
    // 20 s at its set rate, counting the pictures it draws from now on. The
    // engine hands the reader a frame for every tick of its clock, repeating
    // its last picture for each tick it fell behind: a loaded machine or a
    // sanitizer build draws a few pictures a second, each handed over ten
    // times, and after a stall hundreds of times, so a count of frames ran
    // out on repeats of a picture from before the change. The wall bound only
    // stops a wait on an engine that draws nothing.
    bool WaitForFrames(const std::function<bool()> &done) const {
        const uint64_t first = Drawn();
        const uint64_t budget = FramesIn(20);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(yqtest::ScaledMs(60000));
        while (!done()) {
            if (Drawn() - first >= budget || std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Frames read back and pictures drawn so far, and the time they took
    // (for failure messages).
    std::string Rate() const {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::to_string(m_frames) + " frames, " + std::to_string(m_drawn) + " pictures drawn, in " +
               std::to_string(int(seconds)) + " s";
    }

    // How many frames the engine draws in the given seconds at its set rate.
    static uint64_t FramesIn(int seconds) {
        obs_video_info video = {};
        if (!obs_get_video_info(&video) || video.fps_den == 0) {
            return uint64_t(seconds) * 30;
        }
        return uint64_t(seconds) * video.fps_num / video.fps_den;
    }

private:
    // The canvas as the engine has it when that is BGRA of the reader's size
    // already, so that the engine converts no copy for the reader on each
    // tick; otherwise converted to BGRA.
    static video_scale_info Conversion(uint32_t width, uint32_t height) {
        video_scale_info conversion = {};
        conversion.format = VIDEO_FORMAT_BGRA;
        conversion.width = width;
        conversion.height = height;
        conversion.range = VIDEO_RANGE_FULL;
        conversion.colorspace = VIDEO_CS_SRGB;
        const video_output_info *output = video_output_get_info(obs_get_video());
        if (output != nullptr && output->format == VIDEO_FORMAT_BGRA && output->width == width &&
            output->height == height) {
            conversion.range = output->range;
            conversion.colorspace = output->colorspace;
        }
        return conversion;
    }

    uint64_t Drawn() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_drawn;
    }

    // On the graphics thread, once for every picture the engine draws.
    static void OnDraw(void *param, uint32_t, uint32_t) {
        auto *self = static_cast<CanvasReader *>(param);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        ++self->m_drawn;
    }

    // A frame is copied only when a picture was drawn since the last copy:
    // the repeats of a picture for the ticks the engine fell behind cost
    // nothing, so the reader keeps up with the engine however far behind
    // its clock the engine fell, and reads the pictures it draws now.
    static void OnFrame(void *param, video_data *frame) {
        auto *self = static_cast<CanvasReader *>(param);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        ++self->m_frames;
        if (self->m_copied && self->m_copiedAt == self->m_drawn) {
            return;
        }
        self->m_copied = true;
        self->m_copiedAt = self->m_drawn;
        self->m_frame.resize(size_t(self->m_width) * self->m_height * 4);
        for (uint32_t y = 0; y < self->m_height; ++y) {
            std::memcpy(&self->m_frame[size_t(y) * self->m_width * 4], frame->data[0] + size_t(y) * frame->linesize[0],
                        size_t(self->m_width) * 4);
        }
    }

    const uint32_t m_width;
    const uint32_t m_height;
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_frame;
    uint64_t m_frames = 0;   // handed over, repeats included
    uint64_t m_drawn = 0;    // pictures drawn since the reader began
    bool m_copied = false;   // m_frame holds a frame
    uint64_t m_copiedAt = 0; // pictures drawn when it was copied
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// Feeds one frame of a single colour into an RTC stream source, as the RTC
// router does for a rendered remote frame.
inline void FeedColour(const std::string &sourceName, uint32_t width, uint32_t height, Bgra colour) {
    // The picture is kept for the next call of the same size and colour:
    // tests feed frames in a loop while they read the canvas, and filling
    // 1280 x 720 pixels each time took most of a second in a sanitizer build.
    thread_local std::vector<uint8_t> pixels;
    thread_local std::tuple<uint32_t, uint32_t, uint32_t> filled;
    const auto wanted =
        std::make_tuple(width, height, uint32_t(colour.b) | uint32_t(colour.g) << 8 | uint32_t(colour.r) << 16);
    if (pixels.size() != size_t(width) * height * 4 || filled != wanted) {
        pixels.resize(size_t(width) * height * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = colour.b;
            pixels[i + 1] = colour.g;
            pixels[i + 2] = colour.r;
            pixels[i + 3] = 255;
        }
        filled = wanted;
    }
    TRTCVideoFrame frame;
    frame.videoFormat = TRTCVideoPixelFormat_BGRA32;
    frame.bufferType = TRTCVideoBufferType_Buffer;
    frame.data = reinterpret_cast<char *>(pixels.data());
    frame.length = uint32_t(pixels.size());
    frame.width = width;
    frame.height = height;
    frame.timestamp = os_gettime_ns();
    OBSSourceAutoRelease source = obs_get_source_by_name(sourceName.c_str());
    ASSERT_TRUE(source) << sourceName;
    calldata_t cd = {};
    calldata_set_ptr(&cd, "pSource", source.Get());
    calldata_set_ptr(&cd, "pVideoData", &frame);
    signal_handler_signal(obs_source_get_signal_handler(source), "UpdateVideoData", &cd);
    calldata_free(&cd);
}

} // namespace scenetest
