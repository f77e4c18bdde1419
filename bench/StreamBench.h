#pragma once

// The engine with the RTC stream plug-in and one stream source of 1920 x 1080
// frames on the canvas, shared by the benchmarks that push frames into it.

#include "YqObsHelperImpl.h"
#include "YqObsPlatform.h"
#include "YqRtcFrameSizes.h"

#include <obs.hpp>
#include <util/base.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace stream_bench {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

inline void QuietLog(int level, const char *format, va_list args, void *) {
    if (level <= LOG_WARNING) {
        std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
    }
}

class StreamBench {
public:
    // configName: the engine's folder under the temporary folder. With
    // frameSizeKnown the source's settings already hold the frames' size.
    StreamBench(const std::string &configName, const char *sourceName, bool frameSizeKnown)
        : m_pixels(size_t(kWidth) * kHeight * 4, 0x80) {
        base_set_log_handler(QuietLog, nullptr);
        const std::string config = (std::filesystem::temp_directory_path() / configName).string();
        if (!m_helper.StartUp("en-US", config)) {
            return;
        }
        obs_audio_info audio = {48000, SPEAKERS_STEREO};
        obs_video_info video = {};
        video.graphics_module = "libobs-opengl.dll";
        video.fps_num = 30;
        video.fps_den = 1;
        video.base_width = video.output_width = kWidth;
        video.base_height = video.output_height = kHeight;
        video.output_format = VIDEO_FORMAT_NV12;
        video.gpu_conversion = true;
        video.colorspace = VIDEO_CS_709;
        video.range = VIDEO_RANGE_PARTIAL;
        video.scale_type = OBS_SCALE_BICUBIC;
        if (!m_helper.ResetAudio(audio) || m_helper.ResetVideo(video) != 0) {
            return;
        }
        const std::string folder = YqObsPlatform::ProgramPluginFolder();
        obs_module_t *module = nullptr;
        if (obs_open_module(&module, (folder + "/YqRtcStream.so").c_str(),
                            (YqObsPlatform::ProgramDataFolder() + "/obs-plugins/YqRtcStream").c_str()) !=
                MODULE_SUCCESS ||
            !obs_init_module(module)) {
            return;
        }
        m_source = obs_source_create("yqrtc_stream_source", sourceName, nullptr, nullptr);
        if (m_source != nullptr && frameSizeKnown) {
            YqRtcFrameSizes::Instance().Store(sourceName, {kWidth, kHeight});
        }
        obs_set_output_source(0, m_source);
        m_ready = m_source != nullptr;
    }

    ~StreamBench() {
        for (size_t i = 0; i < m_extra.size(); ++i) {
            obs_set_output_source(uint32_t(i + 1), nullptr);
            obs_source_release(m_extra[i]);
        }
        obs_set_output_source(0, nullptr);
        obs_source_release(m_source);
        m_helper.ShutDown();
    }

    StreamBench(const StreamBench &) = delete;
    StreamBench &operator=(const StreamBench &) = delete;

    bool Ready() const { return m_ready; }
    obs_source_t *Source() const { return m_source; }
    std::vector<uint8_t> &Pixels() { return m_pixels; }

    // One more stream source on the canvas, on the next output channel; with
    // its frames' size already known. Null when the engine is not ready.
    obs_source_t *AddSource(const char *name, uint32_t width, uint32_t height) {
        if (!m_ready) {
            return nullptr;
        }
        obs_source_t *source = obs_source_create("yqrtc_stream_source", name, nullptr, nullptr);
        if (source == nullptr) {
            return nullptr;
        }
        YqRtcFrameSizes::Instance().Store(name, {width, height});
        m_extra.push_back(source);
        obs_set_output_source(uint32_t(m_extra.size()), source);
        return source;
    }

private:
    YqObsHelperImpl m_helper;
    std::vector<uint8_t> m_pixels;
    obs_source_t *m_source = nullptr;
    std::vector<obs_source_t *> m_extra;
    bool m_ready = false;
};

} // namespace stream_bench
