// The exported pixel-format converters: re-layouts done by hand and the
// colour-space conversions, on small frames with known bytes, odd sizes and
// guard bytes after every destination; the colour-space conversions also
// against swscale (BT.601 limited range, its default) on whole pictures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <cstdint>
#include <numeric>
#include <vector>

#include "YqRtcVideoFormat.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

using F = YqRtcVideoFormat;
using Bytes = std::vector<unsigned char>;

namespace {

// Every destination starts out filled with this byte, so any byte a converter writes, or any byte
// it writes out of bounds, shows up as a change from it.
constexpr unsigned char kGuard = 0xEE;
// Number of guard bytes after each destination; a write past the end that stays within this many
// bytes makes GuardIntact fail.
constexpr size_t kGuardSize = 64;

// A destination of size bytes followed by guard bytes.
struct Target {
    // The buffer holds size bytes for the picture plus kGuardSize guard bytes, all set to kGuard,
    // so bytes the converter never writes are still kGuard in Picture().
    explicit Target(size_t size) : size(size), bytes(size + kGuardSize, kGuard) {}
    char *chars() { return reinterpret_cast<char *>(bytes.data()); }
    unsigned char *data() { return bytes.data(); }
    // Copies only the first size bytes, leaving out the guard tail, so it can be compared directly
    // with an expected picture.
    Bytes Picture() const { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)); }
    bool GuardIntact() const {
        return std::all_of(bytes.begin() + static_cast<long>(size), bytes.end(),
                           [](unsigned char b) { return b == kGuard; });
    }
    // Unlike GuardIntact, this also checks the picture part, which proves that a call wrote
    // nothing at all.
    bool Untouched() const {
        return std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == kGuard; });
    }
    size_t size;
    Bytes bytes;
};

// Joins planes into one buffer in the order given, e.g. Luma(8) then four chroma bytes gives the
// 12-byte 4x2 frame.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Luma bytes count up from 1, so each luma byte is distinct and a shifted or swapped luma plane
// would show; n is at most 15 here, so the values never wrap.
Bytes Luma(size_t n) {
    Bytes y(n);
    std::iota(y.begin(), y.end(), static_cast<unsigned char>(1));
    return y;
}

// The source is taken by value because ConvertYUV wants a mutable char pointer. The destination is
// as large as the source, since relayouts keep the frame size, and the guard is checked after
// every conversion.
Bytes RunYuv(Bytes src, int w, int h, F::covert_format fmt) {
    Target dst(src.size());
    F::ConvertYUV(reinterpret_cast<char *>(src.data()), w, h, dst.chars(), fmt);
    EXPECT_TRUE(dst.GuardIntact()) << "format " << fmt;
    return dst.Picture();
}

struct RelayoutCase {
    F::covert_format fmt;
    Bytes chromaIn;
    Bytes chromaOut;
};

TEST(YqRtcVideoFormatTest, ChromaRelayoutsOnAFourByTwoFrame) {
    // 4x2: 8 luma bytes, two chroma planes of 2 bytes or one interleaved plane of 4.
    const Bytes planar = {0xA0, 0xA1, 0xB0, 0xB1};
    // Interleaved chroma: C bytes and D bytes alternate, so every case shows which of the two ends
    // up first, or in which plane.
    const Bytes paired = {0xC0, 0xD0, 0xC1, 0xD1};
    const RelayoutCase cases[] = {
        {F::I420_COPY, planar, planar},
        {F::YUV420_COPY, paired, paired},
        {F::I420_TO_NV12, planar, {0xA0, 0xB0, 0xA1, 0xB1}},
        {F::YV12_TO_NV21, planar, {0xA0, 0xB0, 0xA1, 0xB1}},
        {F::I420_TO_NV21, planar, {0xB0, 0xA0, 0xB1, 0xA1}},
        {F::YV12_TO_NV12, planar, {0xB0, 0xA0, 0xB1, 0xA1}},
        {F::NV12_TO_I420, paired, {0xC0, 0xC1, 0xD0, 0xD1}},
        {F::NV21_TO_YV12, paired, {0xC0, 0xC1, 0xD0, 0xD1}},
        {F::NV21_TO_I420, paired, {0xD0, 0xD1, 0xC0, 0xC1}},
        {F::NV12_TO_YV12, paired, {0xD0, 0xD1, 0xC0, 0xC1}},
        {F::NV12_TO_NV21, paired, {0xD0, 0xC0, 0xD1, 0xC1}},
        {F::NV21_TO_NV12, paired, {0xD0, 0xC0, 0xD1, 0xC1}},
    };
    // Luma must come through unchanged in every case; only the chroma bytes after it are expected
    // to change.
    for (const auto &c : cases) {
        EXPECT_EQ(RunYuv(Concat({Luma(8), c.chromaIn}), 4, 2, c.fmt), Concat({Luma(8), c.chromaOut}))
            << "format " << c.fmt;
    }
}

TEST(YqRtcVideoFormatTest, OddSizesUseQuarterPlanesOfIntegerDivision) {
    // 5x3: 15 luma bytes, chroma planes of 15/4 = 3 bytes.
    const Bytes planar = {0xA0, 0xA1, 0xA2, 0xB0, 0xB1, 0xB2};
    // With 5x3, integer division gives 15/4 = 3 chroma bytes per plane, so the frame is 15 + 6 =
    // 21 bytes and all three pairs get interleaved.
    EXPECT_EQ(RunYuv(Concat({Luma(15), planar}), 5, 3, F::I420_TO_NV12),
              Concat({Luma(15), {0xA0, 0xB0, 0xA1, 0xB1, 0xA2, 0xB2}}));
    // NV21 interleaves with D first here, so the I420 result puts the D bytes in the first plane
    // and the C bytes in the second.
    EXPECT_EQ(RunYuv(Concat({Luma(15), {0xC0, 0xD0, 0xC1, 0xD1, 0xC2, 0xD2}}), 5, 3, F::NV21_TO_I420),
              Concat({Luma(15), {0xD0, 0xD1, 0xD2, 0xC0, 0xC1, 0xC2}}));
    // 1x1: no chroma at all.
    EXPECT_EQ(RunYuv({0x42}, 1, 1, F::I420_TO_NV21), Bytes({0x42}));
}

// The bytes vary with position, and seed*17 gives each frame size a different picture. The i >> 7
// term offsets each block of 128 bytes, so the sequence does not repeat every 256 bytes and a
// misplaced block would show.
Bytes Pattern(size_t n, unsigned seed) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<unsigned char>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
    }
    return out;
}

TEST(YqRtcVideoFormatTest, RelayoutRoundTripsAreByteExact) {
    const std::pair<int, int> sizes[] = {{2, 2}, {37, 7}, {64, 48}, {333, 19}, {1280, 720}};
    const std::pair<F::covert_format, F::covert_format> trips[] = {{F::I420_TO_NV12, F::NV12_TO_I420},
                                                                   {F::I420_TO_NV21, F::NV21_TO_I420},
                                                                   {F::YV12_TO_NV12, F::NV12_TO_YV12},
                                                                   {F::YV12_TO_NV21, F::NV21_TO_YV12},
                                                                   {F::NV12_TO_NV21, F::NV21_TO_NV12}};
    for (const auto &size : sizes) {
        const size_t luma = static_cast<size_t>(size.first) * size.second;
        // Frame size is luma plus two quarter planes, e.g. 37x7 gives 259 + 2 * 64 = 387 bytes.
        const Bytes picture = Pattern(luma + 2 * (luma / 4), static_cast<unsigned>(size.first));
        for (const auto &trip : trips) {
            // Each pair converts there and back, and the result must match the original byte for
            // byte, which checks both directions at once.
            const Bytes there = RunYuv(picture, size.first, size.second, trip.first);
            EXPECT_EQ(RunYuv(there, size.first, size.second, trip.second), picture)
                << size.first << "x" << size.second << " via " << trip.first;
        }
        // I420 and YV12 differ only in plane order: both reach the same NV12.
        Bytes yv12 = picture;
        // Swaps the first chroma plane [luma, luma + luma/4) with the second one that follows it,
        // which turns the I420 picture into the matching YV12 one.
        std::swap_ranges(yv12.begin() + static_cast<long>(luma), yv12.begin() + static_cast<long>(luma + luma / 4),
                         yv12.begin() + static_cast<long>(luma + luma / 4));
        EXPECT_EQ(RunYuv(picture, size.first, size.second, F::I420_TO_NV12),
                  RunYuv(yv12, size.first, size.second, F::YV12_TO_NV12));
    }
}

TEST(YqRtcVideoFormatTest, Yuy2ToI420TakesChromaFromTheFirstRowOfEachPair) {
    // Each group of four bytes is Y0, U, Y1, V for two pixels. Only row 0's U and V should reach
    // the chroma planes; row 1 gives only its luma.
    const Bytes yuy2 = {10, 100, 11, 200, 12, 101, 13, 201,  // row 0
                        20, 150, 21, 250, 22, 151, 23, 251}; // row 1: chroma dropped
    // 4x2 gives 8 luma bytes and one quarter plane of 2 bytes each for U and V.
    Target dst(8 + 2 + 2);
    Bytes src = yuy2;
    F::ConvertYUV(reinterpret_cast<char *>(src.data()), 4, 2, dst.chars(), F::YUY2_TO_I420);
    EXPECT_EQ(dst.Picture(), Bytes({10, 11, 12, 13, 20, 21, 22, 23, 100, 101, 200, 201}));
    EXPECT_TRUE(dst.GuardIntact());

    // 3x3: the odd column and row keep their luma; chroma planes are 9/4 = 2 bytes.
    Bytes odd = {10, 100, 11, 200, 12, 102, //
                 20, 150, 21, 250, 22, 152, //
                 30, 130, 31, 230, 32, 132};
    // 3x3 gives 9 luma bytes and planes of 9/4 = 2 bytes, yet only one whole chroma pair (3/2 = 1
    // column, 3/2 = 1 row pair) exists. So the second byte of each plane is expected to stay
    // kGuard, as the next check shows.
    Target oddDst(9 + 2 + 2);
    F::ConvertYUV(reinterpret_cast<char *>(odd.data()), 3, 3, oddDst.chars(), F::YUY2_TO_I420);
    EXPECT_EQ(oddDst.Picture(), Bytes({10, 11, 12, 20, 21, 22, 30, 31, 32, 100, kGuard, 200, kGuard}));
    EXPECT_TRUE(oddDst.GuardIntact());
}

TEST(YqRtcVideoFormatTest, Yuy2ToI420AgreesWithPackingOnWideFrames) {
    for (int w : {64, 70, 1280}) {
        const int h = 6;
        const size_t luma = static_cast<size_t>(w) * h;
        // Row pairs in YUY2 carry the same chroma, so packing an I420 picture and converting back
        // must give exactly that picture.
        const Bytes i420 = Pattern(luma + 2 * (luma / 4), 3);
        // Pack YUY2 from the I420 picture: every row pair shares its chroma.
        Bytes yuy2(luma * 2);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; x += 2) {
                // Chroma index for pixel (x, y), e.g. w = 70, y = 3, x = 4 gives 1 * 35 + 2 = 37.
                const size_t c = static_cast<size_t>(y / 2) * (w / 2) + x / 2;
                unsigned char *px = &yuy2[(static_cast<size_t>(y) * w + x) * 2];
                px[0] = i420[static_cast<size_t>(y) * w + x];
                px[1] = i420[luma + c];
                px[2] = i420[static_cast<size_t>(y) * w + x + 1];
                px[3] = i420[luma + luma / 4 + c];
            }
        }
        // The widths are even, so luma/4 matches w/2 * h/2 and the whole I420 frame is filled.
        Target dst(i420.size());
        F::ConvertYUV(reinterpret_cast<char *>(yuy2.data()), w, h, dst.chars(), F::YUY2_TO_I420);
        EXPECT_EQ(dst.Picture(), i420) << w;
        EXPECT_TRUE(dst.GuardIntact());
    }
}

// ConvertYUV is given a colour format and ConvertFormat is given a relayout format, so each entry
// point must reject what belongs to the other. Null buffers, zero or negative sizes and odd sizes
// must be rejected too, and not one byte of dst may change.
TEST(YqRtcVideoFormatTest, EachEntryPointIgnoresTheOthersFormatsAndBadArguments) {
    Bytes src(4 * 4 * 4, 0x80);
    Target dst(4 * 4 * 4);
    F::ConvertYUV(reinterpret_cast<char *>(src.data()), 4, 4, dst.chars(), F::YUY2_TO_RGBA);
    F::ConvertYUV(reinterpret_cast<char *>(src.data()), 4, 4, dst.chars(), static_cast<F::covert_format>(-1));
    F::ConvertYUV(nullptr, 4, 4, dst.chars(), F::I420_COPY);
    F::ConvertYUV(reinterpret_cast<char *>(src.data()), 0, 4, dst.chars(), F::I420_COPY);
    F::ConvertYUV(reinterpret_cast<char *>(src.data()), 4, -2, dst.chars(), F::I420_COPY);
    F::ConvertYUV(reinterpret_cast<char *>(src.data()), 4, 4, nullptr, F::I420_COPY);
    F::ConvertFormat(src.data(), 4, 4, dst.data(), F::I420_TO_NV12);
    F::ConvertFormat(nullptr, 4, 4, dst.data(), F::I420_TO_RGBA);
    F::ConvertFormat(src.data(), 4, 4, nullptr, F::I420_TO_RGBA);
    // An odd size has no whole 4:2:0 chroma sample.
    F::ConvertFormat(src.data(), 3, 4, dst.data(), F::I420_TO_RGBA);
    F::ConvertFormat(src.data(), 4, 3, dst.data(), F::RGBA_TO_I420);
    EXPECT_TRUE(dst.Untouched());
}

// The converters and swscale round their colour arithmetic differently, and
// swscale's rounding also differs between its vector paths: compare within a
// small tolerance.
constexpr int kSwscaleTolerance = 3;

// A size mismatch fails at once; otherwise the first byte that differs by more than the tolerance
// is reported with its index.
testing::AssertionResult Near(const Bytes &actual, const Bytes &expected) {
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure() << "size " << actual.size() << " != " << expected.size();
    }
    for (size_t i = 0; i < actual.size(); ++i) {
        if (std::abs(int(actual[i]) - int(expected[i])) > kSwscaleTolerance) {
            return testing::AssertionFailure() << "byte " << i << ": " << int(actual[i]) << " vs " << int(expected[i]);
        }
    }
    return testing::AssertionSuccess();
}

struct Colour {
    unsigned char y, u, v;
    Bytes rgbaFromI420;
    Bytes i420Back;
    Bytes rgbaFromYuy2;
};

// Each row gives one Y, U, V triple that fills a whole frame, then the expected RGBA from I420,
// the expected I420 after converting back, and the expected RGBA from YUY2.
TEST(YqRtcVideoFormatTest, ColourConversionsOfKnownColours) {
    const Colour colours[] = {
        {16, 128, 128, {0, 0, 0, 255}, {16, 128, 128}, {0, 0, 0, 255}},
        {235, 128, 128, {255, 255, 255, 255}, {235, 128, 128}, {253, 253, 253, 255}},
        {81, 90, 240, {253, 0, 0, 255}, {81, 90, 239}, {252, 0, 0, 255}},
        {145, 54, 34, {0, 254, 0, 255}, {144, 54, 35}, {0, 254, 0, 255}},
        {41, 240, 110, {0, 0, 254, 255}, {41, 240, 110}, {0, 0, 253, 255}},
        {126, 128, 128, {128, 128, 128, 255}, {126, 128, 128}, {126, 126, 126, 255}},
    };
    for (const auto &c : colours) {
        SCOPED_TRACE(testing::Message() << int(c.y) << "," << int(c.u) << "," << int(c.v));
        // 6x2 exercises the padded path, 64x2 the direct one.
        for (int w : {6, 64}) {
            const int h = 2;
            const size_t luma = static_cast<size_t>(w) * h;
            // The frame is built by filling the luma plane, then growing the vector by one quarter
            // plane of U and one of V.
            Bytes i420(luma, c.y);
            i420.resize(luma + luma / 4, c.u);
            i420.resize(luma + 2 * (luma / 4), c.v);
            Target rgba(luma * 4);
            F::ConvertFormat(i420.data(), w, h, rgba.data(), F::I420_TO_RGBA);
            ASSERT_TRUE(rgba.GuardIntact()) << w;
            for (size_t p = 0; p < luma; ++p) {
                // Every pixel is checked, both in the padded path and in the direct path, against
                // the same expected RGBA.
                ASSERT_TRUE(Near(Bytes(rgba.bytes.begin() + 4 * p, rgba.bytes.begin() + 4 * p + 4), c.rgbaFromI420))
                    << w;
            }
            Target back(i420.size());
            F::ConvertFormat(rgba.data(), w, h, back.data(), F::RGBA_TO_I420);
            ASSERT_TRUE(back.GuardIntact()) << w;
            // Only the first byte of each plane is checked after the round trip, because the frame
            // is a single colour.
            EXPECT_NEAR(back.bytes[0], c.i420Back[0], kSwscaleTolerance);
            EXPECT_NEAR(back.bytes[luma], c.i420Back[1], kSwscaleTolerance);
            EXPECT_NEAR(back.bytes[luma + luma / 4], c.i420Back[2], kSwscaleTolerance);

            Bytes yuy2;
            // Each pixel pair becomes Y, U, Y, V, so the YUY2 frame holds 2 bytes per pixel.
            for (size_t p = 0; p < luma; p += 2) {
                yuy2.insert(yuy2.end(), {c.y, c.u, c.y, c.v});
            }
            Target fromYuy2(luma * 4);
            F::ConvertFormat(yuy2.data(), w, h, fromYuy2.data(), F::YUY2_TO_RGBA);
            ASSERT_TRUE(fromYuy2.GuardIntact()) << w;
            // Only the first pixel of the YUY2 result is compared; the guard check above still
            // covers every write past the end.
            EXPECT_TRUE(Near(Bytes(fromYuy2.bytes.begin(), fromYuy2.bytes.begin() + 4), c.rgbaFromYuy2)) << w;
        }
    }
}

TEST(YqRtcVideoFormatTest, GoldenFourByFourGradient) {
    Bytes i420(24);
    // Luma rises by 14 per pixel from 16 to 226; the next loop makes U rise and V fall by 40 per
    // byte across the four chroma samples.
    for (int i = 0; i < 16; ++i) {
        i420[i] = static_cast<unsigned char>(16 + i * 14);
    }
    for (int i = 0; i < 4; ++i) {
        i420[16 + i] = static_cast<unsigned char>(60 + i * 40);
        i420[20 + i] = static_cast<unsigned char>(200 - i * 40);
    }
    Target rgba(64);
    F::ConvertFormat(i420.data(), 4, 4, rgba.data(), F::I420_TO_RGBA);
    EXPECT_TRUE(
        Near(rgba.Picture(), Bytes({114, 0,   0,   255, 130, 0,   0,   255, 83,  15,  0,   255, 99,  31,  0,   255,
                                    179, 32,  0,   255, 195, 48,  0,   255, 148, 80,  40,  255, 165, 97,  57,  255,
                                    117, 131, 154, 255, 133, 147, 170, 255, 86,  181, 255, 255, 102, 197, 255, 255,
                                    182, 196, 219, 255, 198, 212, 235, 255, 151, 246, 255, 255, 167, 255, 255, 255})));
    EXPECT_TRUE(rgba.GuardIntact());
    Target back(24);
    // The RGBA picture above is converted back, so this checks RGBA_TO_I420 on the same data.
    F::ConvertFormat(rgba.data(), 4, 4, back.data(), F::RGBA_TO_I420);
    EXPECT_TRUE(Near(back.Picture(), Bytes({45,  49,  45,  57,  78, 90,  98,  113, 127, 141, 154, 166,
                                            183, 197, 204, 212, 99, 104, 140, 157, 188, 160, 120, 85})));
    EXPECT_TRUE(back.GuardIntact());
}

// swscale doing one conversion on a tightly packed picture. Its vector code
// touches bytes past the end of rows, so it works on padded copies.
Bytes SwscaleConvert(const Bytes &src, int w, int h, AVPixelFormat from, AVPixelFormat to) {
    uint8_t *srcData[4] = {};
    int srcLines[4] = {};
    uint8_t *dstData[4] = {};
    int dstLines[4] = {};
    // Each picture is given 64 extra pixels per row and 64-byte aligned lines, so swscale's reads
    // and writes past the end of a row land in padding.
    EXPECT_GE(av_image_alloc(srcData, srcLines, w + 64, h, from, 64), 0);
    EXPECT_GE(av_image_alloc(dstData, dstLines, w + 64, h, to, 64), 0);
    uint8_t *packed[4] = {};
    int packedLines[4] = {};
    // Alignment 1 makes the plane pointers and line sizes describe src exactly as it is packed;
    // av_image_copy then copies it row by row into the padded buffer.
    av_image_fill_arrays(packed, packedLines, src.data(), from, w, h, 1);
    av_image_copy(srcData, srcLines, const_cast<const uint8_t **>(packed), packedLines, from, w, h);
    // Source and destination sizes are the same, so swscale only converts the pixel format; the
    // bicubic flag does not scale anything.
    SwsContext *context = sws_getContext(w, h, from, w, h, to, SWS_BICUBIC, nullptr, nullptr, nullptr);
    EXPECT_NE(context, nullptr);
    sws_scale(context, srcData, srcLines, 0, h, dstData, dstLines);
    sws_freeContext(context);
    // The output is packed tightly with alignment 1, the same layout ConvertFormat writes, so the
    // two can be compared byte for byte.
    Bytes out(static_cast<size_t>(av_image_get_buffer_size(to, w, h, 1)));
    av_image_copy_to_buffer(out.data(), static_cast<int>(out.size()), dstData, dstLines, to, w, h, 1);
    av_freep(&srcData[0]);
    av_freep(&dstData[0]);
    return out;
}

// A camera-like picture: smooth gradients in every channel.
Bytes SmoothPicture(AVPixelFormat format, int w, int h) {
    uint8_t *data[4] = {};
    int lines[4] = {};
    Bytes out(static_cast<size_t>(av_image_get_buffer_size(format, w, h, 1)));
    av_image_fill_arrays(data, lines, out.data(), format, w, h, 1);
    // Integer ramp from lo toward hi, e.g. ramp(32, 64, 10, 245) = 10 + 7520 / 64 = 127.
    const auto ramp = [](int i, int n, int lo, int hi) { return static_cast<unsigned char>(lo + (hi - lo) * i / n); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (format == AV_PIX_FMT_RGBA) {
                unsigned char *px = data[0] + y * lines[0] + 4 * x;
                px[0] = ramp(x, w, 10, 245);
                px[1] = ramp(y, h, 240, 20);
                px[2] = ramp(x + y, w + h, 60, 200);
                px[3] = 255;
            } else if (format == AV_PIX_FMT_YUYV422) {
                unsigned char *px = data[0] + y * lines[0] + 2 * x;
                px[0] = ramp(x + y, w + h, 20, 230);
                // In YUYV422 the second byte of an even pixel is U and that of an odd pixel is V,
                // so each gets its own ramp.
                px[1] = (x % 2 == 0) ? ramp(x, w, 40, 210) : ramp(y, h, 200, 50);
            } else {
                // For YUV420P, chroma is written once per 2x2 block, at its top-left pixel.
                data[0][y * lines[0] + x] = ramp(x + y, w + h, 20, 230);
                if (x % 2 == 0 && y % 2 == 0) {
                    data[1][(y / 2) * lines[1] + x / 2] = ramp(x, w, 40, 210);
                    data[2][(y / 2) * lines[2] + x / 2] = ramp(y, h, 200, 50);
                }
            }
        }
    }
    return out;
}

struct SwscalePeer {
    F::covert_format fmt;
    AVPixelFormat from;
    AVPixelFormat to;
};

TEST(YqRtcVideoFormatTest, ColourConversionsAgreeWithSwscale) {
    const SwscalePeer peers[] = {
        {F::RGBA_TO_I420, AV_PIX_FMT_RGBA, AV_PIX_FMT_YUV420P},
        {F::I420_TO_RGBA, AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGBA},
        {F::YUY2_TO_RGBA, AV_PIX_FMT_YUYV422, AV_PIX_FMT_RGBA},
    };
    // Widths off and on the converters' vector blocks, and a camera size.
    const std::pair<int, int> sizes[] = {{62, 34}, {64, 48}, {322, 18}, {1280, 720}};
    for (const auto &peer : peers) {
        for (const auto &size : sizes) {
            SCOPED_TRACE(testing::Message() << "format " << peer.fmt << " at " << size.first << "x" << size.second);
            Bytes src = SmoothPicture(peer.from, size.first, size.second);
            const Bytes expected = SwscaleConvert(src, size.first, size.second, peer.from, peer.to);
            // The destination size comes from swscale's output, so a size the converter gets wrong
            // shows up in the guard check or in Near.
            Target dst(expected.size());
            F::ConvertFormat(src.data(), size.first, size.second, dst.data(), peer.fmt);
            EXPECT_TRUE(dst.GuardIntact());
            EXPECT_TRUE(Near(dst.Picture(), expected));
        }
    }
}

} // namespace
