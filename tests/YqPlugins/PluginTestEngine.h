#pragma once

// The engine as the plug-in tests use it: started once per test program
// under the virtual X server with a 1280 x 720 BGRA canvas, our plug-ins
// loaded by path from the programs' folder, and the canvas read back through
// a raw video callback.

#include "ObsTestSupport.h"
#include "SanitizerSlowdown.h"
#include "TempDir.h"
#include "YqObsHelperImpl.h"

#include <obs.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace yqtest {

constexpr uint32_t kCanvasWidth = 1280;
constexpr uint32_t kCanvasHeight = 720;

// The engine's frame rate. The engine hands the canvas reader every tick,
// repeating its last frame for each tick the reader fell behind, so a reader
// slower than the rate falls further behind for good. Under ThreadSanitizer
// every copy of a canvas frame is checked byte range by byte range, which
// makes the reader slower than 60 frames a second.
constexpr uint32_t kCanvasFps = kSanitizerSlowdown >= 8 ? 10 : 60;

// One BGRA pixel as the canvas holds it.
struct Bgra {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t a = 0;
    bool operator==(const Bgra &o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};

inline std::ostream &operator<<(std::ostream &os, const Bgra &p) {
    return os << "(b" << int(p.b) << " g" << int(p.g) << " r" << int(p.r) << " a" << int(p.a) << ")";
}

// A width x height BGRA picture filled with one colour, and with another
// colour on its right half when asked (so mirroring shows).
inline std::vector<uint8_t> Picture(uint32_t width, uint32_t height, Bgra left, Bgra right) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const Bgra &p = x < width / 2 ? left : right;
            uint8_t *px = &pixels[(size_t(y) * width + x) * 4];
            px[0] = p.b;
            px[1] = p.g;
            px[2] = p.r;
            px[3] = p.a;
        }
    }
    return pixels;
}

// The last composed canvas frame, copied on the engine's video thread.
class CanvasReader {
public:
    // Asks for the canvas as it is, so that the engine hands over its own
    // frame instead of converting it into a copy first.
    void Start() {
        const video_scale_info asIs = {VIDEO_FORMAT_BGRA, kCanvasWidth, kCanvasHeight, VIDEO_RANGE_FULL,
                                       VIDEO_CS_SRGB};
        obs_add_raw_video_callback(&asIs, &CanvasReader::OnFrame, this);
    }
    void Stop() { obs_remove_raw_video_callback(&CanvasReader::OnFrame, this); }

    Bgra Pixel(uint32_t x, uint32_t y) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        Bgra p;
        if (m_frame.size() >= size_t(kCanvasWidth) * kCanvasHeight * 4) {
            std::memcpy(&p, &m_frame[(size_t(y) * kCanvasWidth + x) * 4], sizeof(p));
        }
        return p;
    }

    // Waits (bounded) until the canvas shows the pixel at (x, y).
    bool WaitForPixel(uint32_t x, uint32_t y, const Bgra &expected) const {
        return WaitFor([&] { return Pixel(x, y) == expected; });
    }

    static bool WaitFor(const std::function<bool()> &done, int timeoutMs = ScaledMs(20000)) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    static void OnFrame(void *param, video_data *frame) {
        auto *self = static_cast<CanvasReader *>(param);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_frame.resize(size_t(kCanvasWidth) * kCanvasHeight * 4);
        for (uint32_t y = 0; y < kCanvasHeight; ++y) {
            std::memcpy(&self->m_frame[size_t(y) * kCanvasWidth * 4], frame->data[0] + size_t(y) * frame->linesize[0],
                        size_t(kCanvasWidth) * 4);
        }
    }

    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_frame;
};

// Where our plug-ins are built: the programs' folder, which a test program
// built elsewhere is told at build time.
inline std::string PluginFolder() {
#ifdef YQ_TEST_PLUGIN_DIR
    return YQ_TEST_PLUGIN_DIR;
#else
    return TestProgramFolder();
#endif
}

// Starts the engine, loads one of our plug-ins by path and reads the canvas.
class PluginEngine : public testing::Environment {
public:
    explicit PluginEngine(std::vector<std::string> modules) : m_modules(std::move(modules)) {}

    void SetUp() override {
        m_log.Install();
        m_started = m_helper.StartUp("en-US", m_config.str());
        ASSERT_TRUE(m_started);
        obs_audio_info audio = {48000, SPEAKERS_STEREO};
        ASSERT_TRUE(m_helper.ResetAudio(audio));
        obs_video_info video = {};
        video.graphics_module = "libobs-opengl.dll";
        video.fps_num = kCanvasFps;
        video.fps_den = 1;
        video.base_width = video.output_width = kCanvasWidth;
        video.base_height = video.output_height = kCanvasHeight;
        video.output_format = VIDEO_FORMAT_BGRA;
        video.colorspace = VIDEO_CS_SRGB;
        video.range = VIDEO_RANGE_FULL;
        video.scale_type = OBS_SCALE_POINT;
        video.gpu_conversion = true;
        ASSERT_EQ(0, m_helper.ResetVideo(video));
        const std::string folder = PluginFolder();
        for (const auto &name : m_modules) {
            const std::string file = folder + "/" + name + ".so";
            const std::string data = folder + "/../data/obs-plugins/" + name;
            obs_module_t *module = nullptr;
            ASSERT_EQ(MODULE_SUCCESS, obs_open_module(&module, file.c_str(), data.c_str())) << file;
            ASSERT_TRUE(obs_init_module(module)) << file;
        }
        m_reader.Start();
    }

    void TearDown() override {
        if (m_started) {
            m_reader.Stop();
            obs_set_output_source(0, nullptr);
            m_helper.ShutDown();
            // Every source, texture, buffer and effect of the plug-ins is gone.
            EXPECT_EQ(0, bnum_allocs());
        }
    }

    ObsLogCapture &Log() { return m_log; }
    CanvasReader &Canvas() { return m_reader; }

private:
    std::vector<std::string> m_modules;
    ObsLogCapture m_log;
    TempDir m_config;
    YqObsHelperImpl m_helper;
    CanvasReader m_reader;
    bool m_started = false;
};

// The module's version entry, called through its own symbol.
inline uint32_t ModuleVersion(const std::string &name) {
    const std::string file = PluginFolder() + "/" + name + ".so";
    void *lib = os_dlopen(file.c_str());
    if (lib == nullptr) {
        return 0;
    }
    auto ver = reinterpret_cast<uint32_t (*)()>(os_dlsym(lib, "obs_module_ver"));
    const uint32_t value = ver != nullptr ? ver() : 0;
    os_dlclose(lib);
    return value;
}

// Emits a signal on a source with the calldata the caller filled.
inline void Emit(obs_source_t *source, const char *signal, calldata_t *cd) {
    signal_handler_signal(obs_source_get_signal_handler(source), signal, cd);
}

// Puts the source alone on the canvas (output channel 0) for the scope.
class OnCanvas {
public:
    explicit OnCanvas(obs_source_t *source) { obs_set_output_source(0, source); }
    ~OnCanvas() { obs_set_output_source(0, nullptr); }
    OnCanvas(const OnCanvas &) = delete;
    OnCanvas &operator=(const OnCanvas &) = delete;
};

} // namespace yqtest
