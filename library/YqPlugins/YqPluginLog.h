#pragma once

#include <util/base.h>

// Lines of our engine plug-ins read like those of the core library: the
// source file's base name, the line and the named function, then the text.
constexpr const char *YqPluginBaseName(const char *path) {
    const char *base = path;
    for (const char *p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            base = p + 1;
        }
    }
    return base;
}

#define YQ_PLUGIN_LOG(level, func, format, ...)                                                                        \
    blog(level, "[%s:%d][%s] ---> " format, YqPluginBaseName(__FILE__), __LINE__, func, ##__VA_ARGS__)

// Pictures pushed into our sources are refused above this many pixels per
// side: no real camera, page or drawing comes near it, and a larger size is
// a corrupted record rather than a picture.
constexpr long long kYqMaxPictureSide = 16384;
