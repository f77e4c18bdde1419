// Cost of one 1920 x 1080 BGRA frame of a remote camera through the RTC
// router (source lookup by name, "UpdateVideoData" signal, settings compare)
// into the canvas, against handing the same frame to the engine directly
// with obs_source_output_video, in one run. Run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" build/bin/YqRtcCallback_bench
#include "StreamBench.h"
#include "TRTCTypeDef.h"
#include "YqObsHelperImpl.h"
#include "YqObsPlatform.h"
#include "YqRtcCallback.h"

#include <benchmark/benchmark.h>
#include <obs.hpp>
#include <util/base.h>
#include <util/platform.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using stream_bench::kHeight;
using stream_bench::kWidth;
using stream_bench::StreamBench;
constexpr const char *kUserId = "bench-teacher";

StreamBench &Bench() {
    // The source already holds the frames' size: the router finds nothing to lay out.
    static StreamBench bench("yq-rtc-callback-bench", kUserId, true);
    return bench;
}

void BM_RouterRenderFrame1080p(benchmark::State &state) {
    StreamBench &bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("engine or plug-in not available (is an X server running?)");
        return;
    }
    static YqRtcCallback router;
    TRTCVideoFrame frame;
    frame.videoFormat = TRTCVideoPixelFormat_BGRA32;
    frame.bufferType = TRTCVideoBufferType_Buffer;
    frame.data = reinterpret_cast<char *>(bench.Pixels().data());
    frame.length = uint32_t(bench.Pixels().size());
    frame.width = kWidth;
    frame.height = kHeight;
    const std::string userId = kUserId;
    for (auto _ : state) {
        frame.timestamp = os_gettime_ns();
        router.CallBackRenderVideoFrame(userId, 0, &frame);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.Pixels().size()));
}
BENCHMARK(BM_RouterRenderFrame1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The stream source's own part: the signal alone, as the router sends it.
void BM_SignalOnly1080p(benchmark::State &state) {
    StreamBench &bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("engine or plug-in not available (is an X server running?)");
        return;
    }
    TRTCVideoFrame frame;
    frame.videoFormat = TRTCVideoPixelFormat_BGRA32;
    frame.bufferType = TRTCVideoBufferType_Buffer;
    frame.data = reinterpret_cast<char *>(bench.Pixels().data());
    frame.length = uint32_t(bench.Pixels().size());
    frame.width = kWidth;
    frame.height = kHeight;
    signal_handler_t *handler = obs_source_get_signal_handler(bench.Source());
    for (auto _ : state) {
        frame.timestamp = os_gettime_ns();
        uint8_t stack[256];
        calldata_t cd;
        calldata_init_fixed(&cd, stack, sizeof(stack));
        void *pointer = &frame;
        calldata_set_data(&cd, "pVideoData", &pointer, sizeof(pointer));
        signal_handler_signal(handler, "UpdateVideoData", &cd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.Pixels().size()));
}
BENCHMARK(BM_SignalOnly1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareOutputVideo1080p(benchmark::State &state) {
    StreamBench &bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("engine or plug-in not available (is an X server running?)");
        return;
    }
    obs_source_frame frame = {};
    frame.data[0] = bench.Pixels().data();
    frame.linesize[0] = kWidth * 4;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.format = VIDEO_FORMAT_BGRA;
    for (auto _ : state) {
        frame.timestamp = os_gettime_ns();
        obs_source_output_video(bench.Source(), &frame);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.Pixels().size()));
}
BENCHMARK(BM_BareOutputVideo1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
