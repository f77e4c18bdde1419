// Each pixel-format converter against swscale doing the same conversion
// (context made once, outside the timed loop) and against memcpy of the
// destination's bytes, at 1280x720 and 1920x1080, all three in one benchmark:
// "swscale_to_ours" is how many times faster ours is, "ours_to_memcpy" how
// many copies of the picture ours costs.

#include <benchmark/benchmark.h>

#include <chrono>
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

void RunOurs(const Conversion &c, int w, int h, std::vector<unsigned char> &src, std::vector<unsigned char> &dst) {
    if (c.fmt <= F::YUY2_TO_I420) {
        F::ConvertYUV(reinterpret_cast<char *>(src.data()), w, h, reinterpret_cast<char *>(dst.data()), c.fmt);
    } else {
        F::ConvertFormat(src.data(), w, h, dst.data(), c.fmt);
    }
}

// swscale doing the same conversion, its context made once, outside the timing.
class SwscalePeer {
public:
    SwscalePeer(const Conversion &c, int w, int h, std::vector<unsigned char> &src, std::vector<unsigned char> &dst)
        : m_h(h), m_context(sws_getContext(w, h, c.from, w, h, c.to, SWS_BICUBIC, nullptr, nullptr, nullptr)) {
        av_image_fill_arrays(m_srcData, m_srcLines, src.data(), c.from, w, h, 1);
        av_image_fill_arrays(m_dstData, m_dstLines, dst.data(), c.to, w, h, 1);
        if (c.swapSrcChroma) {
            std::swap(m_srcData[1], m_srcData[2]);
        }
        if (c.swapDstChroma) {
            std::swap(m_dstData[1], m_dstData[2]);
        }
    }
    ~SwscalePeer() { sws_freeContext(m_context); }
    SwscalePeer(const SwscalePeer &) = delete;
    SwscalePeer &operator=(const SwscalePeer &) = delete;
    void Run() { sws_scale(m_context, m_srcData, m_srcLines, 0, m_h, m_dstData, m_dstLines); }

private:
    int m_h;
    SwsContext *m_context;
    uint8_t *m_srcData[4] = {};
    int m_srcLines[4] = {};
    uint8_t *m_dstData[4] = {};
    int m_dstLines[4] = {};
};

template <typename Step> double Microseconds(Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    benchmark::ClobberMemory();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// One iteration runs ours, swscale and a memcpy of the destination's bytes
// once each, so that the ratios compare like with like on a busy machine.
void Compare(benchmark::State &state, Conversion c, int w, int h) {
    auto src = Filled(PictureSize(c.from, w, h));
    std::vector<unsigned char> dst(PictureSize(c.to, w, h));
    auto copySrc = Filled(dst.size());
    std::vector<unsigned char> copyDst(dst.size());
    SwscalePeer swscale(c, w, h, src, dst);
    double ours = 0;
    double peer = 0;
    double copy = 0;
    // The order turns each iteration, so none of the three always finds its
    // source in cache after the one before.
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            switch ((turn + k) % 3) {
            case 0:
                ours += Microseconds([&] { RunOurs(c, w, h, src, dst); });
                break;
            case 1:
                peer += Microseconds([&] { swscale.Run(); });
                break;
            default:
                copy += Microseconds([&] { std::memcpy(copyDst.data(), copySrc.data(), copySrc.size()); });
                break;
            }
        }
        turn = (turn + 1) % 3;
        benchmark::DoNotOptimize(dst.data());
        benchmark::DoNotOptimize(copyDst.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / n;
    state.counters["swscale_us"] = peer / n;
    state.counters["memcpy_us"] = copy / n;
    state.counters["swscale_to_ours"] = peer / ours;
    state.counters["ours_to_memcpy"] = ours / copy;
}

const int kRegistered = [] {
    const std::pair<int, int> sizes[] = {{1280, 720}, {1920, 1080}};
    for (const auto &size : sizes) {
        for (const auto &c : kConversions) {
            const std::string name =
                std::string("Compare/") + c.name + "/" + std::to_string(size.first) + "x" + std::to_string(size.second);
            benchmark::RegisterBenchmark(name.c_str(), Compare, c, size.first, size.second)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return 0;
}();

} // namespace
