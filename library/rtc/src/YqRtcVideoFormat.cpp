#include "YqRtcVideoFormat.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using u8 = unsigned char;

// dst[2i] = a[i], dst[2i+1] = b[i].
void Interleave(const u8 *a, const u8 *b, u8 *dst, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * i), _mm_unpacklo_epi8(va, vb));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * i + 16), _mm_unpackhi_epi8(va, vb));
    }
#endif
    for (; i < n; ++i) {
        dst[2 * i] = a[i];
        dst[2 * i + 1] = b[i];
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

// One swscale context per conversion and thread, rebuilt only when the size changes.
class SwsCache {
public:
    ~SwsCache() { sws_freeContext(m_context); }
    SwsContext *Get(int w, int h, AVPixelFormat from, AVPixelFormat to) {
        m_context = sws_getCachedContext(m_context, w, h, from, w, h, to, SWS_BICUBIC, nullptr, nullptr, nullptr);
        return m_context;
    }

private:
    SwsContext *m_context = nullptr;
};

// swscale's vector code reads and writes whole blocks of pixels: on rows
// whose width is not a multiple of its block it touches bytes past the end of
// a tightly packed picture. Such pictures go through padded scratch copies.
constexpr int kDirectWidthMultiple = 64;
constexpr int kRowAlignment = 64;
constexpr size_t kScratchSlack = 512;

class PaddedPicture {
public:
    bool Layout(AVPixelFormat format, int w, int h) {
        const int padded = (w + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
        if (av_image_fill_linesizes(m_lines, format, padded) < 0) {
            return false;
        }
        uint8_t *none[4] = {};
        const int size = av_image_fill_pointers(none, format, h, nullptr, m_lines);
        if (size < 0) {
            return false;
        }
        m_buffer.assign(static_cast<size_t>(size) + kScratchSlack, 0);
        return av_image_fill_pointers(m_data, format, h, m_buffer.data(), m_lines) >= 0;
    }
    uint8_t **Data() { return m_data; }
    int *Lines() { return m_lines; }

private:
    std::vector<uint8_t> m_buffer;
    uint8_t *m_data[4] = {};
    int m_lines[4] = {};
};

void Scale(SwsCache &cache, const u8 *src, int w, int h, AVPixelFormat from, u8 *dst, AVPixelFormat to) {
    SwsContext *context = cache.Get(w, h, from, to);
    if (context == nullptr) {
        return;
    }
    uint8_t *srcData[4] = {};
    int srcLines[4] = {};
    uint8_t *dstData[4] = {};
    int dstLines[4] = {};
    if (av_image_fill_arrays(srcData, srcLines, src, from, w, h, 1) < 0 ||
        av_image_fill_arrays(dstData, dstLines, dst, to, w, h, 1) < 0) {
        return;
    }
    if (w % kDirectWidthMultiple == 0) {
        sws_scale(context, srcData, srcLines, 0, h, dstData, dstLines);
        return;
    }
    thread_local PaddedPicture paddedSrc;
    thread_local PaddedPicture paddedDst;
    if (!paddedSrc.Layout(from, w, h) || !paddedDst.Layout(to, w, h)) {
        return;
    }
    av_image_copy(paddedSrc.Data(), paddedSrc.Lines(), const_cast<const uint8_t **>(srcData), srcLines, from, w, h);
    sws_scale(context, paddedSrc.Data(), paddedSrc.Lines(), 0, h, paddedDst.Data(), paddedDst.Lines());
    av_image_copy(dstData, dstLines, const_cast<const uint8_t **>(paddedDst.Data()), paddedDst.Lines(), to, w, h);
}

bool UsableSwsSize(int width, int height) {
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
    if (src == nullptr || dst == nullptr || !UsableSwsSize(width, height)) {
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
    thread_local SwsCache cache;
    Scale(cache, src, width, height, AV_PIX_FMT_YUYV422, dst, AV_PIX_FMT_RGBA);
}

void YqRtcVideoFormat::ConvertRGBAtoI420(unsigned char *src, int width, int height, unsigned char *dst) {
    thread_local SwsCache cache;
    Scale(cache, src, width, height, AV_PIX_FMT_RGBA, dst, AV_PIX_FMT_YUV420P);
}

void YqRtcVideoFormat::ConvertI420toRGBA(unsigned char *src, int width, int height, unsigned char *dst) {
    thread_local SwsCache cache;
    Scale(cache, src, width, height, AV_PIX_FMT_YUV420P, dst, AV_PIX_FMT_RGBA);
}
