/*
 * Shared by the engine's source files: call logging, a null-safe string conversion and the pixel
 * size of an encoder resolution.
 */
#pragma once

// Small helpers the engine's files share.
#include "CallFormat.h"
#include "EngineWorld.h"
#include "TRTCCloudImpl.h"

#include <string>
#include <utility>

namespace rtcstandin {

// Writes one engine call to the call log tests read.
template <class... Args> void Record(const char *name, const Args &...args) {
    EngineWorld::Get().Record(callformat::Call(name, args...));
}

inline std::string OrEmpty(const char *text) {
    return text ? std::string(text) : std::string();
}

// Resolutions other than the three listed fall back to 640x360; portrait mode swaps the sides, so
// 1280_720 in portrait yields 720x1280.
inline std::pair<int, int> ResolutionSize(const TRTCVideoEncParam &param) {
    std::pair<int, int> size{640, 360};
    switch (param.videoResolution) {
    case TRTCVideoResolution_960_540:
        size = {960, 540};
        break;
    case TRTCVideoResolution_1280_720:
        size = {1280, 720};
        break;
    case TRTCVideoResolution_1920_1080:
        size = {1920, 1080};
        break;
    default:
        break;
    }
    if (param.resMode == TRTCVideoResolutionModePortrait) {
        std::swap(size.first, size.second);
    }
    return size;
}

} // namespace rtcstandin
