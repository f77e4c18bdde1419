#pragma once

#include <util/base.h>

// Every line of the core library begins with the source file's base name,
// the line and the function, so that a log reads like a trace.
constexpr const char *YqLogBaseName(const char *path) {
    const char *base = path;
    for (const char *p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            base = p + 1;
        }
    }
    return base;
}

#define YQ_LOG(level, format, ...)                                                                                     \
    blog(level, "[%s:%d][%s] ---> " format, YqLogBaseName(__FILE__), __LINE__, __func__, ##__VA_ARGS__)

#define YQ_LOG_ERROR(format, ...) YQ_LOG(LOG_ERROR, format, ##__VA_ARGS__)
#define YQ_LOG_WARN(format, ...) YQ_LOG(LOG_WARNING, format, ##__VA_ARGS__)
#define YQ_LOG_INFO(format, ...) YQ_LOG(LOG_INFO, format, ##__VA_ARGS__)
#define YQ_LOG_DEBUG(format, ...) YQ_LOG(LOG_DEBUG, format, ##__VA_ARGS__)
