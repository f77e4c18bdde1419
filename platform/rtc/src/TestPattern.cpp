/*
 * Builds synthetic video frames. Fill computes an RGBA gradient from pixel position, frame index
 * and seed, then FromRgba re-lays that picture into the requested format: a copy for RGBA32, a
 * red/blue swap for BGRA32, or planar I420. FrameSize gives each format's byte count and returns 0
 * for non-positive sizes or other formats, which makes Fill and FromRgba write nothing. The two
 * free functions at the end expose FrameSize and Fill under engine-level names.
 */
#include "TestPattern.h"

#include <cstring>
#include <vector>

#include "RtcEngineControl.h"

namespace {

// Channels wrap modulo 256 through the cast; red moves 8 per frame and green 2, so consecutive
// frames differ. Example x=1, y=0, n=1, seed=0: red 12, green 2, blue 1.
void RgbaPixel(int x, int y, uint64_t n, uint32_t seed, uint8_t *px) {
    px[0] = static_cast<uint8_t>(x * 4 + n * 8 + seed * 16);
    px[1] = static_cast<uint8_t>(y * 4 + n * 2);
    px[2] = static_cast<uint8_t>(x + y + seed * 64);
    px[3] = 255;
}

// BT.601 limited range, integer form.
uint8_t LumaOf(int r, int g, int b) {
    // White gives (220 * 255 + 128) >> 8 = 219, plus 16 is 235; black gives 16.
    return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
uint8_t CbOf(int r, int g, int b) {
    // A gray input sums to 0 and gives 128, as does Cr below.
    return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
uint8_t CrOf(int r, int g, int b) {
    return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

void RgbaToI420(const uint8_t *rgba, int width, int height, uint8_t *dst) {
    // Chroma planes round odd sizes up: width 5 gives 3 chroma columns.
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    uint8_t *yPlane = dst;
    uint8_t *uPlane = dst + width * height;
    uint8_t *vPlane = uPlane + cw * ch;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t *px = rgba + (y * width + x) * 4;
            yPlane[y * width + x] = LumaOf(px[0], px[1], px[2]);
            // Each 2x2 block takes the chroma of its top-left pixel instead of an average; a
            // trailing odd row or column still gets its own chroma cell.
            if (y % 2 == 0 && x % 2 == 0) {
                uPlane[(y / 2) * cw + x / 2] = CbOf(px[0], px[1], px[2]);
                vPlane[(y / 2) * cw + x / 2] = CrOf(px[0], px[1], px[2]);
            }
        }
    }
}

} // namespace

uint32_t TestPattern::FrameSize(TRTCVideoPixelFormat format, int width, int height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    switch (format) {
    case TRTCVideoPixelFormat_I420:
        // Example 5x3: 15 luma bytes plus 2 * 3 * 2 = 12 chroma bytes, 27 in all.
        return static_cast<uint32_t>(width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2));
    case TRTCVideoPixelFormat_BGRA32:
    case TRTCVideoPixelFormat_RGBA32:
        return static_cast<uint32_t>(width * height * 4);
    default:
        return 0;
    }
}

uint32_t TestPattern::Fill(TRTCVideoPixelFormat format, int width, int height, uint64_t frameIndex, uint32_t seed,
                           uint8_t *dst) {
    const uint32_t size = FrameSize(format, width, height);
    if (size == 0 || dst == nullptr) {
        return 0;
    }
    // Every format is drawn in RGBA first and converted afterwards.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            RgbaPixel(x, y, frameIndex, seed, &rgba[(static_cast<size_t>(y) * width + x) * 4]);
        }
    }
    return FromRgba(rgba.data(), width, height, format, dst);
}

uint32_t TestPattern::FromRgba(const uint8_t *rgba, int width, int height, TRTCVideoPixelFormat format, uint8_t *dst) {
    const uint32_t size = FrameSize(format, width, height);
    if (size == 0 || dst == nullptr || rgba == nullptr) {
        return 0;
    }
    switch (format) {
    case TRTCVideoPixelFormat_RGBA32:
        std::memcpy(dst, rgba, size);
        break;
    case TRTCVideoPixelFormat_BGRA32:
        // Red and blue trade places per pixel; green and alpha stay.
        for (uint32_t i = 0; i < size; i += 4) {
            dst[i] = rgba[i + 2];
            dst[i + 1] = rgba[i + 1];
            dst[i + 2] = rgba[i];
            dst[i + 3] = rgba[i + 3];
        }
        break;
    default:
        RgbaToI420(rgba, width, height, dst);
        break;
    }
    return size;
}

uint32_t RtcEngineFrameSize(TRTCVideoPixelFormat format, int width, int height) {
    return TestPattern::FrameSize(format, width, height);
}

uint32_t RtcEngineFillTestPattern(TRTCVideoPixelFormat format, int width, int height, uint64_t frameIndex,
                                  uint32_t seed, uint8_t *dst) {
    return TestPattern::Fill(format, width, height, frameIndex, seed, dst);
}
