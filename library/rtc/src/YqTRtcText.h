/*
 * Converts a C string that may be null into a std::string; null gives an empty string.
 */
#pragma once

#include <string>

namespace yqrtc {

inline std::string Text(const char *text) {
    return text ? std::string(text) : std::string();
}

} // namespace yqrtc
