#pragma once

#include <cstdint>

#include "TRTCTypeDef.h"

// Pictures the engine "captures": a moving gradient that differs per stream
// (seed) and per frame, so that receivers can tell frames apart.
class TestPattern {
public:
    static uint32_t FrameSize(TRTCVideoPixelFormat format, int width, int height);
    static uint32_t Fill(TRTCVideoPixelFormat format, int width, int height, uint64_t frameIndex, uint32_t seed,
                         uint8_t *dst);
    // Re-lays an RGBA picture (what the pre-process hook returns) into format.
    static uint32_t FromRgba(const uint8_t *rgba, int width, int height, TRTCVideoPixelFormat format, uint8_t *dst);
};
