#include "YqRtcVideoFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using u8 = unsigned char;

// dst[2i] = a[i], dst[2i+1] = b[i]. libyuv picks the widest vector unit the
// processor has; the planes are handed over as one row each, so that any
// picture size (odd ones included) gives the same bytes.
void Interleave(const u8 *a, const u8 *b, u8 *dst, size_t n) {
    constexpr size_t kMaxRow = 1u << 30;
    for (size_t done = 0; done < n;) {
        const int row = static_cast<int>(std::min(n - done, kMaxRow));
        libyuv::MergeUVPlane(a + done, row, b + done, row, dst + 2 * done, 2 * row, row, 1);
        done += static_cast<size_t>(row);
    }
}

#if defined(__SSE2__)
// Even and odd bytes of 32 source bytes.
inline void SplitEvenOdd(const u8 *src, __m128i &even, __m128i &odd) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
    const __m128i mask = _mm_set1_epi16(0x00FF);
    even = _mm_packus_epi16(_mm_and_si128(lo, mask), _mm_and_si128(hi, mask));
    odd = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}
#endif

// a[i] = src[2i], b[i] = src[2i+1].
void Deinterleave(const u8 *src, u8 *a, u8 *b, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        __m128i even;
        __m128i odd;
        SplitEvenOdd(src + 2 * i, even, odd);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(a + i), even);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(b + i), odd);
    }
#endif
    for (; i < n; ++i) {
        a[i] = src[2 * i];
        b[i] = src[2 * i + 1];
    }
}

// Exchanges the two bytes of each of n pairs.
void SwapPairs(const u8 *src, u8 *dst, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 2 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * i),
                         _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
    }
#endif
    for (; i < n; ++i) {
        const u8 first = src[2 * i];
        dst[2 * i] = src[2 * i + 1];
        dst[2 * i + 1] = first;
    }
}

// Luma of one YUY2 row: the even bytes.
void Yuy2Luma(const u8 *row, u8 *y, size_t pixels) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi16(0x00FF);
    for (; i + 16 <= pixels; i += 16) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + 2 * i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(y + i),
                         _mm_packus_epi16(_mm_and_si128(lo, mask), _mm_and_si128(hi, mask)));
    }
#endif
    for (; i < pixels; ++i) {
        y[i] = row[2 * i];
    }
}

// Luma and chroma of one YUY2 row: pairs = pixels / 2 chroma samples each.
void Yuy2LumaChroma(const u8 *row, u8 *y, u8 *u, u8 *v, size_t pairs) {
    size_t j = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi16(0x00FF);
    for (; j + 16 <= pairs; j += 16) {
        // 32 pixels: 64 bytes.
        __m128i y0;
        __m128i c0;
        __m128i y1;
        __m128i c1;
        SplitEvenOdd(row + 4 * j, y0, c0);
        SplitEvenOdd(row + 4 * j + 32, y1, c1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(y + 2 * j), y0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(y + 2 * j + 16), y1);
        // c0, c1 hold U, V, U, V ...
        _mm_storeu_si128(reinterpret_cast<__m128i *>(u + j),
                         _mm_packus_epi16(_mm_and_si128(c0, mask), _mm_and_si128(c1, mask)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(v + j),
                         _mm_packus_epi16(_mm_srli_epi16(c0, 8), _mm_srli_epi16(c1, 8)));
    }
#endif
    for (; j < pairs; ++j) {
        const u8 *px = row + 4 * j;
        y[2 * j] = px[0];
        u[j] = px[1];
        y[2 * j + 1] = px[2];
        v[j] = px[3];
    }
}

// YUY2 to I420: chroma from the first row of each pair, the second row's
// chroma is dropped. An odd last column or row keeps its luma.
void Yuy2ToI420(const u8 *src, size_t w, size_t h, u8 *dst) {
    const size_t cw = w / 2;
    u8 *yPlane = dst;
    u8 *uPlane = dst + w * h;
    u8 *vPlane = uPlane + (w * h) / 4;
    const size_t stride = 2 * w;
    for (size_t row = 0; row + 1 < h; row += 2) {
        const u8 *first = src + row * stride;
        Yuy2LumaChroma(first, yPlane + row * w, uPlane + (row / 2) * cw, vPlane + (row / 2) * cw, cw);
        Yuy2Luma(first + stride, yPlane + (row + 1) * w, 2 * cw);
        if (w % 2 != 0) {
            yPlane[row * w + w - 1] = first[2 * (w - 1)];
            yPlane[(row + 1) * w + w - 1] = first[stride + 2 * (w - 1)];
        }
    }
    if (h % 2 != 0) {
        Yuy2Luma(src + (h - 1) * stride, yPlane + (h - 1) * w, w);
    }
}

// libyuv names packed formats by their 32-bit word read little-endian: its
// "ABGR" is the byte order R, G, B, A that this class calls RGBA. Its
// conversions use BT.601 limited range, as video from cameras and the RTC
// engine does.

// Rows converted at a time by the two-step YUY2 conversion, so that the
// second step finds its rows still in cache.
constexpr int kStripRows = 16;

bool UsableChromaSize(int width, int height) {
    return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0;
}

} // namespace

YqRtcVideoFormat::YqRtcVideoFormat() = default;

YqRtcVideoFormat::~YqRtcVideoFormat() = default;

void YqRtcVideoFormat::ConvertYUV(char *src, int width, int height, char *dst, covert_format fmt) {
    if (src == nullptr || dst == nullptr || width <= 0 || height <= 0 || fmt < I420_COPY || fmt > YUY2_TO_I420) {
        return;
    }
    const u8 *in = reinterpret_cast<const u8 *>(src);
    u8 *out = reinterpret_cast<u8 *>(dst);
    const size_t lumaSize = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t quarter = lumaSize / 4;
    if (fmt == YUY2_TO_I420) {
        Yuy2ToI420(in, static_cast<size_t>(width), static_cast<size_t>(height), out);
        return;
    }
    std::memcpy(out, in, lumaSize);
    const u8 *inC = in + lumaSize;
    u8 *outC = out + lumaSize;
    switch (fmt) {
    case I420_COPY:
    case YUV420_COPY:
        std::memcpy(outC, inC, 2 * quarter);
        break;
    case NV12_TO_NV21:
    case NV21_TO_NV12:
        SwapPairs(inC, outC, quarter);
        break;
    case I420_TO_NV12:
    case YV12_TO_NV21:
        Interleave(inC, inC + quarter, outC, quarter);
        break;
    case I420_TO_NV21:
    case YV12_TO_NV12:
        Interleave(inC + quarter, inC, outC, quarter);
        break;
    case NV12_TO_I420:
    case NV21_TO_YV12:
        Deinterleave(inC, outC, outC + quarter, quarter);
        break;
    case NV21_TO_I420:
    case NV12_TO_YV12:
        Deinterleave(inC, outC + quarter, outC, quarter);
        break;
    default:
        break;
    }
}

void YqRtcVideoFormat::ConvertFormat(unsigned char *src, int width, int height, unsigned char *dst, covert_format fmt) {
    if (src == nullptr || dst == nullptr || !UsableChromaSize(width, height)) {
        return;
    }
    switch (fmt) {
    case YUY2_TO_RGBA:
        ConvertYUY2ToRGBA(src, width, height, dst);
        break;
    case RGBA_TO_I420:
        ConvertRGBAtoI420(src, width, height, dst);
        break;
    case I420_TO_RGBA:
        ConvertI420toRGBA(src, width, height, dst);
        break;
    default:
        break;
    }
}

void YqRtcVideoFormat::ConvertYUY2ToRGBA(unsigned char *src, int width, int height, unsigned char *dst) {
    // libyuv has no direct YUY2 to byte-order RGBA: convert to BGRA, then
    // exchange red and blue in place, a strip at a time.
    const int srcStride = 2 * width;
    const int dstStride = 4 * width;
    for (int row = 0; row < height; row += kStripRows) {
        const int rows = std::min(kStripRows, height - row);
        const u8 *in = src + static_cast<size_t>(row) * srcStride;
        u8 *out = dst + static_cast<size_t>(row) * dstStride;
        libyuv::YUY2ToARGB(in, srcStride, out, dstStride, width, rows);
        libyuv::ARGBToABGR(out, dstStride, out, dstStride, width, rows);
    }
}

void YqRtcVideoFormat::ConvertRGBAtoI420(unsigned char *src, int width, int height, unsigned char *dst) {
    const size_t lumaSize = static_cast<size_t>(width) * static_cast<size_t>(height);
    u8 *u = dst + lumaSize;
    u8 *v = u + lumaSize / 4;
    libyuv::ABGRToI420(src, 4 * width, dst, width, u, width / 2, v, width / 2, width, height);
}

void YqRtcVideoFormat::ConvertI420toRGBA(unsigned char *src, int width, int height, unsigned char *dst) {
    const size_t lumaSize = static_cast<size_t>(width) * static_cast<size_t>(height);
    const u8 *u = src + lumaSize;
    const u8 *v = u + lumaSize / 4;
    libyuv::I420ToABGR(src, width, u, width / 2, v, width / 2, dst, 4 * width, width, height);
}
