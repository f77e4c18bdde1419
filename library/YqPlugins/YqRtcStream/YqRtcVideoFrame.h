#pragma once

#include <cstdint>

// The RTC engine's video frame record as the stream source reads it through
// the pointer that "pVideoData" carries: the engine's own fields in the
// engine's order (pixel format, buffer type, texture, data, length, width,
// height, timestamp, rotation). Only data, length, width, height and
// timestamp are read; the pixels are BGRA rows of width x 4 bytes.
struct YqRtcVideoFrame {
    int videoFormat = 0;
    int bufferType = 0;
    void *texture = nullptr;
    char *data = nullptr;
    uint32_t length = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t timestamp = 0;
    int rotation = 0;
};
