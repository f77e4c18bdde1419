#pragma once

// The engine the frame benchmarks run: started once with a 1920 x 1080
// canvas and one of our plug-ins loaded from the programs' folder, logging
// only warnings and errors.

#include "YqObsHelperImpl.h"
#include "YqObsPlatform.h"

#include <obs.hpp>
#include <util/base.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace engine_bench {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

inline void QuietLog(int level, const char *format, va_list args, void *) {
    if (level <= LOG_WARNING) {
        std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
    }
}

inline bool LoadModule(const char *name) {
    obs_module_t *module = nullptr;
    const std::string folder = YqObsPlatform::ProgramPluginFolder();
    return obs_open_module(&module, (folder + "/" + name + ".so").c_str(),
                           (YqObsPlatform::ProgramDataFolder() + "/obs-plugins/" + name).c_str()) == MODULE_SUCCESS &&
           obs_init_module(module);
}

// configName: the engine's folder under the temporary folder; plugin: the
// plug-in's file name without ".so". False when any step fails.
inline bool StartEngine(YqObsHelperImpl &helper, const std::string &configName, const char *plugin) {
    base_set_log_handler(QuietLog, nullptr);
    const std::string config = (std::filesystem::temp_directory_path() / configName).string();
    if (!helper.StartUp("en-US", config)) {
        return false;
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
    return helper.ResetAudio(audio) && helper.ResetVideo(video) == 0 && LoadModule(plugin);
}

} // namespace engine_bench
