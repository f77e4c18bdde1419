#pragma once

#include <util/base.h>

// Every line of the beauty library: the source file's base name, the line,
// the function, then the library tag.
constexpr const char *YqBeautyBaseName(const char *path) {
    const char *base = path;
    for (const char *p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            base = p + 1;
        }
    }
    return base;
}

#define YQBEAUTY_LOG(level, format, ...)                                                                               \
    blog(level, "[%s:%d][%s] ---> [YqBeauty] " format, YqBeautyBaseName(__FILE__), __LINE__, __func__, ##__VA_ARGS__)
#define YQBEAUTY_INFO(format, ...) YQBEAUTY_LOG(LOG_INFO, format, ##__VA_ARGS__)
#define YQBEAUTY_ERROR(format, ...) YQBEAUTY_LOG(LOG_ERROR, format, ##__VA_ARGS__)
