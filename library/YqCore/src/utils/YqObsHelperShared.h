#pragma once

// What the files of the engine helper share: their log lines and the canvas
// size items are placed on.

#include <obs.h>

// Lines of the helper name the class with the operation, as its callers read them.
#define HELPER_LOG_AS(level, func, format, ...)                                                                        \
    blog(level, "[%s:%d][%s] ---> " format, YqLogBaseName(__FILE__), __LINE__, func, ##__VA_ARGS__)
#define HELPER_LOG(level, format, ...)                                                                                 \
    blog(level, "[%s:%d][YqObsHelperImpl::%s] ---> " format, YqLogBaseName(__FILE__), __LINE__, __func__, ##__VA_ARGS__)

namespace yqobshelper {

// The canvas size of the current video settings, (0, 0) before there are any.
inline vec2 CanvasSize() {
    obs_video_info ovi = {};
    vec2 size = {};
    if (obs_get_video_info(&ovi)) {
        vec2_set(&size, float(ovi.base_width), float(ovi.base_height));
    }
    return size;
}

} // namespace yqobshelper
