#pragma once

// Pixel-format converters for camera and RTC frames. Buffers are tightly
// packed: luma w*h bytes, each 4:2:0 chroma plane (w*h)/4 bytes, the
// interleaved chroma plane of NV12/NV21 twice that, RGBA w*h*4, YUY2 w*h*2.
// The caller provides both buffers at those sizes.

#include "YqRtcExport.h"

class YQRTC_API YqRtcVideoFormat {
public:
    enum covert_format {
        I420_COPY = 0,
        YUV420_COPY = 1,
        NV12_TO_NV21 = 2,
        NV21_TO_NV12 = 3,
        I420_TO_NV12 = 4,
        NV12_TO_I420 = 5,
        I420_TO_NV21 = 6,
        NV21_TO_I420 = 7,
        YV12_TO_NV12 = 8,
        NV12_TO_YV12 = 9,
        YV12_TO_NV21 = 10,
        NV21_TO_YV12 = 11,
        YUY2_TO_I420 = 12,
        YUY2_TO_RGBA = 13,
        RGBA_TO_I420 = 14,
        I420_TO_RGBA = 15,
    };

    virtual ~YqRtcVideoFormat();

    // Re-layouts 0 to 12; other values, a null buffer or a size below 1 do nothing.
    static void ConvertYUV(char *src, int width, int height, char *dst, covert_format fmt);
    // Conversions 13 to 15; other values, a null buffer, a size below 1 or an
    // odd width or height (no whole 4:2:0 chroma sample) do nothing.
    static void ConvertFormat(unsigned char *src, int width, int height, unsigned char *dst, covert_format fmt);

protected:
    YqRtcVideoFormat();

    static void ConvertYUY2ToRGBA(unsigned char *src, int width, int height, unsigned char *dst);
    static void ConvertRGBAtoI420(unsigned char *src, int width, int height, unsigned char *dst);
    static void ConvertI420toRGBA(unsigned char *src, int width, int height, unsigned char *dst);
};
