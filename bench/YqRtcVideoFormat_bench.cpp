// Each pixel-format converter against swscale doing the same conversion
// (context made once, outside the timed loop) and against memcpy of the
// destination's bytes, at 1280x720 and 1920x1080.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "YqRtcVideoFormat.h"

namespace {

using F = YqRtcVideoFormat;

struct Conversion {
    const char *name;
    F::covert_format fmt;
    AVPixelFormat from;
    AVPixelFormat to;
    bool swapSrcChroma; // YV12 is I420 with the chroma planes exchanged
    bool swapDstChroma;
};

const Conversion kConversions[] = {
    {"I420_COPY", F::I420_COPY, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, false, false},
    {"NV12_TO_NV21", F::NV12_TO_NV21, AV_PIX_FMT_NV12, AV_PIX_FMT_NV21, false, false},
    {"I420_TO_NV12", F::I420_TO_NV12, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, false, false},
    {"NV12_TO_I420", F::NV12_TO_I420, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P, false, false},
    {"I420_TO_NV21", F::I420_TO_NV21, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV21, false, false},
    {"NV21_TO_I420", F::NV21_TO_I420, AV_PIX_FMT_NV21, AV_PIX_FMT_YUV420P, false, false},
    {"YV12_TO_NV12", F::YV12_TO_NV12, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, true, false},
    {"NV12_TO_YV12", F::NV12_TO_YV12, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P, false, true},
    {"YV12_TO_NV21", F::YV12_TO_NV21, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV21, true, false},
    {"NV21_TO_YV12", F::NV21_TO_YV12, AV_PIX_FMT_NV21, AV_PIX_FMT_YUV420P, false, true},
    {"YUY2_TO_I420", F::YUY2_TO_I420, AV_PIX_FMT_YUYV422, AV_PIX_FMT_YUV420P, false, false},
    {"YUY2_TO_RGBA", F::YUY2_TO_RGBA, AV_PIX_FMT_YUYV422, AV_PIX_FMT_RGBA, false, false},
    {"RGBA_TO_I420", F::RGBA_TO_I420, AV_PIX_FMT_RGBA, AV_PIX_FMT_YUV420P, false, false},
    {"I420_TO_RGBA", F::I420_TO_RGBA, AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGBA, false, false},
};

size_t PictureSize(AVPixelFormat format, int w, int h) {
    return static_cast<size_t>(av_image_get_buffer_size(format, w, h, 1));
}

std::vector<unsigned char> Filled(size_t n) {
    std::vector<unsigned char> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
    }
    return out;
}

void Ours(benchmark::State &state, Conversion c, int w, int h) {
    auto src = Filled(PictureSize(c.from, w, h));
    std::vector<unsigned char> dst(PictureSize(c.to, w, h));
    for (auto _ : state) {
        if (c.fmt <= F::YUY2_TO_I420) {
            F::ConvertYUV(reinterpret_cast<char *>(src.data()), w, h, reinterpret_cast<char *>(dst.data()), c.fmt);
        } else {
            F::ConvertFormat(src.data(), w, h, dst.data(), c.fmt);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * dst.size()));
}

void Swscale(benchmark::State &state, Conversion c, int w, int h) {
    auto src = Filled(PictureSize(c.from, w, h));
    std::vector<unsigned char> dst(PictureSize(c.to, w, h));
    SwsContext *context = sws_getContext(w, h, c.from, w, h, c.to, SWS_BICUBIC, nullptr, nullptr, nullptr);
    uint8_t *srcData[4];
    int srcLines[4];
    uint8_t *dstData[4];
    int dstLines[4];
    av_image_fill_arrays(srcData, srcLines, src.data(), c.from, w, h, 1);
    av_image_fill_arrays(dstData, dstLines, dst.data(), c.to, w, h, 1);
    if (c.swapSrcChroma) {
        std::swap(srcData[1], srcData[2]);
    }
    if (c.swapDstChroma) {
        std::swap(dstData[1], dstData[2]);
    }
    for (auto _ : state) {
        sws_scale(context, srcData, srcLines, 0, h, dstData, dstLines);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * dst.size()));
}

void Memcpy(benchmark::State &state, Conversion c, int w, int h) {
    auto src = Filled(PictureSize(c.to, w, h));
    std::vector<unsigned char> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * dst.size()));
}

const int kRegistered = [] {
    const std::pair<int, int> sizes[] = {{1280, 720}, {1920, 1080}};
    for (const auto &size : sizes) {
        for (const auto &c : kConversions) {
            const std::string suffix =
                std::string(c.name) + "/" + std::to_string(size.first) + "x" + std::to_string(size.second);
            benchmark::RegisterBenchmark(("Ours/" + suffix).c_str(), Ours, c, size.first, size.second)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("Swscale/" + suffix).c_str(), Swscale, c, size.first, size.second)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("Memcpy/" + suffix).c_str(), Memcpy, c, size.first, size.second)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return 0;
}();

} // namespace
